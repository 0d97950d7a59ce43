/*
 * Lays GIFs over generated movies with mixVideoAsset and measures the output: colours at chosen
 * points and times, sound level, frame rate, length and container. render() blocks until the
 * completion has come and also checks that it came once. The movies are mostly flat colours, so
 * the expected pixel can be worked out by hand from a mix of 40 % GIF and 60 % movie, which
 * overBlack() and expectColour() do. Two further tests cover the choice of an unused output name
 * and the paths of the bundled GIFs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "editor/render/gif_overlay.h"
#include "media/compose/video_composition.h"
#include "testsupport/gif_writer.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::editor {
namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }
QUrl qurl(const fs::path& p) { return QUrl::fromLocalFile(qpath(p)); }

media::RenderOutcome render(const fs::path& source, const fs::path& gif, const fs::path& out) {
    std::optional<media::RenderOutcome> outcome;
    int calls = 0;
    mixVideoAsset(qurl(source), qpath(gif), qpath(out), [&](const media::RenderOutcome& o) {
        outcome = o;
        ++calls;
    });
    QElapsedTimer timer;
    timer.start();
    while (!outcome && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The loop above stops at the first completion. Waiting for the runner to go idle and
    // processing events once more gives a wrong second call the chance to arrive, so that the
    // count below can catch it.
    media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // A completion that never came is returned as cancelled, so it satisfies neither the tests
    // that expect success nor the one that expects Failed.
    return outcome.value_or(media::RenderOutcome::cancelled());
}

// Returns void because a fatal gtest assertion needs that. The assertion leaves just this
// function, so a caller goes on after a failed command, with the test already marked as failed.
void ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    const auto r = test::runCommand(cmd);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// The output format drops section wrappers and keys, leaving one bare value per line. Trailing
// line ends are removed so that a single value can be compared directly, while several values stay
// separated by line ends, which streamCount() relies on.
std::string probe(const fs::path& file, const std::string& entries, const std::string& streams = "") {
    std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
    if (!streams.empty()) cmd.insert(cmd.end(), {"-select_streams", streams});
    cmd.insert(cmd.end(), {"-show_entries", entries, "-of", "default=nw=1:nk=1", file.string()});
    std::string out = test::runCommand(cmd).output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

int streamCount(const fs::path& file, const std::string& kind) {
    const std::string out = probe(file, "stream=index", kind);
    // The last value has no line end after it, so two streams print as "0", a line end and "1",
    // which is one line end plus one. No output has to be handled first, or it would count as one
    // stream.
    return out.empty() ? 0 : int(std::count(out.begin(), out.end(), '\n')) + 1;
}

// A movie of one flat picture colour at 25 frames a second (so a 30 fps output shows), with a
// 440 Hz tone from `soundStart` to the end, or no sound when `soundStart` is negative.
fs::path flatMovie(const fs::path& out, const std::string& colour, double seconds, double soundStart,
                   const std::string& size = "160x120") {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "color=c=" + colour + ":s=" + size + ":r=25:d=" + std::to_string(seconds)};
    // The offset applies to the input that follows it, so the tone is made shorter by the same
    // amount: a start of 0.8 in a 2 second movie gives a 1.2 second tone that ends with the
    // picture.
    if (soundStart >= 0) {
        args.insert(args.end(), {"-itsoffset", std::to_string(soundStart), "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=44100:duration=" +
                                     std::to_string(seconds - soundStart),
                                 "-c:a", "aac", "-b:a", "64k"});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", out.string()});
    ffmpeg(args);
    return out;
}

fs::path writeFile(const fs::path& path, const QByteArray& bytes) {
    QFile f(qpath(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The loudness of the first sound between two times (mono 8 kHz, silence before a late start).
double soundLevel(const fs::path& file, double from, double to) {
    const fs::path raw = fs::path(file.string() + ".raw");
    // The resampler fills the time before the first sound with silence. Without that a tone
    // starting at 0.8 s would become sample 0, and the sample positions below would no longer
    // match times in the movie.
    ffmpeg({"-i", file.string(), "-map", "0:a:0", "-af", "aresample=async=1:first_pts=0", "-ac", "1", "-ar", "8000",
            "-f", "s16le", raw.string()});
    const std::string bytes = readAll(raw);
    fs::remove(raw);
    // Samples are two bytes, hence half the byte count as the upper limit. From 1.6 to 1.95 s
    // means samples 12800 to 15600, cut short if the sound ends earlier.
    const size_t a = size_t(from * 8000), b = std::min(bytes.size() / 2, size_t(to * 8000));
    double sum = 0;
    for (size_t i = a; i < b; ++i) {
        int16_t v;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        sum += double(v) * v / (32768.0 * 32768.0);
    }
    // The root mean square, with full scale as 1. An empty range gives 0, so sound that ends too
    // early reads as silence and fails a check for loudness, with no division by zero.
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// What a GIF colour looks like at 40 % over a black picture.
test::DecodedVideo::Rgb overBlack(test::GifColour c) {
    const uint32_t rgb = test::kGifPalette[c];
    // Black adds nothing to the mix, so a channel is simply 0.4 of the GIF's: 255 becomes 102. The
    // mask keeps the lowest byte, so the shifted palette value yields one channel at a time.
    const auto part = [](uint32_t v) { return int(std::lround(0.4 * double(v & 0xff))); };
    return {part(rgb >> 16), part(rgb >> 8), part(rgb)};
}

void expectColour(const test::DecodedVideo& video, size_t frame, int x, int y, test::DecodedVideo::Rgb want) {
    const auto got = video.pixel(frame, x, y);
    // The allowance of 14 levels covers colour conversion and lossy encoding; it is far smaller
    // than the 102 levels that separate a full channel from an empty one.
    EXPECT_NEAR(got.r, want.r, 14) << "frame " << frame << " at (" << x << ", " << y << ")";
    EXPECT_NEAR(got.g, want.g, 14) << "frame " << frame << " at (" << x << ", " << y << ")";
    EXPECT_NEAR(got.b, want.b, 14) << "frame " << frame << " at (" << x << ", " << y << ")";
}

TEST(GifOverlay, FramesChangeAtTheirOwnDelaysAndLoopForTheWholeMovie) {
    using test::gifFrame;
    struct Sample {
        double seconds;
        test::GifColour colour;
    };
    struct Case {
        const char* name;
        std::vector<test::GifFrame> frames;
        std::vector<Sample> samples;
    };
    // Delays are in hundredths of a second, and a sample's colour follows from its time within the
    // loop. In the first case 1.4 s is 0.4 s into the second round, inside blue's 0.2 to 0.5 s. In
    // the second case the loop lasts 0.2 s, so 1.35 s is 0.15 s into a round and shows the second
    // frame, blue.
    const Case cases[] = {
        // 0.2 + 0.3 + 0.5 s: a one-second loop of uneven frames.
        {"uneven delays",
         {gifFrame(0, 0, 16, 12, test::GifRed, 20), gifFrame(0, 0, 16, 12, test::GifBlue, 30),
          gifFrame(0, 0, 16, 12, test::GifGreen, 50)},
         {{0.1, test::GifRed}, {0.35, test::GifBlue}, {0.7, test::GifGreen}, {0.95, test::GifGreen},
          {1.1, test::GifRed}, {1.4, test::GifBlue}, {1.8, test::GifGreen}}},
        // A frame without a delay and one with a zero delay each last 0.1 s.
        {"missing and zero delays",
         {gifFrame(0, 0, 16, 12, test::GifRed, std::nullopt), gifFrame(0, 0, 16, 12, test::GifBlue, 0)},
         {{0.0, test::GifRed}, {0.15, test::GifBlue}, {0.25, test::GifRed}, {1.05, test::GifRed},
          {1.35, test::GifBlue}, {1.85, test::GifRed}}},
    };
    test::TempDir dir;
    const auto movie = flatMovie(dir / "black.mov", "black", 2.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto gif = writeFile(dir / "overlay.gif", test::writeGif(16, 12, c.frames));
        const auto out = dir / "FinalVideo-7.mov";
        // The cases share one output name, so the file of the case before must be gone for this
        // one to prove that it wrote its own.
        fs::remove(out);
        const auto outcome = render(movie, gif, out);
        ASSERT_TRUE(outcome.succeeded()) << outcome.message();
        EXPECT_EQ(outcome.outputPath, out.string());

        EXPECT_EQ(probe(out, "format_tags=major_brand"), "isom");  // MPEG-4 content under ".mov"
        EXPECT_EQ(streamCount(out, "v"), 1);
        EXPECT_EQ(streamCount(out, "a"), 1);
        // The movie was made at 25 frames a second, so 30 shows that the output rate is the
        // render's own. Two seconds then make the 60 frames expected below.
        EXPECT_EQ(probe(out, "stream=avg_frame_rate", "v"), "30/1");
        EXPECT_NEAR(std::atof(probe(out, "format=duration").c_str()), 2.0, 0.05);
        const auto video = test::decodeFrames(out);
        ASSERT_EQ(video.width, 160);
        ASSERT_EQ(video.height, 120);
        EXPECT_EQ(video.frames.size(), 60u);
        for (const Sample& s : c.samples) {
            // Rounding to a frame moves a sample by at most half a frame, 1/60 s, and the sample
            // times are chosen so that this stays within the same GIF frame: 0.95 s becomes frame
            // 28 or 29, both before the loop restarts at 1.0 s.
            const size_t frame = size_t(std::lround(s.seconds * 30));
            ASSERT_LT(frame, video.frames.size());
            // Points near two opposite corners and in the middle show that the 16x12 GIF is
            // stretched over the whole 160x120 picture.
            for (const auto& [x, y] : {std::pair{8, 8}, {80, 60}, {150, 110}}) {
                expectColour(video, frame, x, y, overBlack(s.colour));
            }
        }
    }
}

TEST(GifOverlay, PortraitMovieRendersUprightWithAStillGifStretchedOverIt) {
    test::TempDir dir;
    // Stored 160x120 with the top half white; shown a quarter turn clockwise, that half is on
    // the right of a 120x160 upright frame.
    const auto stored = dir / "stored.mov";
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=160x120:r=30:d=1", "-vf",
            "drawbox=x=0:y=0:w=160:h=60:color=white:t=fill", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
            "yuv420p", stored.string()});
    // A stored point (x, y) is shown at (120 - y, x), so the white rows 0 to 60 become the columns
    // 60 to 120.
    ASSERT_TRUE(test::setFirstTrackMatrix(stored, 0, 1, -1, 0, 120, 0));
    ASSERT_NE(test::displayRotation(stored), 0);
    // One frame, wide (40x10), red on the left and blue on the right.
    test::GifFrame frame = test::gifFrame(0, 0, 40, 10, test::GifRed, 10);
    // Pixels are palette indices stored row by row, so this fills columns 20 to 39 of each 40
    // pixel row with blue.
    for (int y = 0; y < 10; ++y) std::fill_n(frame.pixels.begin() + y * 40 + 20, 20, uint8_t(test::GifBlue));
    const auto gif = writeFile(dir / "still.gif", test::writeGif(40, 10, {frame}));

    const auto out = dir / "FinalVideo-1.mov";
    const auto outcome = render(stored, gif, out);
    ASSERT_TRUE(outcome.succeeded()) << outcome.message();
    EXPECT_EQ(streamCount(out, "a"), 0);  // the source has no sound
    EXPECT_EQ(test::displayRotation(out), 0);
    const auto video = test::decodeFrames(out);
    ASSERT_EQ(video.width, 120);
    ASSERT_EQ(video.height, 160);
    ASSERT_EQ(video.frames.size(), 30u);
    // Black * 0.6 + red * 0.4 on the left, white * 0.6 + blue * 0.4 on the right, from the top
    // to the bottom of the frame, in every frame.
    for (size_t f : {size_t(0), size_t(14), size_t(29)}) {
        for (int y : {6, 80, 154}) {
            // Had the GIF been turned together with the picture, its red and blue halves would lie
            // above each other, and the left column would change colour on the way down. On the
            // right, white gives 153 in all channels and blue adds 102, which makes 255.
            expectColour(video, f, 20, y, {102, 0, 0});
            expectColour(video, f, 100, y, {153, 153, 255});
        }
    }
}

TEST(GifOverlay, LateSoundStaysInPlaceToTheEnd) {
    test::TempDir dir;
    const auto movie = flatMovie(dir / "late.mov", "black", 2.0, 0.8);
    const auto gif = writeFile(dir / "g.gif", test::writeGif(4, 4, {test::gifFrame(0, 0, 4, 4, test::GifRed, 10)}));
    const auto out = dir / "FinalVideo-2.mov";
    const auto outcome = render(movie, gif, out);
    ASSERT_TRUE(outcome.succeeded()) << outcome.message();
    EXPECT_EQ(streamCount(out, "a"), 1);
    // Measuring stops 0.1 s before the tone begins, so a slight smearing of its start by the
    // encoder does not count. A track moved to the beginning would be loud here.
    EXPECT_LT(soundLevel(out, 0.0, 0.7), 0.01);   // still silent before the sound starts
    EXPECT_GT(soundLevel(out, 1.6, 1.95), 0.05);  // and the sound's end is not cut off
}

TEST(GifOverlay, FailureKeepsTheFileAtTheOutput) {
    test::TempDir dir;
    const auto movie = flatMovie(dir / "movie.mov", "black", 1.0, -1);
    const auto gif = writeFile(dir / "g.gif", test::writeGif(4, 4, {test::gifFrame(0, 0, 4, 4, test::GifRed, 10)}));
    // It starts with a GIF signature, so a look at the first six bytes would accept it; the
    // failure has to come from reading the rest.
    const auto notGif = writeFile(dir / "not.gif", QByteArray("GIF89a but not really"));
    const auto out = dir / "FinalVideo-3.mov";
    // This content is no movie, so any write to the output path, even of a valid render, would be
    // noticed.
    writeFile(out, QByteArray("earlier movie"));
    struct Case {
        fs::path source, gif;
        const char* name;
    };
    for (const Case& c : {Case{movie, notGif, "unreadable GIF"}, Case{movie, dir / "missing.gif", "missing GIF"},
                          Case{dir / "missing.mov", gif, "missing movie"}}) {
        SCOPED_TRACE(c.name);
        const auto outcome = render(c.source, c.gif, out);
        EXPECT_EQ(outcome.status, media::ExportStatus::Failed);
        EXPECT_FALSE(outcome.message().empty());
        EXPECT_EQ(readAll(out), "earlier movie");
    }
}

TEST(GifOverlay, OutputNameIsNeverTakenNorTheCurrentMovie) {
    test::TempDir dir;
    const QString folder = qpath(dir.path());
    const auto name = [&](int n) { return QDir(folder).filePath(QStringLiteral("FinalVideo-%1.mov").arg(n)); };
    const auto touch = [&](int n) { writeFile(dir / ("FinalVideo-" + std::to_string(n) + ".mov"), "x"); };
    // Replaces the random source with one that returns the same number at each draw, which makes
    // the chosen name predictable.
    const auto always = [](uint32_t v) { return [v] { return v; }; };

    EXPECT_EQ(unusedFinalVideoPath(folder, {}, always(2042)), name(42));  // N is 0-999
    touch(42);
    // The drawn name is taken: never reused, the lowest free one instead.
    touch(0);
    // With 42 drawn again and again and 0 taken as well, the search from the bottom ends at 1. The
    // function just returns a name and creates no file, so 1 is still free on disk for the next
    // check.
    EXPECT_EQ(unusedFinalVideoPath(folder, {}, always(42)), name(1));
    // The current movie's name is avoided even when its file is gone.
    EXPECT_EQ(unusedFinalVideoPath(folder, name(1), always(1)), name(2));
    // A later draw that is free is taken.
    uint32_t draws[] = {42, 0, 77};
    size_t next = 0;
    // The draws 42 and 0 are both taken and 77 is free, so the third one decides. The index stops
    // at the last entry, so further draws would repeat 77 and not read past the array.
    EXPECT_EQ(unusedFinalVideoPath(folder, {}, [&] { return draws[std::min(next++, size_t(2))]; }), name(77));
    // Every N of 0-999 taken: the name still is a new one.
    for (int n = 0; n < 1000; ++n) touch(n);
    // Draws are reduced to 0-999, so 1000 can be reached just by the search for the lowest free
    // number.
    const QString beyond = unusedFinalVideoPath(folder, {}, always(5));
    EXPECT_EQ(beyond, name(1000));
}

TEST(GifOverlay, BundleGifsByNumberOnly) {
    for (int n = 1; n <= 10; ++n) {
        const QString path = gifResourcePath(n);
        EXPECT_TRUE(path.endsWith(QStringLiteral("gif_%1.gif").arg(n))) << path.toStdString();
        EXPECT_TRUE(QFile::exists(path));
    }
    // 0 and 11 lie directly beside the valid range; a number outside it gives an empty path, not
    // the name of a file that doesn't exist.
    for (int n : {0, 11, 1008, -1}) EXPECT_TRUE(gifResourcePath(n).isEmpty()) << n;
}

}  // namespace
}  // namespace vf::editor
