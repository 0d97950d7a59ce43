/*
 * Makes small test movies with ffmpeg, drives one engine call to its end, and measures the movie
 * that comes out. A test makes a clip, hands its URL to an engine call inside runEngine, and then
 * reads the written file through ffprobe or as decoded frames. The makers check the exit code of
 * ffmpeg with a non-fatal expectation and still return the path, so a failed command shows up as a
 * test failure and the test goes on. The probing functions do not check the exit code: output
 * without usable lines gives an empty list.
 */
#include "engine/tests/engine_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <sstream>

#include "media/render_runner.h"

namespace vf::engine::test {

using vf::test::runCommand;

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// Returns a new editor by value. Tests call a method on this temporary, so the editor is destroyed
// at the end of that statement, before runEngine starts turning the event loop, and the render has
// to finish without it.
ReelVideoEditor EngineRenderTest::engine() const {
    return ReelVideoEditor(QString::fromStdString((dir_ / "Documents").string()));
}

fs::path EngineRenderTest::clip(const std::string& name, const ColourClip& c) const {
    return makeColourClip(dir_ / name, c);
}

Outcome runEngine(const std::function<void(Success, Failure)>& start) {
    // The two callbacks share ownership of the outcome, so a report that comes after this function
    // has returned still writes into live memory. The caller gets a copy.
    auto outcome = std::make_shared<Outcome>();
    start(
        [outcome](const QUrl& url) {
            ++outcome->successes;
            outcome->output = url;
        },
        [outcome](const std::optional<QString>& message) {
            ++outcome->failures;
            outcome->message = message;
        });
    QElapsedTimer timer;
    timer.start();
    // Waits at most 180000 ms, three minutes. If nothing is reported by then, both counts stay 0,
    // and neither succeeded() nor failedOnce() is true for the test.
    while (outcome->reports() == 0 && timer.elapsed() < 180000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Anything still on its way (a second report would be a fault) arrives now.
    media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60));
    // An idle runner may have left callbacks queued for this thread, so a few more rounds of
    // events deliver them before the counts are read.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return *outcome;
}

