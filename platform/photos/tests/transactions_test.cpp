// A change block lands as a whole or not at all: catalogue rows and files together.
#include "platform/photos/tests/library_fixture.h"

#include <atomic>
#include <future>
#include <thread>

namespace vf::photos::testing {
namespace {

using Code = Error::Code;

TEST_F(LibraryTest, SuccessfulBlockLandsAssetAndCopiedFile) {
    std::string id;
    // The identifier is handed out inside the block, before anything is committed. The checks
    // below rely on the finished row carrying that same identifier.
    const auto error = library->performChangesAndWait([&](ChangeRequests& c) { id = c.createVideoAsset(landscapeClip()); });
    ASSERT_FALSE(error) << error->description;

    const auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 1u);
    const Asset& movie = movies[0];
    EXPECT_EQ(movie.localIdentifier, id);
    EXPECT_EQ(movie.mediaType, MediaType::Video);
    EXPECT_NEAR(movie.duration, 0.5, 0.05);
    EXPECT_EQ(movie.pixelWidth, 160);
    EXPECT_EQ(movie.pixelHeight, 120);
    EXPECT_EQ(movie.fileURL.parent_path(), folder / "Movies");
    EXPECT_EQ(readBytes(movie.fileURL), readBytes(landscapeClip()));  // a copy, byte for byte
    EXPECT_TRUE(std::filesystem::exists(landscapeClip()));            // the original stays
    EXPECT_EQ(library->fileURL(id), movie.fileURL);
    // The listing includes hidden temporaries, so a list of exactly one name also shows that no
    // half-copied file was left behind.
    EXPECT_EQ(movieFolderEntries(folder), std::vector<std::string>{movie.fileURL.filename().string()});
}

// One way to break an otherwise valid block. Each case sets a single cause, either a step name or
// one of the two flags, so the expected code can be traced to it.
struct FailingBlockCase {
    const char* name;
    const char* failStep;  // injected failure, or nullptr
    bool secondFileMissing;
    bool unknownAlbumMember;
    Code expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const FailingBlockCase& c, std::ostream* os) { *os << c.name; }

class FailingBlockTest : public LibraryTest, public ::testing::WithParamInterface<FailingBlockCase> {};

TEST_P(FailingBlockTest, LeavesNoRowAndNoFile) {
    const FailingBlockCase& tc = GetParam();
    // The hook is part of the options given at opening, so injecting a failure means reopening the
    // library. Cases without a step keep the library that is already open.
    if (tc.failStep) {
        PhotoLibrary::Options options;
        options.failStepForTesting = [step = std::string(tc.failStep)](std::string_view s) { return s == step; };
        reopen(std::move(options));
    }
    // The valid requests come first: a movie, an album and a membership are asked for before the
    // bad one. The checks below therefore show that good parts of a block do not survive a later
    // failure.
    const auto error = library->performChangesAndWait([&](ChangeRequests& c) {
        const auto first = c.createVideoAsset(landscapeClip());
        const auto album = c.createAlbum("Holiday");
        c.addAssets(album, {first});
        c.createVideoAsset(tc.secondFileMissing ? dir / "missing.mov" : portraitClip());
        if (tc.unknownAlbumMember) c.addAssets(album, {"00000000-0000-0000-0000-000000000000"});
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, tc.expected) << error->description;
    EXPECT_FALSE(error->description.empty());
    EXPECT_TRUE(library->fetchMovies().empty());
    EXPECT_FALSE(library->fetchAlbum("Holiday"));
    // Hidden temporaries count here too, so neither a placed movie nor a partly copied one may
    // remain, whichever step failed.
    EXPECT_TRUE(movieFolderEntries(folder).empty());

    // The library still works after the failure.
    reopen();
    // The reopening above used default options, so no step fails on purpose any more. The single
    // movie found afterwards comes from this block alone, since the failed one must have added
    // nothing.
    EXPECT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.createVideoAsset(landscapeClip()); }));
    EXPECT_EQ(library->fetchMovies().size(), 1u);
}

