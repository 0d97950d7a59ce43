#pragma once
// Test-only: HDR movies as phones record them (10-bit HEVC, BT.2020, HLG or PQ), made with
// the ffmpeg program, holding what a tone map must get right.
#include <filesystem>
#include <string>

namespace vf::test {

struct HdrClipOptions {
    std::string transfer = "arib-std-b67";  // the ffmpeg program's name: "arib-std-b67" (HLG) or "smpte2084" (PQ)
    int width = 320;
    int height = 180;
    double seconds = 0.5;
    int fps = 30;
    bool audio = false;  // a stereo tone (440 Hz left, 660 Hz right) when set
    bool lossless = true;  // else x265's "ultrafast" at CRF 20, as a long benchmark movie is made
};

// The picture, as HDR signal levels (BT.2020 R'G'B' in the clip's transfer): the top half a
// moving test pattern; the bottom half a grey ramp from black to the signal's top, saturated
// colour patches at full and at 60% signal, spots of specular highlight (white and warm) on
// a dim grey, and a saturated red ramp. Returns an empty path (and prints why) on failure.
std::filesystem::path makeHdrClip(const std::filesystem::path& out, const HdrClipOptions& options = {});

}  // namespace vf::test
