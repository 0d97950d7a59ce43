// The clip operations, decoded back: trims, speed, soundtrack, joining, and the building
// blocks they share.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/reel_video_editor.h"
#include "engine/tests/engine_fixtures.h"
#include "media/asset.h"

namespace vf::engine {
namespace {

using namespace vf::engine::test;
using media::AffineTransform;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ClipOperations : public EngineRenderTest {};

// The frequency (Hz) of one channel of the movie's sound, from its zero crossings between
// `from` and `to` seconds, decoded by the ffmpeg program at 8 kHz.
double channelFrequency(const fs::path& movie, int channel, double from, double to) {
    // Takes the first sound stream, keeps the one channel asked for and writes it to the output as
    // raw signed 16-bit little-endian samples without a header, so sample i starts at byte 2i.
    const auto r = vf::test::runCommand({"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:a:0", "-af",
                                         "pan=mono|c0=c" + std::to_string(channel), "-ar", "8000", "-f", "s16le", "-"});
    // Seconds become sample numbers, 0.5 s being sample 4000. The end is held to the samples that
    // were really decoded, so a short movie or a failed command cannot make the loop read past the
    // output.
    const size_t a = size_t(from * 8000), b = std::min(r.output.size() / 2, size_t(to * 8000));
    int crossings = 0;
    // Starts one sample after the first, because each step also looks at the sample before it.
    for (size_t i = a + 1; i < b; ++i) {
        int16_t previous, current;
        // The output is a plain byte buffer, so the samples are copied out of it and not read
        // through a cast pointer.
        std::memcpy(&previous, r.output.data() + 2 * (i - 1), 2);
        std::memcpy(&current, r.output.data() + 2 * i, 2);
        // Zero counts with the positive side, so a sample of exactly zero cannot make one passage
        // count twice.
        if ((previous < 0) != (current < 0)) ++crossings;
    }
    // A tone crosses zero twice in each cycle. 440 Hz over 4 s gives about 3520 crossings; halved
    // and divided by 32000 / 8000 seconds, that is 440. An empty range answers 0 and avoids the
    // division by zero.
    return b > a ? crossings / 2.0 / (double(b - a) / 8000) : 0;
}

TEST_F(ClipOperations, TrimVideoCutsTheRangeAtTheMoviesTimescale) {
    ColourClip c;
    c.seconds = 8;
    c.width = 96;
    c.height = 64;
    // At 600 units a second both cut times are whole numbers, 2.5 s being 1500 and 7.5 s being
    // 4500, so the cut needs no rounding.
    c.videoTimescale = 600;
    const auto source = clip("phone.mov", c);
    const auto outcome =
        runEngine([&](Success s, Failure f) { engine().trimVideo(urlOf(source), 2.5, 7.5, s, f); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    // The name is fixed and does not follow the source's name, so each trim writes to the same
    // place.
    EXPECT_EQ(outcome.path(), documents("TrimVideo/TrimVideo.m4v"));
    const auto streams = probeStreams(outcome.path());
    // An ASSERT and not an EXPECT, because the pointer is dereferenced below and a missing stream
    // must end the test here.
    ASSERT_NE(firstStream(streams, "video"), nullptr);
    ASSERT_NE(firstStream(streams, "audio"), nullptr);
    EXPECT_NEAR(firstStream(streams, "video")->duration, 5.0, 0.11);
    EXPECT_NEAR(firstStream(streams, "audio")->duration, 5.0, 0.1);
}

TEST_F(ClipOperations, BadTimesFailOnceAndKeepThePreviousResult) {
    ColourClip c;
    c.seconds = 2;
    c.width = 64;
    c.height = 48;
    const auto source = clip("clip.mov", c);
    // A good trim comes first, so that there is a previous result for the failing calls to
    // endanger.
    auto first = runEngine([&](Success s, Failure f) { engine().trimVideo(urlOf(source), 0.5, 1.5, s, f); });
    ASSERT_TRUE(first.succeeded());
    QFile kept(QString::fromStdString(first.path().string()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray before = kept.readAll();
    // Closed so that the same object can be opened again after the failures and read from its
    // start.
    kept.close();

    const double nan = std::nan("");
    struct Case {
        double start, end;
    };
    // Not a number at either end, a negative start, an empty range, a reversed range, an endless
    // one, and a range wholly behind the 2 s movie. Comparisons with a NaN are false, so a simple
    // start < end test treats it differently from the other bad values.
    for (const Case& t : {Case{nan, 1.0}, Case{0.0, nan}, Case{-1.0, 1.0}, Case{1.0, 1.0}, Case{1.5, 0.5},
                          Case{0.0, INFINITY}, Case{5.0, 6.0}}) {
        SCOPED_TRACE(testing::Message() << t.start << " to " << t.end);
        const auto video =
            runEngine([&](Success s, Failure f) { engine().trimVideo(urlOf(source), t.start, t.end, s, f); });
        // Asks for the failure callback and not just for a missing success: each bad range must be
        // reported, and reported a single time.
        EXPECT_TRUE(video.failedOnce());
        EXPECT_TRUE(video.message.has_value());
        const auto audio =
            runEngine([&](Success s, Failure f) { engine().trimAudio(urlOf(source), t.start, t.end, s, f); });
        EXPECT_TRUE(audio.failedOnce());
    }
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Both trims of each case have run by now. The bytes must be those of the first trim, so a
    // failing call may neither remove nor rewrite the earlier file.
    EXPECT_EQ(kept.readAll(), before);
}

TEST_F(ClipOperations, TrimAudioWritesTheSoundUnderTheSourcesNameAndNeedsSound) {
    ColourClip c;
    c.seconds = 3;
    c.width = 64;
    c.height = 48;
    const auto source = clip("clip.mov", c);
    const auto outcome =
        runEngine([&](Success s, Failure f) { engine().trimAudio(urlOf(source), 0.5, 2.0, s, f); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    // Unlike the trimmed movie, the sound keeps the source's whole file name, its extension
    // included, with .m4a added.
    EXPECT_EQ(outcome.path(), documents("TrimAudio/clip.mov.m4a"));
    const auto streams = probeStreams(outcome.path());
    // Exactly one stream, so the picture must not have come along with the sound.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecType, "audio");
    EXPECT_NEAR(streams[0].duration, 1.5, 0.1);

    // The clip already made is not affected; the changed settings serve only the next call of
    // clip.
    c.audio = false;
    const auto silent = clip("silent.mov", c);
    EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                    engine().trimAudio(urlOf(silent), 0.5, 2.0, s, f);
                }).failedOnce());
}

TEST_F(ClipOperations, SpeedScalesSoundAndPictureAlike) {
    ColourClip c;
    c.seconds = 10;
    c.width = 64;
    c.height = 48;
    c.fps = 30;
    const auto withSound = clip("sound.mov", c);
    c.audio = false;
    const auto silent = clip("silent.mov", c);
    // The tolerance has a default, so only the case that needs a tighter one names it. At 150
    // times the 10 s last about 0.067 s, and the usual 0.15 would accept even a length of zero.
    struct Case {
        fs::path source;
        double factor;
        double expected;
        double tolerance = 0.15;
    };
    // Past 100 times the sound's tempo filter takes more than one stage.
    for (const Case& t : {Case{withSound, 2.0, 5.0}, Case{withSound, 0.5, 20.0}, Case{withSound, 150.0, 10.0 / 150, 0.03},
                          Case{silent, 2.0, 5.0}, Case{silent, 0.5, 20.0}}) {
        SCOPED_TRACE(testing::Message() << t.source << " x" << t.factor);
        const auto outcome = runEngine(
            [&](Success s, Failure f) { engine().videoScaleAssetSpeed(urlOf(t.source), t.factor, s, f); });
        ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
        // All cases write this same file, so each result has to be probed before the next turn of
        // the loop replaces it.
        EXPECT_EQ(outcome.path(), documents("SpeedVideo/SpeedVideo.m4v"));
        const auto streams = probeStreams(outcome.path());
        ASSERT_NE(firstStream(streams, "video"), nullptr);
        EXPECT_NEAR(firstStream(streams, "video")->duration, t.expected, t.tolerance);
        if (t.source == withSound) {
            ASSERT_NE(firstStream(streams, "audio"), nullptr);
            EXPECT_NEAR(firstStream(streams, "audio")->duration, t.expected, t.tolerance);
            // Half a second is left out at both ends of the measured stretch. The result of about
            // 0.067 s has nothing left after that, so its tone is not measured.
            if (t.expected >= 2) {
                // Each side keeps its own tone at its own pitch.
                EXPECT_NEAR(channelFrequency(outcome.path(), 0, 0.5, t.expected - 0.5), 440, 10);
                // The left channel carries 440 Hz and the right one 660. Merely playing the
                // samples faster would double both at factor 2, to 880 and 1320, and mixing the
                // channels would lose the difference between them.
                EXPECT_NEAR(channelFrequency(outcome.path(), 1, 0.5, t.expected - 0.5), 660, 15);
            }
        } else {
            // A silent movie must stay without a sound stream, not gain an empty one.
            EXPECT_EQ(firstStream(streams, "audio"), nullptr);
        }
    }
}

TEST_F(ClipOperations, SpeedThatIsNotAPositiveNumberOrCannotBeMadeOrAFileWithoutPictureFails) {
    ColourClip c;
    c.seconds = 1;
    c.width = 64;
    c.height = 48;
    const auto source = clip("clip.mov", c);
    // INFINITY is a float, and a braced list in a range-for needs one element type, hence the
    // conversion to double.
    for (double factor : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        SCOPED_TRACE(factor);
        const auto outcome = runEngine(
            [&](Success s, Failure f) { engine().videoScaleAssetSpeed(urlOf(source), factor, s, f); });
        EXPECT_TRUE(outcome.failedOnce());
    }
    // A file with sound alone: the speed is fine here, and the missing picture is what must make
    // the call fail.
    const auto sound = makeSoundFile(dir_ / "song.m4a", 1.0);
    EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                    engine().videoScaleAssetSpeed(urlOf(sound), 2.0, s, f);
                }).failedOnce());
    // Speeds the movie cannot be made at fail with a sentence saying why.
    for (const auto& [factor, why] : {std::pair{1e6, "less than one picture"}, std::pair{1e-9, "longer than a movie file"}}) {
        SCOPED_TRACE(factor);
        const auto outcome = runEngine(
            [&](Success s, Failure f) { engine().videoScaleAssetSpeed(urlOf(source), factor, s, f); });
        // The source lasts 1 s. A million times faster leaves a microsecond, less than one
        // picture; a factor of 1e-9 would stretch it to a billion seconds. Both factors are
        // positive and finite, so they pass the simpler rule tested above.
        ASSERT_TRUE(outcome.failedOnce());
        EXPECT_TRUE(outcome.message.value_or("").contains(QString::fromUtf8(why)))
            << outcome.message.value_or("(none)").toStdString();
    }
}

// The merge changes only the sound: an HDR picture is copied, packet for packet and tagged
// as it was, not tone mapped and re-encoded.
TEST_F(ClipOperations, MergeVideoWithAudioCopiesAnHdrPicture) {
    const fs::path movie = dir_ / "hlg.mov";
    vf::test::ClipOptions o;
    o.seconds = 1;
    o.videoCodec = "libx265";
    o.pixelFormat = "yuv420p10le";
    // The colours are named twice, for the x265 encoder and as ffmpeg's own output options, so
    // that the source really carries the HDR tags the test looks for.
    o.extraOutputArgs = {"-x265-params", "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc:log-level=error",
                         "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc"};
    ASSERT_FALSE(vf::test::makeClip(movie, o).empty());
    // Longer than the 1 s movie, so the sound has to be cut while the picture is left alone.
    const auto song = makeSoundFile(dir_ / "song.m4a", 3.0);
    const auto outcome = runEngine(
        [&](Success s, Failure f) { engine().mergeVideoWithAudio(urlOf(movie), urlOf(song), s, f); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    // Gives codec, pixel format, transfer and primaries of the first picture stream as one
    // comma-separated line, which can be compared as text.
    const auto form = [](const fs::path& file) {
        return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=codec_name,pix_fmt,color_transfer,color_primaries", "-of", "csv=p=0",
                                     file.string()})
            .output;
    };
    // Lists the size of every picture packet, one to a line. A copied stream gives the same list,
    // while a new encoding would be very unlikely to match it in both count and sizes.
    const auto packets = [](const fs::path& file) {
        const auto r = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "packet=size", "-of", "csv=p=0", file.string()});
        return r.output;
    };
    EXPECT_EQ(form(outcome.path()), "hevc,yuv420p10le,arib-std-b67,bt2020\n");
    // Together with the literal above this also proves that the source was made as HDR; comparing
    // the two files alone would pass if both had lost their tags.
    EXPECT_EQ(form(outcome.path()), form(movie));
    EXPECT_EQ(packets(outcome.path()), packets(movie));
}

