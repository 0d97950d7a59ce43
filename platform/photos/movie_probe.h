#pragma once
// Checks that a file is a movie with a video track and reads what the catalogue keeps of it.
#include <filesystem>
#include <optional>
#include <string>

namespace vf::photos {

struct MovieFacts {
    double duration = 0.0;  // seconds
    int pixelWidth = 0;     // as displayed (a quarter-turned track swaps width and height)
    int pixelHeight = 0;
};

struct ProbeOutcome {
    std::optional<MovieFacts> facts;
    std::string problem;  // why the file is not a usable movie, when facts is empty
};

ProbeOutcome probeMovie(const std::filesystem::path& file);

}  // namespace vf::photos
