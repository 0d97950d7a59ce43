// Albums found by their exact title, members in the order added, movies newest first; saving
// a movie into an album by title.
#include "platform/photos/tests/library_fixture.h"

#include <algorithm>
#include <future>
#include <mutex>

namespace vf::photos::testing {
namespace {

// Keeps the order of the fetch, so comparing the result checks order as well as membership.
std::vector<std::string> identifiers(const std::vector<Asset>& assets) {
    std::vector<std::string> ids;
    for (const auto& a : assets) ids.push_back(a.localIdentifier);
    return ids;
}

TEST_F(LibraryTest, AlbumTitlesRoundTripExactly) {
    const std::vector<std::string> titles = {
        "Robert'); DROP TABLE assets;--",
        "\"double\" and 'single' quotes",
        "100% _wild_ * ? [x]",
        "Ferien \xE2\x98\x80\xEF\xB8\x8F 2026",  // Ferien ☀️ 2026
        "  spaces around  ",
        "line\nbreak",
    };
    std::string movie;
    // The returned value tests true when there is an error, so ASSERT_FALSE means the changes were
    // committed.
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) {
        movie = c.createVideoAsset(landscapeClip());
        // Identifiers handed out by the create calls can be used at once by later requests in the
        // same block. The one movie ends up in all six albums.
        for (const auto& title : titles) c.addAssets(c.createAlbum(title), {movie});
    }));
    for (const auto& title : titles) {
        const auto album = library->fetchAlbum(title);
        ASSERT_TRUE(album) << title;
        EXPECT_EQ(album->title, title);
        EXPECT_EQ(identifiers(library->fetchAlbumMembers(album->localIdentifier)), std::vector<std::string>{movie});
    }
    // Only the exact title matches: no prefix, case or wildcard matching.
    for (const char* other : {"Robert", "%", "100%", "ferien \xE2\x98\x80\xEF\xB8\x8F 2026", "spaces around"})
        EXPECT_FALSE(library->fetchAlbum(other)) << other;
    EXPECT_EQ(library->fetchMovies().size(), 1u);  // the SQL-looking title did nothing
}

TEST_F(LibraryTest, AlbumMembersKeepTheirOrder) {
    std::string a, b, c, album;
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& changes) {
        a = changes.createVideoAsset(landscapeClip());
        b = changes.createVideoAsset(portraitClip());
        c = changes.createVideoAsset(landscapeClip());
        album = changes.createAlbum("Order");
        // Deliberately not the order of creation, so a listing sorted by creation would fail
        // below.
        changes.addAssets(album, {b, a, c});
    }));
    std::string d;
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& changes) {
        d = changes.createVideoAsset(portraitClip());
        // With b, a, c already in the album, adding a and d must give b, a, c, d: the duplicate is
        // neither moved nor repeated, and the rest of the request still takes effect.
        changes.addAssets(album, {a, d});  // a is already in: it keeps its place
    }));
    EXPECT_EQ(identifiers(library->fetchAlbumMembers(album)), (std::vector<std::string>{b, a, c, d}));

    const auto byId = library->fetchAlbumWithIdentifier(album);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->title, "Order");
    // An unknown identifier gives an empty list rather than a failure.
    EXPECT_TRUE(library->fetchAlbumMembers("unknown").empty());
}

TEST_F(LibraryTest, SameTitleFindsTheFirstAlbum) {
    std::string first;
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { first = c.createAlbum("Same"); }));
    // Titles need not be unique: asking for an album directly always makes another one, unlike
    // saveVideo, which reuses an album with that title.
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.createAlbum("Same"); }));
    ASSERT_TRUE(library->fetchAlbum("Same"));
    EXPECT_EQ(library->fetchAlbum("Same")->localIdentifier, first);
}

TEST_F(LibraryTest, MoviesAreListedNewestFirst) {
    std::vector<std::string> added;
    for (int i = 0; i < 3; ++i) {
        // Each import is waited for before the next starts, so the order in added is the order of
        // arrival.
        auto imported = library->importMovie(i % 2 ? portraitClip() : landscapeClip());
        ASSERT_TRUE(imported) << imported.error().description;
        added.push_back(imported.value().localIdentifier);
    }
    std::string a, b;  // one block: the later request counts as newer
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) {
        a = c.createVideoAsset(landscapeClip());
        b = c.createVideoAsset(landscapeClip());
    }));
    const auto movies = library->fetchMovies();
    EXPECT_EQ(identifiers(movies), (std::vector<std::string>{b, a, added[2], added[1], added[0]}));
    // Equal dates are allowed, since movies made in one block may share a timestamp; the exact
    // order is checked by the identifiers above.
    for (size_t i = 1; i < movies.size(); ++i) EXPECT_GE(movies[i - 1].creationDate, movies[i].creationDate);
}

