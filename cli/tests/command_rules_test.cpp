// The rules every videofilters-cli command that writes a file keeps (run_control.h), command by
// command: an existing OUT is refused without --overwrite and replaced with it, a failed run
// leaves it as it was, and Ctrl-C or SIGTERM cancels, leaves nothing behind and exits 130.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "cli/tests/cli_run.h"

namespace vf::cli {
namespace {

using namespace vf::cli::test;

// One command as the tables run it: `CLI NAME [--overwrite] OPTIONS IN [IN] OUT`.
struct Command {
    const char* name;
    // "@song", "@picture" and "@end" (a time near the end of IN) stand for the fixtures.
    std::vector<std::string> options;
    const char* out;      // OUT's file name
    const char* streams;  // OUT's stream types, sorted, one a line
    enum Input { Movie, TwoMovies, Picture } input = Movie;
};

const std::vector<Command> kCommands = {
    {"export", {"--preset", "highest", "--type", "mov"}, "out.mov", "audio\nvideo\n"},
    {"trim", {"--start", "0", "--end", "@end"}, "out.mov", "audio\nvideo\n"},
    {"crop", {"--rect", "0,0,80,60"}, "out.mov", "audio\nvideo\n"},
    {"colour-filter", {"--tag", "1000"}, "out.mov", "audio\nvideo\n"},
    {"image-filter", {"ColorInvert"}, "out.png", "video\n", Command::Picture},
    {"replace-audio", {"--music", "@song"}, "out.mov", "audio\nvideo\n"},
    {"extract-audio", {}, "out.m4a", "audio\n"},
    {"burn-in", {"--overlay", "@picture"}, "out.mov", "audio\nvideo\n"},
    {"gif-overlay", {"--gif", "gif_3.gif"}, "out.mov", "audio\nvideo\n"},
    {"speed", {"--factor", "2"}, "out.mov", "audio\nvideo\n"},
    {"concat", {}, "out.mov", "audio\nvideo\n", Command::TwoMovies},
    {"effect", {"--name", "ColorInvert"}, "out.mov", "audio\nvideo\n"},
    {"place", {"--position", "4", "--image", "@picture"}, "out.mov", "audio\nvideo\n"},
    {"transition", {"--type", "6"}, "out.mov", "audio\nvideo\n"},
    {"trim-audio", {"--start", "0", "--end", "@end"}, "out.m4a", "audio\n"},
};

std::string sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t p = 0, n; (n = text.find('\n', p)) != std::string::npos; p = n + 1) lines.push_back(text.substr(p, n - p + 1));
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const auto& l : lines) sorted += l;
    return sorted;
}

class CommandRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        fs::create_directories(fixture(""));
        vf::test::ClipOptions small;
        small.seconds = 1;
        small.width = 160;
        small.height = 120;
        small.extraOutputArgs = {"-ac", "2"};
        ASSERT_FALSE(vf::test::makeClip(fixture("small.mov"), small).empty());
        ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=1000:duration=2",
                                        "-ac", "2", "-c:a", "aac", fixture("song.m4a").string()})
                      .exitCode,
                  0);
        ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v",
                                        "1", fixture("picture.png").string()})
                      .exitCode,
                  0);
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path fixture(const std::string& name) { return *dir_ / "fixtures" / name; }
    // A new, empty folder for one run's OUT.
    static fs::path outFolder(const std::string& name) {
        const fs::path p = *dir_ / name;
        fs::create_directories(p);
        return p;
    }

    // The command line of `c` reading `movie` (or `picture`) and writing `out`.
    static std::vector<std::string> argv(const Command& c, const fs::path& movie, const fs::path& picture,
                                         const std::string& end, const fs::path& out, bool overwrite) {
        std::vector<std::string> a = {c.name};
        if (overwrite) a.push_back("--overwrite");
        for (const auto& o : c.options) {
            a.push_back(o == "@song"      ? fixture("song.m4a").string()
                        : o == "@picture" ? fixture("picture.png").string()
                        : o == "@end"     ? end
                                          : o);
        }
        if (c.input == Command::Picture) {
            a.push_back(picture.string());
        } else {
            a.push_back(movie.string());
            if (c.input == Command::TwoMovies) a.push_back(movie.string());
        }
        a.push_back(out.string());
        return a;
    }

    static vf::test::TempDir* dir_;
};
vf::test::TempDir* CommandRules::dir_ = nullptr;

TEST_F(CommandRules, AnExistingOutputIsRefusedWithoutOverwriteAndReplacedOnlyOnSuccessWithIt) {
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        const fs::path dir = outFolder(std::string("overwrite-") + c.name);
        const fs::path out = dir / c.out;
        std::ofstream(out) << "earlier";
        const std::set<std::string> onlyOut = {c.out};

        const auto refused = cli(argv(c, fixture("small.mov"), fixture("picture.png"), "0.5", out, false));
        EXPECT_EQ(refused.exitCode, 1) << refused.output;
        EXPECT_NE(refused.output.find("--overwrite"), std::string::npos) << refused.output;
        EXPECT_EQ(readAll(out), "earlier");
        EXPECT_EQ(entriesUnder(dir), onlyOut);

        // A run that fails (its input is missing) leaves the old file too.
        const auto failed = cli(argv(c, dir / "missing.mov", dir / "missing.png", "0.5", out, true));
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
        EXPECT_EQ(readAll(out), "earlier");
        EXPECT_EQ(entriesUnder(dir), onlyOut);

        const auto replaced = cli(argv(c, fixture("small.mov"), fixture("picture.png"), "0.5", out, true));
        ASSERT_EQ(replaced.exitCode, 0) << replaced.output;
        EXPECT_EQ(entriesUnder(dir), onlyOut);
        EXPECT_EQ(sortedLines(probe(out, "stream=codec_type")), c.streams);
    }
}

