#include "platform/photos/tests/library_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace vf::photos::testing {
namespace {

// Clips are made once and kept in the build's shared test cache folder (VF_TEST_SHARED_CACHE,
// else XDG_CACHE_HOME), so each test process does not run the ffmpeg program again. Without
// either they live in a scratch folder for this process only.
std::filesystem::path fixtureFolder() {
    static vf::test::TempDir scratch;
    const char* cache = std::getenv("VF_TEST_SHARED_CACHE");
    if (!cache || !*cache) cache = std::getenv("XDG_CACHE_HOME");
    if (!cache || !*cache) return scratch.path();
    const auto folder = std::filesystem::path(cache) / "vf-photos-fixtures";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ec ? scratch.path() : folder;
}

// Makes `name` with `make` (which writes the path it is given) unless it is already there;
// parallel test processes each write their own temporary file and rename it into place.
std::filesystem::path cachedFixture(const std::string& name,
                                    const std::function<bool(const std::filesystem::path&)>& make) {
    const auto target = fixtureFolder() / name;
    std::error_code ec;
    if (std::filesystem::file_size(target, ec) > 0 && !ec) return target;
    const auto temporary = fixtureFolder() / (".tmp-" + std::to_string(::getpid()) + "-" + name);
    if (!make(temporary)) return {};
    std::filesystem::rename(temporary, target, ec);
    return ec ? std::filesystem::path() : target;
}

}  // namespace

const std::filesystem::path& landscapeClip() {
    static const auto clip = cachedFixture("landscape-160x120-0.5s.mov", [](const std::filesystem::path& out) {
        vf::test::ClipOptions o;
        o.seconds = 0.5;
        o.width = 160;
        o.height = 120;
        o.audio = false;
        return !vf::test::makeClip(out, o).empty();
    });
    return clip;
}

const std::filesystem::path& portraitClip() {
    // The ffmpeg program (5.1) writes the rotation only when it copies the stream.
    static const auto clip = cachedFixture("portrait-160x120-rotate90-0.5s.mov", [](const std::filesystem::path& out) {
        if (landscapeClip().empty()) return false;
        return vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                     landscapeClip().string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                     "-f", "mov", out.string()})
                   .exitCode == 0;
    });
    return clip;
}

std::vector<std::string> movieFolderEntries(const std::filesystem::path& libraryFolder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(libraryFolder / "Movies"))
        names.push_back(e.path().filename().string());
    return names;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void LibraryTest::SetUp() {
    ASSERT_FALSE(landscapeClip().empty());
    ASSERT_FALSE(portraitClip().empty());
    folder = dir / "Library";
    reopen();
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
}

void LibraryTest::reopen(PhotoLibrary::Options options) {
    library.reset();
    options.folder = folder;
    auto opened = PhotoLibrary::open(std::move(options));
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    library = std::move(opened.value());
}

}  // namespace vf::photos::testing
