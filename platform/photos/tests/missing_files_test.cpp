// The library's movie files are often the user's only copy. A file missing for a while, a movie
// folder moved away, an older catalogue put back or a lost "-wal" file must never cost a movie:
// after each, every movie file is still on disk and listed, available again once it is back.
#include "platform/photos/tests/library_fixture.h"

#include <functional>
#include <map>

namespace vf::photos::testing {
namespace {

namespace fs = std::filesystem;

void removeCatalogueCompanions(const fs::path& folder) {
    for (const char* companion : {"catalogue.sqlite-wal", "catalogue.sqlite-shm"}) fs::remove(folder / companion);
}

// What a case does to the library, at the moments the sequence below gives it.
struct Scene {
    fs::path folder;         // the library folder
    fs::path outside;        // a scratch folder beside it
    fs::path firstMovie;     // the file of the movie imported first
    fs::path savedCatalogue; // where a case keeps a copy of the catalogue
};
using Step = std::function<void(Scene&)>;

struct Disruption {
    const char* name;
    Step afterFirstImport;  // the library closed, one movie in it
    Step beforeClose;       // the library open, every movie in it
    Step whileClosed;       // what happens to the folder
    Step putBack;           // the folder made whole again (none: the disruption is for good)
    bool catalogueKept;     // the catalogue still has the album made after the first import
};

TEST_F(LibraryTest, MoviesAwayForAWhileOrAnOlderCatalogueLoseNothing) {
    const Disruption cases[] = {
        {"one movie's file moved out of the folder and back", {}, {},
         [](Scene& s) { fs::rename(s.firstMovie, s.outside / "away.mov"); },
         [](Scene& s) { fs::rename(s.outside / "away.mov", s.firstMovie); }, true},
        {"the movie folder moved away (a disk not connected) and back", {}, {},
         [](Scene& s) { fs::rename(s.folder / "Movies", s.outside / "Movies"); },
         [](Scene& s) { fs::rename(s.outside / "Movies", s.folder / "Movies"); }, true},
        {"an older catalogue put back",
         [](Scene& s) { fs::copy_file(s.folder / "catalogue.sqlite", s.savedCatalogue); }, {},
         [](Scene& s) {
             removeCatalogueCompanions(s.folder);
             fs::copy_file(s.savedCatalogue, s.folder / "catalogue.sqlite", fs::copy_options::overwrite_existing);
         },
         {}, false},
        {"the catalogue's -wal file lost",
         [](Scene&) {},  // closing writes the first movie into the catalogue file itself
         // While the library is open its latest commits are only in the -wal file.
         [](Scene& s) { fs::copy_file(s.folder / "catalogue.sqlite", s.savedCatalogue); },
         [](Scene& s) {
             removeCatalogueCompanions(s.folder);
             fs::copy_file(s.savedCatalogue, s.folder / "catalogue.sqlite", fs::copy_options::overwrite_existing);
         },
         {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene{dir / ("library-" + std::to_string(n)), dir / ("outside-" + std::to_string(n)), {},
                    dir / ("catalogue-" + std::to_string(n))};
        ++n;
        fs::create_directories(scene.outside);
        folder = scene.folder;
        reopen();
        library->setAuthorizationStatus(AuthorizationStatus::Authorized);

        auto first = library->importMovie(landscapeClip());
        ASSERT_TRUE(first) << first.error().description;
        scene.firstMovie = first.value().fileURL;
        if (c.afterFirstImport) {
            library.reset();
            c.afterFirstImport(scene);
            reopen();
        }
        std::string second, album;
        ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& changes) {
            second = changes.createVideoAsset(portraitClip());
            album = changes.createAlbum("Trip");
            changes.addAssets(album, {first.value().localIdentifier, second});
        }));
        std::map<std::string, std::pair<fs::path, std::string>> expected;  // identifier: file, bytes
        for (const auto& movie : library->fetchMovies()) expected[movie.localIdentifier] = {movie.fileURL, readBytes(movie.fileURL)};
        ASSERT_EQ(expected.size(), 2u);
        if (c.beforeClose) c.beforeClose(scene);
        library.reset();
        c.whileClosed(scene);

        // Opened alone, the library repairs what it can; no movie is lost for it.
        reopen();
        auto movies = library->fetchMovies();
        EXPECT_EQ(movies.size(), expected.size());
        for (const auto& movie : movies) {
            ASSERT_TRUE(expected.count(movie.localIdentifier)) << movie.localIdentifier;
            EXPECT_EQ(movie.fileURL, expected[movie.localIdentifier].first);
            EXPECT_EQ(movie.available, fs::exists(movie.fileURL)) << movie.fileURL;
        }
        library.reset();
        if (c.putBack) c.putBack(scene);

        reopen();
        movies = library->fetchMovies();
        ASSERT_EQ(movies.size(), expected.size());
        for (const auto& movie : movies) {
            ASSERT_TRUE(expected.count(movie.localIdentifier)) << movie.localIdentifier;
            EXPECT_TRUE(movie.available) << movie.fileURL;
            EXPECT_EQ(movie.fileURL, expected[movie.localIdentifier].first);
            EXPECT_EQ(readBytes(movie.fileURL), expected[movie.localIdentifier].second) << movie.fileURL;
            EXPECT_NEAR(movie.duration, 0.5, 0.05);
        }
        if (c.catalogueKept) {
            const auto members = library->fetchAlbumMembers(album);
            ASSERT_EQ(members.size(), 2u);
            EXPECT_EQ(members[0].localIdentifier, first.value().localIdentifier);
        }
        const auto check = library->checkConsistency();
        ASSERT_TRUE(check);
        EXPECT_TRUE(check.value().consistent());
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(LibraryTest, AMissingMovieFolderIsNotMadeAgainAndImportsWaitForIt) {
    auto imported = library->importMovie(landscapeClip());
    ASSERT_TRUE(imported);
    library.reset();
    const fs::path away = dir / "Movies elsewhere";
    fs::rename(folder / "Movies", away);

    reopen();
    EXPECT_FALSE(fs::exists(folder / "Movies")) << "an empty folder would get in the way of the real one's return";
    const auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_FALSE(movies[0].available);
    auto refused = library->importMovie(portraitClip());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Error::Code::Storage);
    EXPECT_NE(refused.error().description.find("missing"), std::string::npos) << refused.error().description;
    EXPECT_FALSE(fs::exists(folder / "Movies"));
    const auto check = library->checkConsistency();
    ASSERT_TRUE(check);
    EXPECT_TRUE(check.value().movieFolderMissing);
    EXPECT_FALSE(check.value().consistent());

    fs::rename(away, folder / "Movies");
    EXPECT_TRUE(library->fetchMovies().at(0).available) << "back without reopening";
    ASSERT_TRUE(library->importMovie(portraitClip()));
    EXPECT_TRUE(library->checkConsistency().value().consistent());
}

// A deletion the user asked for, found half-way at open (its file under a ".deleting-" name).
TEST_F(LibraryTest, ADeletionInProgressIsFinishedOnlyWhenTheCatalogueRecordsIt) {
    struct Case {
        const char* name;
        bool deletionCommitted;  // the crash came after the commit (else the catalogue forgot the movie)
        bool expectKept;
    };
    for (const Case& c : {Case{"the deletion committed, its file not yet unlinked", true, false},
                          Case{"an older catalogue that never knew the movie", false, true}}) {
        SCOPED_TRACE(c.name);
        library.reset();
        fs::remove_all(folder);
        reopen();
        library->setAuthorizationStatus(AuthorizationStatus::Authorized);
        library.reset();
        const fs::path olderCatalogue = dir / "older-catalogue";
        fs::remove(olderCatalogue);
        fs::copy_file(folder / "catalogue.sqlite", olderCatalogue);
        reopen();
        auto imported = library->importMovie(landscapeClip());
        ASSERT_TRUE(imported);
        const Asset movie = imported.value();
        const fs::path deleting = movie.fileURL.parent_path() / (".deleting-" + movie.fileURL.filename().string());
        if (c.deletionCommitted) {
            ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& r) { r.deleteAssets({movie.localIdentifier}); }));
            library.reset();
            fs::copy_file(landscapeClip(), deleting);  // as the kill after the commit left it
        } else {
            library.reset();
            fs::rename(movie.fileURL, deleting);
            removeCatalogueCompanions(folder);
            fs::copy_file(olderCatalogue, folder / "catalogue.sqlite", fs::copy_options::overwrite_existing);
        }

