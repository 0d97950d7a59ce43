/*
 * Draws a content widget turned by any angle and lets the pointer and the keys move, size and turn
 * it. The model is a centre, an unturned size and an angle; the widget's rectangle is derived from
 * them, and painting and hit tests use the same transform. A press records the start state and
 * picks a drag mode, moves compute from that start state, and the release runs the matching
 * callback or feeds the tap timer. The content stays a hidden child that is rendered while
 * painting, so a new size must also be passed on to it.
 */
#include "platform/sticker_view.h"

#include <QKeyEvent>
#include <cmath>

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vf::platform {
namespace {
constexpr double kTapSlop = 4.0;  // points a tap may wander and still be a tap
constexpr double kTranslucentOpacity = 0.65;

// Measured in the superview because the sticker's own coordinates shift as it moves under the
// pointer, which would disturb the distance dragged. Without a superview the global position
// serves.
QPointF superviewPoint(const QWidget* sticker, const QMouseEvent* event) {
    const QWidget* super = sticker->parentWidget();
    return super ? super->mapFromGlobal(event->globalPosition()) : event->globalPosition();
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
}  // namespace

// The size is at least 1 by 1, so half of it, the smallest size allowed later, stays above zero
// and a resize can divide by it. initialSize_ copies size_, which therefore has to be declared
// first.
StickerView::StickerView(const QRectF& frame, QWidget* superview)
    : QWidget(superview),
      size_(frame.size().expandedTo(QSizeF(1, 1))),
      initialSize_(size_),
      center_(frame.center()) {
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Sticker"));
    setAccessibleDescription(QStringLiteral("Arrows move it, Delete removes it, Ctrl+plus and Ctrl+minus resize it, Ctrl+[ and Ctrl+] turn it"));
    tapTimer_.setSingleShot(true);
    tapTimer_.setInterval(QApplication::doubleClickInterval());
    // Runs only when no second tap has stopped the timer. The callback is read at that moment, so
    // it may be set or changed after construction.
    connect(&tapTimer_, &QTimer::timeout, this, [this] {
        if (onSingleTap) onSingleTap();
    });
    updateGeometryFromModel();
}

void StickerView::setContentView(QWidget* content) {
    if (content == content_) return;
    if (content_) {
        // The filter goes first, so events the old view still gets before its deletion no longer
        // cause a layout here.
        content_->removeEventFilter(this);
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        // Drawn by the sticker (turned); never shown as a plain child widget.
        content_->hide();
        content_->installEventFilter(this);
    }
    layoutContent();
    update();
}

void StickerView::layoutContent() {
    // A Resize event that reaches eventFilter during the layout would call this again; the flag
    // stops that.
    if (!content_ || layingOut_) return;
    layingOut_ = true;
    // A frame of 140 by 140 leaves 120 by 120 for the content. The floor of 1 covers frames
    // smaller than the two insets together.
    const QSize inner(std::max(1, qRound(size_.width() - 2 * kContentInset)),
                      std::max(1, qRound(size_.height() - 2 * kContentInset)));
    content_->setGeometry(QRect(QPoint(0, 0), inner));
    for (QObject* child : content_->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Windows owned by the content, such as dialogs, keep their own geometry.
        if (!w || w->isWindow()) continue;
        w->setGeometry(content_->rect());
        // Subviews count as shown unless hidden on purpose, so the drawing includes them.
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    }
    layingOut_ = false;
}

bool StickerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_) {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // A later subview also fills the content (once it is fully constructed).
            QMetaObject::invokeMethod(
                this,
                [this] {
                    layoutContent();
                    update();
                },
                Qt::QueuedConnection);
            break;
        case QEvent::Resize:
            layoutContent();
            break;
        default:
            break;
        }
    }
    // The base class returns false, so the content still handles its own events.
    return QWidget::eventFilter(watched, event);
}

void StickerView::showEditingHandles() {
    handlesShown_ = true;
    // This also brings the custom control back, so a caller who wants it hidden has to call
    // hideCustomHandle after this, not before.
    customShown_ = true;
    update();
}

void StickerView::hideEditingHandles() {
    handlesShown_ = false;
    update();
}

void StickerView::showCustomHandle() {
    customShown_ = true;
    update();
}

