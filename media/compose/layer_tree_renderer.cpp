/*
 * Splits the work into one walk of the layer tree and a cheap replay for each frame. The
 * constructor flattens the tree into a bottom-to-top list of steps, in which neighbouring
 * unchanging pieces wait in `pending_` until a changing layer or the end of the walk merges them
 * into one picture. render() then runs the steps over the movie frame, and only animated steps
 * look at the time. Steps point at layers without owning them, so `tool_` must keep the tree
 * alive, and render() also updates the scaled pictures stored in the steps.
 */
#include "media/compose/layer_tree_renderer.h"

#include <QPainter>

#include <cmath>

namespace vf::compose {

LayerTreeRenderer::LayerTreeRenderer(AnimationTool tool, QSize renderSize)
    : tool_(std::move(tool)), size_(renderSize) {
    if (tool_.parentLayer) flatten(*tool_.parentLayer, QPointF(0, 0), 1.0f, std::nullopt);
    // Pieces gathered after the last changing layer are still waiting here and would otherwise
    // never be drawn.
    closePendingGroup();
}

QRectF LayerTreeRenderer::toTopLeft(const QRectF& r) const {
    // In an output 1080 high, a layer 100 high at y = 0 sits on the bottom edge, so its top-left y
    // becomes 980.
    return QRectF(r.x(), size_.height() - r.y() - r.height(), r.width(), r.height());
}

// The answer covers the whole subtree: one animated layer or the video layer anywhere below makes
// all its ancestors non-static, so flatten() descends to it.
bool LayerTreeRenderer::isStatic(const Layer& layer) const {
    if (&layer == tool_.videoLayer.get() || layer.contentsAnimation()) return false;
    for (const auto& sub : layer.sublayers()) {
        if (sub && !isStatic(*sub)) return false;
    }
    return true;
}

void LayerTreeRenderer::flatten(const Layer& layer, QPointF parentOrigin, float opacity, std::optional<QRectF> clip) {
    if (layer.hidden) return;
    if (isStatic(layer)) {
        // This opacity is that of the ancestors alone. The layer's own factor is multiplied in
        // when the piece is drawn, so including it here would apply it twice.
        pending_.push_back({&layer, parentOrigin, opacity, clip, true});
        return;
    }
    // A layer that changes: its own drawing is a step, and its sublayers are visited in turn.
    // Its opacity multiplies into theirs (exact unless its sublayers overlap one another).
    const QRectF absolute = layer.frame.translated(parentOrigin);
    const QRectF rect = toTopLeft(absolute);
    const float own = opacity * layer.opacity;
    if (&layer == tool_.videoLayer.get()) {
        // What has been gathered so far lies beneath this layer, so it must become a step first to
        // keep the stacking order.
        closePendingGroup();
        steps_.push_back({Step::Kind::Video, &layer, rect, own, clip, {}, {}, {}, {}});
    } else if (layer.contentsAnimation()) {
        closePendingGroup();
        steps_.push_back({Step::Kind::Animated, &layer, rect, own, clip, {}, {}, {}, {}});
    } else {
        pending_.push_back({&layer, parentOrigin, opacity, clip, false});
    }
    // The clip narrows only after the layer's own drawing is recorded, so masking cuts the
    // sublayers and not the layer itself.
    if (layer.masksToBounds) clip = clip ? clip->intersected(rect) : rect;
    for (const auto& sub : layer.sublayers()) {
        if (sub) flatten(*sub, absolute.topLeft(), own, clip);
    }
}

void LayerTreeRenderer::closePendingGroup() {
    if (pending_.empty()) return;
    QImage group(size_, QImage::Format_ARGB32_Premultiplied);
    group.fill(Qt::transparent);
    {
        QPainter painter(&group);
        for (const auto& piece : pending_) {
            painter.save();
            if (piece.clip) painter.setClipRect(*piece.clip);
            painter.setOpacity(piece.opacity);
            if (piece.withSublayers) {
                drawStaticSubtree(painter, *piece.layer, piece.parentOrigin);
            } else {
                painter.setOpacity(piece.opacity * piece.layer->opacity);
                piece.layer->drawContents(painter, toTopLeft(piece.layer->frame.translated(piece.parentOrigin)));
            }
            painter.restore();
        }
    }
    pending_.clear();
    // Keep only the part that holds something, so each frame blends no more than that.
    int top = group.height(), bottom = -1, left = group.width(), right = -1;
    for (int y = 0; y < group.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(group.constScanLine(y));
        for (int x = 0; x < group.width(); ++x) {
            // The top byte of a premultiplied ARGB pixel is its alpha; zero means nothing was
            // drawn there.
            if (row[x] >> 24) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < 0) return;  // nothing visible
    const QRect used(QPoint(left, top), QPoint(right, bottom));
    Step step{Step::Kind::Cached, nullptr, QRectF(used), 1.0f, std::nullopt, {}, used.topLeft(), {}, {}};
    step.cached = used == group.rect() ? group : group.copy(used);
    steps_.push_back(std::move(step));
}

void LayerTreeRenderer::drawStaticSubtree(QPainter& painter, const Layer& layer, QPointF parentOrigin) const {
    if (layer.hidden || layer.opacity <= 0.0f) return;
    const QRectF absolute = layer.frame.translated(parentOrigin);
    const QRectF rect = toTopLeft(absolute);
    // Fading layer and sublayers one by one differs from fading them as a whole where they
    // overlap, so a full-size extra picture is spent only when a translucent layer has sublayers.
    const bool group = layer.opacity < 1.0f && !layer.sublayers().empty();
    if (group) {
        // The layer and its sublayers are drawn together first, then faded as one picture.
        QImage picture(size_, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter inner(&picture);
            // The new painter knows nothing of the outer clip, so it is carried over before a
            // masking layer intersects its own rectangle with it.
            inner.setClipRegion(painter.clipRegion());
            inner.setClipping(painter.hasClipping());
            layer.drawContents(inner, rect);
            if (layer.masksToBounds) inner.setClipRect(rect, Qt::IntersectClip);
            for (const auto& sub : layer.sublayers()) {
                if (sub) drawStaticSubtree(inner, *sub, absolute.topLeft());
            }
        }
        painter.save();
        painter.setOpacity(painter.opacity() * layer.opacity);
        painter.drawImage(QPoint(0, 0), picture);
        painter.restore();
        return;
    }
    // Opacity and clip set here are inherited by the sublayers through the painter, and the
    // matching restore keeps them from reaching later siblings.
    painter.save();
    painter.setOpacity(painter.opacity() * layer.opacity);
    layer.drawContents(painter, rect);
    if (layer.masksToBounds) painter.setClipRect(rect, Qt::IntersectClip);
    for (const auto& sub : layer.sublayers()) {
        if (sub) drawStaticSubtree(painter, *sub, absolute.topLeft());
    }
    painter.restore();
}

void LayerTreeRenderer::drawAnimated(QPainter& painter, Step& step, double seconds) const {
    const KeyframeAnimation* animation = step.layer->contentsAnimation();
    const std::optional<size_t> found = animation ? animation->valueIndexAt(seconds) : std::nullopt;
    const bool animated = found.has_value();
    const size_t index = found.value_or(0);
    const QImage& picture = animated ? animation->values[index] : step.layer->contents;
    painter.save();
    if (step.clip) painter.setClipRect(*step.clip);
    painter.setOpacity(step.opacity);
    const QRect whole = step.rect.toAlignedRect();
    const bool pixelAligned = QRectF(whole) == step.rect;
    // A scaled picture can stand in for drawContents() only if it fills the rectangle exactly,
    // lands on whole pixels and has no background colour to go under it.
    if (animated && pixelAligned && step.layer->contentsGravity == ContentsGravity::Resize &&
        step.layer->backgroundColor.alpha() == 0) {
        // A looping animation shows the same few pictures again and again: scale each once,
        // then blit it.
        if (step.scaled.size() != animation->values.size()) {
            step.scaled.assign(animation->values.size(), QImage());
            step.scaledBytes = 0;
        }
        QImage& scaled = step.scaled[index];
        if (scaled.isNull()) {
            QImage fresh = picture.size() == whole.size()
                               ? picture
                               : picture.scaled(whole.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (fresh.format() != QImage::Format_ARGB32_Premultiplied) {
                fresh.convertTo(QImage::Format_ARGB32_Premultiplied);
            }
            // A 1920x1080 picture takes 8,294,400 bytes, so 32 fit in the budget and storing a
            // 33rd first drops all the others. The newest picture is kept even if it exceeds the
            // budget alone.
            if (step.scaledBytes + fresh.sizeInBytes() > kScaledBudgetBytes) {
                for (QImage& other : step.scaled) other = QImage();
                step.scaledBytes = 0;
            }
            step.scaledBytes += fresh.sizeInBytes();
            scaled = std::move(fresh);
        }
        painter.drawImage(whole.topLeft(), scaled);
    } else {
        step.layer->drawContents(painter, step.rect, &picture);
    }
    painter.restore();
}

QImage LayerTreeRenderer::render(QImage videoFrame, double seconds) {
    // This must be settled before the frame is moved from. Anything else, such as a clip, a fade
    // or a different size, needs the frame drawn onto a black output.
    const bool videoFirstAndWhole = !steps_.empty() && steps_.front().kind == Step::Kind::Video &&
                                    steps_.front().rect == QRectF(QPointF(0, 0), QSizeF(size_)) &&
                                    steps_.front().opacity >= 1.0f && !steps_.front().clip &&
                                    videoFrame.size() == size_;
    QImage out;
    if (videoFirstAndWhole) {
        out = std::move(videoFrame);  // drawn in place: the usual tree costs no copy
        if (out.format() != QImage::Format_ARGB32_Premultiplied) out.convertTo(QImage::Format_ARGB32_Premultiplied);
    } else {
        out = QImage(size_, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::black);
    }
    // The painter opens only once `out` has its final format, because converting an image replaces
    // the pixels being painted on.
    QPainter painter(&out);
    for (size_t i = 0; i < steps_.size(); ++i) {
        Step& step = steps_[i];
        switch (step.kind) {
        case Step::Kind::Video:
            // The frame already is the output here, and `videoFrame` has been moved from, so there
            // is nothing left to draw.
            if (i == 0 && videoFirstAndWhole) break;
            painter.save();
            if (step.clip) painter.setClipRect(*step.clip);
            painter.setOpacity(step.opacity);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(step.rect, videoFrame);
            painter.restore();
            break;
        case Step::Kind::Cached:
            painter.drawImage(step.cachedAt, step.cached);
            break;
        case Step::Kind::Animated:
            drawAnimated(painter, step, seconds);
            break;
        }
    }
    // The painter has to let go of `out` before the image is handed to the caller.
    painter.end();
    return out;
}

}  // namespace vf::compose
