/*
 * Tests how an Asset describes a movie file: its tracks, sizes, times, orientation and errors, and
 * the stills and thumbnails made from it. One generated clip is the common source, and most tests
 * remux, copy or cut it into a variant with a single property changed, then open that variant.
 * Pictures are compared by PSNR against frames obtained separately through the test helpers, and
 * geometry is compared exactly.
 */
#include "media/asset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "media/image_generator.h"
#include "media/orientation.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

// The directory and landscape.mp4 are made once and shared by the whole suite. Tests write their
// variants into the same directory, so each needs file names of its own, and none may alter or
// remove landscape.mp4.
class AssetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 2;
        o.videoTimescale = 600;
        vf::test::makeClip(*dir_ / "landscape.mp4", o);
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::filesystem::path path(const char* name) { return *dir_ / name; }
    static vf::test::TempDir* dir_;
};
vf::test::TempDir* AssetTest::dir_ = nullptr;

TEST_F(AssetTest, ReportsTracksSizesAndTimes) {
    auto asset = Asset::assetWithURL(QUrl::fromLocalFile(QString::fromStdString(path("landscape.mp4").string())));
    ASSERT_TRUE(asset->isReadable()) << asset->error().localizedDescription;
    // The movie's overall duration gets a tolerance, while the video track's own duration is
    // exact: 2 s at timescale 600 is 1200 units.
    EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.05);
    const auto video = asset->tracksWithMediaType(MediaType::Video);
    const auto audio = asset->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(video[0].naturalSize(), QSize(320, 240));
    EXPECT_TRUE(video[0].preferredTransform().isIdentity());
    EXPECT_FLOAT_EQ(video[0].nominalFrameRate(), 30.0f);
    EXPECT_EQ(video[0].timeRange().duration.timescale, 600);
    EXPECT_EQ(video[0].timeRange().duration, Time::make(1200, 600));
    EXPECT_EQ(video[0].timeRange().start, Time::zero());
    EXPECT_LT(video[0].trackID(), audio[0].trackID());
    // Looks the track up again by its ID to check that IDs lead back to the track they came from.
    EXPECT_EQ(asset->trackWithTrackID(audio[0].trackID())->mediaType(), MediaType::Audio);
}

// A turn or mirror about the origin can move the picture to negative coordinates, and the expected
// transform shifts it back to start at 0,0. For r90.mov a point (x, y) goes to (-y, x), so the 240
// rows land at -240..0 and need an x shift of 240. r90phone.mov already stores that shift, which
// must not be added twice. mirror90.mov merely swaps x and y, so it needs none.
TEST_F(AssetTest, ReadsEveryTurnAndMirrorAsNormalisedTransform) {
    struct Case { const char* name; AffineTransform stored; AffineTransform expected; uint8_t code; };
    const Case cases[] = {
        {"r90.mov", {0, 1, -1, 0, 0, 0}, {0, 1, -1, 0, 240, 0}, 0},
        {"r90phone.mov", {0, 1, -1, 0, 240, 0}, {0, 1, -1, 0, 240, 0}, 0},
        {"r180.mov", {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 320, 240}, 2},
        {"r270.mov", {0, -1, 1, 0, 0, 0}, {0, -1, 1, 0, 0, 320}, 1},
        {"mirror.mov", {-1, 0, 0, 1, 0, 0}, {-1, 0, 0, 1, 320, 0}, 0},
        {"mirror90.mov", {0, 1, 1, 0, 0, 0}, {0, 1, 1, 0, 0, 0}, 3},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test::remux(path("landscape.mp4"), path(c.name), {c.stored}));
        auto asset = Asset::open(path(c.name).string());
        const auto video = asset->tracksWithMediaType(MediaType::Video);
        ASSERT_EQ(video.size(), 1u) << c.name;
        EXPECT_EQ(video[0].preferredTransform(), c.expected) << c.name;
        // The natural size stays that of the stored picture, even for quarter turns; the turn is
        // carried by the transform alone.
        EXPECT_EQ(video[0].naturalSize(), QSize(320, 240)) << c.name;
        EXPECT_EQ(videoOrientationCode(video[0].naturalSize(), video[0].preferredTransform()), c.code) << c.name;
    }
}

