#pragma once
// Fixture helpers for the media tests that the ffmpeg program cannot do on its own.
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include "media/affine_transform.h"
#include "media/export_session.h"

namespace vf::media::test {

struct RemuxOptions {
    // Display matrix written on the first video stream (as stored, not normalised).
    AffineTransform matrix;
    bool setMatrix = true;
    bool audioFirst = false;  // write audio streams before the video stream
};

// Copies `in` to `out` without re-encoding. Returns false (and prints why) on failure.
bool remux(const std::filesystem::path& in, const std::filesystem::path& out, const RemuxOptions& options);

// Decodes one picture with the ffmpeg program (independent of our decoder) as ARGB32.
// `seconds` < 0 takes the first picture. `upright` lets ffmpeg apply the display matrix.
QImage ffmpegFrame(const std::filesystem::path& movie, double seconds, QSize size, bool upright = false);
// The picture on screen at `seconds` (the last one starting at or before it), decoding every
// picture from the movie's start (no seek: a reference that does not depend on how the
// container seeks). For small fixtures: the pictures up to it are held in memory.
QImage ffmpegFrameDecodedFromStart(const std::filesystem::path& movie, double seconds, QSize size);

// The presentation times (seconds) of the pictures ffprobe decodes, edit list applied.
std::vector<double> shownPictureTimes(const std::filesystem::path& movie);

// Peak signal-to-noise ratio of the colour channels (99 for identical images).
double psnr(const QImage& a, const QImage& b);

// Runs an export to completion and returns its status.
ExportStatus runExport(const std::shared_ptr<ExportSession>& session);

}  // namespace vf::media::test
