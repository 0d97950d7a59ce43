// "My Videos": the movies the user finished, newest first, with thumbnails made on a worker
// thread, reached from the home screen; a tap opens the share screen on the movie.
#include "app/first_page_controller.h"
#include "platform/app_folders.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/image_view.h"
#include "platform/navigation_controller.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/movie_grid_cell.h"
#include "platform/picker/movie_thumbnail.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "result/finished_movies.h"
#include "result/my_videos_controller.h"
#include "result/register_screens.h"
#include "result/share_controller.h"
#include "media/playback/player_item.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QThread>

#include <cstdio>

#include <atomic>

#include <gtest/gtest.h>

namespace vf::result {
namespace {

namespace fs = std::filesystem;
using platform::test::waitUntil;

// Makes the file with its missing parent folders and stamps it with `when`, so a test can put
// files in a known order without waiting between writes. A failed ASSERT in here returns from this
// helper only; the calling test is marked as failed but runs on.
void touch(const QString& path, const QDateTime& when, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    ASSERT_TRUE(f.flush());  // before the time is set: a later write would set it again
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// The files are made with offsets of 10, 30, 20 and 40 seconds, so neither the order of creation
// nor its reverse gives the expected list; only the modification times do.
TEST(EditedMoviesTest, ListsMovieFilesNewestFirstAndLeavesOutTheRest) {
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path().string());
    // Starting an hour back keeps the stamped times, at most 70 seconds later, in the past.
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-3600);
    touch(root + "/croppedvideo1.mp4", t0.addSecs(10));
    touch(root + "/FinalVideo.mov", t0.addSecs(30));
    touch(root + "/EffectVideo/EffectVideo.m4v", t0.addSecs(20));
    touch(root + "/Movie.m4v", t0.addSecs(40));
    // The three files to be left out carry the newest times, so one that slipped through would
    // stand at the head of the list.
    touch(root + "/FinalVideo.m4a", t0.addSecs(50));                 // sound only
    touch(root + "/.FinalVideo.mov.a1b2c3.part", t0.addSecs(60));     // still being written
    touch(root + "/empty.mov", t0.addSecs(70), QByteArray());          // nothing in it
    QStringList names;
    // Paths relative to the root show that subfolders are searched too: the movie in EffectVideo
    // is reported together with its folder.
    for (const EditedMovie& m : editedMovies(root)) names << QDir(root).relativeFilePath(m.path);
    EXPECT_EQ(names, (QStringList{"Movie.m4v", "FinalVideo.mov", "EffectVideo/EffectVideo.m4v", "croppedvideo1.mp4"}));
    // A folder that does not exist counts as an empty one.
    EXPECT_TRUE(editedMovies(root + "/missing").isEmpty());
}

// A finished movie is kept under a name of its own with its date; finishing the same movie
// again gives the same file; a later render over the working file (renamed over it, as every
// render writes) leaves the kept movie as it was; two movies finished in the same second get
// names of their own; the kept file cannot be written.
TEST(FinishedMoviesTest, EachFinishedMovieIsKeptUnderANameOfItsOwnAndNeverChanges) {
    // The folder lies outside any temporary directory, so movies left by an earlier run could take
    // the expected name or raise the count of two at the end.
    QDir(finishedMoviesDirectory()).removeRecursively();
    const QString working = platform::documentsPath("FinalVideo.mov");
    // Puts a new file at the working path instead of writing into the old one. Writing in place
    // would also change every other name linked to the same data, which is not how a render
    // replaces the file.
    const auto writeWorking = [&](const QByteArray& bytes) {
        const QString part = working + ".part";
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // The system's rename replaces an existing target in one step; QFile::rename refuses when
        // the target exists, and from the second call on it does.
        ASSERT_EQ(::rename(QFile::encodeName(part).constData(), QFile::encodeName(working).constData()), 0);
    };
    // A file that cannot be opened reads as empty, so the comparisons with the expected bytes
    // fail.
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A fixed moment makes the whole name predictable: 7:05:31 becomes "07.05.31", with leading
    // zeros and with dots in place of colons.
    const QDateTime when(QDate(2026, 12, 18), QTime(7, 5, 31));
    writeWorking("captioned movie");
    const QUrl first = keepFinishedMovie(QUrl::fromLocalFile(working), when);
    EXPECT_EQ(QFileInfo(first.toLocalFile()).fileName(), "Video 2026-12-18 at 07.05.31.mov");
    EXPECT_EQ(QFileInfo(first.toLocalFile()).absolutePath(), QDir(finishedMoviesDirectory()).absolutePath());
    // Thirty seconds later a fresh name would read "07.06.01". Getting the first address back
    // shows that the unchanged movie was recognised and not kept twice.
    EXPECT_EQ(keepFinishedMovie(QUrl::fromLocalFile(working), when.addSecs(30)), first) << "finished again";
    // A movie that is already kept may be passed in again and comes back as it is.
    EXPECT_EQ(keepFinishedMovie(first, when.addSecs(30)), first);
    EXPECT_FALSE(QFileInfo(first.toLocalFile()).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));

