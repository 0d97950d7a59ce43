#include "media/export_job.h"

namespace vf::media::detail {

MediaError runExportJob(const ExportJob&) {
    return {MediaErrorCode::EncodeFailed, "Exporting is not available yet."};
}

}  // namespace vf::media::detail
