// One whole session with the keyboard alone, keys typed into the window as a person types them:
// Tab to the gallery, Space, Ctrl+O imports a movie from disk, the arrows and Enter pick it;
// 1 opens the first tool (Ratio), a ratio is chosen with Tab and Space, the arrows move the
// crop frame, Enter applies; Tab reaches the Colour button and a colour
// filter, Enter applies it; Ctrl+Z takes it back; Ctrl+Enter is Done, and the result screen
// saves the movie. The saved movie is decoded: square, and the crop's picture, not the filter's.
#include "app/app_screens.h"
#include "app/first_page_controller.h"
#include "editor/edit_video_controller.h"
#include "media/render_runner.h"
#include "platform/accessibility.h"
#include "platform/button.h"
#include "platform/crop_view.h"
#include "platform/help_overlay.h"
#include "platform/image_view.h"
#include "platform/key_commands.h"
#include "platform/keyboard_navigation.h"
#include "platform/navigation_controller.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/movie_import.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/progress_indicator.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/key_helpers.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "result/rate_share_controller.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

namespace vf::app {
namespace {

using platform::test::settle;
using platform::test::typeKey;
using platform::test::waitUntil;

class KeyboardSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        vf::test::ClipOptions o;
        o.seconds = 2;
        o.width = 320;
        o.height = 240;
        inLibrary = vf::test::makeClip(dir / "library.mov", o);
        o.width = 480;
        o.height = 270;
        fromDisk = vf::test::makeClip(dir / "from disk.mov", o);
        ASSERT_FALSE(inLibrary.empty());
        ASSERT_FALSE(fromDisk.empty());
        auto opened = photos::PhotoLibrary::open(dir / "Library");
        ASSERT_TRUE(opened.ok());
        library = std::move(opened.value());
        ASSERT_TRUE(library->importMovie(inLibrary).ok());
        library->setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
        platform::setSharedPhotoLibrary(library);
        platform::setMovieFileChooser([this](QWidget*) { return QString::fromStdString(fromDisk.string()); });
        registerAppScreens(board);
        platform::setAccessibilityObserver([this](QAccessibleEvent* event) {
            if (event->type() == QAccessible::Alert && event->object() && event->object()->isWidgetType())
                announced << static_cast<QWidget*>(event->object())->accessibleName();
        });
        platform::Screen::mainScreen().setSize({375, 812});
        window = std::make_unique<platform::Window>();
        home = new FirstPageController;
        home->setStoryboard(&board);
        window->setRootViewController(new platform::NavigationController(home));
        window->show();
        settle(100);
    }
    void TearDown() override {
        window.reset();
        platform::setAccessibilityObserver({});
        platform::setMovieFileChooser({});
        platform::setSharedPhotoLibrary(nullptr);
        EXPECT_TRUE(media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60)));
    }

    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { typeKey(window.get(), k, m); }
    QWidget* focused() const { return window->focusWidget(); }
    // Tabs until `target` has the focus (at least once: a control the window focused by itself
    // is not the keyboard's); false when a round of the screen's controls passes.
    bool tabTo(const QWidget* target) {
        key(Qt::Key_Tab);
        for (int i = 0; i < 80 && focused() != target; ++i) key(Qt::Key_Tab);
        return focused() == target;
    }
    platform::ViewController* top() const { return window->topViewController(); }
    // A picture of the window for the documentation when VF_SCREEN_PICTURES names a folder.
    void picture(const char* name) {
        const QString folder = qEnvironmentVariable("VF_SCREEN_PICTURES");
        if (folder.isEmpty()) return;
        settle(50);
        window->grab().save(QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(window->width()).arg(window->height()));
    }
    bool renderRunning() const {
        for (auto* hud : window->findChildren<platform::ProgressIndicator*>())
            if (hud->isVisible()) return true;
        return false;
    }

    QStringList announced;
    vf::test::TempDir dir;
    std::filesystem::path inLibrary, fromDisk;
    std::shared_ptr<photos::PhotoLibrary> library;
    platform::Storyboard board;
    std::unique_ptr<platform::Window> window;
    FirstPageController* home = nullptr;
};

