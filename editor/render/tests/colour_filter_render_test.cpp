/*
 * Renders short generated clips through applyFiltersToVideo and checks the movies that come out:
 * picture, sound, orientation, replacement of an existing output, and tags that are refused.
 * render() makes the asynchronous call blocking by running the main loop until the completion
 * arrives. Decoded frames then become images through toImage(), and psnr() scores them against
 * colourFilteredImage() applied to the source frame with the same index. In the per-frame test
 * that reference goes through as420() first, so colour detail lost to 4:2:0 does not count as an
 * error. The tests need ffmpeg and ffprobe as programs, and a running QCoreApplication whose
 * thread is the one they run on.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "editor/render/colour_filter_render.h"
#include "media/asset.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::editor {
namespace {

namespace fs = std::filesystem;

// A 160x120 test clip of `seconds`, with or without sound.
test::ClipOptions small(double seconds, bool audio = true) {
    test::ClipOptions o;
    o.seconds = seconds;
    o.width = 160;
    o.height = 120;
    o.audio = audio;
    return o;
}


// The defaults stand for a render whose completion never came, so a test that waits for a failure
// checks `called` before it reads `outcome`; otherwise a timeout could pass for a failed render.
struct Result {
    bool called = false;
    bool onMainThread = false;
    media::RenderOutcome outcome;
};

// Runs the render and the main loop until its completion has arrived.
Result render(int tag, const fs::path& source, const fs::path& output) {
    Result r;
    auto job = applyFiltersToVideo(tag, QString::fromStdString(source.string()), QString::fromStdString(output.string()),
                                   [&](const media::RenderOutcome& outcome) {
                                       r = {true, QThread::currentThread() == qApp->thread(), outcome};
                                   });
    // A null job means the tag was refused and no completion will follow, so waiting would just
    // run into the timeout.
    if (!job) return r;
    // The completion is delivered on this same thread, so a plain blocking wait would keep it from
    // ever arriving. Processing events for up to 50 ms at a time lets it in, and two minutes is
    // the limit for a render that never ends.
    QElapsedTimer timer;
    timer.start();
    while (!r.called && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return r;
}

QImage toImage(const test::DecodedVideo& video, size_t index) {
    // This image borrows the frame's bytes, so `video` has to outlive it. The line length is given
    // because the frames are packed without padding, while QImage would assume lines rounded up to
    // 4 bytes: a 50 pixel wide frame has 150 bytes a line, not 152. The conversion to another
    // format below makes a copy, so the returned image no longer depends on `video`.
    QImage rgb(video.frames[index].data(), video.width, video.height, video.width * 3, QImage::Format_RGB888);
    return rgb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Mean squared error over the three channels, as decibels below full scale. An error of 1 in each
// sample gives 48.1 dB; the 35 dB the tests ask for is a mean squared error of about 20.6, or some
// 4.5 levels out of 255. The loops take their size from `a`, so `b` must be at least as large.
double psnr(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) sum += double(p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mse = sum / (double(x.width()) * x.height() * 3);
    // Identical pictures would divide by zero, so 99 stands for a perfect match and still passes
    // the "at least" checks.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// `image` as a 4:2:0 movie holds it at best: through the ffmpeg program's conversion to
// 4:2:0 (each colour sample the average of its 2x2 pixels, exact rounding) and read back
// as decodeFrames() reads a movie. A 4:2:0 picture cannot hold colour finer than 2x2 pixels,
// and the reading repeats each colour sample over its pixels; comparing with this instead of
// the full-colour image leaves out what no 4:2:0 movie can carry.
QImage as420(const QImage& image, const fs::path& dir) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const fs::path in = dir / "reference.rgb", out = dir / "reference-420.rgb";
    {
        // The inner scope closes the file, which flushes its buffer, before ffmpeg opens it.
        QFile file(QString::fromStdString(in.string()));
        if (!file.open(QIODevice::WriteOnly)) return {};
        // Written row by row because QImage pads its lines to 4 bytes, while raw rgb24 input is
        // expected without gaps.
        for (int row = 0; row < rgb.height(); ++row) {
            file.write(reinterpret_cast<const char*>(rgb.constScanLine(row)), rgb.width() * 3);
        }
    }
    const std::string size = std::to_string(rgb.width()) + "x" + std::to_string(rgb.height());
    // Raw video has no header, so pixel format and size have to be given ahead of the input. Both
    // scale steps name the same matrix and range, so the trip to YUV and back cancels out and what
    // remains is the loss from 4:2:0 and rounding.
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                     "rgb24", "-s", size, "-i", in.string(), "-vf",
                                     "scale=flags=area+accurate_rnd:out_color_matrix=bt601:out_range=tv,format=yuv420p,"
                                     "scale=in_color_matrix=bt601:in_range=tv,format=rgb24",
                                     "-f", "rawvideo", out.string()});
    QFile file(QString::fromStdString(out.string()));
    if (r.exitCode != 0 || !file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // A 160x120 picture must come back as exactly 57600 bytes. Anything else returns a null image,
    // which the caller asserts against, instead of reading past the end of the data below.
    if (bytes.size() != rgb.width() * rgb.height() * 3) return {};
    QImage result(rgb.width(), rgb.height(), QImage::Format_RGB888);
    for (int row = 0; row < rgb.height(); ++row) {
        std::memcpy(result.scanLine(row), bytes.constData() + qsizetype(row) * rgb.width() * 3, size_t(rgb.width()) * 3);
    }
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct Streams {
    int video = 0, audio = 0;
    double seconds = 0;
};

// Counts tracks as the project's own reader sees them, so the output is also shown to open again
// as an asset.
Streams streamsOf(const fs::path& movie) {
    auto asset = media::Asset::open(movie.string());
    return {int(asset->tracksWithMediaType(media::MediaType::Video).size()),
            int(asset->tracksWithMediaType(media::MediaType::Audio).size()), asset->duration().seconds()};
}

TEST(ColourFilterRender, EachFrameIsTheSourceFrameThroughTheFilter) {
    test::TempDir dir;
    const fs::path source = test::makeClip(dir / "source.mov", small(1.0));
    ASSERT_FALSE(source.empty());
    const auto decodedSource = test::decodeFrames(source);
    ASSERT_FALSE(decodedSource.frames.empty());
    // One tag for each of four kinds of filter; the names are used just to label a failure.
    const struct {
        int tag;
        const char* kind;
    } cases[] = {{1008, "tone curve \"17\""}, {1002, "sepia matrix"}, {1006, "Gaussian blur"}, {1015, "dilation"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path output = dir / ("out-" + std::to_string(c.tag) + ".mov");
        const Result r = render(c.tag, source, output);
        ASSERT_TRUE(r.called);
        EXPECT_TRUE(r.onMainThread);
        ASSERT_TRUE(r.outcome.succeeded()) << r.outcome.message();
        EXPECT_EQ(r.outcome.outputPath, output.string());

        const auto decoded = test::decodeFrames(output);
        ASSERT_EQ(decoded.width, 160);
        ASSERT_EQ(decoded.height, 120);
        // Equal frame counts are what allows index i to mean the same moment in both movies below.
        ASSERT_EQ(decoded.frames.size(), decodedSource.frames.size());
        for (size_t i : {size_t(0), decoded.frames.size() / 2, decoded.frames.size() - 1}) {
            const QImage filtered = colourFilteredImage(c.tag, toImage(decodedSource, i));
            const QImage expected = as420(filtered, dir.path());
            ASSERT_FALSE(expected.isNull());
            const double db = psnr(toImage(decoded, i), expected);
            EXPECT_GE(db, 35.0) << "frame " << i;
            if (i == 0) std::printf("tag %d: %.1f dB\n", c.tag, db);
            // The filter really changed the picture.
            EXPECT_LT(psnr(toImage(decodedSource, i), expected), db) << "frame " << i;
        }
        const Streams s = streamsOf(output);
        EXPECT_EQ(s.video, 1);
        EXPECT_EQ(s.audio, 1);
        EXPECT_NEAR(s.seconds, 1.0, 0.1);
    }
}

TEST(ColourFilterRender, KeepsTheSoundAsItIsAndASilentMovieStaysSilent) {
    test::TempDir dir;
    const fs::path silent = test::makeClip(dir / "silent.mov", small(1.0, false));
    ASSERT_TRUE(render(1000, silent, dir / "b.mov").outcome.succeeded());
    EXPECT_EQ(streamsOf(dir / "b.mov").audio, 0);

    // With stream copy, framemd5 prints a line for each packet with its times, size and hash.
    // Nothing is decoded, so a sound that was encoded again shows up even if it sounds the same.
    const auto packets = [](const fs::path& movie) {
        return test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", movie.string(), "-map", "0:a:0",
                                 "-c", "copy", "-f", "framemd5", "-"})
            .output;
    };
    const auto soundForm = [](const fs::path& movie) {
        return test::runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                 "stream=codec_name,profile,channels,channel_layout,sample_rate", "-of", "csv=p=0",
                                 movie.string()})
            .output;
    };
    // 5.1 is AAC-LC: this ffmpeg has no HE-AAC encoder. Either way the render does not touch it.
    for (const int channels : {2, 6}) {
        SCOPED_TRACE(channels);
        test::ClipOptions o = small(1.0);
        o.audioChannels = channels;
        const fs::path source = test::makeClip(dir / ("sound" + std::to_string(channels) + ".mov"), o);
        // Makes sure the generated clip really has the wanted channel count, or the six-channel
        // pass would prove nothing. The commas on both sides keep a 2 inside the sample rate from
        // matching.
        ASSERT_NE(soundForm(source).find("," + std::to_string(channels) + ","), std::string::npos) << soundForm(source);
        const fs::path out = dir / ("a" + std::to_string(channels) + ".mov");
        ASSERT_TRUE(render(1000, source, out).outcome.succeeded());
        EXPECT_EQ(streamsOf(out).audio, 1);
        // The sound is the source's, packet for packet (the same bytes at the same times), in
        // the same codec, profile, channels and layout.
        const std::string sourcePackets = packets(source);
        // Two failed ffmpeg runs could give equal, nearly empty texts, so the comparison needs a
        // minimum number of lines first. One second of AAC in packets of 1024 samples is about 43
        // packets at 44.1 kHz.
        EXPECT_GT(std::count(sourcePackets.begin(), sourcePackets.end(), '\n'), 40);
        EXPECT_EQ(packets(out), sourcePackets);
        EXPECT_EQ(soundForm(out), soundForm(source));
    }
}

// (Where each quadrant lands for every turn and mirror: upright_render_test.cpp.)
TEST(ColourFilterRender, APortraitMovieIsDrawnUprightAndCarriesNoTurn) {
    test::TempDir dir;
    const fs::path source = test::makeClip(dir / "portrait.mov", small(1.0));
    // This matrix sends a stored point (x, y) to (120 - y, x): the stored top left corner lands at
    // the top right of a 120x160 upright picture. The 120 shifts the turned picture back to
    // coordinates from zero up.
    ASSERT_TRUE(test::setFirstTrackMatrix(source, 0, 1, -1, 0, 120, 0));
    ASSERT_EQ(test::displayRotation(source), -90);
    const fs::path output = dir / "out.mov";
    ASSERT_TRUE(render(1000, source, output).outcome.succeeded());
    const auto decoded = test::decodeFrames(output);
    EXPECT_EQ(decoded.width, 120);
    EXPECT_EQ(decoded.height, 160);
    EXPECT_EQ(test::displayRotation(output), 0);
}

TEST(ColourFilterRender, ASecondFilterOnItsOwnOutputReplacesItOnlyOnSuccess) {
    test::TempDir dir;
    const fs::path source = test::makeClip(dir / "source.mov", small(1.0));
    const fs::path movie = dir / "Movie.m4v";
    ASSERT_TRUE(render(1002, source, movie).outcome.succeeded());
    // Decoded before the second render, because that render replaces the very file these frames
    // come from.
    const auto first = test::decodeFrames(movie);
    const Result second = render(1005, movie, movie);
    ASSERT_TRUE(second.outcome.succeeded()) << second.outcome.message();
    const auto decoded = test::decodeFrames(movie);
    ASSERT_EQ(decoded.frames.size(), first.frames.size());
    // as420() is left out here: `first` was itself read from a rendered movie, so its colour is
    // already no finer than 2x2 pixels before the filter is applied.
    const QImage expected = colourFilteredImage(1005, toImage(first, 0));
    EXPECT_GE(psnr(toImage(decoded, 0), expected), 35.0);
    EXPECT_EQ(streamsOf(movie).audio, 1);

    // A render that fails leaves the last one in place, byte for byte.
    QFile file(QString::fromStdString(movie.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The tag is valid and only the source is missing, so a job is started and the failure arrives
    // through the completion, unlike a refused tag, which gives no job at all.
    const Result failed = render(1000, dir / "missing.mov", movie);
    ASSERT_TRUE(failed.called);
    EXPECT_FALSE(failed.outcome.succeeded());
    EXPECT_FALSE(failed.outcome.message().empty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(ColourFilterRender, ATagOutsideTheFilterTableRendersNothing) {
    test::TempDir dir;
    const fs::path source = test::makeClip(dir / "source.mov", small(0.5));
    for (int tag : {0, 4, 999, 1017}) {
        SCOPED_TRACE(tag);
        bool called = false;
        const auto job = applyFiltersToVideo(tag, QString::fromStdString(source.string()),
                                             QString::fromStdString((dir / "out.mov").string()),
                                             [&](const media::RenderOutcome&) { called = true; });
        EXPECT_EQ(job, nullptr);
        // One pass of the main loop would deliver a completion that had been queued, so the check
        // that follows also covers a late call.
        QCoreApplication::processEvents();
        EXPECT_FALSE(called);
        EXPECT_FALSE(fs::exists(dir / "out.mov"));
        EXPECT_TRUE(colourFilteredImage(tag, QImage(4, 4, QImage::Format_ARGB32_Premultiplied)).isNull());
    }
}

}  // namespace
}  // namespace vf::editor
