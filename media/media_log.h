#pragma once
// Lines the media layer notes about a file it handled anyway (a transform it ignored, a size
// it bounded). They go to standard error until the app routes them into its own log.
#include <functional>
#include <string>

namespace vf::media {

using MediaLogSink = std::function<void(const std::string& line)>;

// Replaces where the lines go (any thread may log). Empty: standard error.
void setMediaLogSink(MediaLogSink sink);
void mediaLog(const std::string& line);

}  // namespace vf::media