TEST_F(KeyboardSessionTest, ImportCropColourUndoDoneAndSaveWithTheKeyboardAlone) {
    // Home: Tab to the gallery, Space opens the picker.
    ASSERT_TRUE(tabTo(home->galleryButton));
    picture("keys-1-home-focus-ring");
    key(Qt::Key_Space);
    auto* picker = qobject_cast<platform::ImagePickerController*>(home->presentedViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !picker->isBeingPresented(); }));

    // Ctrl+O imports the movie from disk; it comes first in the grid (newest first).
    key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return library->fetchMovies().size() == 2; }, 10000));
    settle(100);
    key(Qt::Key_Right);
    key(Qt::Key_Left);  // back to the first cell: the arrows move in the grid
    ASSERT_NE(focused(), nullptr);
    ASSERT_TRUE(focused()->inherits("vf::platform::CollectionViewCell")) << focused()->metaObject()->className();
    ASSERT_TRUE(focused()->accessibleName().startsWith("Movie, 0:02")) << focused()->accessibleName().toStdString();
    key(Qt::Key_Return);

    editor::EditVideoController* e = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        e = qobject_cast<editor::EditVideoController*>(top());
        return e && !e->isBeingPresented() && e->mainbuttontag == 10;
    }, 10000));
    const QUrl imported = e->myurl;
    ASSERT_EQ(vf::test::decodeFrames(imported.toLocalFile().toStdString()).width, 480);

    // 1 opens the Ratio panel; Tab and Space choose 1:1; the arrows move the frame; Enter applies.
    key(Qt::Key_1);
    settle(editor::EditVideoController::kPanelAnimationMs + 200);
    ASSERT_EQ(e->ratioViewBottomConstraint.constant, 0);
    platform::Button* square = nullptr;
    for (auto* b : e->ratioscrollview->findChildren<platform::Button*>())
        if (b->text() == "1:1") square = b;
    ASSERT_NE(square, nullptr);
    ASSERT_TRUE(tabTo(square));
    key(Qt::Key_Space);
    settle(100);
    const QRectF centred = e->showratioview->cropRect();
    ASSERT_NEAR(centred.width(), centred.height(), 1.0);
    for (int i = 0; i < 3; ++i) key(Qt::Key_Left, Qt::ShiftModifier);
    const QRectF moved = e->showratioview->cropRect();
    picture("keys-2-ratio-frame-moved");
    EXPECT_LT(moved.x(), centred.x() - 10) << "the arrows did not move the crop frame";
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return e->myurl != imported && !renderRunning(); }, 60000));
    const QUrl cropped = e->myurl;
    const auto croppedFrames = vf::test::decodeFrames(cropped.toLocalFile().toStdString());
    ASSERT_EQ(croppedFrames.width, croppedFrames.height);
    ASSERT_EQ(croppedFrames.height, 270);

    // Tab to Colour, Space opens the panel; Tab to a filter, Space previews it, Enter applies.
    settle(editor::EditVideoController::kPanelAnimationMs + 200);
    ASSERT_TRUE(tabTo(e->colourButton));
    key(Qt::Key_Space);
    settle(editor::EditVideoController::kPanelAnimationMs + 200);
    ASSERT_EQ(e->filterViewBottomConstraint.constant, 0);
    ASSERT_FALSE(e->filterThumbnails.isEmpty());
    QWidget* filter = e->filterThumbnails.value(3).data();
    ASSERT_TRUE(tabTo(filter));
    EXPECT_TRUE(filter->accessibleName().startsWith("Colour filter: ")) << filter->accessibleName().toStdString();
    picture("keys-3-colour-filter-focused");
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return e->filterRenderCompleted && !renderRunning(); }, 60000));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return e->myurl != cropped && !renderRunning(); }, 60000));
    const QUrl coloured = e->myurl;

    // Ctrl+Z takes the filter back: the crop's picture is the current movie again.
    settle(editor::EditVideoController::kPanelAnimationMs + 200);
    key(Qt::Key_Z, Qt::ControlModifier);
    // (Undo brings back its own copy of the movie before the filter.)
    ASSERT_TRUE(waitUntil([&] { return e->myurl != coloured; }));
    EXPECT_GT(vf::test::moviePsnr(e->myurl.toLocalFile().toStdString(), cropped.toLocalFile().toStdString()), 40.0);

    // Ctrl+Enter is Done; an ad in the way closes with Escape; the result screen saves.
    key(Qt::Key_Return, Qt::ControlModifier);
    result::RateShareController* r = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        if (top() && top()->findChild<QWidget*>("adCloseButton") && !top()->isBeingPresented()) key(Qt::Key_Escape);
        r = qobject_cast<result::RateShareController*>(top());
        return r && !r->saveOutcomeText().isEmpty() && r->toastLbl->text() == r->saveOutcomeText();
    }, 20000));
    // The save's toast is announced to screen readers with its text.
    EXPECT_TRUE(announced.contains(r->saveOutcomeText())) << announced.join(" | ").toStdString();
    const auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 3u);
    const std::filesystem::path saved = movies.front().fileURL;
    const auto savedFrames = vf::test::decodeFrames(saved);
    EXPECT_EQ(savedFrames.width, savedFrames.height);
    EXPECT_GT(vf::test::moviePsnr(saved, cropped.toLocalFile().toStdString()), 40.0);
    EXPECT_LT(vf::test::moviePsnr(saved, coloured.toLocalFile().toStdString()), 30.0)
        << "the saved movie still has the colour filter that Ctrl+Z took back";
}

