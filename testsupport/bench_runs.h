#pragma once
// Whole-program benchmark helpers: a child process timed (wall time, CPU time, peak memory),
// the frame count and duration of a written movie, medians, and the generated camera-like
// 1080p30 movie the render benchmarks feed to our command-line tool and to the ffmpeg program.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vf::test {

struct TimedRun {
    double seconds = 0;
    double cpuSeconds = 0;  // all the child's threads, user and system
    double peakMiB = 0;     // peak resident memory
    int exitCode = -1;      // -1: did not start, or ended by a signal
};

// Runs a program found on PATH (no shell); its output is discarded unless `capture` names a
// file for its standard output.
TimedRun runTimed(const std::vector<std::string>& argv, const std::filesystem::path& capture = {});

// Packets of the first video stream and the file's duration, read by ffprobe (-1 when
// unknown); `scratch` is a file the probe may overwrite.
struct VideoProbe {
    long frames = -1;
    double duration = -1;
};
VideoProbe probeVideo(const std::filesystem::path& file, const std::filesystem::path& scratch);

double median(std::vector<double> values);  // 0 for none

// One side of a side-by-side measurement made in-process: wall and CPU seconds (a negative
// wall time: the run failed).
struct SideRun {
    double wall = -1.0, cpu = 0.0;
};

// Runs `ours` and `theirs` `rounds` times, interleaved, and prints the medians and their
// ratios as "<label>: ours … s, ffmpeg … s, ratio …". False, with a message, when a run failed.
bool compareSides(const std::string& label, int rounds, const std::function<SideRun()>& ours,
                  const std::function<SideRun()>& theirs);

// The folder of the build tree the running benchmark belongs to (its executable sits in
// <build>/benchmarks/).
std::filesystem::path benchBuildDir();

// videofilters-cli of that build tree.
std::filesystem::path benchCli();

// Reads the render benchmarks' own flags --seconds=N and --rounds=N (each at least 1) from
// what benchmark::Initialize left; false, with a message, on any other argument.
bool readRunOptions(int argc, char** argv, int& seconds, int& rounds);

// In `dir`: a 1080p30 H.264 + AAC (48 kHz) movie of `seconds` with moving detail and light
// sensor noise, as phone footage encodes; `variant` turns the hues and the tone so movies
// differ. Made once by the ffmpeg program and kept; an empty path when it could not be made.
std::filesystem::path cameraMovie1080p(const std::filesystem::path& dir, int seconds, int variant = 0);

}  // namespace vf::test