    writeWorking("an unrelated movie");
    EXPECT_EQ(bytesOf(first.toLocalFile()), "captioned movie");
    // The same moment with other contents: the name is taken by a different movie, so " 2" goes in
    // before the extension.
    const QUrl second = keepFinishedMovie(QUrl::fromLocalFile(working), when);
    EXPECT_NE(second, first);
    EXPECT_EQ(QFileInfo(second.toLocalFile()).fileName(), "Video 2026-12-18 at 07.05.31 2.mov");
    EXPECT_EQ(bytesOf(first.toLocalFile()), "captioned movie");
    EXPECT_EQ(bytesOf(second.toLocalFile()), "an unrelated movie");

    QStringList listed;
    for (const EditedMovie& m : editedMovies(finishedMoviesDirectory())) listed << QFileInfo(m.path).fileName();
    // Four calls were made to keep a movie, but only two different movies were kept.
    EXPECT_EQ(listed.size(), 2);
    QFile::remove(working);
    QDir(finishedMoviesDirectory()).removeRecursively();
}

// One clip of one second is made for the whole suite. Each test copies it to stand for both the
// editor's working files and the finished movies, and installs its own photo library and frame
// grabber; TearDown takes these out again.
class MyVideosTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        movie = test::makeClip(*clips / "clip.mov", o);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        // The clip is made in SetUpTestSuite. When that failed, this fatal failure keeps the test
        // body from running, while TearDown still runs.
        ASSERT_FALSE(movie.empty());
        platform::Screen::mainScreen().setSize({375, 812});
        auto made = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(made.ok());
        platform::setSharedPhotoLibrary(std::move(made.value()));
        registerScreens(board);
        // The editor's working files in Documents: never listed.
        for (const char* working : {"croppedvideo1.mp4", "FinalVideo.mov", "EffectVideo/EffectVideo.m4v"}) {
            const QString path = platform::documentsPath(working);
            QDir().mkpath(QFileInfo(path).absolutePath());
            // QFile::copy never overwrites, so a file left at this path would make the copy fail.
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(QString::fromStdString(movie.string()), path));
            written << path;
        }
        // Two finished movies, the newest last.
        const QDateTime t0 = QDateTime::currentDateTime().addSecs(-600);
        // The files are stamped one minute apart, ten and nine minutes ago, so `finished` runs
        // from oldest to newest, the reverse of the list on the screen.
        for (int i = 0; i < int(names.size()); ++i) {
            const QString path = QDir(finishedMoviesDirectory()).filePath(names[size_t(i)]);
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(QString::fromStdString(movie.string()), path));
            QFile f(path);
            // ReadWrite gives the open file that setFileTime needs without emptying it, as
            // WriteOnly would.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(t0.addSecs(60 * i), QFileDevice::FileModificationTime));
            finished << path;
        }
        // Thumbnails come from a grabber that tells which thread it ran on and paints a colour.
        platform::setMovieFrameGrabber([this](const fs::path&, QSize size) {
            // Only a grab on the main thread is recorded, so the flag means something only after a
            // thumbnail has arrived.
            if (QThread::currentThread() == qApp->thread()) grabbedOnMainThread = true;
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(10, 200, 30));
            return image;
        });
    }
    void TearDown() override {
        // The grabber holds a pointer to this fixture, which is destroyed after TearDown, so it
        // has to go first.
        platform::setMovieFrameGrabber({});
        platform::setSharedPhotoLibrary(nullptr);
        for (const QString& path : written) QFile::remove(path);
        QDir(finishedMoviesDirectory()).removeRecursively();
    }

    const std::vector<QString> names{"Video 2026-12-17 at 10.00.00.mov", "Video 2026-12-17 at 10.01.00.mp4"};
    static inline test::TempDir* clips = nullptr;
    static inline fs::path movie;
    test::TempDir dir;
    platform::Storyboard board;
    QStringList written, finished;
    // Atomic because the grabber may run on a worker thread while the test reads the flag on the
    // main thread.
    std::atomic<bool> grabbedOnMainThread{false};
};