void StickerView::hideCustomHandle() {
    customShown_ = false;
    update();
}

void StickerView::setCenterPoint(QPointF centre) {
    // Taken as given, even outside the superview; drags and arrow keys apply clampedCenter before
    // they store or pass a centre.
    center_ = centre;
    updateGeometryFromModel();
}

void StickerView::setBoundsSize(QSizeF size) {
    // The limit works on each side alone: with a first size of 140 by 100, a request for 60 by 80
    // becomes 70 by 80. The centre stays, so the frame grows evenly to all sides.
    size_ = size.expandedTo(minimumBoundsSize());
    layoutContent();
    updateGeometryFromModel();
}

void StickerView::setRotation(double radians) {
    // Folds the angle into -pi to pi, so repeated turns do not pile up: 3/2 pi becomes -pi/2.
    angle_ = std::remainder(radians, 2 * std::numbers::pi);
    updateGeometryFromModel();
}

// Has to run after a change to the centre, size or angle. A frame of 100 by 50 turned by a quarter
// gets a box of 50 by 100 around the same centre. Rounding outwards keeps the edges from being
// cut, but the centre is then not exactly the widget's middle, which is why the transforms
// subtract geometry() from center_.
void StickerView::updateGeometryFromModel() {
    QTransform t;
    t.translate(center_.x(), center_.y());
    t.rotateRadians(angle_);
    box_ = t.mapRect(QRectF(-size_.width() / 2, -size_.height() / 2, size_.width(), size_.height()));
    setGeometry(box_.toAlignedRect());
    update();
}

// The step written last acts on the point first: the frame's middle goes to the origin, the turn
// follows, then the move to the centre. paintEvent uses the same chain, so drawing and hit tests
// agree.
QPointF StickerView::mapFromFrame(QPointF f) const {
    QTransform t;
    t.translate(center_.x() - geometry().x(), center_.y() - geometry().y());
    t.rotateRadians(angle_);
    t.translate(-size_.width() / 2, -size_.height() / 2);
    return t.map(f);
}

QPointF StickerView::toFrame(QPointF widgetPoint) const {
    QTransform t;
    t.translate(center_.x() - geometry().x(), center_.y() - geometry().y());
    t.rotateRadians(angle_);
    t.translate(-size_.width() / 2, -size_.height() / 2);
    // A turn and two shifts can be undone at any angle, so the inverse exists.
    return t.inverted().map(widgetPoint);
}

QPointF StickerView::clampedCenter(QPointF c) const {
    const QWidget* super = parentWidget();
    if (!preventsOutside_ || !super) return c;
    // Half the turned box, not half the frame, is kept inside: a box 160 wide in a superview 375
    // wide holds the centre between 80 and 295. Moving does not change the box's size, so the box
    // from the last update will do.
    const double halfW = box_.width() / 2, halfH = box_.height() / 2;
    const QRectF area(0, 0, super->width(), super->height());
    // A sticker larger than its superview is centred on it.
    c.setX(area.width() >= 2 * halfW ? std::clamp(c.x(), halfW, area.width() - halfW) : area.center().x());
    c.setY(area.height() >= 2 * halfH ? std::clamp(c.y(), halfH, area.height() - halfH) : area.center().y());
    return c;
}

void StickerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const QPointF f = toFrame(event->position());
    if (!QRectF(QPointF(0, 0), size_).contains(f)) return event->ignore();  // the corners of the box
    pressSuper_ = superviewPoint(this, event);
    startCenter_ = center_;
    startSize_ = size_;
    startAngle_ = angle_;
    drag_ = Drag::Tap;
    // With the handles hidden the press stays a Tap. On a small sticker the controls overlap and
    // this order decides: delete before custom, custom before resize.
    if (handlesShown_) {
        if (deleteControlRect().contains(f)) {
            drag_ = Drag::Delete;
        } else if (customShown_ && customControlRect().contains(f)) {
            drag_ = Drag::Custom;
        } else if (resizeControlRect().contains(f)) {
            drag_ = Drag::ResizeRotate;
            const QPointF v = pressSuper_ - center_;
            // At least 1, because a press right on the centre would otherwise make the resize
            // divide by zero.
            startDistance_ = std::max(1.0, std::hypot(v.x(), v.y()));
            startPointerAngle_ = std::atan2(v.y(), v.x());
            if (onBeginEditing) onBeginEditing();
        } else {
            drag_ = Drag::Move;
            if (onBeginEditing) onBeginEditing();
        }
    }
    event->accept();
}

