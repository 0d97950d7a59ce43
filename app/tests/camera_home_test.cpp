// The home screen's camera button on a generated camera: record, stop, and the editor opens
// the recording (the library's copy), as it opens a picked movie.
#include "app/first_page_controller.h"
#include "media/capture/tests/virtual_camera.h"
#include "platform/button.h"
#include "platform/navigation_controller.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/camera_view.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/user_defaults.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vf::app {
namespace {

using platform::test::waitUntil;

class StandInEditor : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl editurl MEMBER editurl)
public:
    QUrl editurl;
};

TEST(HomeCameraTest, ARecordingOpensInTheEditorFromTheLibrary) {
    vf::test::TempDir dir;
    auto opened = photos::PhotoLibrary::open(dir.path() / "Library");
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<photos::PhotoLibrary> library = std::move(opened.value());
    platform::setSharedPhotoLibrary(library);
    platform::UserDefaults::standard().setString(capture::captureSourceToJson(capture::test::flashAndBeep()),
                                                 platform::kCameraSourceKey);
    platform::Storyboard board;
    board.registerViewController("EditVideoController", [] { return new StandInEditor; });
    platform::Screen::mainScreen().setSize({375, 667});
    auto window = std::make_unique<platform::Window>();
    auto* home = new FirstPageController;
    home->setStoryboard(&board);
    window->setRootViewController(new platform::NavigationController(home));
    window->show();

    vf::test::tap(home->cameraButton);
    auto* picker = dynamic_cast<platform::ImagePickerController*>(home->presentedViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !picker->isBeingPresented(); }));
    platform::CameraView* camera = picker->cameraView();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(waitUntil([&] { return camera->recordButton()->isEnabled(); }, 20000));
    vf::test::tap(camera->recordButton());
    // Past its first whole second, so that the recording is longer than one.
    ASSERT_TRUE(waitUntil([&] { return camera->elapsedLabel()->text() == "0:02"; }, 20000));
    vf::test::tap(camera->recordButton());

    StandInEditor* editor = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            editor = dynamic_cast<StandInEditor*>(home->presentedViewController());
            return editor && !editor->isBeingPresented();
        },
        60000));
    const auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(editor->editurl, QUrl::fromLocalFile(QString::fromStdString(movies[0].fileURL.string())));
    EXPECT_EQ(home->myurl, editor->editurl);
    // The label showed 0:01 before the stop: at least that second of pictures is in the movie
    // (how much more depends on how soon the stop came).
    EXPECT_GE(movies[0].duration, 0.999);

    window.reset();
    platform::UserDefaults::standard().removeObjectForKey(platform::kCameraSourceKey);
    platform::setSharedPhotoLibrary(nullptr);
}

}  // namespace
}  // namespace vf::app

#include "camera_home_test.moc"
