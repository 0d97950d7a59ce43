// A damaged catalogue is kept aside and replaced; an unusable folder is an error, not a crash.
#include "platform/photos/tests/library_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace vf::photos::testing {
namespace {

namespace fs = std::filesystem;

// Searching backwards from position 0 can match only at the start of the name, so this is a prefix
// test. Subfolders are not entered, and the order of the result is unspecified.
std::vector<fs::path> setAsideCatalogues(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("catalogue.sqlite.corrupt-", 0) == 0) found.push_back(e.path());
    return found;
}

TEST_F(LibraryTest, CorruptCatalogueIsSetAsideAndAFreshOneAdoptsTheMovies) {
    auto imported = library->importMovie(landscapeClip());
    ASSERT_TRUE(imported) << imported.error().description;
    const std::string id = imported.value().localIdentifier;
    // The library is closed first, so that no open connection is using the catalogue while its
    // file is overwritten.
    library.reset();

    std::string garbage(8192, '\0');
    // A repeatable pattern starting 7, 138, 18, which does not match the header of an SQLite file.
    // Being fixed, it can be compared byte for byte with the file set aside.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 131 + 7) % 251);
    writeBytes(folder / "catalogue.sqlite", garbage);
    // Removes what the old catalogue may have left in its write-ahead log, so it cannot be paired
    // with the new bytes. fs::remove does not fail when a file is absent.
    for (const char* companion : {"catalogue.sqlite-wal", "catalogue.sqlite-shm"}) fs::remove(folder / companion);

    reopen();
    const auto aside = setAsideCatalogues(folder);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside[0]), garbage);  // the damaged file is kept as it was

    const auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(movies[0].localIdentifier, id);  // adopted under its old identifier
    EXPECT_NEAR(movies[0].duration, 0.5, 0.05);

    // The fresh catalogue works; access was reset with the old catalogue.
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::NotDetermined);
    // The fresh catalogue is back at NotDetermined, so access is granted again before the changes
    // below.
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    EXPECT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.createAlbum("After repair"); }));
    EXPECT_TRUE(library->fetchAlbum("After repair"));
    ASSERT_TRUE(library->importMovie(portraitClip()));
    // The adopted movie plus the one just imported.
    EXPECT_EQ(library->fetchMovies().size(), 2u);
}

// A "Set Aside" that is a link took the files set aside out of the library, wherever it pointed.
TEST_F(LibraryTest, ASetAsideThatIsALinkIsNotFollowed) {
    ASSERT_TRUE(library->importMovie(landscapeClip()));
    library.reset();
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    // Planted while the library is closed, so that the next open is the first to meet the link.
    fs::create_directory_symlink(elsewhere, folder / "Movies" / "Set Aside");
    const fs::path notes = folder / "Movies" / "notes.txt";
    writeBytes(notes, "not a movie");
    // A file already behind the link, to show that the folder's contents are neither added to nor
    // reported.
    writeBytes(elsewhere / "someone else's.txt", "theirs");

    reopen();
    EXPECT_EQ(readBytes(notes), "not a movie") << "left where it is, rather than moved through the link";
    // Counts the entries behind the link: still just the one written above.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    const auto report = library->checkConsistency();
    ASSERT_TRUE(report.ok());
    EXPECT_TRUE(report.value().setAside.empty()) << "what the link points at is not the library's";
    // symlink_status looks at the link itself, where status would follow it and report a
    // directory. The link must survive the reopening.
    EXPECT_EQ(fs::symlink_status(folder / "Movies" / "Set Aside").type(), fs::file_type::symlink);
}

TEST_F(LibraryTest, InterruptedChangesAreTidiedAtOpen) {
    auto imported = library->importMovie(landscapeClip());
    ASSERT_TRUE(imported);
    const fs::path file = imported.value().fileURL;
    library.reset();
    // A crash left a copy on its way in and this asset's file on its way out (never committed).
    writeBytes(folder / "Movies" / ".incoming-ABC.mov", "partial");
    // The row still names the original file because the deletion was never committed, so opening
    // has to give the file its name back. The partial .incoming- copy has no such claim and goes
    // away.
    fs::rename(file, file.parent_path() / (".deleting-" + file.filename().string()));

    reopen();
    EXPECT_EQ(movieFolderEntries(folder), std::vector<std::string>{file.filename().string()});
    EXPECT_EQ(readBytes(file), readBytes(landscapeClip()));
}

