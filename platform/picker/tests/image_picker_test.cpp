// The movie picker on a library in a scratch folder: newest first, picking, cancelling, importing.
#include "platform/alert_controller.h"
#include "platform/collection_view.h"
#include "platform/dispatch.h"
#include "platform/image_view.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/movie_grid_cell.h"
#include "platform/picker/movie_thumbnail.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

// Collects the picked URLs and closes the picker on each pick; the tests read `picked` to see how
// often and with which file they were called.
class RecordingDelegate : public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                            const QVariantMap& info) override {
        picked << info.value(kImagePickerMediaURL).toUrl();
        picker->dismissViewControllerAnimated(true);
    }
    QList<QUrl> picked;
};

// Puts the picker over a fresh library for each test, while the two source clips are made once for
// the whole suite. The tests share those clips, so they must import them and leave the files as
// they are.
class ImagePickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        suiteDir = new vf::test::TempDir;
        vf::test::ClipOptions two;
        // The clips differ in length so that a cell's label tells which movie it shows: "0:02" for
        // older.mp4 and "0:03" for newer.mov.
        two.seconds = 2;
        two.audio = false;
        ASSERT_FALSE(vf::test::makeClip(*suiteDir / "older.mp4", two).empty());
        vf::test::ClipOptions three = two;
        three.seconds = 3;
        ASSERT_FALSE(vf::test::makeClip(*suiteDir / "newer.mov", three).empty());
    }
    static void TearDownTestSuite() { delete suiteDir; }

    void SetUp() override {
        auto opened = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        library = std::move(opened.value());
        root = new ViewController;
        window.setRootViewController(root);
        window.show();
    }

    // Library and delegate are set before presenting, and the wait lets the picker finish coming
    // up, so that a test can tap its cells at once.
    ImagePickerController* presentPicker() {
        auto* picker = new ImagePickerController;
        picker->setSourceType(ImagePickerSourceType::PhotoLibrary);
        picker->setMediaTypes({kMediaTypeMovie});
        picker->setDelegate(&delegate);
        picker->setPhotoLibrary(library);
        root->presentViewController(picker, true);
        test::waitUntil([&] { return !picker->isBeingPresented(); });
        return picker;
    }

    // A pointer, so that the folder is made and removed by the suite hooks and not during static
    // initialisation.
    static inline vf::test::TempDir* suiteDir = nullptr;
    vf::test::TempDir dir;
    std::shared_ptr<photos::PhotoLibrary> library;
    Window window;
    ViewController* root = nullptr;
    RecordingDelegate delegate;
};

// newer.mov is both made and imported last, so it has to take the first cell.
TEST_F(ImagePickerTest, ShowsMoviesNewestFirstAndHandsThePickedLibraryFile) {
    ASSERT_TRUE(library->importMovie(*suiteDir / "older.mp4").ok());
    ASSERT_TRUE(library->importMovie(*suiteDir / "newer.mov").ok());
    ImagePickerController* picker = presentPicker();
    CollectionView* grid = picker->gridScreen()->findChild<CollectionView*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->numberOfItems(), 2);
    auto* first = static_cast<MovieGridCell*>(grid->cellForItemAtIndexPath(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->durationLabel()->text(), "0:03") << "the newest movie comes first";
    EXPECT_EQ(static_cast<MovieGridCell*>(grid->cellForItemAtIndexPath(1))->durationLabel()->text(), "0:02");
    // Thumbnails are made on worker threads, so the picture may come after the cell.
    EXPECT_TRUE(test::waitUntil([&] { return !first->imageView()->image().isNull(); })) << "a thumbnail arrives";

    vf::test::tap(first);
    // No wait here: the tap itself hands on the pick.
    ASSERT_EQ(delegate.picked.size(), 1);
    const QString file = delegate.picked[0].toLocalFile();
    EXPECT_TRUE(file.startsWith(QString::fromStdString((dir.path() / "Library").string()))) << "the library's own file";
    EXPECT_TRUE(QFile::exists(file));
    // The cell can still be hit during the closing animation; this second tap must not reach the
    // delegate.
    vf::test::tapWhileMoving(first);  // again, while the picker leaves
    EXPECT_EQ(delegate.picked.size(), 1) << "one pick per picker";
    EXPECT_TRUE(test::waitUntil([&] { return root->presentedViewController() == nullptr; }));
}

