/*
 * Draws single layers and keeps their animations; walking the tree is left to the caller. The base
 * class paints the background, then the picture placed by its gravity, and the text layer runs
 * that first and puts its line of text on top. Painter state changed for a picture or text is
 * restored afterwards, so it does not leak into the next layer.
 */
#include "media/compose/layer.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace vf::compose {

void Layer::addAnimation(std::shared_ptr<const KeyframeAnimation> animation, const QString& key) {
    if (!animation) return;
    for (auto& [k, a] : animations_) {
        if (k == key) {
            // Replacing in place keeps the entry's position, which matters because
            // contentsAnimation() returns the first usable entry.
            a = std::move(animation);
            return;
        }
    }
    animations_.emplace_back(key, std::move(animation));
}

const KeyframeAnimation* Layer::contentsAnimation() const {
    for (const auto& [key, a] : animations_) {
        if (a->keyPath == QLatin1String("contents") && !a->values.empty()) return a.get();
    }
    return nullptr;
}

namespace {

QRectF gravityRect(const QSizeF& picture, const QRectF& bounds, ContentsGravity gravity) {
    if (gravity == ContentsGravity::Resize || picture.isEmpty()) return bounds;
    // A 100x50 picture in 200x200 bounds becomes 200x100, starting 50 below the top, when fitted,
    // and 400x200, starting 100 left of the bounds, when filling.
    const QSizeF fitted = picture.scaled(bounds.size(), gravity == ContentsGravity::ResizeAspect
                                                            ? Qt::KeepAspectRatio
                                                            : Qt::KeepAspectRatioByExpanding);
    return QRectF(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

}  // namespace

void Layer::drawContents(QPainter& painter, const QRectF& rect, const QImage* contentsOverride) const {
    if (backgroundColor.alpha() > 0) painter.fillRect(rect, backgroundColor);
    const QImage& picture = contentsOverride ? *contentsOverride : contents;
    if (picture.isNull() || rect.isEmpty()) return;
    const QRectF target = gravityRect(QSizeF(picture.size()), rect, contentsGravity);
    painter.save();
    if (contentsGravity == ContentsGravity::ResizeAspectFill) painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    painter.restore();
}

QFont TextLayer::resolvedFont() const {
    QFont font(fontName);
    // QFont accepts unknown names and silently substitutes another family, so the family actually
    // matched is compared with the one asked for.
    if (fontName.isEmpty() || QFontInfo(font).family().compare(fontName, Qt::CaseInsensitive) != 0) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    // QFont needs a pixel size above zero, hence the floor of 1 for tiny or negative sizes.
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    return font;
}

void TextLayer::drawContents(QPainter& painter, const QRectF& rect, const QImage* contentsOverride) const {
    Layer::drawContents(painter, rect, contentsOverride);
    if (string.isEmpty() || rect.isEmpty()) return;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(resolvedFont());
    painter.setPen(foregroundColor);
    const Qt::Alignment horizontal = alignmentMode == TextAlignment::Left     ? Qt::AlignLeft
                                     : alignmentMode == TextAlignment::Center ? Qt::AlignHCenter
                                                                              : Qt::AlignRight;
    painter.drawText(rect, int(horizontal | Qt::AlignTop | Qt::TextSingleLine), string);
    painter.restore();
}

}  // namespace vf::compose
