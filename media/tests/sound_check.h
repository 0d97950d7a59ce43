#pragma once
// Test helpers for the sound of written movies, decoded by the ffmpeg program.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vf::media::test {

constexpr int kCheckRate = 48000;

// The first sound track mixed to mono 16-bit samples at kCheckRate, from time 0 (a track
// that starts later is preceded by silence); empty when unreadable.
std::vector<int16_t> decodeMono(const std::filesystem::path& movie);

// Channel `channel` (by its place in the layout) of the first sound track, as decodeMono.
std::vector<int16_t> decodeChannel(const std::filesystem::path& movie, int channel);

// The time (seconds) of the first sample louder than `level`, or -1 when all are quieter.
double firstSound(const std::vector<int16_t>& samples, int level = 1000);

// The tone's frequency (Hz) between `from` and `to` seconds, from its zero crossings.
double toneFrequency(const std::vector<int16_t>& samples, double from, double to);

}  // namespace vf::media::test
