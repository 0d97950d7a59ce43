// The home screen: background by screen height, title, picking a movie and handing it to the
// editor, cancelling, the camera without a device, the more-apps button and the "editcontrol"
// transition.
#include "app/app_delegate.h"
#include "app/first_page_controller.h"
#include "app/sample_movie_controller.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"
#include "platform/navigation_item.h"
#include "platform/player/player_view_controller.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/image_view.h"
#include "platform/navigation_bar.h"
#include "platform/navigation_controller.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace vf::app {
namespace {

using platform::test::waitUntil;

// Registered under "EditVideoController" in place of the editor.
class StandInEditor : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl editurl MEMBER editurl)
public:
    // As a Q_PROPERTY member it can be set by name, so code that does not know this type can still
    // hand it a URL.
    QUrl editurl;
    // Frozen during viewDidLoad. Comparing this copy, not editurl, shows that the URL arrived
    // before the screen loaded; a URL set later would leave it empty.
    QUrl editurlAtLoad;
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        editurlAtLoad = editurl;  // inputs are set before the screen loads
    }
};

// The clips are made once for the suite, since they are only read. The photo library, storyboard
// and window are built anew for each test, so picks and editors from one test do not reach the
// next.
class HomeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        o.audio = false;
        ASSERT_FALSE(vf::test::makeClip(*clips / "a.mp4", o).empty());
        ASSERT_FALSE(vf::test::makeClip(*clips / "b.mp4", o).empty());
    }
    static void TearDownTestSuite() { delete clips; }

    // Exactly two movies go in, because pickMovie() expects a grid of two items and the tests pick
    // items 0 and 1.
    void SetUp() override {
        auto opened = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(opened.ok());
        ASSERT_TRUE(opened.value()->importMovie(*clips / "a.mp4").ok());
        ASSERT_TRUE(opened.value()->importMovie(*clips / "b.mp4").ok());
        platform::setSharedPhotoLibrary(std::move(opened.value()));
        // The factory runs for each editor the storyboard creates and records it in editors, so
        // the list also tells whether an editor was ever made, even one that has gone since.
        board.registerViewController("EditVideoController", [this] {
            auto* e = new StandInEditor;
            editors << e;
            return e;
        });
        // Both transitions lead to the same kind of controller, so a difference in what the editor
        // receives can only come from the transition's identifier.
        board.registerSegue("editcontrol", "EditVideoController");
        board.registerSegue("trimcontrol", "EditVideoController");
    }
    // TearDown() runs before the fixture's members are destroyed, so the process-wide library is
    // cleared while the folder in dir that it was opened on still exists.
    void TearDown() override { platform::setSharedPhotoLibrary(nullptr); }

    // Builds the window with the home screen as the navigation root, at `height` points.
    void showHome(int height = 812) {
        // The screen size must be set first: the window takes its size from it and the home screen
        // chooses its background by it. A second call in the same test replaces the window and
        // repoints home and nav, so pointers into the earlier screens must not be kept across it.
        platform::Screen::mainScreen().setSize({375, height});
        window = std::make_unique<platform::Window>();
        home = new FirstPageController;
        home->setStoryboard(&board);
        nav = new platform::NavigationController(home);
        window->setRootViewController(nav);
        window->show();
    }

    // Taps the gallery button, waits for the picker and taps the movie at `item`.
    void pickMovie(int item) {
        vf::test::tap(home->galleryButton);
        auto* picker = dynamic_cast<platform::ImagePickerController*>(home->presentedViewController());
        // A failed ASSERT here leaves only this helper, not the calling test. Callers therefore go
        // on to check the result of waitForEditor() for null.
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !picker->isBeingPresented(); }));
        auto* grid = picker->gridScreen()->findChild<platform::CollectionView*>();
        ASSERT_EQ(grid->numberOfItems(), 2);
        QWidget* cell = grid->cellForItemAtIndexPath(item);
        vf::test::tap(cell);
    }

    // While the picker is still the presented controller the cast gives null and polling goes on.
    // An editor counts only once its presentation has finished. The outcome of the wait itself is
    // not returned: if no editor shows up in time, the caller gets null.
    StandInEditor* waitForEditor() {
        StandInEditor* editor = nullptr;
        waitUntil([&] {
            editor = dynamic_cast<StandInEditor*>(home->presentedViewController());
            return editor && !editor->isBeingPresented();
        });
        return editor;
    }

    void TearDownWindow() { window.reset(); }

    static inline vf::test::TempDir* clips = nullptr;
    vf::test::TempDir dir;
    platform::Storyboard board;
    // The pointers turn null when an editor is destroyed, but the entries stay, so size() counts
    // the editors ever created, not those still alive.
    QList<QPointer<StandInEditor>> editors;
    // Declared after board, and so destroyed before it: the home screen shown in the window holds
    // a pointer to board.
    std::unique_ptr<platform::Window> window;
    FirstPageController* home = nullptr;
    platform::NavigationController* nav = nullptr;
};

