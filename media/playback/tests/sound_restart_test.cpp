// The player's sound after seeks: a producer restarted again and again (keeping its sources
// open between starts) must give the same samples as a new one started at the same time, and
// a piece that starts mid-file must sound as it does in the uninterrupted file (a sound
// decoder started cold at the cut fades in over its first frame).
#include <gtest/gtest.h>

#include <cmath>

#include "media/asset.h"
#include "media/composition.h"
#include "media/playback/frame_source.h"
#include "testsupport/test_support.h"

namespace vf::playback {
namespace {

using detail::AudioProducer;
using media::Time;
using media::TimeRange;

double worstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, double(std::abs(a[i] - b[i])));
    return worst;
}

std::vector<float> firstSamples(AudioProducer& producer, Time start, size_t frames) {
    producer.restart(start);
    std::vector<float> out;
    while (out.size() < frames * 2 && producer.next(out, 1024, {})) {
    }
    out.resize(std::min(out.size(), frames * 2));
    return out;
}

TEST(SoundRestart, RestartedSoundMatchesAFreshStartAtEveryTime) {
    test::TempDir dir;
    // A rising tone: a sample taken from the wrong place or a stale decoder is heard.
    const auto movie = dir / "chirp.mp4";
    const auto made = test::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "aevalsrc=sin(2*PI*(200+300*t)*t)|sin(2*PI*(250+300*t)*t):s=48000:d=4", "-f",
                                        "lavfi", "-i", "color=gray:s=64x48:r=30:d=4", "-c:a", "aac", "-c:v", "libx264",
                                        "-shortest", movie.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto asset = media::Asset::open(movie.string());
    ASSERT_TRUE(asset);
    const auto sound = asset->tracksWithMediaType(media::MediaType::Audio);
    ASSERT_FALSE(sound.empty());

    // Two pieces of the same file: the second takes over the first's stream.
    auto composition = media::Composition::composition();
    auto track = composition->addMutableTrackWithMediaType(media::MediaType::Audio);
    ASSERT_TRUE(track->insertTimeRange(TimeRange::make(Time::makeWithSeconds(0.5, 600), Time::makeWithSeconds(1, 600)),
                                       sound[0], Time::zero()));
    ASSERT_TRUE(track->insertTimeRange(TimeRange::make(Time::makeWithSeconds(2.5, 600), Time::makeWithSeconds(1, 600)),
                                       sound[0], Time::makeWithSeconds(1, 600)));

    AudioProducer restarted(composition);
    const size_t frames = 48000 / 2;
    for (double at : {0.8, 0.0, 1.25, 0.3, 0.8}) {
        SCOPED_TRACE(at);
        const Time start = Time::makeWithSeconds(at, 600);
        AudioProducer fresh(composition);
        const std::vector<float> expected = firstSamples(fresh, start, frames);
        const std::vector<float> got = firstSamples(restarted, start, frames);
        ASSERT_EQ(got.size(), expected.size());
        double energy = 0;
        for (float v : expected) energy += double(v) * v;
        EXPECT_GT(energy / double(got.size()), 0.1);  // the tone, not silence
        EXPECT_LT(worstDifference(got, expected), 1e-4);  // -80 dB: the decoders' rounding, nothing heard
    }

    // The second piece (source 2.5 s on) against the same samples read straight through.
    AudioProducer whole(media::Composition::fromAsset(asset));
    std::vector<float> straight = firstSamples(whole, Time::zero(), 48000 * 3);
    straight.erase(straight.begin(), straight.begin() + 2 * 48000 * 5 / 2);
    const std::vector<float> cut = firstSamples(restarted, Time::makeWithSeconds(1, 600), frames);
    ASSERT_EQ(cut.size(), frames * 2);
    EXPECT_LT(worstDifference(cut, straight), 1e-4);
}

}  // namespace
}  // namespace vf::playback
