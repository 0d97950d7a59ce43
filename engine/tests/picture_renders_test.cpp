// The picture renders, decoded back: effects, stickers and captions, entrances.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/reel_video_editor.h"
#include "engine/tests/engine_fixtures.h"
#include "media/asset.h"
#include "testsupport/quadrant_clip.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::engine {
namespace {

using namespace vf::engine::test;

// Adds nothing to the fixture and gives the suite its own name.
class PictureRenders : public EngineRenderTest {};

TEST_F(PictureRenders, EffectKeepsFramesTimesAndSound) {
    ColourClip c;
    c.seconds = 1;
    c.width = 64;
    c.height = 48;
    c.fps = 30;
    // Both halves get the same dark grey, 16 of 255 in each channel. Inverted that is 239, well
    // above the 200 asked for below, while a picture left as it was stays far under it.
    c.top = "0x101010";
    c.bottom = "0x101010";
    const auto source = clip("dark.mov", c);
    const auto outcome = runEngine([&](Success s, Failure f) {
        engine().addfiltertoVideo(QStringLiteral("ColorInvert"), urlOf(source), s, f);
    });
    // Fatal, since the rest of the test reads the written file. The engine's message is printed if
    // there is one.
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    EXPECT_EQ(outcome.path(), documents("EffectVideo/EffectVideo.m4v"));

    const auto sourceTimes = videoFrameTimes(source);
    const auto times = videoFrameTimes(outcome.path());
    ASSERT_EQ(times.size(), sourceTimes.size());
    // At 30 frames a second a frame lasts about 33 ms, so with 2 ms of tolerance a dropped,
    // doubled or shifted frame shows, and just the rounding of the timescale is let through.
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], sourceTimes[i], 0.002) << "frame " << i;
    const auto streams = probeStreams(outcome.path());
    ASSERT_NE(firstStream(streams, "audio"), nullptr);
    // The stream list of the source is a temporary that lives until the end of this statement,
    // long enough to read the duration out of it.
    EXPECT_NEAR(firstStream(streams, "audio")->duration, firstStream(probeStreams(source), "audio")->duration,
                0.05);

    // Inverted: the dark picture comes out bright in every frame.
    const auto video = vf::test::decodeFrames(outcome.path());
    ASSERT_EQ(video.frames.size(), times.size());
    // The rectangle keeps 8 pixels away from each side of the 64 x 48 picture, so edge effects of
    // the coding stay out of the mean.
    for (size_t i = 0; i < video.frames.size(); ++i)
        EXPECT_GT(meanColour(video, i, 8, 8, 48, 32).brightness(), 200);

    // The filter name works as well as the display name; an unknown one fails.
    EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                    engine().addfiltertoVideo(QStringLiteral("CIColorInvert"), urlOf(source), s, f);
                }).succeeded());
    EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                    engine().addfiltertoVideo(QStringLiteral("CINoSuchFilter"), urlOf(source), s, f);
                }).failedOnce());
}