// An empty library shows its message in place of movies, and Cancel closes the picker without
// calling the delegate's pick method.
TEST_F(ImagePickerTest, CancelDismissesAndHandsNothing) {
    ImagePickerController* picker = presentPicker();
    EXPECT_TRUE(picker->gridScreen()->findChild<QLabel*>()->text().contains("No Videos"));
    picker->cancelAction();
    EXPECT_TRUE(test::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    EXPECT_TRUE(delegate.picked.isEmpty());
}

// Covers both outcomes of one import path: a refusal shown as an alert over the picker, then a
// success that appears in the grid.
TEST_F(ImagePickerTest, ImportAddsAMovieAndRefusesOtherFilesWithAnAlert) {
    ImagePickerController* picker = presentPicker();
    const QString notAMovie = QString::fromStdString((dir.path() / "notes.mov").string());
    {
        QFile f(notAMovie);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name ends in .mov but the content is plain text, so the refusal has to come from
        // reading the file.
        f.write("these are not frames");
    }
    // Stands in for the file dialog, which would wait for a user.
    picker->setFileChooser([&](QWidget*) { return notAMovie; });
    picker->importAction();
    ASSERT_TRUE(test::waitUntil([&] { return picker->presentedViewController() != nullptr; }, 10000));
    auto* alert = dynamic_cast<AlertController*>(picker->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Import Failed");
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_TRUE(library->fetchMovies().empty());
    test::waitUntil([&] { return !alert->isBeingPresented(); });
    vf::test::tap(alert->buttonForAction(0));
    // The next import starts only once nothing is presented over the picker.
    ASSERT_TRUE(test::waitUntil([&] { return picker->presentedViewController() == nullptr; }));

    picker->setFileChooser([&](QWidget*) { return QString::fromStdString((*suiteDir / "older.mp4").string()); });
    picker->importAction();
    CollectionView* grid = picker->gridScreen()->findChild<CollectionView*>();
    // The copy runs on a worker and the grid changes after it is done, so the new item is waited
    // for.
    ASSERT_TRUE(test::waitUntil([&] { return grid->numberOfItems() == 1; }, 10000));
    EXPECT_EQ(library->fetchMovies().size(), 1u);
    EXPECT_TRUE(QFile::exists(QString::fromStdString((*suiteDir / "older.mp4").string()))) << "the original stays";
}

// Holds an import at a known point while every other owner lets the library go. The worker's share
// must then be the last one, keep the library open to the end of the copy and close it afterwards.
TEST_F(ImagePickerTest, AnImportStillCopyingKeepsTheLibraryOpenAfterThePickerAndOthersLetGo) {
    // The copy stops half-way until the picker is gone and the library's other holder let go.
    auto entered = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied, which the hook needs because std::function requires a
    // copyable callable.
    std::shared_future<void> released = release->get_future().share();
    photos::PhotoLibrary::Options options;
    options.folder = dir.path() / "Library";
    // The hook is called with the name of each step, and returning false lets the step go on. It
    // blocks at "copied"; since a promise can be set only once, a single import may run on this
    // library.
    options.failStepForTesting = [entered, released](std::string_view step) {
        if (step == "copied") {
            entered->set_value();
            released.wait();
        }
        return false;
    };
    // Lets go of the fixture's library before the same folder is opened again with the hook.
    library.reset();
    auto opened = photos::PhotoLibrary::open(std::move(options));
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    library = std::move(opened.value());

    ImagePickerController* picker = presentPicker();
    picker->setFileChooser([&](QWidget*) { return QString::fromStdString((*suiteDir / "older.mp4").string()); });
    picker->importAction();
    // From here the worker is known to be inside the import, so letting go of the library below
    // really happens mid-copy.
    ASSERT_EQ(entered->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    library.reset();
    root->dismissViewControllerAnimated(false);
    ASSERT_TRUE(test::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    // The test and the picker have let go by now; only then may the worker continue.
    release->set_value();
    // Waits until the worker is done, so that the folder can be opened afresh below.
    ASSERT_TRUE(waitForGlobalQueues(std::chrono::seconds(20)));

    // The import finished on an open library, which closed after it.
    opened = photos::PhotoLibrary::open(dir.path() / "Library");
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    EXPECT_EQ(opened.value()->fetchMovies().size(), 1u);
    // Finding the entry isn't enough: the library's records and its files must also agree after
    // the interrupted owners are gone.
    const auto check = opened.value()->checkConsistency();
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check.value().consistent());
}

// Moving the file out of the library's folder leaves its entry behind, so the picker has to show
// the movie as unavailable, refuse it with an alert, and accept it again once the file is back.
TEST_F(ImagePickerTest, AMovieWhoseFileIsMissingIsGreyedAndPickingItOpensNothing) {
    ASSERT_TRUE(library->importMovie(*suiteDir / "older.mp4").ok());
    auto newer = library->importMovie(*suiteDir / "newer.mov");
    ASSERT_TRUE(newer.ok());
    const std::filesystem::path file = newer.value().fileURL;
    const std::filesystem::path away = dir.path() / "away.mov";
    std::filesystem::rename(file, away);  // e.g. its disk is not connected

    ImagePickerController* picker = presentPicker();
    CollectionView* grid = picker->gridScreen()->findChild<CollectionView*>();
    ASSERT_EQ(grid->numberOfItems(), 2) << "the movie stays in the library";
    // The missing movie is the newer one and therefore first; the older one beside it shows that
    // only the affected cell is greyed.
    auto* missing = static_cast<MovieGridCell*>(grid->cellForItemAtIndexPath(0));
    auto* there = static_cast<MovieGridCell*>(grid->cellForItemAtIndexPath(1));
    EXPECT_FALSE(missing->isAvailable());
    EXPECT_LT(missing->imageView()->alpha(), 1.0) << "shown greyed";
    EXPECT_EQ(missing->durationLabel()->text(), "Unavailable");
    EXPECT_TRUE(there->isAvailable());
    EXPECT_EQ(there->durationLabel()->text(), "0:02");

    vf::test::tap(missing);
    ASSERT_TRUE(test::waitUntil([&] { return picker->presentedViewController() != nullptr; }));
    auto* alert = dynamic_cast<AlertController*>(picker->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Video Not Available");
    EXPECT_TRUE(delegate.picked.isEmpty()) << "no missing file is handed on";
    test::waitUntil([&] { return !alert->isBeingPresented(); });
    vf::test::tap(alert->buttonForAction(0));
    ASSERT_TRUE(test::waitUntil([&] { return picker->presentedViewController() == nullptr; }));

    // The file is back: the same tap picks it.
    std::filesystem::rename(away, file);
    // The test reloads nothing in between, so the tap has to look for the file again and not rely
    // on the earlier result.
    vf::test::tap(missing);
    ASSERT_EQ(delegate.picked.size(), 1);
    EXPECT_EQ(delegate.picked[0].toLocalFile().toStdString(), file.string());
}

TEST_F(ImagePickerTest, ClosingThePickerWhileThumbnailsAreMadeIsSafe) {
    ASSERT_TRUE(library->importMovie(*suiteDir / "older.mp4").ok());
    ASSERT_TRUE(library->importMovie(*suiteDir / "newer.mov").ok());
    // Every thumbnail waits on its worker thread until the picker is gone.
    struct Gate {
        // Workers that entered and left the grabber are counted apart: `entered` shows that work
        // is under way, and the two must match at the end.
        std::atomic<int> entered{0};
        std::atomic<int> left{0};
        std::promise<void> open;
        // Declared after `open` because its initialiser takes the future from it, and members are
        // initialised in order.
        std::shared_future<void> opened = open.get_future().share();
    };
    // Shared, because the grabber runs on workers and holds the gate through its own copy.
    auto gate = std::make_shared<Gate>();
    setMovieFrameGrabber([gate](const std::filesystem::path&, QSize size) {
        ++gate->entered;
        gate->opened.wait();
        ++gate->left;
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(Qt::red);
        return frame;
    });

    QPointer<ImagePickerController> picker(presentPicker());
    // At least one thumbnail must be in progress before the picker closes, or the test would prove
    // nothing.
    ASSERT_TRUE(test::waitUntil([&] { return gate->entered.load() > 0; }));
    root->dismissViewControllerAnimated(false);
    // A QPointer turns null when its object is destroyed, so this waits for the deletion and not
    // just the dismissal.
    ASSERT_TRUE(test::waitUntil([&] { return picker.isNull(); })) << "the picker and its grid are destroyed";

    gate->open.set_value();
    ASSERT_TRUE(waitForGlobalQueues(std::chrono::seconds(20)));
    test::settle();  // the finished thumbnails reach the main thread, which finds no picker to show them in
    // The grabber is process-wide; clearing it brings back the placeholders for the tests that
    // follow.
    setMovieFrameGrabber({});
    EXPECT_EQ(gate->left.load(), gate->entered.load());
}

// Durations round to whole seconds, so 6.6 gives "0:07", and hours appear only when needed: 3723
// is 3600 + 2 * 60 + 3, hence "1:02:03". A negative length shows as zero.
TEST(ImagePickerSourceTest, FormatsDurationsAndKnowsItsSources) {
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_EQ(formatDuration(0), "0:00");
    EXPECT_EQ(formatDuration(6.6), "0:07");
    EXPECT_EQ(formatDuration(754), "12:34");
    EXPECT_EQ(formatDuration(3723), "1:02:03");
    EXPECT_EQ(formatDuration(-1), "0:00");
}

}  // namespace
}  // namespace vf::platform
