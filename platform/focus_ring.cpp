/*
 * Draws a focus ring as a transparent child widget laid over the window. Following a control
 * installs event filters on it and on its parents up to the window, and their move, resize, show
 * and hide events lead to a refresh. The refresh recomputes the visible part of the control in
 * window coordinates, stores it, and resizes or hides the overlay; painting then works from that
 * stored rectangle.
 */
#include "platform/focus_ring.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vf::platform {
namespace {
constexpr int kRingWidth = 3;
constexpr int kGap = 2;  // between the control and the ring
}  // namespace

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRing::follow(QWidget* control) {
    if (control == control_) {
        refresh();
        return;
    }
    // The old filters go first, and `control_` is set before watching again because
    // watchChain(true) starts from it.
    watchChain(false);
    control_ = control;
    watchChain(true);
    refresh();
}

QRect FocusRing::ringRect() const { return isVisible() ? ring_ : QRect(); }

void FocusRing::watchChain(bool watch) {
    if (!watch) {
        // Works from the recorded widgets, not the current parents, since the control may have
        // been reparented meanwhile. Widgets already destroyed read as null.
        for (const auto& w : watched_)
            if (w) w->removeEventFilter(this);
        watched_.clear();
        return;
    }
    for (QWidget* w = control_; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_ << w;
    }
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        refresh();
        break;
    default:
        break;
    }
    // The event is only observed; the base class result lets it go on to the watched widget.
    return QWidget::eventFilter(watched, event);
}

void FocusRing::refresh() {
    QWidget* window = parentWidget();
    // `control_` becomes null by itself when the control is destroyed. A control in another
    // top-level window has no position in this one.
    if (!control_ || !window || !control_->isVisible() || control_->window() != window->window()) {
        hide();
        return;
    }
    QRect r(control_->mapTo(window, QPoint(0, 0)), control_->size());
    // A control in a scrolling strip is ringed where the strip shows it.
    for (QWidget* p = control_->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            const QRect port(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
            // Nested areas each cut the rectangle further; a control scrolled fully out of view
            // ends up empty and the ring hides.
            r = r.intersected(port);
        }
    }
    if (r.isEmpty()) {
        hide();
        return;
    }
    ring_ = r;
    // Room for gap and ring, 5 pixels a side: a control at (10, 10) of 100x40 gives an overlay at
    // (5, 5) of 110x50, before clipping to the window.
    const int out = kGap + kRingWidth;
    setGeometry(r.adjusted(-out, -out, out, out).intersected(window->rect()));
    show();
    raise();
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Goes from window to overlay coordinates through pos(), because clipping at the window's edge
    // can make the margins uneven and rect() would then misplace the ring.
    const QRectF inner = QRectF(ring_.translated(-pos())).adjusted(-kGap, -kGap, kGap, kGap);
    // A white edge outside a strong blue line shows on dark and light screens alike.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 230), kRingWidth + 2));
    p.drawRoundedRect(inner.adjusted(-1, -1, 1, 1), 6, 6);
    // Drawn second, over the inner part of the wider white stroke, leaving about 2 pixels of white
    // outside the blue.
    p.setPen(QPen(QColor(20, 110, 240), kRingWidth));
    p.drawRoundedRect(inner, 5, 5);
}

}  // namespace vf::platform
