/*
 * Checks timeline editing in a composition (placing, pushing, gap-filling and stretching clips)
 * and the matrix maths that turns a stored frame upright. The editing tests open two generated
 * clips, insert ranges of them into the tracks of a new composition, then read the result back
 * through its segments and duration. The matrix tests are tables of cases and touch no media.
 * Times and matrices are mostly compared exactly, so a rounding change in either can fail a test.
 */
#include "media/composition.h"

#include <gtest/gtest.h>

#include "media/affine_transform.h"
#include "media/orientation.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

// At 600 ticks a second the times used here are whole ticks, such as 3.5 s = 2100/600, so they can
// be compared with EXPECT_EQ.
Time sec(double s) { return Time::makeWithSeconds(s, 600); }

// The clips are generated once for the whole suite and shared, so a test must not modify them.
class CompositionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 4;
        o.videoTimescale = 600;
        test::makeClip(*dir_ / "four.mp4", o);
        // The other options carry over, so both clips have the same video timescale of 600.
        o.seconds = 3;
        test::makeClip(*dir_ / "three.mp4", o);
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::shared_ptr<Asset> open(const char* name) { return Asset::open((*dir_ / name).string()); }
    // Held by pointer so the directory is created when the suite starts, not during static
    // initialisation.
    static test::TempDir* dir_;
};
test::TempDir* CompositionTest::dir_ = nullptr;

TEST_F(CompositionTest, ConcatenationPlacesSecondClipAfterFirst) {
    auto a = open("three.mp4"), b = open("four.mp4");
    auto comp = Composition::composition();
    auto video = comp->addMutableTrackWithMediaType(MediaType::Video);
    auto audio = comp->addMutableTrackWithMediaType(MediaType::Audio);
    ASSERT_TRUE(video && audio);
    EXPECT_NE(video->trackID(), audio->trackID());
    // Asking for a track ID that is already taken gives null instead of a second track.
    EXPECT_EQ(comp->addMutableTrackWithMediaType(MediaType::Video, video->trackID()), nullptr);

    Time at = Time::zero();
    for (const auto& asset : {a, b}) {
        const TimeRange r = TimeRange::make(Time::zero(), asset->duration());
        ASSERT_TRUE(video->insertTimeRange(r, asset->tracksWithMediaType(MediaType::Video)[0], at));
        ASSERT_TRUE(audio->insertTimeRange(r, asset->tracksWithMediaType(MediaType::Audio)[0], at));
        // Both tracks advance by the asset's duration, not by their own ends, so the next clip's
        // picture and sound start together.
        at = at + asset->duration();
    }
    EXPECT_NEAR(comp->duration().seconds(), 7.0, 0.05);
    ASSERT_EQ(video->segments().size(), 2u);
    // Compared exactly: not even one tick of gap or overlap may appear at the join.
    EXPECT_EQ(video->segments()[1].targetRange.start, video->segments()[0].targetRange.end());
    EXPECT_EQ(video->segmentForTime(sec(3.5))->source->asset(), b);
    // 3.5 s lies in the second clip, which begins at about 3 s, so the source time is about 0.5 s.
    EXPECT_EQ(video->segmentForTime(sec(3.5))->sourceTimeAt(sec(3.5)), sec(3.5) - a->duration());
}