// The last argument turns a case's name into the test's suffix, as in
// Photos/FailingBlockTest.LeavesNoRowAndNoFile/CopyFails. GoogleTest requires these names to be
// unique and made of letters, digits or underscores, so a new case needs a name without spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(
    Photos, FailingBlockTest,
    ::testing::Values(FailingBlockCase{"SecondFileMissing", nullptr, true, false, Code::FileNotFound},
                      FailingBlockCase{"UnknownAlbumMember", nullptr, false, true, Code::NotFound},
                      FailingBlockCase{"CopyFails", "copied", false, false, Code::Storage},
                      FailingBlockCase{"FailsAfterFilesPlaced", "renamed", false, false, Code::Storage},
                      FailingBlockCase{"CommitFails", "before-commit", false, false, Code::Storage}),
    [](const ::testing::TestParamInfo<FailingBlockCase>& param) { return std::string(param.param.name); });

TEST_F(LibraryTest, DeleteRemovesRowFileAndMembershipAndFailedDeleteRestoresThem) {
    std::string keep, drop, album;
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) {
        keep = c.createVideoAsset(landscapeClip());
        drop = c.createVideoAsset(portraitClip());
        album = c.createAlbum("Trip");
        c.addAssets(album, {keep, drop});
    }));
    // The path is taken while the asset still exists, because after the deletion the library has
    // no row left to look it up by.
    const auto dropFile = *library->fileURL(drop);

    // A block that deletes and then fails puts the file and the rows back.
    auto error = library->performChangesAndWait([&](ChangeRequests& c) {
        // The valid deletion precedes the unknown identifier, so the failure arrives when there is
        // already a deletion to undo.
        c.deleteAssets({drop});
        c.deleteAssets({"no-such-asset"});
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, Code::NotFound);
    EXPECT_TRUE(std::filesystem::exists(dropFile));
    EXPECT_EQ(library->fetchAlbumMembers(album).size(), 2u);
    // Two entries with hidden files counted means both movies are back under visible or original
    // names and no extra deletion file lies beside them.
    EXPECT_EQ(movieFolderEntries(folder).size(), 2u);

    error = library->performChangesAndWait([&](ChangeRequests& c) { c.deleteAssets({drop}); });
    ASSERT_FALSE(error) << error->description;
    EXPECT_FALSE(library->fetchAsset(drop));
    EXPECT_FALSE(std::filesystem::exists(dropFile));
    const auto members = library->fetchAlbumMembers(album);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].localIdentifier, keep);
    EXPECT_EQ(movieFolderEntries(folder).size(), 1u);
}

TEST_F(LibraryTest, AssetCreatedAndDeletedInOneBlockLeavesNoFile) {
    // The deletion names an asset that exists only as a request of the same block, so later
    // requests have to see the earlier ones.
    ASSERT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) {
        const auto id = c.createVideoAsset(landscapeClip());
        c.deleteAssets({id});
    }));
    EXPECT_TRUE(library->fetchMovies().empty());
    EXPECT_TRUE(movieFolderEntries(folder).empty());
}

TEST_F(LibraryTest, PerformChangesRunsBlockAndCompletionOnAWorkerThread) {
    std::promise<std::tuple<bool, std::optional<Error>, std::thread::id, std::thread::id>> done;
    auto result = done.get_future();
    // The block writes these two values and the completion or the test reads them later, so shared
    // ownership keeps them alive across the threads.
    auto blockThread = std::make_shared<std::thread::id>();
    auto id = std::make_shared<std::string>();
    library->performChanges(
        [blockThread, id](ChangeRequests& c) {
            *blockThread = std::this_thread::get_id();
            *id = c.createVideoAsset(landscapeClip());
        },
        [&done, blockThread](bool success, std::optional<Error> error) {
            // Fulfilling the promise passes both thread identifiers to the test at once. It also
            // orders the block's write to the asset identifier before the test's read of it after
            // get().
            done.set_value({success, std::move(error), *blockThread, std::this_thread::get_id()});
        });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto [success, error, inBlock, inCompletion] = result.get();
    EXPECT_TRUE(success);
    EXPECT_FALSE(error);
    // Both are compared with the test's own thread only; the block and the completion need not
    // share one worker.
    EXPECT_NE(inBlock, std::this_thread::get_id());
    EXPECT_NE(inCompletion, std::this_thread::get_id());
    EXPECT_TRUE(library->fetchAsset(*id));  // the placeholder's identifier names the new asset
}