fs::path makeColourClip(const fs::path& out, const ColourClip& clip) {
    // Stored picture: the upright one, or for a portrait clip the upright one turned a
    // quarter the other way (so the matrix turns it back).
    const int w = clip.width, h = clip.height;
    std::ostringstream graph;
    const std::string d = std::to_string(clip.seconds);
    // The lower half takes the rest of the height, so the halves add up for an odd height too: 49
    // gives 24 and 25.
    graph << "color=c=" << clip.top << ":s=" << w << "x" << h / 2 << ":r=" << clip.fps << ":d=" << d << "[t];"
          << "color=c=" << clip.bottom << ":s=" << w << "x" << (h - h / 2) << ":r=" << clip.fps << ":d=" << d
          << "[b];"
          << "[t][b]vstack";
    // transpose=2 turns counter-clockwise: the upright top lands on the stored left.
    if (clip.portrait) graph << ",transpose=2";
    // The conversion comes last, after any turn. The label [v] is what -map picks out below.
    graph << ",format=yuv420p[v]";
    std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-filter_complex", graph.str()};
    if (clip.audio) {
        for (const char* a : {"-f", "lavfi", "-i"}) args.push_back(a);
        // A tone of its own on each channel.
        args.push_back(clip.surround ? "aevalsrc=0.125*sin(2*PI*440*t)|0.125*sin(2*PI*660*t)|0.125*sin(2*PI*550*t)|"
                                       "0.125*sin(2*PI*110*t)|0.125*sin(2*PI*770*t)|0.125*sin(2*PI*880*t):c=5.1:s=44100:d=" +
                                           d
                                     : "aevalsrc=0.125*sin(2*PI*440*t)|0.125*sin(2*PI*660*t):c=stereo:s=44100:d=" + d);
    }
    for (const char* a : {"-map", "[v]"}) args.push_back(a);
    if (clip.audio) {
        // The colour sources live inside the filter graph and do not count as inputs, so the tone
        // generator is input 0 and its sound is 0:a.
        for (const char* a : {"-map", "0:a", "-c:a", "aac", "-b:a", "64k"}) args.push_back(a);
    }
    for (const char* a : {"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"}) args.push_back(a);
    // Zero leaves the choice of timescale to ffmpeg.
    if (clip.videoTimescale > 0) {
        args.push_back("-video_track_timescale");
        args.push_back(std::to_string(clip.videoTimescale));
    }
    args.push_back(out.string());
    const auto result = runCommand(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    if (clip.portrait) {
        // Shown turned a quarter clockwise, as a phone held upright records.
        EXPECT_TRUE(vf::test::setFirstTrackMatrix(out, 0, 1, -1, 0, h, 0));
    }
    return out;
}

fs::path makeSoundFile(const fs::path& out, double seconds) {
    const auto result =
        runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=0.125*sin(2*PI*660*t)|0.125*sin(2*PI*880*t):c=stereo:s=44100:d=" +
                        std::to_string(seconds),
                    "-c:a", "aac", "-b:a", "64k", out.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return out;
}

std::vector<StreamInfo> probeStreams(const fs::path& file) {
    const auto result =
        runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration,width,height",
                    "-of", "csv=p=0", file.string()});
    std::vector<StreamInfo> streams;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        // codec_type,width,height,duration for video; codec_type,duration for audio
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ',')) fields.push_back(field);
        // An empty line gives no fields, and fields[0] below needs at least one.
        if (fields.empty()) continue;
        StreamInfo info;
        info.codecType = fields[0];
        if (info.codecType == "video" && fields.size() >= 4) {
            info.width = std::atoi(fields[1].c_str());
            info.height = std::atoi(fields[2].c_str());
            info.duration = std::atof(fields[3].c_str());
        } else if (fields.size() >= 2) {
            // Lines that are not a full video line take their last field as the duration. atof
            // gives 0 for text that is not a number.
            info.duration = std::atof(fields.back().c_str());
        }
        streams.push_back(info);
    }
    return streams;
}

// The result points into the vector passed in and lives no longer than it. With a temporary vector
// it may be used within the same full expression, but must not be kept. Null means there is no
// stream of that type.
const StreamInfo* firstStream(const std::vector<StreamInfo>& streams, const std::string& type) {
    for (const auto& s : streams) {
        if (s.codecType == type) return &s;
    }
    return nullptr;
}

std::vector<double> videoFrameTimes(const fs::path& file) {
    const auto result = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "frame=pts_time", "-of", "csv=p=0", file.string()});
    std::vector<double> times;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) times.push_back(std::atof(line.c_str()));
    }
    return times;
}

// The rectangle is not clipped to the frame, so the caller must keep it inside. An empty rectangle
// leaves n at 0, skips the division that would give NaN, and returns black.
MeanColour meanColour(const vf::test::DecodedVideo& video, size_t frame, int x, int y, int w, int h) {
    MeanColour sum;
    int n = 0;
    for (int yy = y; yy < y + h; ++yy) {
        for (int xx = x; xx < x + w; ++xx) {
            const auto p = video.pixel(frame, xx, yy);
            sum.r += p.r;
            sum.g += p.g;
            sum.b += p.b;
            ++n;
        }
    }
    if (n) {
        sum.r /= n;
        sum.g /= n;
        sum.b /= n;
    }
    return sum;
}

// The limits are wide because YUV conversion and lossy coding shift the colours: pure red is (255,
// 0, 0), and a decoded (230, 20, 15) still passes.
bool isRed(const MeanColour& c) { return c.r > 180 && c.g < 70 && c.b < 70; }
bool isBlue(const MeanColour& c) { return c.b > 180 && c.r < 70 && c.g < 70; }
bool isYellow(const MeanColour& c) { return c.r > 180 && c.g > 180 && c.b < 90; }

}  // namespace vf::engine::test