TEST_F(CompositionTest, InsertInMiddlePushesLaterMediaAndGapFillsBeyondEnd) {
    auto a = open("four.mp4");
    const AssetTrack src = a->tracksWithMediaType(MediaType::Video)[0];
    auto comp = Composition::composition();
    auto video = comp->addMutableTrackWithMediaType(MediaType::Video);
    ASSERT_TRUE(video->insertTimeRange(TimeRange::make(Time::zero(), sec(4)), src, Time::zero()));
    // Inserting at 2 s splits the first segment. The track becomes source 0-2, the inserted 1-2,
    // then source 2-4 moved to 3-5.
    ASSERT_TRUE(video->insertTimeRange(TimeRange::make(sec(1), sec(1)), src, sec(2)));
    ASSERT_EQ(video->segments().size(), 3u);
    EXPECT_EQ(video->timeRange().end(), sec(5));
    EXPECT_EQ(video->segments()[2].sourceRange.start, sec(2));
    EXPECT_EQ(video->segments()[2].targetRange.start, sec(3));

    // The track ends at 5 s, so inserting at 7 s leaves an empty segment from 5 to 7.
    ASSERT_TRUE(video->insertTimeRange(TimeRange::make(Time::zero(), sec(1)), src, sec(7)));
    EXPECT_EQ(video->timeRange().end(), sec(8));
    EXPECT_TRUE(video->segmentForTime(sec(6))->isEmpty());

    // A range past the source's end keeps what exists; a range wholly outside fails.
    auto other = comp->addMutableTrackWithMediaType(MediaType::Video);
    // Asks for 3-13 s of a source about 4 s long, so about one second is kept.
    EXPECT_TRUE(other->insertTimeRange(TimeRange::make(sec(3), sec(10)), src, Time::zero()));
    EXPECT_NEAR(other->timeRange().end().seconds(), 1.0, 0.05);
    MediaError error;
    EXPECT_FALSE(other->insertTimeRange(TimeRange::make(sec(50), sec(1)), src, Time::zero(), &error));
    EXPECT_FALSE(error.localizedDescription.empty());
    // A sound track cannot go into a picture track.
    EXPECT_FALSE(other->insertTimeRange(TimeRange::make(Time::zero(), sec(1)),
                                        a->tracksWithMediaType(MediaType::Audio)[0], Time::zero()));
}

TEST_F(CompositionTest, ScaleChangesSpeedExactly) {
    auto a = open("four.mp4");
    const AssetTrack src = a->tracksWithMediaType(MediaType::Video)[0];
    struct Case { double factor; double expected; };
    for (const Case c : {Case{2.0, 2.0}, Case{0.5, 8.0}, Case{3.0, 4.0 / 3}}) {
        auto comp = Composition::composition();
        auto video = comp->addMutableTrackWithMediaType(MediaType::Video);
        ASSERT_TRUE(video->insertTimeRange(TimeRange::make(Time::zero(), sec(4)), src, Time::zero()));
        // The factor is a speed, so the duration is divided by it: 4 s at 3x becomes 4/3 s, or 800
        // ticks.
        const Time target = multiplyByFloat64(sec(4), 1 / c.factor);
        ASSERT_TRUE(video->scaleTimeRange(video->timeRange(), target));
        EXPECT_EQ(comp->duration(), target) << c.factor;
        EXPECT_NEAR(comp->duration().seconds(), c.expected, 1.0 / 600);
        const auto& seg = video->segments()[0];
        // The end of the stretched segment must still map to exactly 4 s of source, with no
        // rounding loss.
        EXPECT_EQ(seg.sourceTimeAt(seg.targetRange.end()), sec(4));
    }
    // Scaling part of a track moves what follows.
    auto comp = Composition::composition();
    auto video = comp->addMutableTrackWithMediaType(MediaType::Video);
    video->insertTimeRange(TimeRange::make(Time::zero(), sec(4)), src, Time::zero());
    // The second from 1 to 2 now fills 1-4, and the rest moves to 4-6. At 5 s the track is one
    // second into that rest, which starts at source 2, hence 3.
    ASSERT_TRUE(video->scaleTimeRange(TimeRange::make(sec(1), sec(1)), sec(3)));
    EXPECT_EQ(comp->duration(), sec(6));
    EXPECT_EQ(video->segmentForTime(sec(5))->sourceTimeAt(sec(5)), sec(3));
}

