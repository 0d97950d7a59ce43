/*
 * Draws a picture aspect-fit and lets the user move and resize a crop rectangle over it. cropRect_
 * is kept in view coordinates, so whenever layoutImage() changes imageRect_ its callers carry the
 * rectangle over or start a new one; zoomedCropRect() converts to picture pixels on request. A
 * press records the grabbed sides, the pointer and the rectangle, each move works out a new
 * rectangle from that record, and the release ends the drag.
 */
#include "platform/crop_view.h"

#include <QKeyEvent>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vf::platform {
namespace {
constexpr double kGrab = 22.0;  // how far from a corner or edge a press still takes it
constexpr double kCornerArm = 18.0;

QRectF normalized(QRectF r) { return r.normalized(); }
}  // namespace

CropView::CropView(QWidget* parent) : QWidget(parent) {
    // Moves have to arrive with no button pressed too, so that the cursor can show what a press
    // would grab.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Crop frame"));
    setAccessibleDescription(QStringLiteral("Arrow keys move the frame; with Shift faster"));
}

void CropView::setImage(const QImage& image) { frame(image, image.size()); }

void CropView::setPictureSize(QSize size) { frame(QImage(), size); }

void CropView::frame(const QImage& image, QSize size) {
    // Compares with the previous picture, so it has to come before the members are overwritten.
    const bool sameSize = !pictureSize_.isEmpty() && size == pictureSize_ && !cropRect_.isEmpty();
    // Keep the rectangle where it is on the picture when the picture keeps its size.
    QRectF relative;
    // Stored as fractions of the picture: on a picture drawn 400 wide at x 100, a rectangle at x
    // 200 and 100 wide becomes 0.25 and 0.25. Without a drawn picture relative stays empty, and
    // the rectangle starts anew below.
    if (sameSize && imageRect_.width() > 0 && imageRect_.height() > 0)
        relative = QRectF((cropRect_.x() - imageRect_.x()) / imageRect_.width(),
                          (cropRect_.y() - imageRect_.y()) / imageRect_.height(), cropRect_.width() / imageRect_.width(),
                          cropRect_.height() / imageRect_.height());
    image_ = image;
    pictureSize_ = size;
    layoutImage();
    if (sameSize && !relative.isEmpty())
        cropRect_ = QRectF(imageRect_.x() + relative.x() * imageRect_.width(),
                           imageRect_.y() + relative.y() * imageRect_.height(), relative.width() * imageRect_.width(),
                           relative.height() * imageRect_.height());
    else
        cropRect_ = aspectRatio_ > 0 ? largestWithRatio(aspectRatio_, imageRect_.center()) : imageRect_;
    update();
}

// Works out imageRect_ only. A 1920 x 1080 picture in a 400 x 400 view becomes 400 x 225, centred
// at y 87.5. It leaves cropRect_ alone, so the caller has to adjust that afterwards.
void CropView::layoutImage() {
    if (pictureSize_.isEmpty() || width() <= 0 || height() <= 0) {
        imageRect_ = QRectF();
        return;
    }
    const QSizeF fitted = QSizeF(pictureSize_).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    imageRect_ = QRectF(QPointF(0, 0), fitted);
    imageRect_.moveCenter(QRectF(rect()).center());
}

void CropView::resizeEvent(QResizeEvent*) {
    const QRectF old = imageRect_;
    layoutImage();
    if (old.width() > 0 && old.height() > 0 && !cropRect_.isEmpty()) {
        // The offset from the picture's corner scales along with the size, so the rectangle stays
        // on the same part of the picture.
        const double sx = imageRect_.width() / old.width(), sy = imageRect_.height() / old.height();
        cropRect_ = QRectF(imageRect_.x() + (cropRect_.x() - old.x()) * sx, imageRect_.y() + (cropRect_.y() - old.y()) * sy,
                           cropRect_.width() * sx, cropRect_.height() * sy);
    } else {
        // With no earlier picture area or crop to scale from, the rectangle starts as large as it
        // can be.
        cropRect_ = aspectRatio_ > 0 ? largestWithRatio(aspectRatio_, imageRect_.center()) : imageRect_;
    }
}

