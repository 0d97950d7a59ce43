// The album, the first-frame thumbnail and the movie picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <fstream>
#include <mutex>

#include "engine/reel_toast.h"
#include "engine/reel_video_editor.h"
#include "engine/tests/engine_fixtures.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/user_defaults.h"
#include "platform/view_controller.h"
#include "platform/window.h"
#include "testsupport/untrusted_input.h"

namespace vf::engine {
namespace {

using namespace vf::engine::test;

// Turns the event loop of the calling thread until done() holds or ms have passed, so work queued
// for the main thread moves on while a test waits. done() runs many times and once more at the
// end, which lets a condition that came true in the last round count. It must therefore bear being
// called again after it has held.
template <typename Done>
bool waitFor(Done done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

// Gives each test an empty photo library of its own, with access granted, installed as the shared
// one that the engine saves into, and a short movie to save.
class Album : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = photos::PhotoLibrary::open(dir_ / "Library");
        ASSERT_TRUE(opened) << opened.error().description;
        // Take the plain pointer before ownership moves to the shared slot below. It is borrowed:
        // it serves the tests to look into the library and must not be used once TearDown has
        // replaced the shared library.
        library_ = opened.value().get();
        library_->setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
        platform::setSharedPhotoLibrary(std::move(opened.value()));
        // User defaults outlast a single test, so a note left by an earlier one would make the
        // checks for this key pass or fail wrongly.
        platform::UserDefaults::standard().removeObjectForKey(kAlbumCreatedKey);
        ColourClip c;
        c.seconds = 0.5;
        c.width = 64;
        c.height = 48;
        movie_ = makeColourClip(dir_ / "movie.mov", c);
    }
    // Members are destroyed after TearDown, so the shared library is let go while the folder it
    // was opened in still exists.
    void TearDown() override { platform::setSharedPhotoLibrary(nullptr); }

    struct Saved {
        // Atomic, because the completion runs on the library's queue while the test polls from the
        // main thread.
        std::atomic<int> calls{0};
        std::atomic<bool> success{false};
    };
    // Saves with an engine object that is gone as soon as the call returns.
    static void saveWithShortLivedEngine(const QUrl& movie, const QString& title, Saved& saved) {
        // The temporary editor dies at the end of this statement, usually before the save is
        // finished. The completion keeps a reference to saved, so the caller has to keep that
        // object alive until calls has risen.
        ReelVideoEditor().save(movie, title, [&saved](bool success, const std::optional<photos::Error>&) {
            // The result is stored before the count goes up, so a test that sees calls above 0
            // reads the final success value.
            saved.success = success;
            ++saved.calls;
        });
    }

    vf::test::TempDir dir_;
    photos::PhotoLibrary* library_ = nullptr;
    fs::path movie_;
};

TEST_F(Album, FirstSaveCreatesTheAlbumAndTheSecondReusesIt) {
    Saved first;
    saveWithShortLivedEngine(urlOf(movie_), QStringLiteral("Reels"), first);
    ASSERT_TRUE(waitFor([&] { return first.calls > 0; }));
    EXPECT_TRUE(first.success);
    // Keep the first album, as its identifier is what the second save is compared with.
    const auto album = library_->fetchAlbum("Reels");
    ASSERT_TRUE(album);
    // Noted on the main thread, once it turns.
    EXPECT_TRUE(waitFor([] { return platform::UserDefaults::standard().boolForKey(kAlbumCreatedKey); }));
    EXPECT_EQ(library_->fetchAlbumMembers(album->localIdentifier).size(), 1u);

    // Clear the note, so that finding it again after the second save would mean that another album
    // had been created.
    platform::UserDefaults::standard().removeObjectForKey(kAlbumCreatedKey);
    Saved second;
    saveWithShortLivedEngine(urlOf(movie_), QStringLiteral("Reels"), second);
    ASSERT_TRUE(waitFor([&] { return second.calls > 0; }));
    EXPECT_TRUE(second.success);
    // Compares identifiers, as two albums can carry the same title.
    EXPECT_EQ(library_->fetchAlbum("Reels")->localIdentifier, album->localIdentifier);
    EXPECT_EQ(library_->fetchAlbumMembers(album->localIdentifier).size(), 2u);
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kAlbumCreatedKey));  // nothing created
    // Leaves time for a completion that comes twice. The counts below must still be 1.
    QThread::msleep(20);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