// The masked variable blur blurs visibly: its radial mask keeps the middle and blurs the edges.
TEST_F(PictureRenders, MaskedVariableBlurBlursTheEdgesAndKeepsTheMiddle) {
    // Fine stripes everywhere: any blur shows.
    const fs::path source = dir_ / "stripes.mp4";
    // floor(X/2) modulo 2 gives stripes two pixels wide: columns 0 and 1 get luma 20, columns 2
    // and 3 get 230, and so on. A quantiser of 0 keeps them crisp in the source, so lost contrast
    // in the output comes from the render.
    const auto made = vf::test::runCommand(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "color=gray:s=320x240:r=30:d=0.5,format=yuv444p,geq=lum='if(mod(floor(X/2)\\,2)\\,230\\,20)':cb=128:cr=128",
         "-pix_fmt", "yuv420p", "-c:v", "libx264", "-qp", "0", source.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto outcome = runEngine([&](Success s, Failure f) {
        engine().addfiltertoVideo(QStringLiteral("MaskedVariableBlur"), urlOf(source), s, f);
    });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    // A lower PSNR means a larger difference. The stripes lose so much when blurred that the whole
    // movie must fall below 35 dB, which guards against an effect that does nothing.
    EXPECT_LT(vf::test::moviePsnr(source, outcome.path()), 35.0);
    const auto in = vf::test::decodeFrames(source);
    const auto out = vf::test::decodeFrames(outcome.path());
    ASSERT_EQ(out.width, 320);
    ASSERT_EQ(out.height, 240);
    // Frame 5 is compared below, so both movies need at least six frames. Half a second at 30 a
    // second gives about 15.
    ASSERT_GT(std::min(in.frames.size(), out.frames.size()), 5u);
    // Mean difference from the source in a box about (cx, cy).
    const auto difference = [&](int cx, int cy) {
        // The box is 20 x 20, which makes 400 pixels. The differences of the three channels are
        // added, not averaged, so a result of 12 means about 4 levels in each channel.
        double sum = 0;
        int n = 0;
        for (int y = cy - 10; y < cy + 10; ++y)
            for (int x = cx - 10; x < cx + 10; ++x) {
                const auto a = in.pixel(5, x, y), b = out.pixel(5, x, y);
                sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                ++n;
            }
        return sum / n;
    };
    const double middle = difference(160, 120);
    EXPECT_LT(middle, 12.0);
    const int corners[][2] = {{12, 12}, {308, 12}, {12, 228}, {308, 228}};
    // The corners are held against the middle and not against a fixed number, as the loss from
    // encoding touches both and would otherwise count as blur. A box about (12, 12) covers 2 to 21
    // and stays inside the picture, and so do the other three.
    for (const auto& c : corners) EXPECT_GT(difference(c[0], c[1]), middle + 6.0) << c[0] << "," << c[1];
}

// Sound the effect does not touch is the source's as it is: 5.1 stays 5.1 (AAC-LC here: this
// ffmpeg has no HE-AAC encoder), packet for packet.
TEST_F(PictureRenders, EffectKeepsSurroundSoundPacketForPacket) {
    ColourClip c;
    c.seconds = 1;
    c.width = 64;
    c.height = 48;
    c.surround = true;
    const auto source = clip("surround.mov", c);
    const auto outcome = runEngine([&](Success s, Failure f) {
        engine().addfiltertoVideo(QStringLiteral("SepiaTone"), urlOf(source), s, f);
    });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    // Copies the sound without decoding it and lists each packet with its times, size and hash.
    // Encoding the sound again, or moving it in time, would change the text.
    const auto packets = [](const fs::path& movie) {
        return vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", movie.string(), "-map",
                                     "0:a:0", "-c", "copy", "-f", "framemd5", "-"})
            .output;
    };
    // Describes the sound stream as one line: codec, profile, number of channels and layout.
    const auto form = [](const fs::path& movie) {
        return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                     "stream=codec_name,profile,channels,channel_layout", "-of", "csv=p=0",
                                     movie.string()})
            .output;
    };
    // Pins the source first. If the clip had been made in stereo, the comparison below would pass
    // without proving anything about surround sound.
    ASSERT_EQ(form(source), "aac,LC,6,5.1\n");
    EXPECT_EQ(form(outcome.path()), form(source));
    EXPECT_EQ(packets(outcome.path()), packets(source));
}

