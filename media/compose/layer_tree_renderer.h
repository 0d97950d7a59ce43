#pragma once
// Draws the overlay layer tree into output frames: the movie frame goes where the video layer
// is, and every other layer is drawn around it. Layers that never change are drawn once into
// cached pictures, so a frame costs one blend per cached group plus the animated layers.
#include <QImage>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

#include "media/compose/layer.h"

namespace vf::compose {

// The layers of a video composition: `parentLayer` holds `videoLayer` and the overlays.
struct AnimationTool {
    std::shared_ptr<Layer> videoLayer;
    std::shared_ptr<Layer> parentLayer;
};

class LayerTreeRenderer {
public:
    // Memory an animated layer may keep its scaled pictures in (a 30-frame GIF over 1080p
    // fits).
    static constexpr qint64 kScaledBudgetBytes = qint64(256) << 20;

    // The tree must not change after this (the renderer keeps pictures of it).
    LayerTreeRenderer(AnimationTool tool, QSize renderSize);

    // `videoFrame` is the composited movie frame (render size, Format_ARGB32_Premultiplied);
    // the result is the output frame at movie time `seconds`, opaque, of the render size.
    QImage render(QImage videoFrame, double seconds);

private:
    struct Step {
        enum class Kind { Cached, Video, Animated } kind;
        const Layer* layer = nullptr;  // the animated layer
        QRectF rect;                   // top-left, y-down output pixels
        float opacity = 1.0f;
        std::optional<QRectF> clip;
        QImage cached;                 // Cached: the group's picture, placed at cachedAt
        QPoint cachedAt;
        // Animated: the values scaled to the rectangle, by value index, each scaled once as
        // long as they fit in kScaledBudgetBytes together (beyond that, only the latest).
        std::vector<QImage> scaled;
        qint64 scaledBytes = 0;
    };

    // A piece of the tree that never changes, waiting to be drawn into a cached group.
    struct StaticPiece {
        const Layer* layer;
        QPointF parentOrigin;  // bottom-left, y-up output coordinates of the parent's origin
        float opacity;         // product of the dynamic ancestors' opacities
        std::optional<QRectF> clip;
        bool withSublayers;
    };

    bool isStatic(const Layer& layer) const;
    void flatten(const Layer& layer, QPointF parentOrigin, float opacity, std::optional<QRectF> clip);
    void closePendingGroup();
    void drawStaticSubtree(QPainter& painter, const Layer& layer, QPointF parentOrigin) const;
    void drawAnimated(QPainter& painter, Step& step, double seconds) const;
    QRectF toTopLeft(const QRectF& bottomLeftRect) const;

    AnimationTool tool_;
    QSize size_;
    std::vector<Step> steps_;
    std::vector<StaticPiece> pending_;
};

}  // namespace vf::compose
