/*
 * Composites one output frame in two passes. The first samples the opacity and transform of each
 * layer instruction at the requested time and gathers the track frames that can be seen, bottom
 * first. The second draws them in that order, after the bottom one has decided whether a black
 * background is needed.
 */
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
    struct Visible {
        const QImage* frame;
        QTransform transform;
        float opacity;
    };
    std::vector<Visible> visible;  // bottom first
    if (instruction) {
        const auto& layers = instruction->layerInstructions;
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            const float opacity = it->opacityAt(seconds);
            const QImage* frame = opacity > 0.0f ? frameOf(it->trackID()) : nullptr;
            if (frame && !frame->isNull()) visible.push_back({frame, it->transformAt(seconds), opacity});
        }
    }
    // An opaque bottom frame that covers the whole output needs no black underneath: the
    // usual crop or turn is then a single copy.
    bool covered = false;
    if (!visible.empty() && visible.front().opacity >= 1.0f) {
        const auto exact = pixelExactMap(visible.front().transform);
        covered = exact && exactMappedRect(visible.front().frame->size(), *exact).contains(out.rect());
    }
    // A QImage created from a size has uninitialised pixels, so either this fill or a covering
    // bottom frame must write all of them before anything is blended on top.
    if (!covered) out.fill(Qt::black);
    for (const auto& v : visible) drawTransformedFrame(out, *v.frame, v.transform, v.opacity);
    return out;
}

}  // namespace vf::compose
