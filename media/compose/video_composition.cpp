#include "media/compose/video_composition.h"

#include <algorithm>

namespace vf::compose {

void VideoComposition::setInstructions(std::vector<VideoCompositionInstruction> instructions) {
    std::stable_sort(instructions.begin(), instructions.end(), [](const auto& a, const auto& b) {
        return a.timeRange.start < b.timeRange.start;
    });
    instructions_ = std::move(instructions);
}

void VideoComposition::setAnimationTool(AnimationTool tool) {
    animationTool_ = std::move(tool);
    layerRenderer_.reset();
}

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