TEST_F(ClipOperations, MergeVideoWithAudioCutsTheSongToThePicture) {
    ColourClip c;
    c.seconds = 2;
    c.width = 64;
    c.height = 48;
    // With a silent movie, any sound in the result can only have come from the song.
    c.audio = false;
    const auto movie = clip("movie.mov", c);
    const auto song = makeSoundFile(dir_ / "song.m4a", 6.0);
    const auto outcome = runEngine(
        [&](Success s, Failure f) { engine().mergeVideoWithAudio(urlOf(movie), urlOf(song), s, f); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    EXPECT_EQ(outcome.path(), documents("MergeVideowithAudio/MergeVideowithAudio.m4v"));
    const auto streams = probeStreams(outcome.path());
    ASSERT_NE(firstStream(streams, "video"), nullptr);
    ASSERT_NE(firstStream(streams, "audio"), nullptr);
    EXPECT_NEAR(firstStream(streams, "video")->duration, 2.0, 0.15);
    // The song lasts 6 s and the picture 2 s, so a length near 2 shows that the song was cut and
    // did not draw the movie out.
    EXPECT_NEAR(firstStream(streams, "audio")->duration, 2.0, 0.15);

    // A "song" without sound, or a "movie" without picture: failures, not empty movies.
    EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                    // The movie was made without sound, so it cannot serve as the song.
                    engine().mergeVideoWithAudio(urlOf(movie), urlOf(movie), s, f);
                }).failedOnce());
    EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                    // The first argument has no picture this time, while the song itself is good.
                    engine().mergeVideoWithAudio(urlOf(song), urlOf(song), s, f);
                }).failedOnce());
}