// A display matrix that scales, shears or turns by another angle is not followed: a file of a
// few KB claiming a scale of -32767 asked every thumbnail for a picture 10 million pixels wide.
TEST_F(AssetTest, MatrixThatIsNoTurnOrMirrorShowsThePictureAsStored) {
    const QImage stored = test::ffmpegFrame(path("landscape.mp4"), -1, QSize(320, 240));
    ASSERT_FALSE(stored.isNull());
    // Covering this cell from 320x240 scales the height to 124 and the width to 165 (320 * 124 /
    // 240 = 165.3), so the centred crop below starts 20 pixels in.
    const QSize cell(124, 124);
    // The stored picture scaled to cover the cell, its middle kept.
    const QImage expectedCell = stored.scaled(cell, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                    .copy(QRect(QPoint((165 - 124) / 2, 0), cell))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    struct Case { const char* name; AffineTransform stored; };
    // Each matrix breaks the rule in its own way. shear.mov has ones on its diagonal and differs
    // by a single off-diagonal term, and quarterscaled.mov has the zeros of a quarter turn but a
    // scale of 3, so looking at the zeros or the diagonal alone would let them through.
    const Case cases[] = {
        {"hugescale.mov", {-32767, 0, 0, 1, 0, 0}},
        {"hugeboth.mov", {32767, 0, 0, 32767, 0, 0}},
        {"double.mov", {2, 0, 0, 2, 0, 0}},
        {"shear.mov", {1, 0, 0.5, 1, 0, 0}},
        {"turn45.mov", AffineTransform::makeRotation(M_PI / 4)},
        {"quarterscaled.mov", {0, 3, -3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::remux(path("landscape.mp4"), path(c.name), {c.stored}));
        auto asset = Asset::open(path(c.name).string());
        ASSERT_TRUE(asset->isReadable()) << asset->error().localizedDescription;
        const auto video = asset->tracksWithMediaType(MediaType::Video);
        ASSERT_EQ(video.size(), 1u);
        EXPECT_TRUE(video[0].preferredTransform().isIdentity());
        EXPECT_EQ(uprightFrame(video[0]).size, QSize(320, 240));

        ImageGenerator generator(asset);
        // Applying the transform is switched on so that a matrix wrongly followed would show up in
        // the still's size or content.
        generator.setAppliesPreferredTrackTransform(true);
        MediaError error;
        const QImage still = generator.copyImageAtTime(Time::zero(), nullptr, &error);
        ASSERT_FALSE(still.isNull()) << error.localizedDescription;
        EXPECT_EQ(still.size(), QSize(320, 240));
        EXPECT_GT(test::psnr(still, stored), 30.0);

        const QImage thumbnail = coverThumbnail(asset, cell, &error);
        ASSERT_FALSE(thumbnail.isNull()) << error.localizedDescription;
        EXPECT_EQ(thumbnail.size(), cell);
        // The thumbnail and the expected cell are scaled by separate code, so they are compared by
        // a PSNR floor rather than pixel for pixel.
        EXPECT_GT(test::psnr(thumbnail, expectedCell), 25.0);
    }
}

// A pixel shape that would stretch the picture past any movie's is not followed either.
TEST_F(AssetTest, APixelShapeThatStretchesTooFarIsShownSquare) {
    vf::test::ClipOptions o;
    o.seconds = 0.5;
    o.width = 320;
    o.height = 16;
    o.audio = false;
    o.extraOutputArgs = {"-vf", "setsar=100"};  // 32000 pixels wide, shown
    ASSERT_FALSE(vf::test::makeClip(path("stretched.mp4"), o).empty());
    auto asset = Asset::open(path("stretched.mp4").string());
    ASSERT_TRUE(asset->isReadable()) << asset->error().localizedDescription;
    const auto video = asset->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(video.size(), 1u);
    // The natural size is in stored pixels, without the pixel shape applied.
    EXPECT_EQ(video[0].naturalSize(), QSize(320, 16));
    const QImage thumbnail = coverThumbnail(asset, QSize(124, 124));
    EXPECT_EQ(thumbnail.size(), QSize(124, 124));
}

// The quarter turn makes the upright picture 240x320, so these limits apply to the turned picture,
// not to the stored 320x240.
TEST_F(AssetTest, StillsAreMadeWithinTheSizeAsked) {
    ASSERT_TRUE(test::remux(path("landscape.mp4"), path("tall.mov"), {{0, 1, -1, 0, 0, 0}}));
    auto asset = Asset::open(path("tall.mov").string());
    const QImage upright = test::ffmpegFrame(path("tall.mov"), -1, QSize(240, 320), true);
    ASSERT_FALSE(upright.isNull());
    struct Case { QSize maximum; QSize expected; };
    // A 0 leaves that side unlimited: a width of 60 gives a height of 320 * 60 / 240 = 80. With
    // both sides given the tighter one decides, so 100x100 yields 75x100, and a limit larger than
    // the picture does not enlarge it.
    const Case cases[] = {
        {{60, 0}, {60, 80}}, {{0, 40}, {30, 40}}, {{100, 100}, {75, 100}}, {{1000, 1000}, {240, 320}},
    };
    for (const auto& c : cases) {
        ImageGenerator generator(asset);
        generator.setAppliesPreferredTrackTransform(true);
        generator.setMaximumSize(c.maximum);
        const QImage still = generator.copyImageAtTime(Time::zero(), nullptr, nullptr);
        EXPECT_EQ(still.size(), c.expected);
        EXPECT_GT(test::psnr(still, upright.scaled(c.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 28.0);
    }
    // Unlike a still, a cover thumbnail fills the cell exactly, whether the cell is square, wider
    // or taller than the picture.
    for (const QSize cell : {QSize(124, 124), QSize(50, 20), QSize(20, 50)}) {
        const QImage thumbnail = coverThumbnail(asset, cell);
        EXPECT_EQ(thumbnail.size(), cell);
    }
}

// tracks() keeps the file's order, with sound first here, so code that wants the picture must ask
// by media type and not take the first track.
TEST_F(AssetTest, VideoAfterAudioStillListedInTrackOrder) {
    ASSERT_TRUE(test::remux(path("landscape.mp4"), path("audiofirst.mov"), {{}, false, true}));
    auto asset = Asset::open(path("audiofirst.mov").string());
    const auto all = asset->tracks();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].mediaType(), MediaType::Audio);
    ASSERT_EQ(asset->tracksWithMediaType(MediaType::Video).size(), 1u);
    EXPECT_EQ(asset->tracksWithMediaType(MediaType::Video)[0].naturalSize(), QSize(320, 240));
}

// Opening a bad file still returns an asset object: it is unreadable, has no tracks and a zero
// duration, and holds the reason in error().
TEST_F(AssetTest, BadFilesGiveNoTracksAndAReadableError) {
    // The streams here are temporaries or are closed explicitly, so their contents are on disk
    // before any asset opens the files.
    std::ofstream(path("empty.mov")).close();
    std::ofstream(path("text.mov")) << "this is not a movie at all, just some words\n";
    {
        std::ifstream in(path("landscape.mp4"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // Keeps the clip's first 2000 bytes; the clip must be at least that long, as write() reads
        // that many from the vector.
        std::ofstream(path("truncated.mp4"), std::ios::binary).write(bytes.data(), 2000);
    }
    struct Case { const char* name; MediaErrorCode code; };
    // A missing file has a code of its own, while the three that exist but cannot be parsed share
    // CannotOpen. No test may create missing.mov in the shared directory.
    for (const Case c : {Case{"missing.mov", MediaErrorCode::FileNotFound}, Case{"empty.mov", MediaErrorCode::CannotOpen},
                         Case{"text.mov", MediaErrorCode::CannotOpen}, Case{"truncated.mp4", MediaErrorCode::CannotOpen}}) {
        auto asset = Asset::open(path(c.name).string());
        EXPECT_FALSE(asset->isReadable()) << c.name;
        EXPECT_EQ(asset->error().code, c.code) << c.name << ": " << asset->error().localizedDescription;
        // The message has to name the file, so that a user with several files can tell which one
        // failed.
        EXPECT_NE(asset->error().localizedDescription.find(c.name), std::string::npos) << asset->error().localizedDescription;
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_EQ(asset->duration(), Time::zero());
    }
}

TEST_F(AssetTest, KeepsReadingAfterThePathIsDeleted) {
    // Works on a copy because the other tests still need landscape.mp4. The asset is opened before
    // the removal, so what it reports afterwards cannot depend on opening the path again.
    std::filesystem::copy_file(path("landscape.mp4"), path("doomed.mp4"));
    auto asset = Asset::open(path("doomed.mp4").string());
    std::filesystem::remove(path("doomed.mp4"));
    ASSERT_TRUE(asset->isReadable());
    EXPECT_EQ(asset->tracksWithMediaType(MediaType::Video).size(), 1u);
}

}  // namespace
}  // namespace vf::media
