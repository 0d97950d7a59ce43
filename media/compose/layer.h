#pragma once
// The overlay layer tree drawn into every output frame. A layer's frame is in its parent's
// coordinates with the origin at the BOTTOM-LEFT corner and y growing upward; the root's
// parent is the output frame (render size). Pictures and text are drawn upright.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

#include "media/compose/keyframe_animation.h"

namespace vf::compose {

enum class ContentsGravity {
    Resize,            // stretched to the layer's bounds (the default)
    ResizeAspect,      // fitted inside the bounds, centred, aspect kept
    ResizeAspectFill,  // filling the bounds, centred, aspect kept, cut at the bounds
};

class Layer {
public:
    Layer() = default;
    virtual ~Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    QRectF frame;
    QImage contents;
    ContentsGravity contentsGravity = ContentsGravity::Resize;
    QColor backgroundColor = Qt::transparent;
    float opacity = 1.0f;
    bool masksToBounds = false;
    bool hidden = false;

    void addSublayer(std::shared_ptr<Layer> layer) { sublayers_.push_back(std::move(layer)); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }

    // Only the "contents" key path animates; other animations are kept but have no effect.
    void addAnimation(std::shared_ptr<const KeyframeAnimation> animation, const QString& key);
    const KeyframeAnimation* contentsAnimation() const;

    // Draws this layer's own background and contents (not its sublayers) into `rect`, given in
    // top-left, y-down pixels of the painter. `contentsOverride` replaces `contents` when set.
    virtual void drawContents(QPainter& painter, const QRectF& rect, const QImage* contentsOverride = nullptr) const;

private:
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::vector<std::pair<QString, std::shared_ptr<const KeyframeAnimation>>> animations_;
};

enum class TextAlignment { Left, Center, Right };

// A single line of text drawn from the top of the layer, clipped to its bounds.
class TextLayer : public Layer {
public:
    QString string;
    QString fontName;          // a family or font name; unknown names fall back to the system font
    double fontSize = 36.0;    // pixels of the output frame
    TextAlignment alignmentMode = TextAlignment::Left;
    QColor foregroundColor = Qt::white;

    void drawContents(QPainter& painter, const QRectF& rect, const QImage* contentsOverride = nullptr) const override;

    // The font the text is drawn with: `fontName` when the system has it, the system font otherwise.
    QFont resolvedFont() const;
};

}  // namespace vf::compose
