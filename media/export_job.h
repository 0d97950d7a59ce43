#pragma once
// Internal: one export's work, run on the session's worker thread.
#include <atomic>
#include <memory>
#include <string>

#include "media/composition.h"
#include "media/export_session.h"
#include "media/media_error.h"
#include "media/video_compositing.h"

namespace vf::media::detail {

struct ExportJob {
    std::shared_ptr<Composition> composition;
    ExportPreset preset = ExportPreset::HighestQuality;
    FileType fileType = FileType::QuickTimeMovie;
    TimeRange timeRange;  // already clamped to the composition, starting at >= 0
    std::shared_ptr<VideoCompositing> videoComposition;
    bool optimizeForNetworkUse = false;
    bool copiesUntouchedVideo = false;  // see ExportSession::setCopiesUntouchedVideo
    bool copiesUntouchedSound = false;  // see ExportSession::setCopiesUntouchedSound
    std::string writePath;  // the temporary file beside the output
    const std::atomic<bool>* cancelled = nullptr;
    std::atomic<float>* progress = nullptr;
    std::atomic<bool>* copiedStreams = nullptr;  // set when a Passthrough job copies
};

// Writes the job's movie to writePath. Returns no error on success.
MediaError runExportJob(const ExportJob& job);

}  // namespace vf::media::detail
