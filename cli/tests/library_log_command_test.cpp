// What FFmpeg says while it reads a damaged movie goes to the app's log file, with the movie's
// name, and not to the terminal, where the command's own words are all there is.
#include "testsupport/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The app's log file under this test's own data folder (empty when nothing was logged).
std::string appLog() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data) return {};
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (entry.path().filename() == "videofilters.log") all += readAll(entry.path());
    }
    return all;
}

TEST(LibraryLog, DamagedPicturesAreLoggedNotPrinted) {
    vf::test::TempDir dir;
    vf::test::ClipOptions o;
    o.seconds = 2.0;
    o.extraOutputArgs = {"-g", "60"};
    const fs::path movie = vf::test::makeClip(dir / "scratched.mov", o);
    ASSERT_FALSE(movie.empty());
    // Bytes in the middle of the pictures' data overwritten: the decoder complains, conceals
    // and goes on.
    std::string bytes = readAll(movie);
    for (size_t i = bytes.size() / 4; i < bytes.size() / 4 + 3000; i += 7) bytes[i] = char(0xA5);
    std::ofstream(movie, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    const fs::path out = dir / "cut.mp4";
    const auto r = vf::test::runCommand({VF_CLI_PATH, "export", "--preset", "highest", "--type", "mp4", movie.string(),
                                         out.string()});
    EXPECT_EQ(r.output.find(" @ 0x"), std::string::npos) << r.output;  // FFmpeg's "[h264 @ 0x...]"
    const std::string log = appLog();
    EXPECT_NE(log.find("FFmpeg"), std::string::npos) << log;
    EXPECT_NE(log.find("scratched.mov"), std::string::npos) << log;
}

}  // namespace