// The help overlay lists the keys of the screen on top and closes with any key; Escape goes
// back from a screen and Ctrl+Q asks the editor to close before the app quits.
TEST_F(KeyboardSessionTest, HelpListsTheScreensKeysEscapeGoesBackAndCtrlQClosesTheEditorFirst) {
    int quits = 0;
    platform::setQuitAction([&] { ++quits; });
    key(Qt::Key_F1);
    auto* help = qobject_cast<platform::HelpOverlay*>(platform::helpOverlay(window.get()));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->listLabel()->text().contains("Import a movie from disk"));
    EXPECT_TRUE(help->listLabel()->text().contains("Quit"));
    picture("keys-4-home-help");
    key(Qt::Key_A);
    ASSERT_TRUE(waitUntil([&] { return !platform::helpOverlay(window.get()); }));

    home->openMovie(QUrl::fromLocalFile(QString::fromStdString(inLibrary.string())));
    editor::EditVideoController* e = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        e = qobject_cast<editor::EditVideoController*>(top());
        return e && !e->isBeingPresented() && e->mainbuttontag == 10;
    }, 10000));
    key(Qt::Key_Question, Qt::ShiftModifier);
    help = qobject_cast<platform::HelpOverlay*>(platform::helpOverlay(window.get()));
    ASSERT_NE(help, nullptr);
    for (const char* expected : {"Undo", "Apply the open panel", "Play or pause", "One frame back", "Done"})
        EXPECT_TRUE(help->listLabel()->text().contains(expected)) << expected;
    picture("keys-5-editor-help");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !platform::helpOverlay(window.get()); }));
    EXPECT_EQ(top(), e) << "the key that closed the help went on to the screen";

    // Escape closes the open panel with its Cancel, then goes Back.
    key(Qt::Key_2);
    settle(editor::EditVideoController::kPanelAnimationMs + 200);
    ASSERT_EQ(e->magicViewBottomConstraint.constant, 0);
    key(Qt::Key_Escape);
    settle(editor::EditVideoController::kPanelAnimationMs + 200);
    EXPECT_NE(e->magicViewBottomConstraint.constant, 0);
    EXPECT_EQ(top(), e);

    // Ctrl+Q: the editor closes through its Back, then the app quits (once).
    QPointer<editor::EditVideoController> editor(e);
    key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !editor && quits == 1; }, 5000));
    settle(100);
    EXPECT_EQ(quits, 1);
    platform::setQuitAction({});
}

}  // namespace
}  // namespace vf::app
