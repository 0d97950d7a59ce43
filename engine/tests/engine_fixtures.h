#pragma once
// Fixtures of the engine tests: coloured clips made by the ffmpeg program, running one engine
// call to its outcome, and reading a written movie back with ffprobe.
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/reel_video_editor.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::engine::test {

namespace fs = std::filesystem;

// What one engine call reported.
struct Outcome {
    int successes = 0;
    int failures = 0;
    QUrl output;
    std::optional<QString> message;

    int reports() const { return successes + failures; }
    bool succeeded() const { return successes == 1 && failures == 0; }
    bool failedOnce() const { return failures == 1 && successes == 0; }
    fs::path path() const { return fs::path(output.toLocalFile().toStdString()); }
};

// Starts an engine call with the two callbacks and runs the event loop until it has reported
// and the render runner is idle (so a late second report would be counted too).
Outcome runEngine(const std::function<void(Success, Failure)>& start);

// A clip whose upright picture is `top` over `bottom` (two halves), with stereo tones (440 Hz
// left, 660 Hz right) unless silent.
// With `portrait` the file stores the picture turned a quarter (width and height swapped,
// `top` on the stored left) and carries the matrix that shows it upright.
struct ColourClip {
    double seconds = 2.0;
    int width = 160;  // upright
    int height = 120;
    int fps = 10;
    bool audio = true;
    bool surround = false;  // 5.1 sound (a tone of its own on each channel) instead of stereo
    bool portrait = false;
    std::string top = "red";
    std::string bottom = "blue";
    int videoTimescale = 0;
};
fs::path makeColourClip(const fs::path& out, const ColourClip& clip);

QUrl urlOf(const fs::path& p);

// A test with a scratch folder: the engine writes into its "Documents" folder, the clips the
// test makes lie beside it.
class EngineRenderTest : public ::testing::Test {
protected:
    ReelVideoEditor engine() const;
    fs::path documents(const std::string& rest) const { return dir_ / "Documents" / rest; }
    fs::path clip(const std::string& name, const ColourClip& c) const;

    vf::test::TempDir dir_;
};

// A sound-only file (stereo AAC in M4A): 660 Hz left, 880 Hz right.
fs::path makeSoundFile(const fs::path& out, double seconds);

struct StreamInfo {
    std::string codecType;  // "video", "audio"
    double duration = 0;
    int width = 0, height = 0;
};
// The streams of a written file, in order.
std::vector<StreamInfo> probeStreams(const fs::path& file);
const StreamInfo* firstStream(const std::vector<StreamInfo>& streams, const std::string& type);
// Presentation times (seconds) of every decoded frame of the first video stream.
std::vector<double> videoFrameTimes(const fs::path& file);

// Mean colour of a rectangle of one decoded frame.
struct MeanColour {
    double r = 0, g = 0, b = 0;
    double brightness() const { return (r + g + b) / 3; }
};
MeanColour meanColour(const vf::test::DecodedVideo& video, size_t frame, int x, int y, int w, int h);

bool isRed(const MeanColour& c);
bool isBlue(const MeanColour& c);
bool isYellow(const MeanColour& c);

}  // namespace vf::engine::test