// The bright pixels of a frame of a black movie with an overlay, as a bounding box.
QRect brightBox(const vf::test::DecodedVideo& video, size_t frame, int threshold) {
    // Starts as a null rectangle. Uniting it with the first bright pixel gives just that pixel,
    // and it stays empty if no pixel is bright enough.
    QRect box;
    for (int y = 0; y < video.height; ++y) {
        for (int x = 0; x < video.width; ++x) {
            const auto p = video.pixel(frame, x, y);
            // Compares the sum with three times the threshold, which is the mean without a
            // division: a threshold of 60 asks for a sum above 180.
            if (p.r + p.g + p.b > threshold * 3) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST_F(PictureRenders, StickerAndCaptionLandInTheirGridCell) {
    ColourClip c;
    c.seconds = 0.5;
    c.width = 480;
    c.height = 270;
    c.top = "black";
    c.bottom = "black";
    const auto source = clip("black.mov", c);
    // Doubles, so that the divisions in the table are not cut to whole numbers.
    const double W = 480, H = 270;
    struct Case {
        int position;
        // When a case names both a text and an image, the image wins: the case with the text
        // "ignored" expects the cell of a sticker.
        const char* text;
        const char* image;
        // The rows count from the bottom, so the height is subtracted. Position 4 is the middle
        // column of row 1: its caption has x = 480 * 5 / 12 = 200 and y = 270 - (90 + 20) - 50 =
        // 110, at 96 x 50. Its sticker has the same x and y = 270 - 90 - 80 = 100, at 80 x 80. The
        // caption at position 8 is moved left to x = 480 - 96 = 384.
        QRectF cell;  // top-left, y-down pixels
    };
    // Captions: x from the grid, y = H*row/3 + 20 from the bottom, W/5 x 50.
    // Stickers: x from the grid, y = H*row/3 from the bottom, W/6 square.
    const Case cases[] = {
        {4, "Hello", "", QRectF(W * 5 / 12, H - (H / 3 + 20) - 50, W / 5, 50)},
        // The right column's caption ends at the picture's edge (its cell would reach past it).
        {8, "Hello", "", QRectF(W - W / 5, H - (2 * H / 3 + 20) - 50, W / 5, 50)},
        {4, "", "b_1", QRectF(W * 5 / 12, H - H / 3 - W / 6, W / 6, W / 6)},
        {8, "ignored", "b_1", QRectF(W * 10 / 12, H - 2 * H / 3 - W / 6, W / 6, W / 6)},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message()
                     << "position " << t.position << " " << (*t.image ? "sticker" : "caption"));
        const auto outcome = runEngine([&](Success s, Failure f) {
            engine().addStickerorTexttoVideo(urlOf(source), QString::fromUtf8(t.text),
                                             QString::fromUtf8(t.image), t.position, s, f);
        });
        ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
        EXPECT_EQ(outcome.path(), documents("StickerVideo/StickerVideo.m4v"));
        const auto video = vf::test::decodeFrames(outcome.path());
        ASSERT_EQ(video.width, 480);
        ASSERT_FALSE(video.frames.empty());
        // The overlay is looked for in the middle frame. The source is black, so what is brighter
        // than the threshold belongs to the sticker or the caption.
        const QRect box = brightBox(video, video.frames.size() / 2, 60);
        ASSERT_FALSE(box.isEmpty());
        // All of the overlay lies in its cell (a pixel of slack for the encoder's blur).
        EXPECT_TRUE(t.cell.adjusted(-2, -2, 2, 2).contains(QRectF(box)))
            << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        // An empty image name marks a caption case.
        if (*t.image == 0) {
            // Caption text: white at 0.6 over black, never full white.
            const auto p =
                meanColour(video, video.frames.size() / 2, box.x(), box.y(), box.width(), box.height());
            // The mean takes in the black between the letters, so it is far lower than the
            // brightness of the strokes and gets a low bound.
            EXPECT_GT(p.brightness(), 20);
            int brightest = 0;
            // right() and bottom() of a QRect are the last pixels inside it, hence the loops run
            // up to and including them.
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    brightest = std::max(brightest, video.pixel(video.frames.size() / 2, x, y).g);
            // White at 0.6 over black is 0.6 * 255 = 153. The bounds of 120 and 185 leave room for
            // the encoder and still rule out full white.
            EXPECT_LT(brightest, 185);
            EXPECT_GT(brightest, 120);
            if (t.position == 8) {
                EXPECT_GT(box.right(), t.cell.right() - 8);  // right-aligned, whole
            }
            if (t.position == 4) {
                EXPECT_NEAR(box.center().x(), t.cell.center().x(), 6);  // centred
            }
        } else {
            // Half of the 80 pixel square, so the box has to be wider than 40.
            EXPECT_GT(box.width(), W / 6 / 2);  // the sticker fills much of its square
        }
    }
}

TEST_F(PictureRenders, OverlayFaultsFailInsteadOfRendering) {
    ColourClip c;
    c.seconds = 0.5;
    c.width = 64;
    c.height = 48;
    const auto source = clip("clip.mov", c);
    // The grid has the nine positions 0 to 8. These are the neighbours on both sides of that range
    // and one far outside it.
    for (int position : {-1, 9, 100}) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                        engine().addStickerorTexttoVideo(urlOf(source), QStringLiteral("Hi"), QString(),
                                                         position, s, f);
                    }).failedOnce());
    }
    // A picture that cannot be found is reported once as a failure, although the movie itself is
    // fine.
    EXPECT_TRUE(runEngine([&](Success s, Failure f) {
                    engine().addStickerorTexttoVideo(urlOf(source), QString(),
                                                     QStringLiteral("no-such-sticker"), 4, s, f);
                }).failedOnce());
    // Neither text nor picture: a plain copy of the movie, sound and all.
    const auto plain = runEngine([&](Success s, Failure f) {
        // With nothing to draw the call still has to succeed.
        engine().addStickerorTexttoVideo(urlOf(source), QString(), QString(), 0, s, f);
    });
    ASSERT_TRUE(plain.succeeded());
    EXPECT_NE(firstStream(probeStreams(plain.path()), "audio"), nullptr);
}