void CropView::setCropRect(const QRectF& rect) {
    QRectF r = normalized(rect);
    // With no picture area there is nothing to clamp to, so the rectangle is stored as given,
    // apart from being normalized.
    if (imageRect_.isEmpty()) {
        cropRect_ = r;
        update();
        return;
    }
    // The size is cut first because clampMove() only shifts, and an oversized rectangle would
    // still stick out.
    r.setWidth(std::min(r.width(), imageRect_.width()));
    r.setHeight(std::min(r.height(), imageRect_.height()));
    cropRect_ = clampMove(r);
    update();
}

void CropView::setCropAspectRatio(double ratio) {
    // Zero, negative, infinite and NaN ratios all mean free. Going back to free leaves the
    // rectangle as it is.
    aspectRatio_ = std::isfinite(ratio) && ratio > 0 ? ratio : 0.0;
    if (aspectRatio_ > 0 && !imageRect_.isEmpty())
        cropRect_ = largestWithRatio(aspectRatio_, cropRect_.isEmpty() ? imageRect_.center() : cropRect_.center());
    update();
}

void CropView::reshapeCropRectToAspectRatio(double ratio) {
    // An unusable ratio is ignored here and keeps the current one, unlike in setCropAspectRatio(),
    // where it means free.
    if (!std::isfinite(ratio) || ratio <= 0 || imageRect_.isEmpty()) return;
    aspectRatio_ = ratio;
    const QRectF from = cropRect_.isEmpty() ? imageRect_ : cropRect_;
    // A 200 x 100 rectangle with ratio 0.5 asks for 200 x 400; on a picture 300 high it becomes
    // 150 x 300.
    double w = std::min(from.width(), imageRect_.width()), h = w / ratio;
    if (h > imageRect_.height()) {
        h = imageRect_.height();
        w = h * ratio;
    }
    QRectF r(0, 0, w, h);
    r.moveCenter(from.center());
    cropRect_ = clampMove(r);
    update();
}

// Tries the full width first and falls back to the full height: ratio 1 on a 400 x 300 picture
// gives 300 x 300. The ratio has to be above 0, which the callers check.
QRectF CropView::largestWithRatio(double ratio, QPointF centre) const {
    double w = imageRect_.width(), h = w / ratio;
    if (h > imageRect_.height()) {
        h = imageRect_.height();
        w = h * ratio;
    }
    QRectF r(0, 0, w, h);
    r.moveCenter(centre);
    return clampMove(r);
}

// Shifts the rectangle onto the picture without changing its size, so it must be no larger than
// the picture. On a picture from 0 to 400, a 100-wide rectangle at 350 moves back to 300.
QRectF CropView::clampMove(QRectF r) const {
    if (r.left() < imageRect_.left()) r.moveLeft(imageRect_.left());
    if (r.top() < imageRect_.top()) r.moveTop(imageRect_.top());
    if (r.right() > imageRect_.right()) r.moveRight(imageRect_.right());
    if (r.bottom() > imageRect_.bottom()) r.moveBottom(imageRect_.bottom());
    return r;
}

QRectF CropView::zoomedCropRect() const {
    if (pictureSize_.isEmpty() || imageRect_.isEmpty()) return {};
    // Picture pixels per view point: 1920 pixels drawn 400 wide give 4.8, so an offset of 100
    // becomes 480.
    const double sx = pictureSize_.width() / imageRect_.width(), sy = pictureSize_.height() / imageRect_.height();
    QRectF r((cropRect_.x() - imageRect_.x()) * sx, (cropRect_.y() - imageRect_.y()) * sy, cropRect_.width() * sx,
             cropRect_.height() * sy);
    // Trims what rounding may have pushed past the picture's edge.
    return r.intersected(QRectF(QPointF(0, 0), QSizeF(pictureSize_)));
}