// The library reports on its own queue; the user defaults are written on the main thread. While
// the main thread does not turn, the completion has come and the note is not written yet.
TEST_F(Album, AlbumCreatedIsNotedOnTheMainThread) {
    std::mutex mutex;
    std::condition_variable reported;
    bool done = false;
    bool notedBeforeTheMainThreadTurned = true;
    ReelVideoEditor().save(urlOf(movie_), QStringLiteral("Reels"), [&](bool, const std::optional<photos::Error>&) {
        // The flag is set and the signal given under the lock, so the waiting thread cannot miss
        // the change, nor leave the wait before this callback has let go of the mutex and finished
        // with the locals it refers to.
        std::lock_guard lock(mutex);
        done = true;
        reported.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        // Waits on the condition variable instead of waitFor, because waitFor would turn the event
        // loop and let the note be written. Blocked like this, the main thread can run nothing
        // that was queued for it.
        ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
        notedBeforeTheMainThreadTurned = platform::UserDefaults::standard().boolForKey(kAlbumCreatedKey);
    }
    EXPECT_FALSE(notedBeforeTheMainThreadTurned);
    // Now the event loop turns and the queued write gets its chance.
    EXPECT_TRUE(waitFor([] { return platform::UserDefaults::standard().boolForKey(kAlbumCreatedKey); }));
}

// A toast asked for on a worker is made on the main thread, in the key window.
TEST_F(Album, ToastFromAWorkerIsMadeOnTheMainThread) {
    platform::Window window;
    window.resize(375, 667);
    window.makeKeyAndVisible();
    bool returnedNothing = false;
    // On a worker the call hands back null, since the toast does not exist yet at that moment. The
    // flag is a plain bool: it is read after join(), which orders the write before the read.
    std::thread worker([&] { returnedNothing = ReelToast::showPositiveMessage(QStringLiteral("Saved")) == nullptr; });
    worker.join();
    EXPECT_TRUE(returnedNothing);  // not made there
    ToastLabel* toast = nullptr;
    // The main thread was blocked in join() until now, so the toast can appear once waitFor turns
    // the loop. The predicate stores what it finds, which leaves toast set for the checks below.
    ASSERT_TRUE(waitFor([&] { return (toast = window.findChild<ToastLabel*>()) != nullptr; }, 5000));
    EXPECT_EQ(toast->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(toast->text(), QStringLiteral("Saved"));
    EXPECT_EQ(toast->palette().color(QPalette::Window), QColor(0, 255, 0));
}

TEST_F(Album, TwoSavesAtOnceMakeOneAlbum) {
    Saved a, b;
    saveWithShortLivedEngine(urlOf(movie_), QStringLiteral("Trip"), a);
    // Starts without waiting for the first save, so both may look for the album before either has
    // made it. A find and a create that were not held together would then give two albums named
    // "Trip".
    saveWithShortLivedEngine(urlOf(movie_), QStringLiteral("Trip"), b);
    ASSERT_TRUE(waitFor([&] { return a.calls > 0 && b.calls > 0; }));
    EXPECT_TRUE(a.success);
    EXPECT_TRUE(b.success);
    const auto album = library_->fetchAlbum("Trip");
    ASSERT_TRUE(album);
    // fetchAlbum gives back one album. If the saves had made two, this one would hold a single
    // movie.
    EXPECT_EQ(library_->fetchAlbumMembers(album->localIdentifier).size(), 2u);
    // Every album titled "Trip" holds both movies: there is only the one.
    const auto movies = library_->fetchMovies();
    EXPECT_EQ(movies.size(), 2u);
}

TEST_F(Album, SavingWithoutAccessReportsTheLibrarysError) {
    // Access is taken away after SetUp granted it, so the library itself refuses the save and its
    // error has to reach the completion unchanged.
    library_->setAuthorizationStatus(photos::AuthorizationStatus::Denied);
    std::atomic<int> calls{0};
    std::optional<photos::Error> error;
    std::mutex mutex;
    ReelVideoEditor().save(urlOf(movie_), QStringLiteral("Reels"),
                           [&](bool success, const std::optional<photos::Error>& e) {
                               // An optional error cannot be atomic, so the mutex guards it. The
                               // count goes up while the lock is still held.
                               std::lock_guard lock(mutex);
                               EXPECT_FALSE(success);
                               error = e;
                               ++calls;
                           });
    ASSERT_TRUE(waitFor([&] { return calls > 0; }));
    // calls can be seen above 0 while the callback is still inside its lock. Taking the mutex here
    // waits until it has left, and then error can be read.
    std::lock_guard lock(mutex);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, photos::Error::Code::AccessDenied);
    EXPECT_FALSE(library_->fetchAlbum("Reels"));
}

TEST_F(Album, GetAlbumFindsOrCreatesAndCreateAlbumAlwaysMakesANewOne) {
    // One counter runs through the three calls, and the waits expect 1, 2 and 3 in turn. Each
    // callback stores its album before it counts, so the album is complete once the total is
    // reached.
    std::atomic<int> calls{0};
    std::optional<photos::Album> got;
    ReelVideoEditor().getAlbum(QStringLiteral("Holiday"), [&](const std::optional<photos::Album>& album) {
        got = album;
        ++calls;
    });
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->title, "Holiday");
    // Noted on the main thread, once it turns.
    EXPECT_TRUE(waitFor([] { return platform::UserDefaults::standard().boolForKey(kAlbumCreatedKey); }));

    std::optional<photos::Album> again;
    ReelVideoEditor().getAlbum(QStringLiteral("Holiday"), [&](const std::optional<photos::Album>& album) {
        again = album;
        ++calls;
    });
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    ASSERT_TRUE(again);
    // The same identifier shows that the second call found the album and did not make another with
    // that title.
    EXPECT_EQ(again->localIdentifier, got->localIdentifier);

    std::optional<photos::Album> created;
    ReelVideoEditor().createAlbum(QStringLiteral("Holiday"), [&](const std::optional<photos::Album>& album) {
        created = album;
        ++calls;
    });
    ASSERT_TRUE(waitFor([&] { return calls == 3; }));
    ASSERT_TRUE(created);
    // Creating does not look for the title first, so there are now two albums named "Holiday" with
    // different identifiers.
    EXPECT_NE(created->localIdentifier, got->localIdentifier);
}

