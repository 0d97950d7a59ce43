#pragma once
// A video composition: how an export draws each output frame from the composition's video
// tracks. Instructions cover stretches of time, each placing track frames by its layer
// instructions; an optional animation tool then draws the overlay layers around the result.
//
//   const media::UprightFrame upright = media::uprightFrame(track);  // media/orientation.h
//   auto vc = VideoComposition::videoComposition();
//   vc->setRenderSize(upright.size);
//   vc->setFrameDuration(media::Time::make(1, 30));
//   VideoCompositionInstruction ins{media::TimeRange::make(media::Time::zero(), duration), {}};
//   LayerInstruction layer(track.trackID());
//   layer.setTransform(upright.transform, media::Time::zero());
//   ins.layerInstructions.push_back(layer);
//   vc->setInstructions({ins});
//   session->setVideoComposition(vc);
#include <memory>
#include <optional>
#include <vector>

#include "media/compose/instruction.h"
#include "media/compose/layer_tree_renderer.h"
#include "media/video_compositing.h"

namespace vf::compose {

class VideoComposition : public media::VideoCompositing {
public:
    static std::shared_ptr<VideoComposition> videoComposition() { return std::make_shared<VideoComposition>(); }

    void setRenderSize(QSize size) { renderSize_ = size; }
    void setFrameDuration(const media::Time& duration) { frameDuration_ = duration; }
    // Sorted by start time; frames outside every instruction are black.
    void setInstructions(std::vector<VideoCompositionInstruction> instructions);
    const std::vector<VideoCompositionInstruction>& instructions() const { return instructions_; }
    // The layers drawn into every frame; the movie frame goes where `tool.videoLayer` is.
    // The layer tree must not change once an export has started.
    void setAnimationTool(AnimationTool tool);

    // media::VideoCompositing
    QSize renderSize() const override { return renderSize_; }
    media::Time frameDuration() const override { return frameDuration_; }
    std::vector<int> requiredTrackIDs(media::Time t) const override;
    QImage compose(media::Time t, const std::vector<media::SourceFrame>& frames) override;
    // A plan when the top visible layer instruction is fully opaque, places its track by a
    // whole-pixel transform, and no overlay layers are set. (Whether the track's frame covers
    // the whole output is the export's check: it knows the frame's size.)
    std::optional<media::WholePixelPlan> wholePixelPlan(media::Time t) const override;

    // The instruction in effect at `seconds`, or null.
    const VideoCompositionInstruction* instructionAt(double seconds) const;

private:
    QSize renderSize_;
    media::Time frameDuration_ = media::Time::make(1, 30);
    std::vector<VideoCompositionInstruction> instructions_;
    std::optional<AnimationTool> animationTool_;
    std::unique_ptr<LayerTreeRenderer> layerRenderer_;  // made on the first frame, on the export's thread
};

}  // namespace vf::compose