TEST_F(HomeTest, BackgroundFollowsScreenHeight) {
    // 811 and 812 sit on either side of the switch: 812 and above get homeBgX, anything lower gets
    // homeBg. The other heights check points further from that edge.
    const struct {
        int height;
        const char* image;
    } cases[] = {{812, "homeBgX"}, {811, "homeBg"}, {896, "homeBgX"}, {667, "homeBg"}, {480, "homeBg"}};
    for (const auto& c : cases) {
        showHome(c.height);
        const QImage expected = platform::Bundle::main().imageNamed(c.image);
        // Two null images compare equal, so without this check a picture absent from the bundle
        // could let the comparison below pass.
        ASSERT_FALSE(expected.isNull()) << c.image;
        EXPECT_EQ(home->homeBg->image(), expected) << c.height;
        EXPECT_EQ(window->size(), QSize(375, c.height));
    }
    // The main screen is shared by the whole process, so the last height tried, 480, is replaced
    // by showHome()'s default.
    platform::Screen::mainScreen().setSize({375, 812});
}

TEST_F(HomeTest, TitleInAccentColourAndMoreAppsImages) {
    // The address has to be there while the home screen is built, or the button stays hidden. It
    // is removed straight afterwards because the defaults are shared with the other tests; the
    // button already shown stays visible.
    platform::UserDefaults::standard().setString("https://example.com/our-apps", "moreAppsURL");
    showHome();
    platform::UserDefaults::standard().removeObjectForKey("moreAppsURL");
    const QLabel* title = nav->navigationBar()->titleLabel();
    EXPECT_EQ(title->text(), "Video Filters");
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(178, 2, 142));
    EXPECT_FALSE(nav->navigationBar()->titleTextAttributes().font.has_value()) << "the title keeps the default font";
    EXPECT_EQ(home->probtn->image(platform::ControlState::Normal), platform::Bundle::main().imageNamed("ic_more"));
    EXPECT_EQ(home->probtn->image(platform::ControlState::Highlighted), platform::Bundle::main().imageNamed("ic_more1"));
    EXPECT_TRUE(home->probtn->isVisible());
    EXPECT_TRUE(home->galleryButton->isVisible());
}

TEST_F(HomeTest, CancellingThePickerPresentsNothingAndKeepsMyurl) {
    showHome();
    // A value from an earlier pick makes the last check meaningful: with an empty URL, one that
    // was cleared could not be told from one left alone.
    home->myurl = QUrl::fromLocalFile("/earlier/pick.mov");
    vf::test::tap(home->galleryButton);
    auto* picker = dynamic_cast<platform::ImagePickerController*>(home->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
    EXPECT_EQ(picker->mediaTypes(), QStringList{"public.movie"});
    EXPECT_EQ(picker->modalPresentationStyle(), platform::ModalPresentationStyle::CurrentContext);
    ASSERT_TRUE(waitUntil([&] { return !picker->isBeingPresented(); }));
    picker->cancelAction();
    ASSERT_TRUE(waitUntil([&] { return home->presentedViewController() == nullptr; }));
    // Right after the picker closes nothing is presented even if an editor is about to open, so
    // the test lets events run a little longer before checking again.
    platform::test::settle(100);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_TRUE(editors.isEmpty());
    EXPECT_EQ(home->myurl, QUrl::fromLocalFile("/earlier/pick.mov"));
}

TEST_F(HomeTest, EachPickGoesToANewEditorWithTheNewUrl) {
    showHome();
    pickMovie(0);
    StandInEditor* first = waitForEditor();
    ASSERT_NE(first, nullptr);
    const QUrl firstUrl = home->myurl;
    EXPECT_TRUE(firstUrl.isLocalFile());
    EXPECT_EQ(first->editurlAtLoad, firstUrl);
    EXPECT_EQ(first->modalPresentationStyle(), platform::ModalPresentationStyle::CurrentContext);

    // Back from the editor: the home screen appears again and refreshes its button images.
    home->probtn->setImage(QImage(), platform::ControlState::Normal);
    first->dismissViewControllerAnimated(true);
    ASSERT_TRUE(waitUntil([&] { return home->presentedViewController() == nullptr; }));
    // The normal image was blanked while the editor was up, so a non-null one can only have been
    // set again on the way back.
    EXPECT_FALSE(home->probtn->image(platform::ControlState::Normal).isNull());

    pickMovie(1);
    StandInEditor* second = waitForEditor();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(home->myurl, firstUrl);
    EXPECT_EQ(second->editurlAtLoad, home->myurl);
    // Counts the dismissed first editor too: two picks made two controllers, and the first was not
    // reused.
    EXPECT_EQ(editors.size(), 2);
}

TEST_F(HomeTest, CameraWithoutDeviceDoesNothing) {
    if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera))
        GTEST_SKIP() << "this machine has a camera";
    showHome();
    vf::test::tap(home->cameraButton);
    // Nothing signals that a tap had no effect, so the screen is given time to present something
    // before the check.
    platform::test::settle(80);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