// What a crash or a hand in the folder can leave, and what opening the library makes of it:
// rows stay, movie files are adopted, what is no movie is set aside; nothing is removed.
TEST_F(LibraryTest, OpeningReconcilesRowsAndFiles) {
    std::string album;
    std::string kept, lost;
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) {
        kept = c.createVideoAsset(landscapeClip());
        lost = c.createVideoAsset(portraitClip());
        album = c.createAlbum("Both");
        // The order matters later: lost is second, so the checks below look for it at members[1].
        c.addAssets(album, {kept, lost});
    }));
    const fs::path keptFile = *library->fileURL(kept);
    const fs::path lostFile = *library->fileURL(lost);
    const fs::path movies = folder / "Movies";

    // While this library is open nothing is repaired; the check sees every disagreement.
    const fs::path away = dir / "away.mov";
    // Moved out of the library rather than deleted, so the same bytes can be put back near the end
    // of the test.
    fs::rename(lostFile, away);                                              // a row without its file
    // The file name without its extension is the identifier the movie is expected to be adopted
    // under.
    const std::string unfinishedId = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    const fs::path unfinished = movies / (unfinishedId + ".mov");
    fs::copy_file(landscapeClip(), unfinished);                              // a copy whose commit never came
    const fs::path byHand = movies / "holiday.mp4";
    fs::copy_file(landscapeClip(), byHand);                                  // a movie put there by hand
    const fs::path notes = movies / "notes.txt";
    writeBytes(notes, "not a movie");                                        // and something that is no movie
    auto report = library->checkConsistency();
    ASSERT_TRUE(report.ok()) << report.error().description;
    ASSERT_EQ(report.value().rowsWithoutFiles.size(), 1u);
    EXPECT_EQ(report.value().rowsWithoutFiles[0].localIdentifier, lost);
    EXPECT_EQ(report.value().rowsWithoutFiles[0].file, lostFile);
    auto strays = report.value().filesWithoutRows;
    // The report's order is not relied on. Sorted, the names starting with 0, h and n give the
    // list below.
    std::sort(strays.begin(), strays.end());
    EXPECT_EQ(strays, (std::vector<fs::path>{unfinished, byHand, notes}));

    reopen();
    const auto stillThere = library->fetchAsset(lost);
    ASSERT_TRUE(stillThere) << "the row whose file is missing is kept";
    EXPECT_FALSE(stillThere->available);
    EXPECT_EQ(stillThere->fileURL, lostFile);
    EXPECT_TRUE(library->fetchAsset(kept)->available);
    const auto adoptedCopy = library->fetchAsset(unfinishedId);
    ASSERT_TRUE(adoptedCopy) << "the unfinished change's copy is adopted under the identifier its name carries";
    EXPECT_EQ(adoptedCopy->fileURL, unfinished);
    EXPECT_EQ(readBytes(unfinished), readBytes(landscapeClip()));
    const auto movieList = library->fetchMovies();
    // The four are kept, lost, the unfinished copy and holiday.mp4.
    ASSERT_EQ(movieList.size(), 4u) << "the hand-placed movie is adopted, the unavailable one listed";
    // Looked up by path, because the test does not know which identifier a file with an ordinary
    // name is given.
    const auto adopted = std::find_if(movieList.begin(), movieList.end(), [&](const Asset& a) { return a.fileURL == byHand; });
    ASSERT_NE(adopted, movieList.end());
    EXPECT_NEAR(adopted->duration, 0.5, 0.05);
    EXPECT_EQ(readBytes(keptFile), readBytes(landscapeClip()));
    auto members = library->fetchAlbumMembers(album);
    ASSERT_EQ(members.size(), 2u) << "an unavailable movie keeps its place in its albums";
    EXPECT_EQ(members[1].localIdentifier, lost);
    EXPECT_FALSE(members[1].available);
    const fs::path setAside = movies / "Set Aside" / "notes.txt";
    EXPECT_FALSE(fs::exists(notes)) << "what is no movie leaves the movie folder";
    EXPECT_EQ(readBytes(setAside), "not a movie") << "set aside where the user sees it, not deleted";
    report = library->checkConsistency();
    ASSERT_TRUE(report.ok());
    // Reopening settled the stray files but not the missing one: lost is still reported, while
    // notes.txt has moved from filesWithoutRows to setAside.
    ASSERT_EQ(report.value().rowsWithoutFiles.size(), 1u);
    EXPECT_EQ(report.value().rowsWithoutFiles[0].localIdentifier, lost);
    EXPECT_TRUE(report.value().filesWithoutRows.empty());
    EXPECT_EQ(report.value().setAside, std::vector<fs::path>{setAside});

    // The file comes back: the movie is available again, in its album, with no reopening.
    fs::rename(away, lostFile);
    // Availability has to follow the file's presence now, not what was found when the library was
    // opened.
    EXPECT_TRUE(library->fetchAsset(lost)->available);
    members = library->fetchAlbumMembers(album);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_TRUE(members[1].available);
    EXPECT_EQ(readBytes(lostFile), readBytes(portraitClip()));
    // With the lost movie back and the set-aside file gone, the check has nothing left to report.
    fs::remove(setAside);
    EXPECT_TRUE(library->checkConsistency().value().consistent());
}