        reopen();
        EXPECT_FALSE(fs::exists(deleting));
        EXPECT_EQ(fs::exists(movie.fileURL), c.expectKept);
        const auto found = library->fetchAsset(movie.localIdentifier);
        EXPECT_EQ(found.has_value(), c.expectKept);
        if (c.expectKept) {
            ASSERT_TRUE(found);
            EXPECT_TRUE(found->available);
            EXPECT_EQ(readBytes(movie.fileURL), readBytes(landscapeClip()));
        }
        EXPECT_TRUE(library->checkConsistency().value().consistent());
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(LibraryTest, ADeletionCopyBesideItsOriginalIsSetAsideNotRemoved) {
    auto imported = library->importMovie(landscapeClip());
    ASSERT_TRUE(imported);
    const fs::path file = imported.value().fileURL;
    library.reset();
    const fs::path deleting = file.parent_path() / (".deleting-" + file.filename().string());
    writeBytes(deleting, "another version");

    reopen();
    EXPECT_EQ(readBytes(file), readBytes(landscapeClip()));
    const fs::path aside = folder / "Movies" / "Set Aside" / file.filename();
    EXPECT_EQ(readBytes(aside), "another version");
    const auto check = library->checkConsistency();
    ASSERT_TRUE(check);
    EXPECT_EQ(check.value().setAside, std::vector<fs::path>{aside});
    EXPECT_TRUE(check.value().rowsWithoutFiles.empty());
}

}  // namespace
}  // namespace vf::photos::testing