// Returns None, Move, or one or two side bits or-ed together; two bits mean a corner.
int CropView::hitTest(QPointF p) const {
    if (cropRect_.isEmpty()) return None;
    const QRectF grab = cropRect_.adjusted(-kGrab, -kGrab, kGrab, kGrab);
    if (!grab.contains(p)) return None;
    // Near the sides, but never both sides of a small rectangle: the nearer one wins.
    int edges = None;
    const double dl = std::abs(p.x() - cropRect_.left()), dr = std::abs(p.x() - cropRect_.right());
    const double dt = std::abs(p.y() - cropRect_.top()), db = std::abs(p.y() - cropRect_.bottom());
    // At most a third of the rectangle per side, so the middle third is left for moving: at 44
    // wide the side zones shrink from 22 to about 14.7.
    const double grabX = std::min(kGrab, cropRect_.width() / 3), grabY = std::min(kGrab, cropRect_.height() / 3);
    if (std::min(dl, dr) < grabX || !cropRect_.contains(p)) edges |= dl < dr ? Left : Right;
    if (std::min(dt, db) < grabY || !cropRect_.contains(p)) edges |= dt < db ? Top : Bottom;
    // Outside the rectangle only the sides it is beside count.
    if (!cropRect_.contains(p)) {
        // A press to the left at middle height has picked up Left and also Top or Bottom by now;
        // the vertical one is dropped here, leaving a plain side drag.
        if (p.x() >= cropRect_.left() && p.x() <= cropRect_.right()) edges &= ~(Left | Right);
        if (p.y() >= cropRect_.top() && p.y() <= cropRect_.bottom()) edges &= ~(Top | Bottom);
    }
    if (edges == None) return cropRect_.contains(p) ? Move : None;
    return edges;
}

// Works from the rectangle and pointer at the press, not from the last move, so limits hit on the
// way leave no trace once the pointer comes back.
QRectF CropView::resized(int edges, QPointF p) const {
    const QRectF s = dragStartRect_;
    const QPointF d = p - dragStart_;
    // On a picture smaller than the minimum, the picture's own size is the minimum.
    const double minW = std::min(minimumCropSize(), imageRect_.width());
    const double minH = std::min(minimumCropSize(), imageRect_.height());
    const bool horizontal = edges & (Left | Right), vertical = edges & (Top | Bottom);

    // The fixed side(s), and the room the moving ones have on the picture.
    const double anchorX = edges & Left ? s.right() : s.left();
    const double anchorY = edges & Top ? s.bottom() : s.top();
    const double roomW = edges & Left ? anchorX - imageRect_.left() : imageRect_.right() - anchorX;
    const double roomH = edges & Top ? anchorY - imageRect_.top() : imageRect_.bottom() - anchorY;

    double w = s.width(), h = s.height();
    // On the left side a pointer moving left has a negative d.x, which widens the rectangle; Top
    // works the same way below.
    if (horizontal) w = edges & Left ? s.width() - d.x() : s.width() + d.x();
    if (vertical) h = edges & Top ? s.height() - d.y() : s.height() + d.y();

    if (aspectRatio_ <= 0) {
        // The upper bound is raised to the minimum where needed, as std::clamp requires bounds in
        // order.
        if (horizontal) w = std::clamp(w, minW, std::max(minW, roomW));
        if (vertical) h = std::clamp(h, minH, std::max(minH, roomH));
        const double x = horizontal ? (edges & Left ? anchorX - w : anchorX) : s.left();
        const double y = vertical ? (edges & Top ? anchorY - h : anchorY) : s.top();
        return QRectF(x, y, w, h);
    }

    const double ratio = aspectRatio_;
    // Corners follow whichever side the pointer asks more of; a side drags the other
    // dimension along, centred on the rectangle's middle.
    if (horizontal && vertical) w = std::max(w, h * ratio);
    else if (vertical) w = h * ratio;
    const double cx = s.center().x(), cy = s.center().y();
    // The largest width that keeps both dimensions on the picture. A dimension not dragged grows
    // both ways from the centre, so it has twice the shorter distance to the picture's sides: a
    // centre 100 from the left allows 200. The height limit is turned into a width by the ratio.
    const double maxW = std::min(horizontal ? roomW : std::min(cx - imageRect_.left(), imageRect_.right() - cx) * 2,
                                 (vertical ? roomH : std::min(cy - imageRect_.top(), imageRect_.bottom() - cy) * 2) * ratio);
    // Wide enough for both sides to reach the minimum: ratio 2 needs 88 x 44. Where the room is
    // less than that, the room wins in the clamp below.
    const double lowW = std::max(minW, minH * ratio);
    w = std::clamp(w, std::min(lowW, maxW), std::max(maxW, 0.0));
    h = w / ratio;
    const double x = horizontal ? (edges & Left ? anchorX - w : anchorX) : cx - w / 2;
    const double y = vertical ? (edges & Top ? anchorY - h : anchorY) : cy - h / 2;
    return QRectF(x, y, w, h);
}