TEST_F(ClipOperations, JoiningALandscapeAndAPortraitMovieKeepsEachUprightAndInOrder) {
    ColourClip landscape;
    landscape.seconds = 3;
    const auto first = clip("landscape.mov", landscape);
    ColourClip portrait;
    portrait.seconds = 4;
    portrait.width = 120;
    portrait.height = 160;
    portrait.portrait = true;
    // A top colour of its own tells the second movie's frames from the first one's, whose top is
    // red.
    portrait.top = "yellow";
    const auto second = clip("portrait.mov", portrait);
    std::vector<std::shared_ptr<media::Asset>> assets{media::Asset::assetWithURL(urlOf(first)),
                                                      media::Asset::assetWithURL(urlOf(second))};
    // Makes sure the clip is what the test needs: stored lying down as 160 by 120 and turned
    // upright only by its transform. Without this, a join that ignored the turn could pass.
    ASSERT_EQ(assets[1]->tracksWithMediaType(media::MediaType::Video).front().naturalSize(), QSize(160, 120));

    const auto outcome = runEngine([&](Success s, Failure f) { engine().mergeTwoVideosArry(assets, s, f); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    EXPECT_EQ(outcome.path(), documents("MergeTwoVideos/MergeTwoVideos.m4v"));
    const auto streams = probeStreams(outcome.path());
    ASSERT_NE(firstStream(streams, "audio"), nullptr);
    // 3 s and 4 s laid end to end.
    EXPECT_NEAR(firstStream(streams, "video")->duration, 7.0, 0.15);
    EXPECT_NEAR(firstStream(streams, "audio")->duration, 7.0, 0.15);
    // The two movies are turned differently, so one track transform cannot serve both. The turn
    // has to be in the pixels, and the track itself must carry none.
    EXPECT_EQ(vf::test::displayRotation(outcome.path()), 0);

    const auto times = videoFrameTimes(outcome.path());
    const auto video = vf::test::decodeFrames(outcome.path());
    ASSERT_EQ(video.width, 160);
    ASSERT_EQ(video.height, 120);
    // Times and pictures come from two separate readings of the file. Equal counts are needed
    // before times[i] may be taken as the time of frame i.
    ASSERT_EQ(video.frames.size(), times.size());
    // Upright: the top colour above blue, red for the first movie until 3 s, then yellow.
    for (size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame at " << times[i]);
        // Both patches lie in the middle columns, 60 to 100 of 160. A portrait picture fitted to
        // the height of 120 would be 90 wide and span 35 to 125, so it covers them too.
        const auto top = meanColour(video, i, 60, 10, 40, 20);
        const auto bottom = meanColour(video, i, 60, 90, 40, 20);
        EXPECT_TRUE(isBlue(bottom));
        // Frames within 0.05 s of the join at 3 s are left out of the top colour checks, as a
        // frame there may belong to either movie. The blue bottom is common to both and is checked
        // in every frame.
        if (times[i] < 2.95) {
            EXPECT_TRUE(isRed(top));
        }
        if (times[i] > 3.05) {
            EXPECT_TRUE(isYellow(top));
        }
    }
}

TEST_F(ClipOperations, JoiningMoviesOfOneTurnKeepsTheTurnInTheTrack) {
    ColourClip portrait;
    portrait.seconds = 1;
    portrait.width = 48;
    portrait.height = 64;
    portrait.portrait = true;
    portrait.audio = false;
    const auto a = clip("a.mov", portrait);
    const auto b = clip("b.mov", portrait);
    const auto outcome = runEngine([&](Success s, Failure f) {
        engine().mergeTwoVideosArry(
            {media::Asset::assetWithURL(urlOf(a)), media::Asset::assetWithURL(urlOf(b))}, s, f);
    });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    const auto streams = probeStreams(outcome.path());
    EXPECT_EQ(firstStream(streams, "audio"), nullptr);
    EXPECT_NEAR(firstStream(streams, "video")->duration, 2.0, 0.15);
    // As both clips share one turn, it may stay in the track's transform. Only its size is
    // compared, because the sign depends on the direction in which the rotation is counted.
    EXPECT_EQ(std::abs(vf::test::displayRotation(outcome.path())), 90);

    // A list with a file that has no picture fails; so does an empty list.
    const auto song = makeSoundFile(dir_ / "song.m4a", 1.0);
    // The first file is good, so this shows that one bad entry fails the whole list and is not
    // skipped.
    EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                    engine().mergeTwoVideosArry(
                        {media::Asset::assetWithURL(urlOf(a)), media::Asset::assetWithURL(urlOf(song))}, s,
                        f);
                }).failedOnce());
    EXPECT_TRUE(runEngine([&](Success s, Failure f) { engine().mergeTwoVideosArry({}, s, f); }).failedOnce());
}

