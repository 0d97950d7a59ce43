#include "platform/photos/tests/library_fixture.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace vf::photos::testing {
namespace {

// Clips shared by every test of the run, in a folder removed at exit.
const vf::test::TempDir& clipDir() {
    static vf::test::TempDir dir;
    return dir;
}

std::filesystem::path makeSmallClip(const std::string& name) {
    vf::test::ClipOptions o;
    o.seconds = 0.5;
    o.width = 160;
    o.height = 120;
    o.audio = false;
    return vf::test::makeClip(clipDir() / name, o);
}

}  // namespace

const std::filesystem::path& landscapeClip() {
    static const auto clip = makeSmallClip("landscape.mov");
    return clip;
}

const std::filesystem::path& portraitClip() {
    // The ffmpeg program (5.1) writes the rotation only when it copies the stream.
    static const auto clip = [] {
        const auto out = clipDir() / "portrait.mov";
        const auto r = vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                             landscapeClip().string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                             out.string()});
        return r.exitCode == 0 ? out : std::filesystem::path();
    }();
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