void CropView::updateCursor(QPointF p) {
    // During a drag the cursor stays with the grabbed sides, even when the pointer runs ahead of
    // the rectangle.
    const int edges = dragEdges_ != None ? dragEdges_ : hitTest(p);
    switch (edges) {
    case Left | Top:
    case Right | Bottom: setCursor(Qt::SizeFDiagCursor); break;
    case Right | Top:
    case Left | Bottom: setCursor(Qt::SizeBDiagCursor); break;
    case Left:
    case Right: setCursor(Qt::SizeHorCursor); break;
    case Top:
    case Bottom: setCursor(Qt::SizeVerCursor); break;
    case Move: setCursor(Qt::SizeAllCursor); break;
    default: unsetCursor(); break;
    }
}

void CropView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || imageRect_.isEmpty()) return QWidget::mousePressEvent(event);
    dragEdges_ = hitTest(event->position());
    dragStart_ = event->position();
    // The fixed starting point for moving and resizing until the release.
    dragStartRect_ = cropRect_;
    event->accept();
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
    if (dragEdges_ == None) {
        updateCursor(event->position());
        return;
    }
    if (dragEdges_ == Move) {
        // Translating the starting rectangle keeps it under the pointer again after it was stopped
        // by an edge of the picture.
        cropRect_ = clampMove(dragStartRect_.translated(event->position() - dragStart_));
    } else {
        cropRect_ = resized(dragEdges_, event->position());
    }
    update();
}

void CropView::keyPressEvent(QKeyEvent* event) {
    QPointF by;
    const double step = event->modifiers() & Qt::ShiftModifier ? kFastKeyStep : kKeyStep;
    switch (event->key()) {
    case Qt::Key_Left: by = {-step, 0}; break;
    case Qt::Key_Right: by = {step, 0}; break;
    case Qt::Key_Up: by = {0, -step}; break;
    case Qt::Key_Down: by = {0, step}; break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (!imageRect_.isEmpty()) {
        // Only the position changes, so the size and any aspect ratio hold.
        cropRect_ = clampMove(cropRect_.translated(by));
        update();
    }
    event->accept();
}

void CropView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragEdges_ != None && event->button() == Qt::LeftButton) {
        // Applies the final pointer position while dragEdges_ is still set; once cleared, the same
        // call would only update the cursor.
        mouseMoveEvent(event);
        dragEdges_ = None;
    }
    updateCursor(event->position());
}

void CropView::paintEvent(QPaintEvent*) {
    if (imageRect_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image_.isNull()) p.fillRect(imageRect_, Qt::black);  // the picture is on its way
    else p.drawImage(imageRect_, image_);
    if (cropRect_.isEmpty()) return;
    // Dim what is cut away.
    QPainterPath outside;
    outside.addRect(imageRect_);
    QPainterPath inside;
    inside.addRect(cropRect_);
    // Subtracting the crop leaves a frame-shaped area, so the picture inside it keeps its full
    // brightness.
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 130));
    // Thirds and border.
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    for (int i = 1; i < 3; ++i) {
        const double x = cropRect_.left() + cropRect_.width() * i / 3, y = cropRect_.top() + cropRect_.height() * i / 3;
        p.drawLine(QPointF(x, cropRect_.top()), QPointF(x, cropRect_.bottom()));
        p.drawLine(QPointF(cropRect_.left(), y), QPointF(cropRect_.right(), y));
    }
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(cropRect_);
    // Corner brackets.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap));
    // On a rectangle 20 wide the arms shrink to 10, so those of neighbouring corners meet but do
    // not overlap.
    const double arm = std::min({kCornerArm, cropRect_.width() / 2, cropRect_.height() / 2});
    const QPointF corners[] = {cropRect_.topLeft(), cropRect_.topRight(), cropRect_.bottomRight(), cropRect_.bottomLeft()};
    // Directions into the rectangle, in the same order as corners.
    const QPointF dirs[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        p.drawLine(corners[i], corners[i] + QPointF(dirs[i].x() * arm, 0));
        p.drawLine(corners[i], corners[i] + QPointF(0, dirs[i].y() * arm));
    }
}

}  // namespace vf::platform
