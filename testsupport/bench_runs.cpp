/*
 * Runs external commands as child processes, measures them and compares two ways of doing the same
 * job. runTimed does the spawning; the ffprobe probe and the ffmpeg clip maker both go through it,
 * the probe by capturing standard output in a scratch file and parsing that. The remaining helpers
 * locate the build tree, read the run options and reduce repeated timings to medians. Failures
 * come back as return values for the caller to check, though the std::filesystem calls used here
 * can throw.
 */
#include "testsupport/bench_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vf::test {

namespace fs = std::filesystem;

namespace {

double toSeconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

}  // namespace

TimedRun runTimed(const std::vector<std::string>& argv, const fs::path& capture) {
    // An empty argv and a failed spawn both return this untouched, so the caller sees the defaults
    // of TimedRun.
    TimedRun r;
    if (argv.empty()) return r;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp needs a null-terminated array; the pointers before it borrow from argv, which
    // outlives the call.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, capture.empty() ? "/dev/null" : capture.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // Returns an error number rather than setting errno, and searches PATH, so bare names such as
    // ffmpeg work.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would mix in earlier runs.
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    // Linux gives ru_maxrss in KiB: 204800 becomes 200 MiB.
    r.peakMiB = double(usage.ru_maxrss) / 1024.0;
    // A child ended by a signal has no exit status and reports -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

VideoProbe probeVideo(const fs::path& file, const fs::path& scratch) {
    runTimed({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
              "stream=nb_read_packets:format=duration", "-of", "default=noprint_wrappers=1", file.string()},
             scratch);
    VideoProbe p;
    FILE* f = std::fopen(scratch.c_str(), "r");
    if (!f) return p;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        // Lines come as key=value; 16 is the length of the key with its equals sign, so atol
        // starts at the digits.
        if (std::strncmp(line, "nb_read_packets=", 16) == 0) p.frames = std::atol(line + 16);
        if (std::strncmp(line, "duration=", 9) == 0) p.duration = std::atof(line + 9);
    }
    std::fclose(f);
    return p;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    return values.empty() ? 0 : values[values.size() / 2];
}

fs::path benchBuildDir() {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    // Drops the file name and one directory: /b/tests/run gives /b.
    return exe.parent_path().parent_path();
}

fs::path benchCli() { return benchBuildDir() / "bin" / "videofilters-cli"; }

bool readRunOptions(int argc, char** argv, int& seconds, int& rounds) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            // Zero, negative or non-numeric input becomes 1; an absent option leaves the caller's
            // value alone.
            seconds = std::max(1, std::atoi(argv[i] + 10));
        } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            std::fprintf(stderr, "unknown argument %s (--seconds=N, --rounds=N, the benchmark flags)\n", argv[i]);
            return false;
        }
    }
    return true;
}

fs::path cameraMovie1080p(const fs::path& dir, int seconds, int variant) {
    const std::string d = std::to_string(seconds);
    const fs::path p = dir / ("camera-" + d + "s-1080p30-" + std::to_string(variant) + ".mp4");
    // Length and variant are both in the name, so an existing file is reused without encoding
    // again.
    if (fs::exists(p)) return p;
    fs::create_directories(dir);
    const fs::path tmp = dir / "making.mp4";
    fs::remove(tmp);
    const TimedRun made = runTimed(
        {"ffmpeg", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=1920x1080:rate=30:duration=" + d + ",noise=alls=2:allf=t,hue=h=" + std::to_string(variant * 60),
         "-f", "lavfi", "-i", "sine=frequency=" + std::to_string(440 + 110 * variant) + ":sample_rate=48000:duration=" + d,
         "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
         tmp.string()});
    if (made.exitCode != 0) return {};
    // The final name appears only after a successful encode, so an interrupted one is never
    // mistaken for a finished clip.
    fs::rename(tmp, p);
    return p;
}

bool compareSides(const std::string& label, int rounds, const std::function<SideRun()>& ours,
                  const std::function<SideRun()>& theirs) {
    std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
    for (int i = 0; i < rounds; ++i) {
        // The sides alternate within each round, so slow drift in machine load affects both; a
        // negative wall time marks a failed run.
        const SideRun a = ours(), b = theirs();
        if (a.wall < 0 || b.wall < 0) {
            std::fprintf(stderr, "%s: a run failed\n", label.c_str());
            return false;
        }
        oursWall.push_back(a.wall), oursCpu.push_back(a.cpu);
        theirsWall.push_back(b.wall), theirsCpu.push_back(b.cpu);
    }
    // Wall and CPU medians are taken separately and may come from different rounds. A ratio above
    // 1 means ours took longer.
    const double ow = median(oursWall), tw = median(theirsWall), oc = median(oursCpu), tc = median(theirsCpu);
    std::printf("%s: ours %.2f s, ffmpeg %.2f s, ratio %.3f (CPU %.2f s / %.2f s, ratio %.3f)\n", label.c_str(), ow, tw,
                ow / tw, oc, tc, oc / tc);
    std::fflush(stdout);
    return true;
}

}  // namespace vf::test