// Saves waiting for one another's results, collected from the worker threads.
struct Saves {
    // Guards results, because completions arrive from the worker threads of two libraries.
    std::mutex mutex;
    std::vector<Result<SavedVideo>> results;
    std::promise<void> all;
    // Must be set before the first save starts, as each completion compares the number of results
    // with it.
    size_t expected = 0;

    SaveCompletion completion() {
        // Captures this, so the Saves object must stay alive until the last completion has run.
        // The promise is fulfilled once, by the completion that brings the count to expected.
        return [this](Result<SavedVideo> saved) {
            std::lock_guard lock(mutex);
            results.push_back(std::move(saved));
            if (results.size() == expected) all.set_value();
        };
    }
};

TEST_F(LibraryTest, SavesAtTheSameTimeToANewTitleMakeOneAlbum) {
    // A second library on the same folder works as another process would: its own queue,
    // its own connection to the catalogue.
    auto second = PhotoLibrary::open(folder);
    ASSERT_TRUE(second) << second.error().description;
    constexpr size_t kSaves = 8;
    Saves saves;
    saves.expected = kSaves;
    for (size_t i = 0; i < kSaves; ++i) {
        // Even i goes to the second library and odd i to the first, four saves each, so both race
        // to create "Trips". Portrait clips are used for i = 0, 3 and 6.
        PhotoLibrary& target = i % 2 ? *library : *second.value();
        target.saveVideo(i % 3 ? landscapeClip() : portraitClip(), "Trips", saves.completion());
    }
    // The promise is fulfilled after the eighth result is stored, so the code below can read
    // results without taking the mutex.
    ASSERT_EQ(saves.all.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    const auto album = library->fetchAlbum("Trips");
    ASSERT_TRUE(album);
    int created = 0;
    std::vector<std::string> saved;
    for (const auto& result : saves.results) {
        ASSERT_TRUE(result) << result.error().description;
        ASSERT_TRUE(result.value().album);
        EXPECT_EQ(result.value().album->localIdentifier, album->localIdentifier);
        EXPECT_EQ(result.value().album->title, "Trips");
        // Adds a bool, so the total is the number of saves that claim to have created the album;
        // only one may.
        created += result.value().albumCreated;
        saved.push_back(result.value().assetIdentifier);
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(library->fetchAlbums().size(), 1u);
    auto members = identifiers(library->fetchAlbumMembers(album->localIdentifier));
    // Saves finish in no fixed order across the two libraries, so both lists are sorted and only
    // membership is compared.
    std::sort(members.begin(), members.end());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(members, saved);

    // A later save finds the album.
    std::promise<Result<SavedVideo>> again;
    // The callback refers to a local promise; the get() below blocks until it has run, which keeps
    // that reference valid.
    library->saveVideo(landscapeClip(), "Trips", [&](Result<SavedVideo> r) { again.set_value(std::move(r)); });
    auto result = again.get_future().get();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result.value().albumCreated);
    EXPECT_EQ(library->fetchAlbumMembers(album->localIdentifier).size(), kSaves + 1);
}

TEST_F(LibraryTest, SaveVideoAlwaysCompletes) {
    // Turns the asynchronous save into a blocking call. It returns only after the completion has
    // run, since the callback refers to the local promise.
    auto save = [&](const std::filesystem::path& file, const std::string& title) {
        std::promise<Result<SavedVideo>> done;
        library->saveVideo(file, title, [&](Result<SavedVideo> r) { done.set_value(std::move(r)); });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    };
    // No title: the movie is saved outside any album.
    auto result = save(landscapeClip(), "");
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_FALSE(result.value().album);
    EXPECT_TRUE(library->fetchAlbums().empty());
    EXPECT_TRUE(library->fetchAsset(result.value().assetIdentifier));

    // Failures report, and leave no album behind.
    writeBytes(dir / "notes.mov", "not a movie");
    result = save(dir / "notes.mov", "Notes");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, Error::Code::NotAMovie);
    library->setAuthorizationStatus(AuthorizationStatus::Denied);
    result = save(landscapeClip(), "Denied");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, Error::Code::AccessDenied);
    EXPECT_TRUE(library->fetchAlbums().empty());
    // The one movie is from the untitled save; neither failed save added another.
    EXPECT_EQ(library->fetchMovies().size(), 1u);

    // Closing the library right after a save was asked for still completes it.
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    bool completed = false;
    library->saveVideo(landscapeClip(), "Last", [&](Result<SavedVideo> r) { completed = r.ok(); });
    // completed is a plain bool written by the callback and read right after this, so closing the
    // library has to wait until the queued save has finished.
    library.reset();
    EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace vf::photos::testing
