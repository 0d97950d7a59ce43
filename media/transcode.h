#pragma once
// Internal: the re-encoding export (decode -> [compose] -> convert -> encode -> mux) and the
// stream-copy export.
#include "media/export_job.h"

namespace vf::media::detail {

MediaError runTranscode(const ExportJob& job);
// Copies compressed streams. Sets `notPossible` (and writes nothing) when the job cannot be
// expressed as a copy; the caller then re-encodes.
MediaError runPassthrough(const ExportJob& job, bool& notPossible);

}  // namespace vf::media::detail
