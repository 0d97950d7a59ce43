#pragma once
// Fixture helpers for the media tests that the ffmpeg program cannot do on its own.
#include <filesystem>
#include <string>

#include "media/affine_transform.h"

namespace vf::media::test {

struct RemuxOptions {
    // Display matrix written on the first video stream (as stored, not normalised).
    AffineTransform matrix;
    bool setMatrix = true;
    bool audioFirst = false;  // write audio streams before the video stream
};

// Copies `in` to `out` without re-encoding. Returns false (and prints why) on failure.
bool remux(const std::filesystem::path& in, const std::filesystem::path& out, const RemuxOptions& options);

}  // namespace vf::media::test