bool hasPartialFile(const fs::path& dir) {
    for (const auto& name : entriesUnder(dir)) {
        if (fs::path(name).extension() == ".part") return true;
    }
    return false;
}

// One interrupted run: a command started as a child process, signalled once its partial file
// has appeared in OUT's folder.
struct InterruptedRun {
    const Command* command;
    int signal;
    bool existed;  // OUT was there already (and --overwrite given)
    fs::path dir, out;
    std::set<std::string> before;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point writingSince{};
    bool signalled = false, ended = false;
    int status = 0;
};

TEST_F(CommandRules, CtrlCOrSigtermCancelsCleansUpAndExits130) {
    // Long enough that every render is still running when it is interrupted: little picture
    // (two frames a second), a lot of sound to encode.
    vf::test::ClipOptions longer;
    longer.seconds = 300;
    longer.fps = 2;
    longer.width = 160;
    longer.height = 120;
    longer.extraOutputArgs = {"-ac", "2"};
    ASSERT_FALSE(vf::test::makeClip(fixture("long.mov"), longer).empty());
    std::vector<InterruptedRun> runs;
    for (const Command& c : kCommands) {
        // A picture filter or a copied window is done before it could be interrupted.
        if (c.input == Command::Picture || std::string(c.name) == "trim") continue;
        const size_t row = runs.size();
        InterruptedRun run{&c, row % 2 == 0 ? SIGINT : SIGTERM, (row / 2) % 2 == 0, {}, {}, {}};
        run.dir = outFolder(std::string("interrupted-") + c.name);
        run.out = run.dir / c.out;
        // Half the runs replace an OUT that is there (with --overwrite): it must stay as it was.
        if (run.existed) std::ofstream(run.out) << "earlier";
        run.before = entriesUnder(run.dir);
        runs.push_back(run);
    }
    const fs::path runtimeDir = *dir_ / "runtime";
    fs::create_directories(runtimeDir);
    fs::permissions(runtimeDir, fs::perms::owner_all);
    // A few children at a time; each is signalled 100 ms after its partial file appeared.
    using Clock = std::chrono::steady_clock;
    constexpr int kAtOnce = 4;
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    size_t next = 0;
    int running = 0;
    const auto allEnded = [&] {
        return std::all_of(runs.begin(), runs.end(), [](const InterruptedRun& r) { return r.ended; });
    };
    while (!allEnded() && Clock::now() < deadline) {
        for (; running < kAtOnce && next < runs.size(); ++next, ++running) {
            InterruptedRun& run = runs[next];
            std::vector<std::string> args = argv(*run.command, fixture("long.mov"), fixture("picture.png"), "290",
                                                 run.out, run.existed);
            args.insert(args.begin(), VF_CLI_PATH);
            std::vector<char*> cargs;
            for (auto& a : args) cargs.push_back(a.data());
            cargs.push_back(nullptr);
            run.pid = fork();
            ASSERT_GE(run.pid, 0);
            if (run.pid == 0) {
                // Scratch files (burn-in's extracted sound) go into OUT's folder too, so the
                // check below sees that they are gone as well.
                setenv("TMPDIR", run.dir.c_str(), 1);
                // (Qt makes its runtime folder in the temporary one when none is set.)
                setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 0);
                execv(cargs[0], cargs.data());
                _exit(127);
            }
        }
        for (InterruptedRun& run : runs) {
            if (run.pid <= 0 || run.ended) continue;
            if (waitpid(run.pid, &run.status, WNOHANG) == run.pid) {
                run.ended = true;
                --running;
            } else if (!run.signalled) {
                if (run.writingSince == Clock::time_point{} && hasPartialFile(run.dir)) run.writingSince = Clock::now();
                if (run.writingSince != Clock::time_point{} &&
                    Clock::now() - run.writingSince >= std::chrono::milliseconds(100)) {
                    kill(run.pid, run.signal);
                    run.signalled = true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (InterruptedRun& run : runs) {
        SCOPED_TRACE(std::string(run.command->name) + (run.signal == SIGINT ? " SIGINT" : " SIGTERM") +
                     (run.existed ? " over an existing OUT" : ""));
        if (run.pid > 0 && !run.ended) {
            ADD_FAILURE() << "still running after three minutes";
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &run.status, 0);
            continue;
        }
        EXPECT_TRUE(run.signalled) << "ended before its partial file had appeared";
        ASSERT_TRUE(WIFEXITED(run.status)) << "died of a signal instead of cleaning up";
        EXPECT_EQ(WEXITSTATUS(run.status), 130);
        // Nothing new in OUT's folder (no partial, hidden or temporary file), nothing changed.
        EXPECT_EQ(entriesUnder(run.dir), run.before);
        if (run.existed) {
            EXPECT_EQ(readAll(run.out), "earlier");
        }
    }
}

}  // namespace
}  // namespace vf::cli
