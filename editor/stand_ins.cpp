/*
 * Lets the user crop a still picture and choose a start and end in a movie, in two widgets that
 * paint themselves. The crop rectangle is held in view coordinates, drags are clamped to the
 * fitted picture, and zoomedCropRect converts to picture pixels on request. The trimmer holds
 * seconds, converting to x for painting and back for dragging. It reads the asset's duration only
 * in resetSubviews, so that must be called after the asset is set or replaced.
 */
#include "editor/stand_ins.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "media/asset.h"

namespace vf::editor {

namespace {

QRectF aspectFit(QSizeF content, QRectF bounds) {
    // An empty picture or view gives an empty rectangle, which callers test for before dividing by
    // its size.
    if (content.isEmpty() || bounds.isEmpty()) return {};
    const QSizeF fitted = content.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

constexpr double kHandle = 22;  // corner grab area

}  // namespace

// ---------------------------------------------------------------------------------------------
// CropView

CropView::CropView(QWidget* parent) : QWidget(parent) { setMouseTracking(false); }

QRectF CropView::imageRect() const { return aspectFit(QSizeF(image_.size()), QRectF(rect())); }

void CropView::setImage(const QImage& image) {
    image_ = image;
    // Remembered so that resizeEvent can tell how far the picture moved and scaled.
    lastImageRect_ = imageRect();
    crop_ = aspect_ > 0 ? largestWithAspect(lastImageRect_.center()) : lastImageRect_;
    update();
}

QRectF CropView::clamped(QRectF r) const {
    const QRectF bounds = imageRect();
    if (bounds.isEmpty()) return {};
    // The size is cut first so that the upper limits below cannot fall under the lower ones. With
    // bounds 0 to 100, a rectangle 50 wide at 80 moves back to 50.
    r.setWidth(std::min(r.width(), bounds.width()));
    r.setHeight(std::min(r.height(), bounds.height()));
    r.moveLeft(std::clamp(r.left(), bounds.left(), bounds.right() - r.width()));
    r.moveTop(std::clamp(r.top(), bounds.top(), bounds.bottom() - r.height()));
    return r;
}

QRectF CropView::largestWithAspect(QPointF centre) const {
    const QRectF bounds = imageRect();
    if (bounds.isEmpty() || aspect_ <= 0) return bounds;
    // Full width is tried first, then full height: in 160 x 90 with ratio 1, 160 x 160 is too
    // tall, so the result is 90 x 90. Near an edge, clamping shifts it off the requested centre.
    QSizeF size(bounds.width(), bounds.width() / aspect_);
    if (size.height() > bounds.height()) size = QSizeF(bounds.height() * aspect_, bounds.height());
    return clamped(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size));
}

void CropView::setCropRect(const QRectF& rect) {
    crop_ = clamped(rect);
    update();
}

void CropView::setCropAspectRatio(double ratio) {
    // Zero or less frees the shape and leaves the current rectangle as it is.
    aspect_ = ratio > 0 ? ratio : 0;
    if (aspect_ > 0) crop_ = largestWithAspect(crop_.isEmpty() ? imageRect().center() : crop_.center());
    update();
}

QRectF CropView::zoomedCropRect() const {
    const QRectF bounds = imageRect();
    if (bounds.isEmpty() || crop_.isEmpty()) return {};
    // One factor serves both axes because the fit keeps proportions: a 1920-pixel picture shown
    // 480 wide gives 4, so an offset of 10 becomes pixel 40.
    const double scale = image_.width() / bounds.width();
    QRect pixels(int(std::lround((crop_.left() - bounds.left()) * scale)),
                 int(std::lround((crop_.top() - bounds.top()) * scale)), int(std::lround(crop_.width() * scale)),
                 int(std::lround(crop_.height() * scale)));
    // Position and size are rounded separately, so their sum can pass the picture's edge by a
    // pixel; the intersection trims it.
    return QRectF(pixels.intersected(image_.rect()));
}

void CropView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keep the rectangle on the same part of the picture.
    const QRectF now = imageRect();
    // If the picture goes from 200 to 400 wide, s is 2 and a crop 10 from its left edge ends up 20
    // from it. Without a usable earlier layout the crop starts afresh.
    if (!lastImageRect_.isEmpty() && !now.isEmpty() && !crop_.isEmpty()) {
        const double s = now.width() / lastImageRect_.width();
        crop_ = QRectF(now.topLeft() + (crop_.topLeft() - lastImageRect_.topLeft()) * s, crop_.size() * s);
    } else {
        crop_ = aspect_ > 0 ? largestWithAspect(now.center()) : now;
    }
    lastImageRect_ = now;
}

void CropView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (image_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), image_);
    QPainterPath outside;
    outside.addRect(imageRect());
    QPainterPath inside;
    inside.addRect(crop_);
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 140));
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(crop_);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    for (int i = 1; i < 3; ++i) {
        const double x = crop_.left() + crop_.width() * i / 3, y = crop_.top() + crop_.height() * i / 3;
        p.drawLine(QPointF(x, crop_.top()), QPointF(x, crop_.bottom()));
        p.drawLine(QPointF(crop_.left(), y), QPointF(crop_.right(), y));
    }
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(crop_.bottomRight(), 6, 6);
}

