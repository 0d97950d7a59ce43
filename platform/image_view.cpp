/*
 * Paints one image into the widget's rectangle according to a content mode, with optional rounded
 * corners and opacity. The setters store a value and request a repaint; all the geometry is worked
 * out anew in paintEvent, so they can be called in any order.
 */
#include "platform/image_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vf::platform {

ImageView::ImageView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void ImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void ImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    update();
}

void ImageView::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void ImageView::setAlpha(qreal alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || width() <= 0 || height() <= 0 || alpha_ <= 0) return;
    QPainter p(this);
    p.setOpacity(alpha_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        // The clip follows the view's bounds, not the picture's, so a fitted picture smaller than
        // the view may keep square corners.
        clip.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        p.setClipPath(clip);
    }
    const QSizeF src = image_.size();
    QRectF target = bounds;
    switch (mode_) {
    case ContentMode::ScaleToFill:
        break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A 200x100 image in a 100x100 view becomes 100x50 when fitted, with 25 free above and
        // below; when filling it stays 200x100 and loses 50 at each side.
        const QSizeF scaled = src.scaled(bounds.size(), mode_ == ContentMode::ScaleAspectFit
                                                            ? Qt::KeepAspectRatio
                                                            : Qt::KeepAspectRatioByExpanding);
        target = QRectF(QPointF(0, 0), scaled);
        target.moveCenter(bounds.center());
        break;
    }
    case ContentMode::Center:
        // One image pixel per widget unit, unscaled; what exceeds the view is cut off evenly on
        // both sides.
        target = QRectF(QPointF(0, 0), src);
        target.moveCenter(bounds.center());
        break;
    }
    p.drawImage(target, image_);
}

}  // namespace vf::platform