// The more-apps button shows only with an address set ("moreAppsURL"), and opens it.
TEST_F(HomeTest, MoreAppsShowsOnlyWithAnAddressAndOpensIt) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.removeObjectForKey("moreAppsURL");
    showHome();
    EXPECT_FALSE(home->probtn->isVisible()) << "no address, no button";
    // With no address the button is not just invisible: the navigation bar has no item for it at
    // all.
    EXPECT_EQ(home->navigationItem()->rightBarButtonItem(), nullptr);

    defaults.setString("https://example.com/our-apps", "moreAppsURL");
    // The home screen is built again so that it starts with the address now set.
    showHome();
    ASSERT_TRUE(home->probtn->isVisible());
    // window() gives the top-level widget above the button, so this shows that it sits inside the
    // new window and is not a window of its own.
    EXPECT_EQ(home->probtn->window(), window.get());
    QList<QUrl> opened;
    platform::setURLOpener([&](const QUrl& u) {
        opened << u;
        return false;  // a failure is not reported
    });
    vf::test::tap(home->probtn);
    // The opener refers to the local list opened, so it is taken out before the first ASSERT that
    // could end the test and leave it dangling.
    platform::setURLOpener({});
    defaults.removeObjectForKey("moreAppsURL");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("https://example.com/our-apps"));
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

// The play button on the background's card plays the sample movie that ships with the app;
// Close comes back to the home screen.
TEST_F(HomeTest, CardPlayButtonPlaysTheSampleMovie) {
    // 812 shows the homeBgX picture, 667 and 480 show homeBg, so the button's place is checked on
    // both backgrounds and on two heights of the second.
    for (int height : {812, 667, 480}) {
        SCOPED_TRACE(height);
        showHome(height);
        ASSERT_TRUE(home->playSampleButton->isVisible());
        // The button sits over the badge painted in the picture: white there, on the card.
        const QImage shown = window->grab().toImage();
        const QPoint badge = home->playSampleButton->mapTo(window.get(), home->playSampleButton->rect().center());
        // Probes 4 pixels inside the button's right edge at mid-height: for a button 60 wide, 30 -
        // 4 = 26 to the right of its centre. The point is in widget coordinates and the grab in
        // device pixels, so the two agree at a pixel ratio of 1.
        const QColor atBadgeEdge = shown.pixelColor(badge + QPoint(home->playSampleButton->width() / 2 - 4, 0));
        EXPECT_GT(atBadgeEdge.lightness(), 230) << "not on the badge";
        vf::test::tap(home->playSampleButton);
        auto* player = qobject_cast<SampleMovieController*>(home->presentedViewController());
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !player->isBeingPresented(); }));
        ASSERT_TRUE(player->playerController->player());
        const auto item = player->playerController->player()->currentItem();
        ASSERT_TRUE(item && item->asset());
        EXPECT_TRUE(QString::fromStdString(item->asset()->location()).endsWith("/files/sample.mov"));
        EXPECT_GT(item->asset()->duration().seconds(), 1.0);
        ASSERT_TRUE(waitUntil([&] { return player->playerController->player()->currentTime().seconds() > 0.2; }, 5000))
            << "it plays";
        // Becomes null once the controller is destroyed, so the wait below covers its deletion and
        // not just its dismissal. The plain player pointer must not be used after that.
        QPointer<SampleMovieController> guard(player);
        vf::test::tap(player->closeButton);
        ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
        EXPECT_EQ(home->presentedViewController(), nullptr);
    }
    platform::Screen::mainScreen().setSize({375, 812});
}

TEST_F(HomeTest, EditcontrolTransitionPassesMyurlAndOthersAreIgnored) {
    showHome();
    home->myurl = QUrl::fromLocalFile("/movies/picked.mov");
    ASSERT_TRUE(home->performSegueWithIdentifier("trimcontrol", home));
    StandInEditor* other = waitForEditor();
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->editurl.isEmpty()) << "only \"editcontrol\" sets editurl";
    other->dismissViewControllerAnimated(false);
    // The first editor must be gone before the next transition, or waitForEditor() could return it
    // again in place of the new one.
    ASSERT_TRUE(waitUntil([&] { return home->presentedViewController() == nullptr; }));

    ASSERT_TRUE(home->performSegueWithIdentifier("editcontrol", home));
    StandInEditor* editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->editurlAtLoad, QUrl::fromLocalFile("/movies/picked.mov"));
}

TEST(AppDelegateTest, StickerTagRegistryStartsEmptyAndKeepsWhatIsAppended) {
    AppDelegate delegate;
    delegate.stickertagarray = {5};  // whatever was there before launch
    ASSERT_TRUE(delegate.applicationDidFinishLaunchingWithOptions({}));
    EXPECT_EQ(AppDelegate::shared(), &delegate);
    EXPECT_TRUE(delegate.stickertagarray.isEmpty());
    delegate.stickertagarray.append(101);
    delegate.stickertagarray.append(101);  // duplicates are allowed
    delegate.stickertagarray.append(7);
    // Leaving and regaining the foreground must not reset the list; only launching empties it.
    delegate.applicationWillResignActive();
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(delegate.stickertagarray, (QList<qint32>{101, 101, 7}));
}

}  // namespace
}  // namespace vf::app

#include "first_page_test.moc"
