/*
 * Paints and places the two white overlays at the ends of a horizontal strip and turns vertical
 * wheel movement into sideways movement. The horizontal scroll bar is the shared state: when its
 * value or range changes, its signals lead to placeFades, which works out afresh where both
 * overlays go and whether they show. The overlays are children of the scroll area, not of the
 * content, so they stay put while the content moves beneath them.
 */
#include "editor/scroll_view.h"

#include "platform/drag_scrolling.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace vf::editor {

namespace {

// A strip's edge fading into its background: white, from clear at the content's side.
class EdgeFade : public QWidget {
public:
    EdgeFade(bool leading, QWidget* parent) : QWidget(parent), leading_(leading) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient fade(0, 0, width(), 0);
        // Stop 0 is the left edge and stop 1 the right, so the leading fade is clear at its right
        // side and the trailing one at its left.
        fade.setColorAt(leading_ ? 1.0 : 0.0, QColor(255, 255, 255, 0));
        fade.setColorAt(leading_ ? 0.0 : 1.0, QColor(255, 255, 255, 235));
        p.fillRect(rect(), fade);
    }

private:
    bool leading_;
};

}  // namespace

ScrollView::ScrollView(QWidget* parent)
    : QScrollArea(parent),
      content_(new QWidget),
      leadingFade_(new EdgeFade(true, this)),
      trailingFade_(new EdgeFade(false, this)) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // the controls in it are the Tab stops
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    content_->setAttribute(Qt::WA_TranslucentBackground);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the content's background filling on.
    content_->setAutoFillBackground(false);
    platform::enableDragScrolling(this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ScrollView::placeFades);
    // Content that grows changes the range but not the value, and the trailing fade must then
    // appear.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollView::placeFades);
    placeFades();
}

void ScrollView::placeFades() {
    const QRect port = viewport()->geometry();
    const QScrollBar* bar = horizontalScrollBar();
    leadingFade_->setGeometry(port.left(), port.top(), kFadeWidth, port.height());
    // QRect::right() is the last pixel inside: a port 300 wide from 0 gives 299 + 1 - 28 = 272.
    trailingFade_->setGeometry(port.right() + 1 - kFadeWidth, port.top(), kFadeWidth, port.height());
    // With content that fits, minimum equals maximum and both fades hide.
    leadingFade_->setVisible(bar->value() > bar->minimum());
    trailingFade_->setVisible(bar->value() < bar->maximum());
    leadingFade_->raise();
    trailingFade_->raise();
}

void ScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeFades();
}

void ScrollView::setContentSize(QSize size) {
    contentSize_ = size;
    content_->resize(size.expandedTo(QSize(0, 0)));
    placeFades();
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
        // One usual wheel notch is 120, which moves the strip 60 pixels; setValue keeps the result
        // in range.
        bar->setValue(bar->value() - delta.y() / 2);
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

}  // namespace vf::editor
