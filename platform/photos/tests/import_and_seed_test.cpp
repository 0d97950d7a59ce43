// Importing movie files from disk, refusing what is not a movie, and first-start seeding.
#include "platform/photos/tests/library_fixture.h"
#include "testsupport/untrusted_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vf::photos::testing {
namespace {

TEST_F(LibraryTest, ImportReadsTheMovieAsShown) {
    auto imported = library->importMovie(portraitClip());
    ASSERT_TRUE(imported) << imported.error().description;
    EXPECT_EQ(imported.value().pixelWidth, 120);  // stored 160x120, shown turned a quarter
    EXPECT_EQ(imported.value().pixelHeight, 160);
    EXPECT_NEAR(imported.value().duration, 0.5, 0.05);
    EXPECT_EQ(imported.value().fileURL.extension(), ".mov");
    EXPECT_TRUE(std::filesystem::exists(imported.value().fileURL));
}

TEST_F(LibraryTest, ImportRefusesWhatIsNotAMovie) {
    const auto text = dir / "notes.mov";
    writeBytes(text, "This is a shopping list, not a movie.\nMilk\nEggs\n");
    const auto empty = dir / "empty.mov";
    writeBytes(empty, "");
    const auto picture = dir / "picture.mov";
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "color=red:size=32x32", "-frames:v", "1", "-f", "image2", picture.string()})
                  .exitCode,
              0);
    const auto soundOnly = dir / "sound.mov";
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "sine=duration=0.5", "-c:a", "aac", soundOnly.string()})
                  .exitCode,
              0);

    struct Case {
        std::filesystem::path file;
        Error::Code expected;
    };
    for (const auto& [file, expected] : {Case{text, Error::Code::NotAMovie}, Case{empty, Error::Code::NotAMovie},
                                         Case{picture, Error::Code::NotAMovie}, Case{soundOnly, Error::Code::NotAMovie},
                                         Case{dir / "missing.mov", Error::Code::FileNotFound}}) {
        auto imported = library->importMovie(file);
        ASSERT_FALSE(imported) << file;
        EXPECT_EQ(imported.error().code, expected) << file << ": " << imported.error().description;
        EXPECT_NE(imported.error().description.find(file.filename().string()), std::string::npos)
            << imported.error().description;
    }
    EXPECT_TRUE(library->fetchMovies().empty());
    EXPECT_TRUE(movieFolderEntries(folder).empty());
}

// A folder, pipe or device read "does not exist", and a kernel's process file "the file is
// empty": each says what it is.
TEST_F(LibraryTest, ImportSaysWhatAThingThatIsNoMovieFileIs) {
    const auto folderNamedLikeAMovie = dir / "folder.mov";
    std::filesystem::create_directory(folderNamedLikeAMovie);
    const auto pipe = dir / "pipe.mov";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    const Case cases[] = {
        {folderNamedLikeAMovie, "is a folder"},
        {pipe, "is a named pipe (FIFO)"},
        {"/dev/null", "is a device"},
        {"/proc/self/status", "one of the kernel's process files"},
        {dir / "missing.mov", "does not exist"},
    };
    for (const Case& c : cases) {
        auto imported = library->importMovie(c.file);
        ASSERT_FALSE(imported) << c.file;
        EXPECT_NE(imported.error().description.find(c.says), std::string::npos) << imported.error().description;
        EXPECT_NE(imported.error().description.find(c.file.filename().string()), std::string::npos)
            << imported.error().description;
        EXPECT_EQ(imported.error().description.find("is empty"), std::string::npos) << imported.error().description;
    }
    EXPECT_TRUE(library->fetchMovies().empty());
}

