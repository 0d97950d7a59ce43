#pragma once
// Whether a passthrough export can copy a movie's streams as they are: the file type must be
// able to hold each track's codec. (Where it cannot, a Passthrough export re-encodes at the
// highest quality instead; callers that want to say so ask here first.)
#include <string>
#include <vector>

#include "media/asset.h"
#include "media/export_session.h"

namespace vf::media {

// The codec names of the audio and video tracks of `asset` that a file of `type` cannot hold
// without re-encoding; empty when every track can be copied.
std::vector<std::string> codecsThatCannotBeCopied(const Asset& asset, FileType type);

}  // namespace vf::media