TEST_F(LibraryTest, ChangesNeedAccess) {
    // The clip exists and the request is valid, so the status is the only reason left for a
    // refusal.
    for (auto status : {AuthorizationStatus::NotDetermined, AuthorizationStatus::Denied, AuthorizationStatus::Restricted}) {
        library->setAuthorizationStatus(status);
        const auto error = library->performChangesAndWait([&](ChangeRequests& c) { c.createVideoAsset(landscapeClip()); });
        ASSERT_TRUE(error) << toString(status);
        EXPECT_EQ(error->code, Code::AccessDenied);
    }
    EXPECT_TRUE(library->fetchMovies().empty());
    EXPECT_TRUE(movieFolderEntries(folder).empty());

    library->setAuthorizationStatus(AuthorizationStatus::Limited);  // adding still works when limited
    EXPECT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.createVideoAsset(landscapeClip()); }));
}

TEST_F(LibraryTest, FetchesDoNotWaitWhileAMovieIsCopied) {
    std::future<size_t> fetched;
    bool answeredDuringCopy = false;
    PhotoLibrary::Options options;
    // The hook serves as a window into the running block, not as a failure: it returns false for
    // every step, so the block goes on to commit.
    options.failStepForTesting = [&](std::string_view step) {
        if (step == "copied" && !fetched.valid()) {  // the picker lists movies during the copy
            fetched = std::async(std::launch::async, [&] { return library->fetchMovies().size(); });
            // Waiting here holds the block at this step. If a fetch needed something the block
            // keeps until it ends, the wait would run out after five seconds, the flag would stay
            // false and the block would continue, so the test fails instead of hanging.
            answeredDuringCopy = fetched.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        }
        return false;
    };
    reopen(std::move(options));
    EXPECT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.createVideoAsset(landscapeClip()); }));
    ASSERT_TRUE(fetched.valid());
    EXPECT_EQ(fetched.get(), 0u);  // the movie is not listed before its block lands
    EXPECT_TRUE(answeredDuringCopy);
    EXPECT_EQ(library->fetchMovies().size(), 1u);
}

TEST_F(LibraryTest, BlocksFromManyThreadsAllLand) {
    constexpr int kAsync = 6, kSync = 4;
    std::atomic<int> succeeded{0};
    std::promise<void> allDone;
    // The counter starts at the full 6 before the first block is queued. Counting up as blocks are
    // queued could reach zero early and set the promise twice.
    std::atomic<int> remaining{kAsync};
    for (int i = 0; i < kAsync; ++i) {
        library->performChanges([&](ChangeRequests& c) { c.createVideoAsset(landscapeClip()); },
                                [&](bool success, std::optional<Error>) {
                                    // Success is counted before the remaining count drops, so once
                                    // the promise is set every asynchronous success is already
                                    // included.
                                    if (success) ++succeeded;
                                    if (--remaining == 0) allDone.set_value();
                                });
    }
    std::thread other([&] {
        for (int i = 0; i < kSync; ++i) {
            // No error means the block landed, hence the negation.
            if (!library->performChangesAndWait([&](ChangeRequests& c) { c.createVideoAsset(portraitClip()); }))
                ++succeeded;
            library->fetchMovies();
        }
    });
    // After the join and the wait below, both groups of blocks are done, so the totals are final:
    // 6 + 4 = 10 successes, rows and files.
    other.join();
    ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(succeeded, kAsync + kSync);
    EXPECT_EQ(library->fetchMovies().size(), size_t(kAsync + kSync));
    EXPECT_EQ(movieFolderEntries(folder).size(), size_t(kAsync + kSync));
}

}  // namespace
}  // namespace vf::photos::testing
