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
        // Long enough that every render is still running when it is interrupted: little
        // picture (two frames a second), a lot of sound to encode.
        vf::test::ClipOptions longer = small;
        longer.seconds = 300;
        longer.fps = 2;
        ASSERT_FALSE(vf::test::makeClip(fixture("long.mov"), longer).empty());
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

// Waits until a render's partial file appears anywhere under `dir` (true), or `child` has ended
// (false: it has been reaped into `status`).
bool waitForPartialFile(const fs::path& dir, pid_t child, int* status) {
    for (int i = 0; i < 6000; ++i) {
        for (const auto& name : entriesUnder(dir)) {
            if (fs::path(name).extension() == ".part") return true;
        }
        if (waitpid(child, status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(CommandRules, CtrlCOrSigtermCancelsCleansUpAndExits130) {
    int row = 0;
    for (const Command& c : kCommands) {
        // A picture filter or a copied window is done before it could be interrupted.
        if (c.input == Command::Picture || std::string(c.name) == "trim") continue;
        const int signal = row % 2 == 0 ? SIGINT : SIGTERM;
        // Half the runs replace an OUT that is there (with --overwrite): it must stay as it was.
        const bool existed = (row / 2) % 2 == 0;
        ++row;
        SCOPED_TRACE(std::string(c.name) + (signal == SIGINT ? " SIGINT" : " SIGTERM") +
                     (existed ? " over an existing OUT" : ""));
        const fs::path dir = outFolder(std::string("interrupted-") + c.name);
        const fs::path out = dir / c.out;
        if (existed) std::ofstream(out) << "earlier";
        const std::set<std::string> before = entriesUnder(dir);

        std::vector<std::string> args = argv(c, fixture("long.mov"), fixture("picture.png"), "290", out, existed);
        args.insert(args.begin(), VF_CLI_PATH);
        std::vector<char*> cargs;
        for (auto& a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execv(cargs[0], cargs.data());
            _exit(127);
        }
        int status = 0;
        const bool writing = waitForPartialFile(dir, pid, &status);
        if (writing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(pid, signal);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(writing) << "no partial file appeared while the command ran";
        ASSERT_TRUE(WIFEXITED(status)) << "died of a signal instead of cleaning up";
        EXPECT_EQ(WEXITSTATUS(status), 130);
        // Nothing new in OUT's folder (no partial, hidden or temporary file), nothing changed.
        EXPECT_EQ(entriesUnder(dir), before);
        if (existed) EXPECT_EQ(readAll(out), "earlier");
    }
}

}  // namespace
}  // namespace vf::cli
