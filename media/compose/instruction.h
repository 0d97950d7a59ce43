#pragma once
// One stretch of a video composition: over its time range the output frame is the
// composition tracks' frames placed by their layer instructions. The first layer instruction
// is the top one.
#include <QImage>
#include <QSize>

#include <functional>
#include <vector>

#include "media/compose/layer_instruction.h"
#include "media/time.h"

namespace vf::compose {

struct VideoCompositionInstruction {
    media::TimeRange timeRange;
    std::vector<LayerInstruction> layerInstructions;

    bool contains(double seconds) const {
        return timeRange.isValid() && seconds >= timeRange.start.seconds() && seconds < timeRange.end().seconds();
    }
    // The tracks whose frames are visible at `seconds` (opacity above zero), top first.
    std::vector<int> visibleTrackIDs(double seconds) const;
};

// The stored frame of a track at the current time, or null when there is none.
using TrackFrameLookup = std::function<const QImage*(int trackID)>;

// Composites the output frame at `seconds`: black, then each visible track frame from the
// bottom layer instruction up, transformed and faded. With no instruction the frame is black.
QImage composeInstructionFrame(const VideoCompositionInstruction* instruction, QSize renderSize, double seconds,
                               const TrackFrameLookup& frameOf);

}  // namespace vf::compose
