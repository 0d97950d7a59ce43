// A damaged catalogue is kept aside and replaced; an unusable folder is an error, not a crash.
#include "platform/photos/tests/library_fixture.h"

#include <cstdlib>

namespace vf::photos::testing {
namespace {

namespace fs = std::filesystem;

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
    library.reset();

    std::string garbage(8192, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 131 + 7) % 251);
    writeBytes(folder / "catalogue.sqlite", garbage);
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
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    EXPECT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.createAlbum("After repair"); }));
    EXPECT_TRUE(library->fetchAlbum("After repair"));
    ASSERT_TRUE(library->importMovie(portraitClip()));
    EXPECT_EQ(library->fetchMovies().size(), 2u);
}

TEST_F(LibraryTest, InterruptedChangesAreTidiedAtOpen) {
    auto imported = library->importMovie(landscapeClip());
    ASSERT_TRUE(imported);
    const fs::path file = imported.value().fileURL;
    library.reset();
    // A crash left a copy on its way in and this asset's file on its way out (never committed).
    writeBytes(folder / "Movies" / ".incoming-ABC.mov", "partial");
    fs::rename(file, file.parent_path() / (".deleting-" + file.filename().string()));

    reopen();
    EXPECT_EQ(movieFolderEntries(folder), std::vector<std::string>{file.filename().string()});
    EXPECT_EQ(readBytes(file), readBytes(landscapeClip()));
}

TEST_F(LibraryTest, AnotherOpenLibrarysWorkIsNotTidiedAway) {
    const fs::path inFlight = folder / "Movies" / ".incoming-DEF.mov";
    writeBytes(inFlight, "being copied by the first library");
    auto second = PhotoLibrary::open(folder);
    ASSERT_TRUE(second) << second.error().description;
    EXPECT_TRUE(fs::exists(inFlight));
    second.value().reset();
    reopen();  // alone again: now it is a leftover
    EXPECT_FALSE(fs::exists(inFlight));
}

TEST(PhotoLibraryOpen, UnusableFolderIsAClearError) {
    vf::test::TempDir dir;
    writeBytes(dir / "a-file", "x");
    for (const fs::path& folder : {dir / "a-file", dir / "a-file" / "Library"}) {
        auto opened = PhotoLibrary::open(folder);
        ASSERT_FALSE(opened) << folder;
        EXPECT_EQ(opened.error().code, Error::Code::LibraryUnavailable);
        EXPECT_NE(opened.error().description.find(folder.string()), std::string::npos) << opened.error().description;
    }
}

TEST(PhotoLibraryOpen, DefaultFolderIsUnderTheUsersDataFolder) {
    vf::test::TempDir data;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    EXPECT_EQ(PhotoLibrary::defaultFolder(), data.path() / "videofilters" / "Library");
    if (saved)
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace vf::photos::testing
