#pragma once
// Internal: small in-place changes to the index ('moov') of a finished QuickTime/MPEG-4 file.
//
// The muxer makes a track's edit list last until the latest picture ends. A stream copy of
// a range keeps pictures decoded before the range end but shown after it (reordered
// pictures that earlier ones refer to), so that edit would run past the range. Shortening
// the edit (and the track and movie durations that follow from it) hides those pictures
// without touching a byte of the media. Nothing changes size, so chunk offsets stay valid.
#include <optional>
#include <string>
#include <vector>

#include "media/time.h"

namespace vf::media::detail {

// Makes track i (in file order) show for at most limits[i] where that is set: its edit
// list's entries are cut from the end, and its track header's and the movie header's
// durations follow. A track without an edit list is left as it is. `fd` is open for
// reading and writing. False with `error` set when the file's index cannot be read.
bool limitTrackDurations(int fd, const std::vector<std::optional<Time>>& limits, std::string& error);

}  // namespace vf::media::detail
