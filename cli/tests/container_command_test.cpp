// Movies whose pictures QuickTime cannot hold (AV1, VP9, VP8): OUT's extension picks the
// container, a picture copied where the container takes it and re-encoded where it does not,
// and a name that is neither refused.
#include "testsupport/test_support.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The program's path goes in front as the first word of the command, so callers pass only what
// follows the program name.
vf::test::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), VF_CLI_PATH);
    return vf::test::runCommand(args);
}

std::string probe(const fs::path& file, const std::string& entries, const char* stream) {
    // The csv=p=0 format leaves out the section name, so a single entry comes back as its bare
    // value and a newline, such as "h264\n". The comparisons below include that newline.
    return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries, "-of",
                                 "csv=p=0", file.string()})
        .output;
}

// "mov" for a QuickTime movie, "mp4" for an MPEG-4 one (the file's brand).
std::string brand(const fs::path& file) {
    const std::string tags = probe(file, "format_tags=major_brand", "v:0");
    // QuickTime's brand begins with "qt". Any other brand counts as MPEG-4, while no output at all
    // gives "?", which equals neither expected name, so an unreadable file cannot pass.
    return tags.rfind("qt", 0) == 0 ? "mov" : tags.empty() ? "?" : "mp4";
}

TEST(ContainerCommands, OutsExtensionPicksTheContainer) {
    vf::test::TempDir dir;
    const fs::path song = dir / "song.m4a";
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                    "aevalsrc=0.1*sin(2*PI*330*t)|0.1*sin(2*PI*495*t):c=stereo:s=44100:d=2", "-c:a", "aac",
                                    song.string()})
                  .exitCode,
              0);
    struct Source {
        const char* name;
        const char* codec;
        std::vector<std::string> args;
        bool mpeg4Holds;  // whether MPEG-4 takes the picture as it is
    };
    // The VP8 source is a WebM with Vorbis sound, so both its picture and its sound have to change
    // on the way to either container.
    const std::vector<Source> sources = {
        {"av1.mp4", "av1", {"-c:v", "libsvtav1", "-preset", "12"}, true},
        {"vp9.mp4", "vp9", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}, true},
        {"vp8.webm", "vp8", {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libvorbis"}, false},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        vf::test::ClipOptions o;
        o.seconds = 1.0;
        o.extraOutputArgs = s.args;
        const fs::path movie = vf::test::makeClip(dir / s.name, o);
        ASSERT_FALSE(movie.empty());
        for (const char* command : {"trim", "replace-audio"}) {
            for (const char* extension : {".mov", ".mp4"}) {
                SCOPED_TRACE(std::string(command) + " to " + extension);
                // Command, codec and extension together make the name unique, for example
                // "trim-vp9.mp4". No run finds an earlier OUT, which would be refused without
                // --overwrite.
                const fs::path out = dir / (std::string(command) + "-" + s.codec + extension);
                std::vector<std::string> line = {command};
                if (std::string(command) == "trim") {
                    line.insert(line.end(), {"--start", "0.25", "--end", "0.75"});
                } else {
                    line.insert(line.end(), {"--music", song.string()});
                }
                line.insert(line.end(), {movie.string(), out.string()});
                const auto r = cli(line);
                ASSERT_EQ(r.exitCode, 0) << r.output;
                // FFmpeg logs this phrase when it is asked for something it does not implement, so
                // it is looked for even though the exit code was 0.
                EXPECT_EQ(r.output.find("patches welcome"), std::string::npos) << r.output;
                // Adding 1 to the pointer skips the dot, so ".mov" is compared as "mov".
                EXPECT_EQ(brand(out), std::string(extension + 1));
                // Of the twelve outputs, four keep their codec: AV1 and VP9 to .mp4, once for each
                // command. The other eight, every .mov and both from VP8, must come out as H.264.
                const bool copied = std::string(extension) == ".mp4" && s.mpeg4Holds;
                EXPECT_EQ(probe(out, "stream=codec_name", "v:0"), std::string(copied ? s.codec : "h264") + "\n");
                // Holds for every row: trim has to turn the Vorbis sound of the VP8 clip into AAC,
                // and replace-audio brings in a song that is AAC already.
                EXPECT_EQ(probe(out, "stream=codec_name", "a:0"), "aac\n");
            }
        }
    }
    // Any other name is refused before anything is written.
    const fs::path movie = dir / "vp9.mp4";
    // The element type is spelled out because it cannot be deduced from nested braces. OUT must
    // stay last in each line, as line.back() is used to look for it.
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"trim", "--start", "0", "--end", "0.5", movie.string(), (dir / "cut.mkv").string()},
          std::vector<std::string>{"replace-audio", "--music", song.string(), movie.string(), (dir / "new.webm").string()}}) {
        const auto r = cli(line);
        // A wrong extension counts as a usage error, so the code is 2, and the message has to name
        // an extension that would be accepted.
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(".mov"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(line.back()));
    }
}

}  // namespace