// A movie cut short (its index first, its pictures and sound cut off: the first bytes of a
// phone movie) and one whose pictures are all damaged are refused at import, saying so, as
// the first render would find; the whole movie they came from is imported.
TEST_F(LibraryTest, ImportRefusesAMovieThatIsCutShortOrWhosePicturesCannotBeDecoded) {
    const auto whole = dir / "whole.mov";
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "testsrc2=size=640x360:rate=30:duration=2", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-movflags", "+faststart",
                                    whole.string()})
                  .exitCode,
              0);
    const auto size = std::filesystem::file_size(whole);
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), size);
    const size_t body = bytes.find("mdat");
    ASSERT_NE(body, std::string::npos);

    const auto cut = dir / "first-40-KB.mov";
    writeBytes(cut, bytes.substr(0, std::min<size_t>(40 * 1024, size / 2)));
    // Every byte of the pictures and sound overwritten: the index is whole, no picture decodes.
    std::string zeroed = bytes;
    std::fill(zeroed.begin() + long(body) + 4, zeroed.end(), '\0');
    const auto blank = dir / "blank-pictures.mov";
    writeBytes(blank, zeroed);

    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    for (const Case& c : {Case{cut, "ends before its last pictures or sound: it is incomplete or damaged"},
                          Case{blank, "no picture of it can be decoded: it is incomplete or damaged"}}) {
        SCOPED_TRACE(c.file.filename().string());
        auto imported = library->importMovie(c.file);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().code, Error::Code::NotAMovie);
        EXPECT_NE(imported.error().description.find(c.says), std::string::npos) << imported.error().description;
    }
    EXPECT_TRUE(library->fetchMovies().empty());
    auto imported = library->importMovie(whole);
    ASSERT_TRUE(imported) << imported.error().description;
    EXPECT_NEAR(imported.value().duration, 2.0, 0.1);
}

// A playlist or file list named like a movie is not imported, and what it names is never read:
// neither an address (a loopback server counts connections) nor a movie elsewhere on disk.
TEST_F(LibraryTest, ImportRefusesPlaylistsAndFileListsWithoutReadingWhatTheyName) {
    vf::test::LoopbackListener server;
    ASSERT_NE(server.port(), 0);
    const auto playlist = dir / "holiday.mov";
    vf::test::writeHlsPlaylist(playlist, server.url("seg.ts"));
    const auto list = dir / "trip.mov";
    vf::test::writeConcatList(list, landscapeClip());

    for (const auto& file : {playlist, list}) {
        auto imported = library->importMovie(file);
        ASSERT_FALSE(imported) << file;
        EXPECT_EQ(imported.error().code, Error::Code::NotAMovie) << imported.error().description;
        EXPECT_NE(imported.error().description.find(file.filename().string()), std::string::npos)
            << imported.error().description;
        EXPECT_NE(imported.error().description.find("playlists and lists of other files are refused"), std::string::npos)
            << imported.error().description;
    }
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(library->fetchMovies().empty());
    EXPECT_TRUE(movieFolderEntries(folder).empty());
}

TEST_F(LibraryTest, SeedsSampleMoviesOnlyOnce) {
    const auto missing = dir / "sample-missing.mov";
    EXPECT_EQ(library->seedIfEmpty({landscapeClip(), missing, portraitClip()}), 2);
    EXPECT_EQ(library->fetchMovies().size(), 2u);

    EXPECT_EQ(library->seedIfEmpty({landscapeClip()}), 0);
    // Even after the user deleted every movie, the samples do not come back.
    std::vector<std::string> all;
    for (const auto& m : library->fetchMovies()) all.push_back(m.localIdentifier);
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.deleteAssets(all); }));
    reopen();
    EXPECT_EQ(library->seedIfEmpty({landscapeClip()}), 0);
    EXPECT_TRUE(library->fetchMovies().empty());
}

TEST_F(LibraryTest, SeedingWithoutSamplesCanSeedLater) {
    EXPECT_EQ(library->seedIfEmpty({dir / "not-there-yet.mov"}), 0);
    EXPECT_EQ(library->seedIfEmpty({landscapeClip()}), 1);
}

}  // namespace
}  // namespace vf::photos::testing
