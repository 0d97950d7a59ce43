#pragma once
// Internal: what a preset asks of the H.264 and AAC encoders (why these values: the comment
// by settingsFor() in transcode.cpp). Shared by the export and the camera recording, so a
// recording is encoded as a "high quality" re-encode is.
#include <cstdint>

#include <QSize>

#include "media/export_session.h"

namespace vf::media::detail {

struct EncoderSettings {
    const char* x264Preset;
    const char* crf;
    const char* profile;
    QSize sizeLimit;  // landscape box; empty = no limit
    int64_t audioBitRate;
};

EncoderSettings settingsFor(ExportPreset preset);

}  // namespace vf::media::detail