TEST(OrientationTable, ReadsTheFourEntriesExactly) {
    // The transforms list a, b, c, d, tx, ty. The first sends (x, y) to (1080 - y, x), a quarter
    // turn. The last is a turn by 60 degrees, which matches no table entry and so reads as Up.
    struct Case {
        AffineTransform t;
        ImageOrientation orientation;
        bool portrait;
    };
    const Case cases[] = {
        {{0, 1, -1, 0, 1080, 0}, ImageOrientation::Right, true},
        {{0, -1, 1, 0, 0, 1920}, ImageOrientation::Left, true},
        {{-1, 0, 0, -1, 1920, 1080}, ImageOrientation::Down, false},
        {{1, 0, 0, 1, 0, 0}, ImageOrientation::Up, false},
        {{0, 1, 1, 0, 0, 0}, ImageOrientation::Up, false},  // a mirror is not in the table
        {{0.5, 0.866, -0.866, 0.5, 0, 0}, ImageOrientation::Up, false},
    };
    for (const auto& c : cases) {
        const auto info = ReelVideoEditor::orientationFromTransform(c.t);
        EXPECT_EQ(info.orientation, c.orientation);
        EXPECT_EQ(info.isPortrait, c.portrait);
    }
}

// Builds a track from its description alone, with no asset behind it, so it suits only code that
// reads the size and transform and never asks for media.
media::AssetTrack fakeTrack(QSize natural, AffineTransform transform) {
    media::AssetTrackInfo info;
    info.trackID = 1;
    info.mediaType = media::MediaType::Video;
    info.naturalSize = natural;
    info.preferredTransform = transform;
    return media::AssetTrack(nullptr, info);
}

