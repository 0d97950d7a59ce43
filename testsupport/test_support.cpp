/*
 * Makes scratch folders, runs outside programs and generates test clips with ffmpeg. Everything
 * that starts a program goes through runCommand, which sends the child's output and error streams
 * into one pipe, drains it and then collects the exit status and resource usage. makeClip only
 * assembles an ffmpeg command line from its options, hands it to runCommand and turns a non-zero
 * exit into an empty path. A program that could not be started leaves exitCode at -1, so callers
 * need a single check.
 */
#include "testsupport/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>
#include <stdexcept>

extern char** environ;

namespace vf::test {

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name is already taken, so another random number is
    // drawn; other errors, such as a missing permission, throw at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("vf-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("could not create a scratch folder");
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int pipeFds[2];
    if (argv.empty() || pipe(pipeFds) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // ffmpeg reads key presses from standard input; with /dev/null there it cannot swallow
    // terminal input or wait for it.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    // The pointers refer to the strings in argv, which outlive the call; the closing nullptr marks
    // the end of the list for the spawned program.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own copy of the write end, or the read loop below would never see
    // end of file.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        result.output = "cannot start " + argv[0];
        return result;
    }
    // The pipe is emptied before waiting: a child that fills it would block in write, and waiting
    // for its exit first would then never finish.
    std::array<char, 4096> buffer{};
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer.data(), buffer.size())) > 0) result.output.append(buffer.data(), size_t(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // A child ended by a signal has no exit status and is reported as -1, the same as one that
    // never started.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

std::filesystem::path makeClip(const std::filesystem::path& out, const ClipOptions& o) {
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string secs = std::to_string(o.seconds);
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                    "-f", "lavfi", "-i",
                                    "testsrc2=size=" + size + ":rate=" + std::to_string(o.fps) + ":duration=" + secs};
    if (o.audio) {
        // A tone of its own on each channel, at the sine source's level (1/8).
        const int channels = o.audioChannels == 1 || o.audioChannels == 6 ? o.audioChannels : 2;
        const int frequencies[] = {440, 660, 550, 110, 770, 880};
        std::string tones;
        for (int c = 0; c < channels; ++c) {
            // Channels are separated by "|": for stereo the text becomes
            // 0.125*sin(2*PI*440*t)|0.125*sin(2*PI*660*t), followed by :c=stereo.
            tones += (c ? "|" : "") + std::string("0.125*sin(2*PI*") + std::to_string(frequencies[c]) + "*t)";
        }
        tones += channels == 1 ? ":c=mono" : channels == 2 ? ":c=stereo" : ":c=5.1";
        cmd.insert(cmd.end(), {"-f", "lavfi", "-i", "aevalsrc=" + tones + ":s=44100:d=" + secs});
    }
    cmd.insert(cmd.end(), {"-c:v", o.videoCodec, "-pix_fmt", o.pixelFormat});
    // The preset option belongs to the x264 and x265 encoders, so it is left out for others such
    // as mpeg4.
    if (o.videoCodec == "libx264" || o.videoCodec == "libx265") cmd.insert(cmd.end(), {"-preset", "ultrafast"});
    if (o.audio) cmd.insert(cmd.end(), {"-c:a", "aac", "-b:a", "96k"});
    if (o.videoTimescale > 0) cmd.insert(cmd.end(), {"-video_track_timescale", std::to_string(o.videoTimescale)});
    cmd.insert(cmd.end(), o.extraOutputArgs.begin(), o.extraOutputArgs.end());
    cmd.push_back(out.string());
    const auto r = runCommand(cmd);
    if (r.exitCode != 0) {
        std::fprintf(stderr, "makeClip failed: %s\n", r.output.c_str());
        return {};
    }
    return out;
}

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

}  // namespace vf::test
