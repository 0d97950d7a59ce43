#pragma once
// Clips whose upright picture is four coloured quadrants, stored turned or mirrored in each
// way a movie's display matrix can show them upright, for the tests that check that a render
// draws the upright picture at the upright size.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/video_check.h"

namespace vf::test {

// One way a movie can be stored: the linear part of the display matrix that shows it upright,
// and the ffmpeg filters that turn the upright picture into the stored one.
struct StoredOrientation {
    const char* name;
    int a, b, c, d;           // x' = a*x + c*y + tx, y' = b*x + d*y + ty
    const char* storeFilter;  // upright picture -> stored picture
    int pixelAspect = 1;      // stored pixels are this many times wider than tall
};

// Not turned, quarter turn (phone portrait), half turn, quarter turn the other way, both
// mirrored quarter turns, mirror only, and a quarter turn of 2:1 pixels.
const std::vector<StoredOrientation>& storedOrientations();

// Writes a silent H.264 QuickTime clip of `seconds` at 30 fps whose upright picture is
// `uprightWidth` x `uprightHeight` (even numbers): red top left, green top right, blue bottom
// left, white bottom right; stored as `orientation` says, with its display matrix. Returns an
// empty path when the ffmpeg program fails.
std::filesystem::path makeQuadrantClip(const std::filesystem::path& out, const StoredOrientation& orientation,
                                       int uprightWidth, int uprightHeight, double seconds);

// The mean colour of the middle of each quadrant (half its width and height) of frame
// `index`: top left, top right, bottom left, bottom right.
using Quadrants = std::array<DecodedVideo::Rgb, 4>;
Quadrants quadrantColours(const DecodedVideo& video, size_t index);

// The largest difference of one channel between two colours.
int colourDistance(DecodedVideo::Rgb x, DecodedVideo::Rgb y);

// True when the first video stream carries a display matrix (turn or mirror side data).
bool hasDisplayMatrix(const std::filesystem::path& movie);

}  // namespace vf::test
