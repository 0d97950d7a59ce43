// Albums found by their exact title, members in the order added, movies newest first.
#include "platform/photos/tests/library_fixture.h"

namespace vf::photos::testing {
namespace {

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
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) {
        movie = c.createVideoAsset(landscapeClip());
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
        changes.addAssets(album, {b, a, c});
    }));
    std::string d;
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& changes) {
        d = changes.createVideoAsset(portraitClip());
        changes.addAssets(album, {a, d});  // a is already in: it keeps its place
    }));
    EXPECT_EQ(identifiers(library->fetchAlbumMembers(album)), (std::vector<std::string>{b, a, c, d}));

    const auto byId = library->fetchAlbumWithIdentifier(album);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->title, "Order");
    EXPECT_TRUE(library->fetchAlbumMembers("unknown").empty());
}

TEST_F(LibraryTest, SameTitleFindsTheFirstAlbum) {
    std::string first;
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { first = c.createAlbum("Same"); }));
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.createAlbum("Same"); }));
    ASSERT_TRUE(library->fetchAlbum("Same"));
    EXPECT_EQ(library->fetchAlbum("Same")->localIdentifier, first);
}

TEST_F(LibraryTest, MoviesAreListedNewestFirst) {
    std::vector<std::string> added;
    for (int i = 0; i < 3; ++i) {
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
    for (size_t i = 1; i < movies.size(); ++i) EXPECT_GE(movies[i - 1].creationDate, movies[i].creationDate);
}

}  // namespace
}  // namespace vf::photos::testing
