// videofilters-cli export, trim, crop and colour-filter as a user runs them: cuts, bad times and the
// progress line on a terminal (Ctrl-C and an existing OUT: command_rules_test.cpp).
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::cli {
namespace {

namespace fs = std::filesystem;
const std::string kCli = VF_CLI_PATH;

// Strips the line ends and commas that ffprobe leaves at the end, so that results can be compared
// exactly: a movie with two streams gives "h264\naac". An empty `streams` asks about all of them.
std::string probe(const fs::path& movie, const std::string& entries, const std::string& streams = "") {
    std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
    if (!streams.empty()) cmd.insert(cmd.end(), {"-select_streams", streams});
    cmd.insert(cmd.end(), {"-show_entries", entries, "-of", "csv=p=0", movie.string()});
    std::string out = vf::test::runCommand(cmd).output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

// The command run on a pseudo-terminal: what it printed there, and its exit code.
vf::test::CommandResult runOnTerminal(const std::vector<std::string>& argv) {
    vf::test::CommandResult result;
    int master = -1;
    // forkpty makes the new terminal the child's standard input, output and error, which is what
    // makes isatty() true for the command. The parent reads all of that output from `master`.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return result;
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv returns only when it fails. _exit then leaves the child at once, without running
        // the test program's exit handlers or flushing buffers copied from it; 127 is what shells
        // report for a command that cannot be run.
        execv(args[0], args.data());
        _exit(127);
    }
    char buffer[4096];
    // The output is drained before waitpid, since a child that fills the terminal's buffer would
    // block and never exit. On Linux the read fails, rather than returning 0, once the child's
    // side is closed, so both results end the loop.
    ssize_t n = 0;
    while ((n = read(master, buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code of its own and is reported as -1, which cannot
    // be mistaken for success.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The four-second clip is made once and shared by the tests of this suite, so they must leave
// four.mov unchanged and write under names of their own. An output left by another test would be
// refused, as none of these runs passes --overwrite.
class CliExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 4;
        vf::test::makeClip(*dir_ / "four.mov", o);
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path path(const std::string& name) { return *dir_ / name; }
    static vf::test::TempDir* dir_;
};
vf::test::TempDir* CliExport::dir_ = nullptr;

TEST_F(CliExport, TrimCopiesTheWindowOrReEncodesWhatCannotBeCopied) {
    const auto copy = vf::test::runCommand({kCli, "trim", "--start", "1", "--end", "3", path("four.mov").string(),
                                            path("trimmed.mov").string()});
    ASSERT_EQ(copy.exitCode, 0) << copy.output;
    // A trim that could copy its window must not mention re-encoding; the message belongs to the
    // fallback tested below.
    EXPECT_EQ(copy.output.find("re-encoded"), std::string::npos) << copy.output;
    EXPECT_NEAR(std::stod(probe(path("trimmed.mov"), "format=duration")), 2.0, 0.05);
    EXPECT_EQ(probe(path("trimmed.mov"), "stream=codec_name"), "h264\naac");

    // 16-bit PCM sound cannot go into an MPEG-4 file: the window is re-encoded, and it says so.
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-y", "-i", path("four.mov").string(), "-c:v", "copy",
                                    "-c:a", "pcm_s16le", path("pcm.mov").string()})
                  .exitCode,
              0);
    // The window from 0.5 to 2 is 1.5 seconds long, which the duration check below expects within
    // 0.05. The .mp4 ending is what rules out the PCM sound.
    const auto fallback = vf::test::runCommand({kCli, "trim", "--start", "0.5", "--end", "2", path("pcm.mov").string(),
                                                path("pcm-trimmed.mp4").string()});
    ASSERT_EQ(fallback.exitCode, 0) << fallback.output;
    EXPECT_NE(fallback.output.find("re-encoded at the highest quality"), std::string::npos) << fallback.output;
    EXPECT_EQ(probe(path("pcm-trimmed.mp4"), "stream=codec_name"), "h264\naac");
    EXPECT_NEAR(std::stod(probe(path("pcm-trimmed.mp4"), "format=duration")), 1.5, 0.05);
}

TEST_F(CliExport, TimesThatAreNotNumbersAreRefused) {
    const std::string in = path("four.mov").string(), out = path("never.mov").string();
    // NaN needs cases of its own because every ordering comparison with it is false, so a check
    // written as "refuse when end <= start" would let it through. The others cover an infinite
    // end, reversed windows and a negative start.
    const std::vector<std::vector<std::string>> bad = {
        {kCli, "export", "--preset", "passthrough", "--type", "mov", "--range", "nan:5", in, out},
        {kCli, "export", "--preset", "passthrough", "--type", "mov", "--range", "1:inf", in, out},
        {kCli, "export", "--preset", "passthrough", "--type", "mov", "--range", "3:2", in, out},
        {kCli, "trim", "--start", "nan", "--end", "2", in, out},
        {kCli, "trim", "--start", "2", "--end", "1", in, out},
        {kCli, "trim", "--start", "-1", "--end", "1", in, out},
    };
    for (const auto& argv : bad) {
        const auto r = vf::test::runCommand(argv);
        // Counted from the end, these two arguments are --range with its value for export, and
        // --end with its value for trim.
        EXPECT_EQ(r.exitCode, 2) << argv[1] << " " << argv[argv.size() - 4] << " " << argv[argv.size() - 3] << ": "
                                 << r.output;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(CliExport, ColourFilterRendersAFilterTagAndRefusesOthers) {
    const std::string in = path("four.mov").string(), out = path("grey.mov").string();
    // 999 and 1017 lie just outside the accepted tags 1000 to 1016; the other two cases are a tag
    // that is no number and a missing --tag, which is required.
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {kCli, "colour-filter", "--tag", "999", in, out},
             {kCli, "colour-filter", "--tag", "1017", in, out},
             {kCli, "colour-filter", "--tag", "grey", in, out},
             {kCli, "colour-filter", in, out}}) {
        const auto r = vf::test::runCommand(argv);
        EXPECT_EQ(r.exitCode, 2) << argv[3] << ": " << r.output;
        EXPECT_FALSE(fs::exists(out));
    }

    const auto r = vf::test::runCommand({kCli, "colour-filter", "--tag", "1000", in, out});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(probe(out, "stream=codec_name"), "h264\naac");
    EXPECT_EQ(probe(out, "stream=width,height", "v:0"), probe(in, "stream=width,height", "v:0"));
    EXPECT_NEAR(std::stod(probe(out, "format=duration")), std::stod(probe(in, "format=duration")), 0.05);
    // Greyscale pictures, the source's sound packet for packet.
    const auto decoded = vf::test::decodeFrames(out);
    ASSERT_FALSE(decoded.frames.empty());
    // Samples columns across the middle row of the middle frame; a picture 320 wide would be read
    // at 10, 74, 138, 202 and 266. Grey means equal channels, but lossy encoding and colour
    // conversion shift them a little: (120, 123, 121) differs by 3 + 2 = 5 and passes.
    for (int x = 10; x < decoded.width; x += decoded.width / 5) {
        const auto p = decoded.pixel(decoded.frames.size() / 2, x, decoded.height / 2);
        EXPECT_LE(std::abs(p.r - p.g) + std::abs(p.g - p.b), 8) << x;
    }
    // With the stream copied, framemd5 lists a checksum and the timing of each packet without
    // decoding it. Equal lists therefore show that the sound was carried over and not encoded
    // again.
    const auto sound = [](const std::string& movie) {
        return vf::test::runCommand({"ffmpeg", "-v", "error", "-i", movie, "-map", "0:a:0", "-c", "copy", "-f",
                                     "framemd5", "-"})
            .output;
    };
    EXPECT_EQ(sound(out), sound(in));
}

TEST_F(CliExport, ProgressLineOnlyOnATerminal) {
    for (const char* command : {"export", "crop"}) {
        const std::string out = path(std::string("progress-") + command + ".mov").string();
        const std::vector<std::string> argv =
            std::string(command) == "export"
                ? std::vector<std::string>{kCli, "export", "--preset", "highest", "--type", "mov", path("four.mov").string(), out}
                : std::vector<std::string>{kCli, "crop", "--rect", "0,0,160,120", path("four.mov").string(), out};
        const auto terminal = runOnTerminal(argv);
        ASSERT_EQ(terminal.exitCode, 0) << command << ": " << terminal.output;
        EXPECT_NE(terminal.output.find("100%"), std::string::npos) << command << ": " << terminal.output;
        // The second run uses the same OUT without --overwrite, so it would be refused with exit
        // code 1 if this file were still there.
        fs::remove(out);
        const auto piped = vf::test::runCommand(argv);
        ASSERT_EQ(piped.exitCode, 0) << command << ": " << piped.output;
        EXPECT_EQ(piped.output.find('%'), std::string::npos) << command << ": " << piped.output;
        fs::remove(out);
    }
}

}  // namespace
}  // namespace vf::cli