TEST(FittedTransform, FillsTheFrameCentredAndUpright) {
    // A landscape picture in a tall frame fills the frame's height.
    const auto landscape = fakeTrack({1920, 1080}, {});
    // The height of 1080 must grow to 1920, a factor of about 1.778. The width becomes about 3413,
    // so centring puts the left edge near -1167 and the sides are cut off, while ty comes out as
    // 0.
    const double r = 1920.0 / 1080.0;
    const auto t = ReelVideoEditor::fittedTransform(landscape, QSizeF(1080, 1920));
    EXPECT_NEAR(t.a, r, 1e-9);
    EXPECT_NEAR(t.d, r, 1e-9);
    EXPECT_NEAR(t.tx, 540 - 1920 * r / 2, 1e-6);
    EXPECT_NEAR(t.ty, 960 - 1080 * r / 2, 1e-6);

    // Turned and mirrored pictures land exactly on their own upright frame, whichever way
    // they turn.
    struct Case {
        AffineTransform t;
        QSizeF frame;
    };
    for (const Case& c :
         {Case{{0, 1, -1, 0, 1080, 0}, {1080, 1920}}, Case{{0, -1, 1, 0, 0, 1920}, {1080, 1920}},
          Case{{-1, 0, 0, -1, 1920, 1080}, {1920, 1080}}, Case{{0, 1, 1, 0, 0, 0}, {1080, 1920}},
          Case{{0, -1, -1, 0, 1080, 1920}, {1080, 1920}}, Case{{-1, 0, 0, 1, 1920, 0}, {1920, 1080}}}) {
        const auto placed = ReelVideoEditor::fittedTransform(fakeTrack({1920, 1080}, c.t), c.frame);
        // For the first case the far corner (1920, 1080) goes to (0, 1920) and the near one to
        // (1080, 0), so the covered area is exactly 1080 by 1920 from the origin. A wrong shift
        // would show here as a left or top edge other than 0.
        const QRectF covered = placed.mapRect(QRectF(0, 0, 1920, 1080));
        EXPECT_NEAR(covered.left(), 0, 1e-6);
        EXPECT_NEAR(covered.top(), 0, 1e-6);
        EXPECT_NEAR(covered.width(), c.frame.width(), 1e-6);
        EXPECT_NEAR(covered.height(), c.frame.height(), 1e-6);
        // The stored frame's first corner goes where the track's own transform puts it.
        EXPECT_EQ(placed.map(QPointF(0, 0)), c.t.map(QPointF(0, 0)));
    }
}