// Follows the whole path with real taps: home, list, share screen, and back to home.
TEST_F(MyVideosTest, HomeLeadsToTheListAndAMovieOpensTheShareScreen) {
    platform::Window window;
    auto* home = new app::FirstPageController;
    home->setStoryboard(&board);
    auto* nav = new platform::NavigationController(home);
    window.setRootViewController(nav);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return home->isVisible(); }));
    ASSERT_TRUE(home->myVideosButton->isVisible());
    EXPECT_EQ(home->myVideosButton->title(), "My Videos");

    vf::test::tap(home->myVideosButton);
    auto* list = qobject_cast<MyVideosController*>(home->presentedViewController());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !list->isBeingPresented(); }));
    ASSERT_EQ(list->grid->numberOfItems(), 2) << "the finished movies, and no working file";
    EXPECT_EQ(list->movies()[0].path, finished[1]) << "newest first";
    EXPECT_EQ(list->movies()[1].path, finished[0]);
    EXPECT_FALSE(list->emptyLabel->isVisible());

    // Each cell gets its movie's picture and length once they arrive, read off the main thread.
    ASSERT_TRUE(waitUntil([&] { return !list->thumbnailFor(finished[0]).isNull() && !list->thumbnailFor(finished[1]).isNull(); }, 10000));
    // Checked after both thumbnails are there; before that the flag would be false merely because
    // nothing had been grabbed.
    EXPECT_FALSE(grabbedOnMainThread);
    for (int item = 0; item < 2; ++item) {
        auto* cell = static_cast<platform::MovieGridCell*>(list->grid->cellForItemAtIndexPath(item));
        ASSERT_NE(cell, nullptr);
        // This is the colour the test's grabber paints, so the picture in the cell came through
        // it.
        EXPECT_EQ(cell->imageView()->image().pixelColor(2, 2), QColor(10, 200, 30));
        EXPECT_EQ(cell->durationLabel()->text(), "0:01");
    }

    // A tap: the share screen on that movie.
    vf::test::tap(list->grid->cellForItemAtIndexPath(1));
    auto* share = qobject_cast<ShareController*>(list->presentedViewController());
    ASSERT_NE(share, nullptr);
    // Item 1 is the older movie because the newest comes first, hence finished[0].
    EXPECT_EQ(share->shareurl, QUrl::fromLocalFile(finished[0]));
    ASSERT_TRUE(waitUntil([&] { return !share->isBeingPresented(); }));
    // The address alone shows only the hand-over; the player's asset shows that the screen really
    // loaded that movie.
    ASSERT_TRUE(share->playerItem1 && share->playerItem1->asset());
    EXPECT_EQ(QString::fromStdString(share->playerItem1->asset()->location()), finished[0]);

    // Back from the list: home again.
    share->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return list->presentedViewController() == nullptr; }));
    // The pointer turns null when the list is deleted, so the wait below proves that Back destroys
    // the screen and does not just hide it.
    QPointer<MyVideosController> gone(list);
    vf::test::tap(list->backButton);
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace vf::result