// Gives the tests a key window for toasts to appear in and a root controller from which screens
// can be presented.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = new platform::Window();
        window_->resize(375, 667);
        root_ = new platform::ViewController();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override { delete window_; }

    vf::test::TempDir dir_;
    platform::Window* window_ = nullptr;
    platform::ViewController* root_ = nullptr;
};

TEST_F(ScreenTest, ThumbnailIsTheUprightFirstFrameOrARedToast) {
    ColourClip c;
    c.seconds = 0.5;
    c.width = 48;
    c.height = 64;
    // The file stores this picture as 64 x 48, turned a quarter. A thumbnail that ignored the
    // matrix would come out in that size and fail the check for 48 x 64.
    c.portrait = true;
    const auto movie = makeColourClip(dir_ / "portrait.mov", c);
    const QImage thumbnail = ReelVideoEditor().generateThumbnail(urlOf(movie));
    ASSERT_EQ(thumbnail.size(), QSize(48, 64));
    // The halves meet at y = 32, so y = 5 lies well inside the upper one and y = 58 well inside
    // the lower one.
    EXPECT_GT(qRed(thumbnail.pixel(24, 5)), 180);    // red on top
    EXPECT_GT(qBlue(thumbnail.pixel(24, 58)), 180);  // blue below
    // No toast so far, so the one counted further down must come from the text file.
    EXPECT_EQ(window_->findChildren<ToastLabel*>().size(), 0);

    const auto text = dir_ / "notes.txt";
    { std::ofstream(text) << "not a movie"; }
    EXPECT_TRUE(ReelVideoEditor().generateThumbnail(urlOf(text)).isNull());
    const auto toasts = window_->findChildren<ToastLabel*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.front()->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_FALSE(toasts.front()->text().isEmpty());
}

// A playlist named like a movie gives no thumbnail, says so, and fetches nothing it lists.
TEST_F(ScreenTest, ThumbnailOfAPlaylistIsARedToastAndFetchesNothing) {
    vf::test::LoopbackListener server;
    // Without a listening port, the count of 0 connections at the end would prove nothing.
    ASSERT_NE(server.port(), 0);
    const auto playlist = dir_ / "holiday.mov";
    vf::test::writeHlsPlaylist(playlist, server.url("seg.ts"));
    EXPECT_TRUE(ReelVideoEditor().generateThumbnail(urlOf(playlist)).isNull());
    const auto toasts = window_->findChildren<ToastLabel*>();
    ASSERT_EQ(toasts.size(), 1);
    // The message names the file, so the user can tell which movie could not be used.
    EXPECT_TRUE(toasts.front()->text().contains("holiday.mov")) << toasts.front()->text().toStdString();
    EXPECT_EQ(server.connections(), 0);
}

// One object is both the presenting screen and the picker's delegate, as startMediaBrowser takes a
// single argument for the two roles. The callback stays empty because nothing is picked in the
// test.
class PickerDelegateScreen : public platform::ViewController, public platform::ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController*,
                                                            const QVariantMap&) override {}
};

TEST_F(ScreenTest, MediaBrowserPresentsAMoviePickerWhenTheSourceExists) {
    auto* screen = new PickerDelegateScreen();
    root_->presentViewController(screen, false);
    // The screen must be up before it can present the picker in its turn.
    ASSERT_TRUE(waitFor([&] { return root_->presentedViewController() == screen; }, 5000));

    ReelVideoEditor().startMediaBrowser(screen, platform::ImagePickerSourceType::PhotoLibrary);
    ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() != nullptr; }, 5000));
    auto* picker = dynamic_cast<platform::ImagePickerController*>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mediaTypes(), QStringList{platform::kMediaTypeMovie});
    EXPECT_TRUE(picker->allowsEditing());
    // The delegate is the second base class and usually lies at another address than the screen
    // itself. The cast gives the address of that base, which is what the picker holds.
    EXPECT_EQ(picker->delegate(), static_cast<platform::ImagePickerControllerDelegate*>(screen));

    // This part runs on machines without a camera, where asking for the camera must present
    // nothing. Elsewhere it is skipped.
    if (!platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera)) {
        // The first picker has to go, or the null expected at the end could never be seen.
        screen->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() == nullptr; }, 5000));
        ReelVideoEditor().startMediaBrowser(screen, platform::ImagePickerSourceType::Camera);
        // One round of events gives a presentation that was merely queued the chance to show up
        // before the check.
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

}  // namespace
}  // namespace vf::engine