TEST_F(PictureRenders, EntrancesSlideOrFadeInOverTheFirstSecond) {
    ColourClip c;
    c.seconds = 2;
    c.width = 160;
    c.height = 120;
    c.fps = 10;
    // White all over, so dark places in the output are those the picture has not reached or not
    // faded into yet.
    c.top = "white";
    c.bottom = "white";
    const auto source = clip("white.mov", c);
    // Means a strip 10 wide and 20 high around the middle of the 120 pixel height. x chooses where
    // across the picture it lies.
    auto brightnessAt = [](const vf::test::DecodedVideo& v, size_t frame, int x) {
        return meanColour(v, frame, x, 50, 10, 20).brightness();
    };
    // Slide from the right (type 0, 500 px): at 0.9 s the picture has 50 px still to go.
    {
        const auto outcome =
            runEngine([&](Success s, Failure f) { engine().transitionAnimation(urlOf(source), 0, s, f); });
        ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
        EXPECT_EQ(outcome.path(), documents("TransitionVideo/TransitionVideo.m4v"));
        const auto v = vf::test::decodeFrames(outcome.path());
        const auto times = videoFrameTimes(outcome.path());
        ASSERT_EQ(v.frames.size(), times.size());
        // The source has 10 frames a second and the render writes 30, so two seconds give about 60
        // frames. The source's own 20 would fail here.
        ASSERT_GE(v.frames.size(), 50u);
        EXPECT_LT(brightnessAt(v, 0, 75), 30);  // frame 0: the picture is off the frame
        const size_t at09 = 27;                 // 30 frames a second
        // Frame 27 at 30 a second is 27 / 30 = 0.9 s. The real time is checked first, because the
        // positions expected below hold for that moment.
        EXPECT_NEAR(times[at09], 0.9, 0.01);
        // A tenth of the 500 pixels is left, so the picture starts at x = 50: the strip from 10 to
        // 19 is still dark, the one from 140 to 149 is already covered.
        EXPECT_LT(brightnessAt(v, at09, 10), 30);
        EXPECT_GT(brightnessAt(v, at09, 140), 200);
        EXPECT_GT(brightnessAt(v, 45, 10), 200);  // 1.5 s: in place
        EXPECT_NE(firstStream(probeStreams(outcome.path()), "audio"), nullptr);
    }
    // Fade (type 6): dark, then half, then whole.
    {
        const auto outcome =
            runEngine([&](Success s, Failure f) { engine().transitionAnimation(urlOf(source), 6, s, f); });
        ASSERT_TRUE(outcome.succeeded());
        const auto v = vf::test::decodeFrames(outcome.path());
        EXPECT_LT(brightnessAt(v, 0, 75), 30);
        // Frame 15 is at 0.5 s, halfway through the fade, so white shows at about half of 255. The
        // margin of 30 allows for a frame's shift and the coding.
        EXPECT_NEAR(brightnessAt(v, 15, 75), 128, 30);
        // Frame 40 is at about 1.33 s, after the fade has ended.
        EXPECT_GT(brightnessAt(v, 40, 75), 230);
    }
    // Any other type: no entrance.
    {
        const auto outcome =
            runEngine([&](Success s, Failure f) { engine().transitionAnimation(urlOf(source), 9, s, f); });
        ASSERT_TRUE(outcome.succeeded());
        const auto v = vf::test::decodeFrames(outcome.path());
        // Full brightness in frame 0 shows that the picture was there from the start.
        EXPECT_GT(brightnessAt(v, 0, 75), 230);
    }
}

