#include "editor/scroll_view.h"

#include "platform/drag_scrolling.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace vf::editor {

ScrollView::ScrollView(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // the controls in it are the Tab stops
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    content_->setAttribute(Qt::WA_TranslucentBackground);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    platform::enableDragScrolling(this);
}

void ScrollView::setContentSize(QSize size) {
    contentSize_ = size;
    content_->resize(size.expandedTo(QSize(0, 0)));
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    showsHorizontal_ = shows;
    // Hidden indicator: the strip still scrolls by dragging the wheel or the content.
    setHorizontalScrollBarPolicy(shows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (verticalScrollBar()->maximum() == 0 && delta.y() != 0 && delta.x() == 0) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta.y() / 2);
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

}  // namespace vf::editor