TEST_F(ClipOperations, PlainCompositionCopyKeepsTheTurnAndASilentMoviesPicture) {
    ColourClip c;
    c.seconds = 1;
    c.width = 48;
    c.height = 64;
    c.portrait = true;
    const auto withSound = media::Asset::assetWithURL(urlOf(clip("sound.mov", c)));
    c.audio = false;
    const auto silent = media::Asset::assetWithURL(urlOf(clip("silent.mov", c)));

    const auto full = ReelVideoEditor::getVideoComposition(withSound);
    // Must end the test when it fails, because front() is taken from this list below.
    ASSERT_EQ(full->tracksWithMediaType(media::MediaType::Video).size(), 1u);
    EXPECT_EQ(full->tracksWithMediaType(media::MediaType::Audio).size(), 1u);
    const auto video = full->tracksWithMediaType(media::MediaType::Video).front();
    // The copy has to keep the stored turn unchanged: it leaves the pixels as they are, so without
    // the transform the portrait movie would play lying on its side.
    EXPECT_EQ(video->preferredTransform(),
              withSound->tracksWithMediaType(media::MediaType::Video).front().preferredTransform());
    EXPECT_TRUE(ReelVideoEditor::orientationFromTransform(video->preferredTransform()).isPortrait);

    const auto pictureOnly = ReelVideoEditor::getVideoComposition(silent);
    ASSERT_EQ(pictureOnly->tracksWithMediaType(media::MediaType::Video).size(), 1u);
    // No sound track may be added for a silent movie, not even an empty one, and the missing sound
    // must not cost the picture, whose full second is checked next.
    EXPECT_TRUE(pictureOnly->tracksWithMediaType(media::MediaType::Audio).empty());
    EXPECT_NEAR(pictureOnly->duration().seconds(), 1.0, 0.05);
}

}  // namespace
}  // namespace vf::engine
