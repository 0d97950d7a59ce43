/*
 * Passes each line to a replaceable process-wide sink, or to standard error while none is set.
 */
#include "media/media_log.h"

#include <cstdio>
#include <mutex>

namespace vf::media {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

MediaLogSink& sink() {
    static MediaLogSink s;
    return s;
}

}  // namespace

void setMediaLogSink(MediaLogSink s) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

void mediaLog(const std::string& line) {
    MediaLogSink s;
    {
        std::lock_guard lock(sinkMutex());
        // Copied so the sink runs unlocked and may itself log or be replaced.
        s = sink();
    }
    if (s) {
        s(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace vf::media
