#pragma once
// Where the media libraries' own messages go. FFmpeg logs as it works (a damaged picture,
// a missing reference, a muxer's complaint): those lines are for the app's log, not for the
// person at the terminal, who gets the media layer's own message when something fails. Lines
// at warning level and above are handed, one whole line at a time and with the name of the
// file they concern where it is known, to the sink the app sets; without a sink they are
// dropped. Either way nothing of FFmpeg's reaches standard error.
#include <functional>
#include <string>

struct AVCodecContext;

namespace vf::media {

using LibraryLogSink = std::function<void(const std::string& line)>;

// Sets the sink (any thread may call it; lines come from any thread). An empty one drops them.
void setLibraryLogSink(LibraryLogSink sink);

namespace detail {
// Takes over FFmpeg's logging; called once before the libraries are first used (idempotent).
void routeLibraryLog();
// The file the calling thread reads, named in its lines when FFmpeg does not say which.
void setLoggedFile(const std::string& path);
// A technical detail of a failure the user is told of in other words, for the app's log.
void logLibraryDetail(const std::string& line);
// The file a decoder reads, named in its lines (and its worker threads'). Sets the decoder's
// `opaque`, which nothing else here uses.
void nameDecoderFile(AVCodecContext* decoder, const std::string& path);
}  // namespace detail

}  // namespace vf::media
