#include "platform/drag_scrolling.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include <utility>

namespace vf::platform {
namespace {

// Watches the application's mouse events (an application filter sees them before the control
// under the pointer and its own filters do): a left press inside the area starts a possible
// drag; once the pointer has moved the platform's drag distance, the content follows it and the
// control that was pressed is let go, so the release is no tap.
class DragScroller : public QObject {
public:
    explicit DragScroller(QAbstractScrollArea* area) : QObject(area), area_(area) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(watched);
            if (mouse->button() != Qt::LeftButton || !widget || !inArea(widget)) return false;
            tracking_ = true;
            dragging_ = false;
            pressed_ = widget;
            start_ = mouse->globalPosition().toPoint();
            startValue_ = {area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()};
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!tracking_ || !(mouse->buttons() & Qt::LeftButton)) return false;
            const QPoint delta = mouse->globalPosition().toPoint() - start_;
            if (!dragging_ && delta.manhattanLength() < QApplication::startDragDistance()) return false;
            if (!dragging_) {
                dragging_ = true;
                if (auto* button = qobject_cast<QAbstractButton*>(pressed_.data())) button->setDown(false);
            }
            area_->horizontalScrollBar()->setValue(startValue_.x() - delta.x());
            area_->verticalScrollBar()->setValue(startValue_.y() - delta.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!tracking_ || mouse->button() != Qt::LeftButton) return false;
            tracking_ = false;
            const bool dragged = std::exchange(dragging_, false);
            if (dragged) {
                // The pressed control never sees its release: make sure it is up again.
                if (auto* button = qobject_cast<QAbstractButton*>(pressed_.data())) button->setDown(false);
            }
            pressed_ = nullptr;
            return dragged;
        }
        default:
            return false;
        }
    }

private:
    bool inArea(const QWidget* w) const {
        const QWidget* viewport = area_->viewport();
        return w == viewport || viewport->isAncestorOf(w);
    }

    QAbstractScrollArea* area_;
    QPointer<QWidget> pressed_;
    QPoint start_;
    QPoint startValue_;
    bool tracking_ = false;
    bool dragging_ = false;
};

}  // namespace

void enableDragScrolling(QAbstractScrollArea* area) {
    if (!area || !qApp) return;
    new DragScroller(area);  // goes with the area
}

}  // namespace vf::platform
