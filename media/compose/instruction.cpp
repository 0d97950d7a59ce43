#include "media/compose/instruction.h"

#include "media/compose/frame_blit.h"

namespace vf::compose {

std::vector<int> VideoCompositionInstruction::visibleTrackIDs(double seconds) const {
    std::vector<int> ids;
    for (const auto& layer : layerInstructions) {
        if (layer.opacityAt(seconds) > 0.0f) ids.push_back(layer.trackID());
    }
    return ids;
}

QImage composeInstructionFrame(const VideoCompositionInstruction* instruction, QSize renderSize, double seconds,
                               const TrackFrameLookup& frameOf) {
    QImage out(renderSize, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    if (!instruction) return out;
    const auto& layers = instruction->layerInstructions;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const float opacity = it->opacityAt(seconds);
        if (opacity <= 0.0f) continue;
        const QImage* frame = frameOf(it->trackID());
        if (!frame || frame->isNull()) continue;
        drawTransformedFrame(out, *frame, it->transformAt(seconds), opacity);
    }
    return out;
}

}  // namespace vf::compose