TEST_F(PictureRenders, EntranceOfAPortraitMovieIsUprightAtItsUprightSize) {
    ColourClip c;
    c.seconds = 1.5;
    c.width = 96;
    c.height = 128;
    // The clip is stored as 128 x 96 with a matrix. The render has to turn the pixels, so that its
    // own file has the upright size and no rotation left to apply.
    c.portrait = true;
    c.audio = false;
    const auto source = clip("portrait.mov", c);
    const auto outcome =
        runEngine([&](Success s, Failure f) { engine().transitionAnimation(urlOf(source), 2, s, f); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
    const auto v = vf::test::decodeFrames(outcome.path());
    ASSERT_EQ(v.width, 96);
    ASSERT_EQ(v.height, 128);
    EXPECT_EQ(vf::test::displayRotation(outcome.path()), 0);
    // The last frame of a clip of 1.5 s lies after the entrance of one second, so the picture is
    // in place.
    const size_t last = v.frames.size() - 1;
    // The halves meet at y = 64. This rectangle covers rows 10 to 39 and the next one rows 88 to
    // 117, so both keep clear of the border between the colours.
    EXPECT_TRUE(isRed(meanColour(v, last, 30, 10, 36, 30)));
    EXPECT_TRUE(isBlue(meanColour(v, last, 30, 88, 36, 30)));
}

// Each turn and mirror a movie can be stored with comes out upright at the upright size,
// the same picture as the movie stored upright gives.
TEST_F(PictureRenders, EveryTurnAndMirrorComesOutUprightAtTheUprightSize) {
    constexpr int kWidth = 96, kHeight = 160;
    struct Render {
        const char* name;
        // Wraps a call of the engine, so that one loop can put both renders through the same
        // orientations.
        std::function<void(const QUrl&, Success, Failure)> start;
    };
    const Render renders[] = {
        {"effect", [&](const QUrl& u, Success s, Failure f) { engine().addfiltertoVideo(QStringLiteral("ColorInvert"), u, s, f); }},
        {"entrance (none)", [&](const QUrl& u, Success s, Failure f) { engine().transitionAnimation(u, 9, s, f); }},
    };
    const auto& orientations = vf::test::storedOrientations();
    // The first orientation supplies the colours the others are measured against, so it must be
    // the one that needs no turning.
    ASSERT_STREQ(orientations.front().name, "not turned");
    for (const auto& render : renders) {
        SCOPED_TRACE(render.name);
        // Filled in the first round of the inner loop and kept for the rest. Each render has its
        // own, since the inverted colours differ from the plain ones.
        vf::test::Quadrants expected{};
        for (const auto& orientation : orientations) {
            SCOPED_TRACE(orientation.name);
            // The same file is written anew in each round. That works because runEngine returned
            // after the render runner had gone idle with the previous one.
            const auto source = vf::test::makeQuadrantClip(dir_ / "source.mov", orientation, kWidth, kHeight, 0.4);
            ASSERT_FALSE(source.empty());
            const auto outcome = runEngine([&](Success s, Failure f) { render.start(urlOf(source), s, f); });
            ASSERT_TRUE(outcome.succeeded()) << outcome.message.value_or("(none)").toStdString();
            const auto video = vf::test::decodeFrames(outcome.path());
            ASSERT_EQ(video.width, kWidth);
            ASSERT_EQ(video.height, kHeight);
            ASSERT_FALSE(video.frames.empty());
            // The turn must be in the pixels. A matrix left in the file would make a player turn
            // the upright picture once more.
            EXPECT_FALSE(vf::test::hasDisplayMatrix(outcome.path()));
            const auto seen = vf::test::quadrantColours(video, video.frames.size() - 1);
            // Compares addresses to recognise the first element, which works because the loop
            // variable is a reference into the list.
            if (&orientation == &orientations.front()) {
                expected = seen;
                // Four colours far apart, so that a turned or mirrored picture cannot pass.
                for (size_t i = 0; i < 4; ++i)
                    for (size_t j = i + 1; j < 4; ++j)
                        EXPECT_GT(vf::test::colourDistance(seen[i], seen[j]), 60) << i << j;
            }
            // Two quadrants of the upright picture lie more than 60 apart, so with a limit of 12 a
            // quadrant cannot pass for another one. A turned or mirrored result fails in at least
            // two places.
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_LT(vf::test::colourDistance(seen[i], expected[i]), 12)
                    << "quadrant " << i << ": " << seen[i].r << "," << seen[i].g << "," << seen[i].b;
            }
        }
    }
}

TEST(StillFilter, ConvertImageToBWRunsTheNamedEffectAndKeepsThePictureOtherwise) {
    QImage colour(40, 30, QImage::Format_ARGB32_Premultiplied);
    // A strong red, so equal channels in the result can only come from the filter taking the
    // colour out.
    colour.fill(QColor(200, 40, 40));
    const QImage noir = ReelVideoEditor::convertImageToBW(QStringLiteral("CIPhotoEffectNoir"), colour);
    ASSERT_EQ(noir.size(), colour.size());
    const QColor p = noir.pixelColor(20, 15);
    EXPECT_NEAR(p.red(), p.green(), 2);
    EXPECT_NEAR(p.green(), p.blue(), 2);
    // An unknown filter name hands the picture back pixel for pixel and not as a null image, so a
    // caller can show the result without checking it.
    EXPECT_EQ(ReelVideoEditor::convertImageToBW(QStringLiteral("CINoSuchFilter"), colour), colour);
}

}  // namespace
}  // namespace vf::engine
