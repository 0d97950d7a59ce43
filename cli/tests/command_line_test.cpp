// Every videofilters-cli command reads its command line the same way: COMMAND --help prints its
// usage and exits 0, and a wrong command line is refused with one wording and exit 2, before
// anything is written. The manual page covers every command --help lists.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/tests/cli_run.h"

namespace vf::cli {
namespace {

using namespace vf::cli::test;

// The command names `videofilters-cli --help` lists (the indented lines under "Commands:").
std::vector<std::string> listedCommands() {
    // Runs the real program, so the list follows whatever the help prints and the tests below need
    // no second list to keep in step.
    const auto help = cli({"--help"});
    // Not an ASSERT, because gtest's fatal assertions return from the function without a value and
    // so only compile in a void one. After a failure the list may come back empty.
    EXPECT_EQ(help.exitCode, 0) << help.output;
    std::vector<std::string> names;
    std::istringstream lines(help.output);
    std::string line;
    // Stays false until the heading is met, so indented lines printed before it are not taken for
    // commands.
    bool inCommands = false;
    while (std::getline(lines, line)) {
        if (line == "Commands:") {
            inCommands = true;
        } else if (inCommands && line.rfind("  ", 0) == 0) {
            // The name runs from column 2 to the next space: for "  trim  Cuts" the space is found
            // at 6, and 6 - 2 gives the four letters of "trim". With no further space, find
            // returns npos and substr stops at the end of the line, so a name standing alone is
            // still read whole.
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (inCommands) {
            // The first line that is not indented, an empty one included, ends the list. Without
            // this, indented option lines further down would be read as commands.
            break;
        }
    }
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CommandLine, EveryCommandHasHelp) {
    const auto names = listedCommands();
    // Keeps the loop from passing with nothing to check: if the heading or the indent of the help
    // changed, the list would be empty and no command would be tried.
    ASSERT_GE(names.size(), 20u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto r = cli({name, "--help"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // With a start position of 0, rfind can match only at the very beginning, so this wants 0
        // and gets npos when anything, even a warning, is printed ahead of the usage.
        EXPECT_EQ(r.output.rfind("Usage: videofilters-cli " + name, 0), 0u) << r.output;
        EXPECT_TRUE(contains(r.output, "Options:")) << r.output;
    }
    // -h too, wherever it stands.
    const auto shortFlag = cli({"trim", "a.mov", "-h"});
    // This line has one file and neither --start nor --end, so it would be refused as a trim. Exit
    // 0 shows that the help flag is acted on before the other arguments are judged.
    EXPECT_EQ(shortFlag.exitCode, 0) << shortFlag.output;
    EXPECT_EQ(shortFlag.output.rfind("Usage: videofilters-cli trim", 0), 0u) << shortFlag.output;
}

TEST(CommandLine, WrongCommandLinesAreRefusedAlike) {
    // None of the three files below is created. A row that got past the command line check would
    // fail on its missing input instead, and not with the usage message wanted here.
    vf::test::TempDir dir;
    const std::string in = (dir.path() / "in.mov").string();
    const std::string out = (dir.path() / "out.mov").string();
    const std::string png = (dir.path() / "out.png").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;  // part of the message after "videofilters-cli COMMAND: "
    };
    // Each row starts with the command's name, which the loop uses for the expected prefix and for
    // the coverage check. Apart from what the row is about, its arguments are meant to be right,
    // so that the expected message is the one that is reached.
    const Case cases[] = {
        {{"probe"}, "expects FILE"},
        {{"probe", in, in}, "expects FILE"},
        {{"export", "--type", "mov", in, out}, "--preset is required"},
        {{"export", "--preset", "best", "--type", "mov", in, out}, "--preset takes"},
        {{"export", "--preset", "highest", "--type", "avi", in, out}, "--type takes"},
        {{"export", "--preset", "highest", "--type", "mov", "--range", "3:2", in, out}, "--range"},
        {{"trim", "--start", "0", in, out}, "--end is required"},
        {{"trim", "--start", "x", "--end", "1", in, out}, "time in seconds"},
        {{"trim-video", "--start", "2", "--end", "1", in, out}, "--end must come after --start"},
        {{"trim-video", "--start", "0", "--end", "1", in}, "expects IN OUT"},
        {{"crop", "--rect", "0,0,0,10", in, out}, "--rect takes"},
        {{"colour-filter", "--tag", "999", in, out}, "not a colour filter tag"},
        {{"image-filter", "--contact-sheet", "Sepia", in, png}, "--contact-sheet takes"},
        {{"image-filter", "NoSuchFilter", in, png}, "NoSuchFilter"},
        {{"replace-audio", in, out}, "--music is required"},
        {{"merge-video-audio", "--audio", in, in}, "expects IN OUT"},
        {{"extract-audio", in}, "expects IN OUT.m4a"},
        {{"burn-in", "--overlay"}, "Missing value after '--overlay'"},
        {{"gif-overlay", "--colour", "red", in, out}, "Unknown option 'colour'"},
        {{"speed", "--factor", "fast", in, out}, "--factor takes a number"},
        {{"concat", in}, "expects IN... OUT"},
        {{"effect", in, out}, "--name is required"},
        {{"place", "--position", "9", "--text", "Hi", in, out}, "--position takes a whole number"},
        {{"place", "--position", "1", in, out}, "give either --text or --image"},
        {{"transition", "--type", "1.5", in, out}, "--type takes a whole number"},
        {{"trim-audio", "--start", "0", "--end", "x", in, out}, "--end takes a number"},
        {{"thumbnail", "--time", "-1", in, png}, "--time wants a time"},
        {{"library"}, "expects ACTION ARGS"},
        {{"library", "export"}, "unknown action 'export'"},
        {{"library", "access", "maybe"}, "access takes allow, deny or reset"},
        {{"library", "album", "delete", "Trips"}, "album takes create NAME"},
        {{"library", "save", in}, "save wants --album NAME"},
        {{"library", "list", "--album", "Trips"}, "--album goes with save"},
        {{"man", "extra"}, "takes no arguments"},
    };
    std::set<std::string> covered;
    for (const Case& c : cases) {
        const std::string& name = c.args.front();
        SCOPED_TRACE(name + ": " + c.says);
        covered.insert(name);
        const auto r = cli(c.args);
        // These are EXPECTs, so one wrong message does not hide the results of the rows after it.
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_TRUE(contains(r.output, "videofilters-cli " + name + ": ")) << r.output;
        EXPECT_TRUE(contains(r.output, c.says)) << r.output;
        EXPECT_TRUE(contains(r.output, "Usage: videofilters-cli " + name)) << r.output;
        EXPECT_TRUE(contains(r.output, "videofilters-cli " + name + " --help")) << r.output;
    }
    // The folder must be wholly empty, in.mov included, since the test itself puts nothing there.
    EXPECT_TRUE(entriesUnder(dir.path()).empty()) << "a refused command line wrote something";
    // A command added to the program's help fails here until it has a row in the table above.
    for (const auto& name : listedCommands()) EXPECT_TRUE(covered.count(name)) << name << " has no usage-error case";

    // An unknown name has no usage of its own, so it stands outside the table and only the exit
    // code and the wording are checked.
    const auto unknown = cli({"render", in, out});
    EXPECT_EQ(unknown.exitCode, 2) << unknown.output;
    EXPECT_TRUE(contains(unknown.output, "unknown command 'render'")) << unknown.output;
}

TEST(CommandLine, ManualPageDescribesEveryCommand) {
    const auto man = cli({"man"});
    ASSERT_EQ(man.exitCode, 0) << man.output;
    EXPECT_EQ(man.output.rfind(".TH VIDEOFILTERS\\-CLI 1 ", 0), 0u) << man.output.substr(0, 200);
    for (const auto& name : listedCommands()) {
        std::string escaped;
        // The page writes each hyphen as a backslash and a hyphen, so "trim-audio" is looked up as
        // "trim\-audio". Both branches build a std::string to give the conditional one type.
        for (char ch : name) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
        // The closing quote is left out of the pattern because the heading may go on after the
        // name, for instance with arguments.
        EXPECT_TRUE(contains(man.output, ".SS \"" + escaped)) << name;
    }
}

}  // namespace
}  // namespace vf::cli
