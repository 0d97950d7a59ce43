#include "media/export_job.h"

#include "media/transcode.h"

namespace vf::media::detail {

MediaError runExportJob(const ExportJob& job) {
    if (job.preset == ExportPreset::Passthrough) {
        bool notPossible = false;
        MediaError error = runPassthrough(job, notPossible);
        if (!notPossible) {
            if (job.copiedStreams) job.copiedStreams->store(!error);
            return error;
        }
        // Fall through: what a copy cannot express is re-encoded at the highest quality.
    }
    return runTranscode(job);
}

}  // namespace vf::media::detail
