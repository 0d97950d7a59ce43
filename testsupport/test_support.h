#pragma once
// Test-only helpers: a scratch folder that cleans itself up, running a program (the ffmpeg
// program makes fixtures), and short generated clips.
#include <filesystem>
#include <string>
#include <vector>

namespace vf::test {

// A fresh folder under the system temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error, interleaved
    long peakKilobytes = 0;  // the program's own peak resident memory (its ru_maxrss; its children not counted)
};

// Runs argv[0] found on PATH with the given arguments; no shell is involved.
CommandResult runCommand(const std::vector<std::string>& argv);

struct ClipOptions {
    double seconds = 2.0;
    int width = 320;
    int height = 240;
    int fps = 30;
    bool audio = true;
    // 2: stereo, 440 Hz on the left and 660 Hz on the right (a lost or swapped channel shows);
    // 1: mono 440 Hz, for a case that needs mono; 6: 5.1, a tone of its own on each channel.
    int audioChannels = 2;
    std::string videoCodec = "libx264";  // e.g. "libx265", "mpeg4"
    std::string pixelFormat = "yuv420p";
    int videoTimescale = 0;              // 0: the muxer's choice; e.g. 600 as phones write
    std::vector<std::string> extraOutputArgs;  // appended before the output path
};

// Writes a test-pattern clip (moving pattern + sine tones, AAC) with the ffmpeg program.
// Fails the calling test (via a returned empty path) when ffmpeg reports an error.
std::filesystem::path makeClip(const std::filesystem::path& out, const ClipOptions& options = {});

// CPU seconds used so far by this process (all threads; RUSAGE_SELF) or by its finished
// children (RUSAGE_CHILDREN): benchmarks compare it with the reference program's.
double cpuSeconds(int who);

}  // namespace vf::test
