/*
 * Draws an output frame in two stages: the instruction in effect at that time places the track
 * frames, then, if an animation tool is set, a layer renderer draws its tree around the result.
 * Separate queries tell which tracks a time needs and whether the frame is merely a whole-pixel
 * piece of one track. Both queries and the drawing look the instruction up the same way, so they
 * agree on it.
 */
#include "media/compose/video_composition.h"

#include <algorithm>
#include <climits>

namespace vf::compose {

void VideoComposition::setInstructions(std::vector<VideoCompositionInstruction> instructions) {
    // A stable sort keeps the caller's order among equal starts, and the first of them wins in
    // instructionAt.
    std::stable_sort(instructions.begin(), instructions.end(), [](const auto& a, const auto& b) {
        return a.timeRange.start < b.timeRange.start;
    });
    instructions_ = std::move(instructions);
}

void VideoComposition::setAnimationTool(AnimationTool tool) {
    animationTool_ = std::move(tool);
    // The renderer was built from the previous tool, so the next compose must build another.
    layerRenderer_.reset();
}

// Where instructions overlap, the one that starts first wins. The pointer is into instructions_
// and does not outlive the next setInstructions.
const VideoCompositionInstruction* VideoComposition::instructionAt(double seconds) const {
    for (const auto& ins : instructions_) {
        if (ins.contains(seconds)) return &ins;
    }
    return nullptr;
}

std::vector<int> VideoComposition::requiredTrackIDs(media::Time t) const {
    const auto* ins = instructionAt(t.seconds());
    return ins ? ins->visibleTrackIDs(t.seconds()) : std::vector<int>{};
}

std::optional<media::WholePixelPlan> VideoComposition::wholePixelPlan(media::Time t) const {
    if (animationTool_ || renderSize_.isEmpty()) return std::nullopt;
    const double seconds = t.seconds();
    const auto* ins = instructionAt(seconds);
    if (!ins) return std::nullopt;
    for (const auto& layer : ins->layerInstructions) {
        const float opacity = layer.opacityAt(seconds);
        if (opacity <= 0.0f) continue;  // hidden: the next one down is the top
        const auto exact = pixelExactMap(layer.transformAt(seconds));
        // The top visible layer decides alone: if it is translucent or off the pixel grid, the
        // frame has to be drawn.
        if (opacity < 1.0f || !exact) return std::nullopt;
        // The stored pixels under the output rectangle: its corners taken back through the
        // transform (the inverse of a signed permutation is its transpose).
        int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
        // For a 1080x1920 output with a=0, b=1, c=-1, d=0, tx=1080, ty=0, corner (0,0) goes back
        // to (0,1080) and (1080,1920) to (1920,0), so the source rectangle is 1920x1080 at the
        // origin.
        for (const auto& [X, Y] : {std::pair{0, 0}, {renderSize_.width(), 0}, {0, renderSize_.height()},
                                   {renderSize_.width(), renderSize_.height()}}) {
            const int u = X - exact->tx, v = Y - exact->ty;
            const int x = exact->a * u + exact->b * v, y = exact->c * u + exact->d * v;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        media::WholePixelPlan plan;
        plan.trackID = layer.trackID();
        plan.sourceRect = QRect(minX, minY, maxX - minX, maxY - minY);
        plan.a = exact->a, plan.b = exact->b, plan.c = exact->c, plan.d = exact->d;
        return plan;
    }
    return std::nullopt;
}

QImage VideoComposition::compose(media::Time t, const std::vector<media::SourceFrame>& frames) {
    const double seconds = t.seconds();
    QImage frame = composeInstructionFrame(instructionAt(seconds), renderSize_, seconds, [&](int trackID) -> const QImage* {
        for (const auto& f : frames) {
            if (f.trackID == trackID) return &f.image;
        }
        return nullptr;
    });
    if (!animationTool_) return frame;
    if (!layerRenderer_) layerRenderer_ = std::make_unique<LayerTreeRenderer>(*animationTool_, renderSize_);
    return layerRenderer_->render(std::move(frame), seconds);
}

}  // namespace vf::compose