void StickerView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = superviewPoint(this, event);
    // A press on the sticker that turns into a drag moves it at once, handles or not: a sticker
    // just placed needs no tap first. (Its controls work only while they show.)
    if (drag_ == Drag::Tap && distance(p, pressSuper_) > kTapSlop) {
        drag_ = Drag::Move;
        if (onBeginEditing) onBeginEditing();
    }
    switch (drag_) {
    case Drag::Move:
        // Counted from the press, not from the last move, so what the clamp cuts off does not add
        // up and the sticker meets the pointer again when it comes back.
        center_ = clampedCenter(startCenter_ + (p - pressSuper_));
        updateGeometryFromModel();
        break;
    case Drag::ResizeRotate: {
        // The distance from the centre gives the scale and the direction gives the turn. A press
        // 100 points away dragged to 150 makes 140 by 140 into 210 by 210.
        const QPointF v = p - startCenter_;
        const double d = std::hypot(v.x(), v.y());
        // The larger ratio holds both sides above the minimum and keeps the proportions: from 200
        // by 100 with a minimum of 70 by 50 it is 0.5, not 0.35.
        const double minScale = std::max(minimumBoundsSize().width() / startSize_.width(),
                                         minimumBoundsSize().height() / startSize_.height());
        const double scale = std::max(d / startDistance_, minScale);
        size_ = QSizeF(startSize_.width() * scale, startSize_.height() * scale).expandedTo(minimumBoundsSize());
        // Within a point of the centre the direction jumps about, so the angle is left as it was.
        if (d > 1.0) angle_ = std::remainder(startAngle_ + std::atan2(v.y(), v.x()) - startPointerAngle_, 2 * std::numbers::pi);
        layoutContent();
        updateGeometryFromModel();
        break;
    }
    default:
        break;
    }
    event->accept();
}

// onClose comes first, while the superview can still be reached. Deletion is deferred because this
// runs inside the sticker's own mouse and key handlers.
void StickerView::removeSticker() {
    if (onClose) onClose();
    hide();
    setParent(nullptr);
    deleteLater();
}

// Each handled key is a finished edit and ends with onEndEditing, without onBeginEditing before
// it. Removal returns early, so only onClose runs.
void StickerView::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const double step = event->modifiers() & Qt::ShiftModifier ? 20.0 : 2.0;
    const int key = event->key();
    auto moveBy = [this](QPointF by) {
        const QPointF to = center_ + by;
        setCenterPoint(preventsOutside_ ? clampedCenter(to) : to);
    };
    if (!ctrl && key == Qt::Key_Left) moveBy({-step, 0});
    else if (!ctrl && key == Qt::Key_Right) moveBy({step, 0});
    else if (!ctrl && key == Qt::Key_Up) moveBy({0, -step});
    else if (!ctrl && key == Qt::Key_Down) moveBy({0, step});
    else if (!ctrl && (key == Qt::Key_Delete || key == Qt::Key_Backspace)) return removeSticker();
    else if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal)) setBoundsSize(size_ * 1.1);
    else if (ctrl && key == Qt::Key_Minus) setBoundsSize(size_ / 1.1);
    else if (ctrl && key == Qt::Key_BracketLeft) setRotation(angle_ - M_PI / 12);
    else if (ctrl && key == Qt::Key_BracketRight) setRotation(angle_ + M_PI / 12);
    else return QWidget::keyPressEvent(event);
    if (onEndEditing) onEndEditing();
    event->accept();
}

void StickerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || drag_ == Drag::None) return event->ignore();
    const Drag drag = drag_;
    // Cleared before the callbacks run, so they find no drag in progress and the repaint is opaque
    // again.
    drag_ = Drag::None;
    const QPointF p = superviewPoint(this, event);
    const bool still = distance(p, pressSuper_) <= kTapSlop;
    const QPointF f = toFrame(event->position());
    update();
    event->accept();
    switch (drag) {
    case Drag::Delete:
        // The release must also fall on the control; sliding off it first cancels the action.
        if (deleteControlRect().contains(f)) removeSticker();
        return;
    case Drag::Custom:
        if (customControlRect().contains(f) && onCustomHandle) onCustomHandle();
        return;
    case Drag::Move:
    case Drag::ResizeRotate:
        if (onEndEditing) onEndEditing();
        // With the handles showing, a plain tap begins as a Move, so one released within 4 points
        // goes on to the tap handling. A resize never counts as a tap.
        if (!still || drag == Drag::ResizeRotate) return;
        break;
    default:
        break;
    }
    if (!still) return;
    // The first tap only starts the timer. A second one before it runs out stops it and reports a
    // double tap, so onSingleTap runs for neither. Qt sends the second press as a double click,
    // which QWidget passes to mousePressEvent by default.
    if (tapTimer_.isActive()) {
        tapTimer_.stop();
        if (onDoubleTap) onDoubleTap();
    } else {
        tapTimer_.start();
    }
}

namespace {
void drawControl(QPainter& p, const QRectF& r, int kind) {
    // The disc is 26 points across inside the 36-point square that takes the press.
    const QRectF disc = r.adjusted(5, 5, -5, -5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(disc.translated(0, 1));
    p.setBrush(kind == 0 ? QColor(220, 53, 69) : QColor(255, 255, 255));
    p.drawEllipse(disc);
    const QPointF c = disc.center();
    const double a = disc.width() * 0.22;
    p.setPen(QPen(kind == 0 ? QColor(Qt::white) : QColor(40, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (kind == 0) {  // delete: a cross
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
    } else if (kind == 1) {  // resize and rotate: a diagonal double arrow
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(a, a), c + QPointF(a - a * 0.8, a));
        p.drawLine(c + QPointF(a, a), c + QPointF(a, a - a * 0.8));
        p.drawLine(c + QPointF(-a, -a), c + QPointF(-a + a * 0.8, -a));
        p.drawLine(c + QPointF(-a, -a), c + QPointF(-a, -a + a * 0.8));
    } else {  // custom: three dots
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        for (int i = -1; i <= 1; ++i) p.drawEllipse(c + QPointF(i * a, 0), 1.8, 1.8);
    }
}
}  // namespace

void StickerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Set before anything is drawn, so border and controls fade together with the content.
    if (translucency_ && (drag_ == Drag::Move || drag_ == Drag::ResizeRotate)) p.setOpacity(kTranslucentOpacity);
    p.translate(center_.x() - geometry().x(), center_.y() - geometry().y());
    p.rotate(angle_ * 180.0 / std::numbers::pi);
    p.translate(-size_.width() / 2, -size_.height() / 2);
    const QRectF inner(kContentInset, kContentInset, size_.width() - 2 * kContentInset, size_.height() - 2 * kContentInset);
    if (content_) {
        // Save and restore limit the clip and the inset to the content; the controls reach beyond
        // that rectangle.
        p.save();
        p.translate(inner.topLeft());
        p.setClipRect(QRectF(QPointF(0, 0), inner.size()));
        content_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);  // a clear content view stays clear
        p.restore();
    }
    if (!handlesShown_) return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1));
    p.drawRect(inner);
    // Dark dashes over the light line keep the border visible on bright and dark pictures alike.
    p.setPen(QPen(QColor(0, 0, 0, 160), 1, Qt::DashLine));
    p.drawRect(inner);
    drawControl(p, deleteControlRect(), 0);
    drawControl(p, resizeControlRect(), 1);
    if (customShown_) drawControl(p, customControlRect(), 2);
}

QImage takeSnapshotOfView(QWidget* view) {
    if (!view || view->width() <= 0 || view->height() <= 0) return {};
    const qreal scale = view->devicePixelRatioF();
    // Rounded up so that a part pixel at the edge is kept: 101 points at a ratio of 1.5 need 152
    // pixels. The ratio is set on the image before painting, so the view draws in points.
    QImage image(QSize(qCeil(view->width() * scale), qCeil(view->height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage has undefined pixels, so it has to be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

}  // namespace vf::platform
