/*
 * Decodes a movie's first sound track to mono samples with ffmpeg and measures them. Both decoders
 * share `decodeToMono` and differ only in the pan filter put in front; the measuring functions see
 * samples alone and turn positions into seconds by kCheckRate, so sample 0 must be time 0.
 */
#include "media/tests/sound_check.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "testsupport/test_support.h"

namespace vf::media::test {

namespace {

// `mix`: a pan filter's mono output, or empty for all channels mixed.
std::vector<int16_t> decodeToMono(const std::filesystem::path& movie, const std::string& mix) {
    const std::string raw = movie.string() + ".pcm";
    // For channel 1 this gives "pan=mono|c0=c1,aresample=async=1:first_pts=0"; first_pts=0 is what
    // pads a late start with silence.
    const std::string filter = (mix.empty() ? "" : "pan=mono|c0=" + mix + ",") + "aresample=async=1:first_pts=0";
    const auto r = vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", movie.string(),
                                         "-map", "0:a:0", "-af", filter, "-ac", "1", "-ar",
                                         std::to_string(kCheckRate), "-f", "s16le", raw});
    std::vector<int16_t> samples;
    if (r.exitCode != 0) return samples;
    std::ifstream in(raw, std::ios::binary);
    int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    in.close();
    std::filesystem::remove(raw);
    return samples;
}

}  // namespace

std::vector<int16_t> decodeMono(const std::filesystem::path& movie) { return decodeToMono(movie, {}); }

std::vector<int16_t> decodeChannel(const std::filesystem::path& movie, int channel) {
    return decodeToMono(movie, "c" + std::to_string(channel));
}

double firstSound(const std::vector<int16_t>& samples, int level) {
    const auto it = std::find_if(samples.begin(), samples.end(), [&](int16_t s) { return std::abs(int(s)) > level; });
    return it == samples.end() ? -1.0 : double(it - samples.begin()) / kCheckRate;
}

// A tone crosses zero twice a cycle, so 880 crossings in one second make 440 Hz. Times past the
// end are cut to it, and an empty span gives 0.
double toneFrequency(const std::vector<int16_t>& samples, double from, double to) {
    const size_t a = std::min(samples.size(), size_t(from * kCheckRate));
    const size_t b = std::min(samples.size(), size_t(to * kCheckRate));
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    return b > a ? crossings / 2.0 / (double(b - a) / kCheckRate) : 0.0;
}

}  // namespace vf::media::test
