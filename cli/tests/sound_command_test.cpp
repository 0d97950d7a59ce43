// videofilters-cli replace-audio, extract-audio and burn-in on generated clips: the written
// files' streams and lengths, and the exit codes of failures.
#include "testsupport/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

vf::test::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), VF_CLI_PATH);
    return vf::test::runCommand(args);
}

std::string probe(const fs::path& file, const std::string& entries) {
    return vf::test::runCommand({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", file.string()})
        .output;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SoundCommands, WriteTheRendersTheyName) {
    vf::test::TempDir dir;
    vf::test::ClipOptions o;
    o.seconds = 1.0;
    o.width = 160;
    o.height = 120;
    const auto movie = vf::test::makeClip(dir / "movie.mov", o);
    const auto song = dir / "song.m4a";
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=1000:duration=3",
                                    "-c:a", "aac", song.string()})
                  .exitCode,
              0);
    const auto overlay = dir / "overlay.png";
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red@0.5:s=80x60,format=rgba",
                                    "-frames:v", "1", overlay.string()})
                  .exitCode,
              0);

    struct Case {
        std::vector<std::string> args;
        fs::path out;
        std::string streams;  // codec types, one a line
    };
    const Case cases[] = {
        {{"replace-audio", "--music", song.string(), movie.string(), (dir / "merged.mov").string()},
         dir / "merged.mov", "audio\nvideo\n"},
        {{"extract-audio", movie.string(), (dir / "sound.m4a").string()}, dir / "sound.m4a", "audio\n"},
        {{"burn-in", "--overlay", overlay.string(), movie.string(), (dir / "burnt.mov").string()},
         dir / "burnt.mov", "audio\nvideo\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto r = cli(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::string types = probe(c.out, "stream=codec_type");
        // Order of the streams is the muxer's; compare sorted lines.
        std::vector<std::string> lines;
        for (size_t p = 0, n; (n = types.find('\n', p)) != std::string::npos; p = n + 1) lines.push_back(types.substr(p, n - p + 1));
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const auto& l : lines) sorted += l;
        EXPECT_EQ(sorted, c.streams);
        EXPECT_NEAR(std::atof(probe(c.out, "format=duration").c_str()), 1.0, 0.1);
    }

    // A song that is not a song: exit code 1, a message, and the output it was to replace left
    // as it was.
    std::ofstream(dir / "bad.m4a") << "not a song";
    const std::string before = readAll(dir / "merged.mov");
    const auto r = cli({"replace-audio", "--overwrite", "--music", (dir / "bad.m4a").string(), movie.string(),
                        (dir / "merged.mov").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("song"), std::string::npos) << r.output;
    EXPECT_EQ(readAll(dir / "merged.mov"), before);
    EXPECT_EQ(cli({"burn-in", movie.string(), (dir / "x.mov").string()}).exitCode, 2);
}

}  // namespace

// A movie whose sound timestamps jump three hours a second in (as a damaged or spliced
// recording can): extract-audio writes the whole length, the jump as silence, without
// holding that silence in memory at once (three hours of samples would be gigabytes).
TEST(SoundCommands, ATimestampJumpOfHoursIsExtractedWholeInBoundedMemory) {
    vf::test::TempDir dir;
    const auto movie = dir / "jump.mov", out = dir / "sound.m4a";
    // 8 kHz keeps the three hours cheap to encode; stereo as a phone records. The 9th packet
    // (1.024 s) and all after it lie 10,800 s later.
    const auto made = vf::test::runCommand(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=2", "-f",
         "lavfi", "-i", "aevalsrc=0.125*sin(2*PI*440*t)|0.125*sin(2*PI*660*t):c=stereo:s=8000:d=2", "-c:v",
         "libx264", "-preset", "ultrafast", "-c:a", "aac", "-b:a", "32k", "-bsf:a",
         "setts=ts=if(gte(N\\,8)\\,PTS+86400000\\,PTS)", movie.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_NEAR(std::atof(probe(movie, "format=duration").c_str()), 10802.0, 1.0) << "the fixture must jump";

    // AddressSanitizer sets up to 256 MB of freed memory aside to catch its use; the ceiling is
    // on what the program itself holds, so the child keeps that aside small (a build without
    // the sanitizer ignores the setting).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string before = asan ? asan : "";
    setenv("ASAN_OPTIONS", (before.empty() ? "" : before + ":").append("quarantine_size_mb=8").c_str(), 1);
    const auto r = cli({"extract-audio", movie.string(), out.string()});
    if (asan) {
        setenv("ASAN_OPTIONS", before.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_LT(r.peakKilobytes, 300 * 1024);
    EXPECT_NEAR(std::atof(probe(out, "format=duration").c_str()), 10802.0, 0.5);
    // Decoded, not just as the index says: every sample is there.
    const auto decoded = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-count_packets",
                                               "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                               out.string()});
    EXPECT_NEAR(std::atof(decoded.output.c_str()) * 1024 / 8000, 10802.0, 0.5);
}