void CropView::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    dragStart_ = at;
    cropAtDragStart_ = crop_;
    // The corner is tested first because part of its grab area also lies inside the rectangle and
    // would otherwise start a move.
    if (QLineF(at, crop_.bottomRight()).length() <= kHandle) drag_ = Drag::Resize;
    else if (crop_.contains(at)) drag_ = Drag::Move;
    else drag_ = Drag::None;
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF d = event->position() - dragStart_;
    if (drag_ == Drag::Move) {
        // Offsets count from the press, not the last event, so a drag that overshoots an edge and
        // returns brings the rectangle back without drift.
        setCropRect(cropAtDragStart_.translated(d));
    } else if (drag_ == Drag::Resize) {
        const QRectF bounds = imageRect();
        double w = std::clamp(cropAtDragStart_.width() + d.x(), 20.0, bounds.right() - cropAtDragStart_.left());
        double h = std::clamp(cropAtDragStart_.height() + d.y(), 20.0, bounds.bottom() - cropAtDragStart_.top());
        if (aspect_ > 0) {
            // Only the side that is too long shrinks, so the result stays within the limits above:
            // 100 x 100 becomes 100 x 50 at ratio 2 and 50 x 100 at ratio 0.5.
            if (w / h > aspect_) w = h * aspect_;
            else h = w / aspect_;
        }
        setCropRect(QRectF(cropAtDragStart_.topLeft(), QSizeF(w, h)));
    }
}

void CropView::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::None; }

// ---------------------------------------------------------------------------------------------
// TrimmerView

TrimmerView::TrimmerView(QWidget* parent) : QWidget(parent) {}

void TrimmerView::resetSubviews() {
    duration_ = asset ? asset->duration().seconds() : 0;
    // An unknown or invalid duration counts as 0, which leaves the strip blank and its handles
    // inactive.
    if (!std::isfinite(duration_) || duration_ < 0) duration_ = 0;
    left_ = 0;
    right_ = duration_;
    seek_ = 0;
    update();
}

void TrimmerView::seekToTime(double seconds) {
    seek_ = std::clamp(seconds, 0.0, duration_);
    update();
}

double TrimmerView::xForTime(double t) const {
    // Time runs between the two thumbs: at width 330 with thumbs of 15 the span is 300, so 5 s of
    // 10 lies at x = 165.
    const double span = width() - 2 * thumbWidth;
    return duration_ > 0 ? thumbWidth + span * t / duration_ : thumbWidth;
}

double TrimmerView::timeForX(double x) const {
    const double span = width() - 2 * thumbWidth;
    return span > 0 ? std::clamp((x - thumbWidth) / span, 0.0, 1.0) * duration_ : 0;
}

void TrimmerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(235, 235, 235));
    if (duration_ <= 0) return;
    const double l = xForTime(left_), r = xForTime(right_);
    p.fillRect(QRectF(l, 4, r - l, height() - 8), QColor(200, 200, 200));
    // The handles sit outside the selected range, the left one ending at l and the right one
    // starting at r.
    p.fillRect(QRectF(l - thumbWidth, 0, thumbWidth, height()), themeColor.isValid() ? themeColor : Qt::lightGray);
    p.fillRect(QRectF(r, 0, thumbWidth, height()), themeColor.isValid() ? themeColor : Qt::lightGray);
    p.setPen(QPen(trackerColor.alpha() ? trackerColor : QColor(80, 80, 80), 2));
    p.drawLine(QPointF(xForTime(seek_), 2), QPointF(xForTime(seek_), height() - 2));
    // The interval must be above 0 or the label loop would never end.
    if (showsRulerView && rulerLabelInterval > 0) {
        p.setPen(QColor(90, 90, 90));
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        // The small tolerance keeps the last label when repeated addition lands just past the
        // duration.
        for (double t = 0; t <= duration_ + 1e-9; t += rulerLabelInterval)
            p.drawText(QPointF(xForTime(t) + 2, height() - 3), QString::number(int(t)));
    }
}

void TrimmerView::mousePressEvent(QMouseEvent* event) {
    const double x = event->position().x();
    // The nearer handle is taken, and the end handle on a tie; the call below moves it to the
    // pointer at once, so a plain click also reports positions.
    dragging_ = std::abs(x - xForTime(left_)) < std::abs(x - xForTime(right_)) ? 1 : 2;
    mouseMoveEvent(event);
}

void TrimmerView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || duration_ <= 0) return;
    const double t = timeForX(event->position().x());
    // Each handle stops at the other, so left_ never exceeds right_.
    if (dragging_ == 1) left_ = std::min(t, right_);
    else right_ = std::max(t, left_);
    update();
    if (didChangePositions) didChangePositions(left_, right_);
}

}  // namespace vf::editor