TEST_F(LibraryTest, AMissingCatalogueAdoptsTheMoviesInsteadOfRemovingThem) {
    auto imported = library->importMovie(landscapeClip());
    ASSERT_TRUE(imported);
    // A copy, so the identifier and path can still be compared after the library is closed.
    const Asset movie = imported.value();
    library.reset();
    // All three files go, so nothing of the old rows remains and the identifier below can only
    // come from the movie's file.
    for (const char* name : {"catalogue.sqlite", "catalogue.sqlite-wal", "catalogue.sqlite-shm"}) fs::remove(folder / name);

    reopen();
    const auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(movies[0].localIdentifier, movie.localIdentifier);
    EXPECT_EQ(movies[0].fileURL, movie.fileURL);
    EXPECT_TRUE(library->checkConsistency().value().consistent());
}

TEST_F(LibraryTest, AnotherOpenLibrarysWorkIsNotTidiedAway) {
    const fs::path inFlight = folder / "Movies" / ".incoming-DEF.mov";
    // Written while the fixture's library is open, so the name stands for a copy still in progress
    // and the second library must leave it alone.
    writeBytes(inFlight, "being copied by the first library");
    auto second = PhotoLibrary::open(folder);
    ASSERT_TRUE(second) << second.error().description;
    EXPECT_TRUE(fs::exists(inFlight));
    // The second library is closed before reopen(); while it stayed open, the leftover would still
    // count as possibly in use.
    second.value().reset();
    reopen();  // alone again: now it is a leftover
    EXPECT_FALSE(fs::exists(inFlight));
}

TEST(PhotoLibraryOpen, UnusableFolderIsAClearError) {
    vf::test::TempDir dir;
    writeBytes(dir / "a-file", "x");
    // Two ways to fail: the path is itself a regular file, or its parent is one, so the folder
    // cannot be created.
    for (const fs::path& folder : {dir / "a-file", dir / "a-file" / "Library"}) {
        auto opened = PhotoLibrary::open(folder);
        ASSERT_FALSE(opened) << folder;
        EXPECT_EQ(opened.error().code, Error::Code::LibraryUnavailable);
        // The message has to name the folder, so the user can tell which path is unusable.
        EXPECT_NE(opened.error().description.find(folder.string()), std::string::npos) << opened.error().description;
    }
}

TEST(PhotoLibraryOpen, DefaultFolderIsUnderTheUsersDataFolder) {
    vf::test::TempDir data;
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    EXPECT_EQ(PhotoLibrary::defaultFolder(), data.path() / "videofilters" / "Library");
    // Here saved is only tested for null, to tell a variable that was unset from one that was set
    // but empty; each is put back as it was for later tests in the process.
    if (saved)
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace vf::photos::testing