TEST(UprightFrameTest, GivesTheUprightSizeAndTheTurnForEveryTurnAndMirror) {
    const QSize stored(1920, 1080);
    struct Case {
        const char* name;
        AffineTransform matrix;  // as a file may write it
        QSize size;
        AffineTransform transform;
        bool swapsSides;
    };
    // The translation is worked out from the frame size: a quarter turn maps y to x = 1080 - y, so
    // it needs 1080 across. The flattened matrix cannot be inverted and yields the identity, its
    // 5,5 offset dropped.
    const Case cases[] = {
        {"not turned", {1, 0, 0, 1, 0, 0}, {1920, 1080}, {1, 0, 0, 1, 0, 0}, false},
        {"quarter turn", {0, 1, -1, 0, 0, 0}, {1080, 1920}, {0, 1, -1, 0, 1080, 0}, true},
        {"half turn", {-1, 0, 0, -1, 0, 0}, {1920, 1080}, {-1, 0, 0, -1, 1920, 1080}, false},
        {"quarter turn the other way", {0, -1, 1, 0, 0, 1920}, {1080, 1920}, {0, -1, 1, 0, 0, 1920}, true},
        {"transposed", {0, 1, 1, 0, 0, 0}, {1080, 1920}, {0, 1, 1, 0, 0, 0}, true},
        {"transposed the other way", {0, -1, -1, 0, 0, 0}, {1080, 1920}, {0, -1, -1, 0, 1080, 1920}, true},
        {"mirrored", {-1, 0, 0, 1, 0, 0}, {1920, 1080}, {-1, 0, 0, 1, 1920, 0}, false},
        {"flattened (damaged)", {0, 0, 0, 0, 5, 5}, {1920, 1080}, {1, 0, 0, 1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UprightFrame upright = uprightFrame(stored, c.matrix);
        EXPECT_EQ(upright.size, c.size);
        EXPECT_EQ(upright.transform, c.transform);
        EXPECT_EQ(upright.swapsSides(), c.swapsSides);
        // The stored frame covers the upright frame exactly.
        EXPECT_EQ(upright.transform.mapRect(QRectF(QPointF(0, 0), QSizeF(stored))), QRectF(QPointF(0, 0), QSizeF(c.size)));
    }
}

TEST(AffineTransformTest, NormalisesTranslationAndKeepsReflections) {
    const QSize size(1920, 1080);
    // The code does not tell mirrors apart: the mirrored row shares 0 with the quarter turn, and
    // the transposed row shares 3 with the unturned frame.
    struct Case { AffineTransform in; AffineTransform out; uint8_t code; };
    const Case cases[] = {
        {{0, 1, -1, 0, 0, 0}, {0, 1, -1, 0, 1080, 0}, 0},       // portrait phone, zero translation
        {{0, 1, -1, 0, 1080, 0}, {0, 1, -1, 0, 1080, 0}, 0},    // as phones write it
        {{0, -1, 1, 0, 0, 0}, {0, -1, 1, 0, 0, 1920}, 1},
        {{-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 1920, 1080}, 2},
        {{1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}, 3},
        {{-1, 0, 0, 1, 0, 0}, {-1, 0, 0, 1, 1920, 0}, 0},       // mirrored: still a mirror
        {{0, 1, 1, 0, 0, 0}, {0, 1, 1, 0, 0, 0}, 3},            // transposed (rotate + mirror)
        {{1e-6, 0.99999, -1, 0, 0, 0}, {0, 1, -1, 0, 1080, 0}, 0},  // fixed-point rounding snapped
    };
    for (const auto& c : cases) {
        const AffineTransform n = normalizedTrackTransform(c.in, size);
        EXPECT_EQ(n, c.out) << c.in.a << "," << c.in.b << "," << c.in.c << "," << c.in.d;
        EXPECT_EQ(videoOrientationCode(size, n), c.code);
        // The turned frame lies exactly at the origin.
        EXPECT_EQ(n.mapRect(QRectF(0, 0, 1920, 1080)).topLeft(), QPointF(0, 0));
        // The round trip through nine integers must be exact, which works because the normalised
        // values are 0, 1, -1 or whole pixels.
        int32_t m[9];
        displayMatrixFromTransform(n, m);
        EXPECT_EQ(transformFromDisplayMatrix(m), n);
    }
    // Rotating an existing transform applies the rotation first.
    const AffineTransform t = AffineTransform::makeTranslation(1080, 0).rotated(M_PI_2);
    // (1920, 0) turns to (0, 1920) and then shifts to (1080, 1920). Shifting first would give (0,
    // 3000).
    EXPECT_NEAR(t.map(QPointF(1920, 0)).x(), 1080, 1e-9);
    EXPECT_NEAR(t.map(QPointF(1920, 0)).y(), 1920, 1e-9);
}

}  // namespace
}  // namespace vf::media
