// The picker's camera on a generated source: the live preview, a recording that goes into the
// library and on as a pick, Cancel while recording, and the camera going away mid-recording.
#include "media/capture/tests/virtual_camera.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/image_view.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/camera_view.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/tests/ui_helpers.h"
#include "platform/user_defaults.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QLabel>
#include <QUrl>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

// Keeps each picked file's URL and closes the picker, so a test can count picks and then wait for
// the screen to go.
class PickingDelegate : public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                            const QVariantMap& info) override {
        picked << info.value(kImagePickerMediaURL).toUrl();
        picker->dismissViewControllerAnimated(true);
    }
    QList<QUrl> picked;
};

// The movie's picture length in seconds, as ffprobe reads it (negative when unreadable).
double pictureSeconds(const QString& movie) {
    // Asks for the first video stream only, printed as a bare number, so an output of "2.000000"
    // reads as 2.0.
    const auto r = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "stream=duration", "-of", "csv=p=0", movie.toStdString()});
    // Text that isn't a number turns into 0, which still fails the lower bounds the tests set.
    return r.exitCode == 0 && !r.output.empty() ? std::atof(r.output.c_str()) : -1;
}

// Runs the camera picker in a phone-sized window on a scratch library. The camera itself is chosen
// through a user default, which is how a test swaps in a generated, broken or silent source.
class CameraPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        library = std::move(opened.value());
        root = new ViewController;
        window.setRootViewController(root);
        window.resize(375, 667);
        window.show();
    }
    // The setting lives in the standard defaults, outside the fixture, and would otherwise carry
    // over into the next test.
    void TearDown() override { UserDefaults::standard().removeObjectForKey(kCameraSourceKey); }

    // Presents the camera picker on `source` and waits for its first picture.
    ImagePickerController* presentCamera(const capture::CaptureSource& source) {
        // The source has to be stored before the picker is made and shown, since the setting is
        // the only way it learns of it here.
        UserDefaults::standard().setString(capture::captureSourceToJson(source), kCameraSourceKey);
        EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
        auto* picker = new ImagePickerController;
        picker->setDelegate(&delegate);
        picker->setSourceType(ImagePickerSourceType::Camera);
        picker->setMediaTypes({kMediaTypeMovie});
        picker->setPhotoLibrary(library);
        root->presentViewController(picker, true);
        test::waitUntil([&] { return !picker->isBeingPresented(); });
        // An EXPECT, as gtest's ASSERT can't be used in a function that returns a value; callers
        // check for null themselves before going on.
        EXPECT_NE(picker->cameraView(), nullptr);
        // The record button is enabled once pictures arrive, so it serves as the sign that the
        // camera runs.
        if (picker->cameraView())
            test::waitUntil([&] { return picker->cameraView()->recordButton()->isEnabled(); }, 20000);
        return picker;
    }

    std::filesystem::path workingFolder() const { return documentsPath(QStringLiteral("Camera")).toStdString(); }
    // A folder that was never created counts as empty. The error_code overloads don't throw; if
    // the folder can't be read, is_empty gives false and the test fails.
    bool workingFolderEmpty() const {
        std::error_code ec;
        return !std::filesystem::exists(workingFolder(), ec) || std::filesystem::is_empty(workingFolder(), ec);
    }

    vf::test::TempDir dir;
    std::shared_ptr<photos::PhotoLibrary> library;
    Window window;
    ViewController* root = nullptr;
    PickingDelegate delegate;
};

// Follows one recording all the way: preview, start, stop, import into the library, removal of the
// working file, the pick, and the picker closing.
TEST_F(CameraPickerTest, ARecordingGoesIntoTheLibraryAndOnAsAPick) {
    ImagePickerController* picker = presentCamera(capture::test::flashAndBeep());
    CameraView* camera = picker->cameraView();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->recordButton()->isEnabled());
    // The preview fills the screen's width and keeps running.
    const QImage first = camera->preview()->image();
    EXPECT_EQ(first.width(), camera->width());
    // The source is 320x240, so 4:3; at a width of 375 the integer arithmetic gives 281.
    EXPECT_EQ(first.height(), camera->width() * 3 / 4);
    // cacheKey changes with the image's contents, so a different key means a new frame was shown.
    EXPECT_TRUE(test::waitUntil([&] { return camera->preview()->image().cacheKey() != first.cacheKey(); }));

    vf::test::tap(camera->recordButton());
    EXPECT_TRUE(camera->recordButton()->isRecording());
    // Waiting for the clock to leave 0:00 gives the recording enough length for the duration check
    // further down.
    EXPECT_TRUE(test::waitUntil([&] { return camera->elapsedLabel()->text() != "0:00"; }, 20000));
    const QImage during = camera->preview()->image();
    EXPECT_TRUE(test::waitUntil([&] { return camera->preview()->image().cacheKey() != during.cacheKey(); }))
        << "the preview runs while recording";
    vf::test::tap(camera->recordButton());  // stop

    // The pick comes only after the movie has been finished and imported, hence the long limit.
    ASSERT_TRUE(test::waitUntil([&] { return delegate.picked.size() == 1; }, 60000));
    const QString file = delegate.picked[0].toLocalFile();
    const auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(file.toStdString(), movies[0].fileURL.string()) << "the library's own file is handed on";
    const double seconds = pictureSeconds(file);
    EXPECT_GT(seconds, 1.0);
    // The library's length may differ from the probed one by at most one frame at 30 per second,
    // about 0.033 s.
    EXPECT_NEAR(movies[0].duration, seconds, 1.0 / 30);
    EXPECT_EQ(movies[0].pixelWidth, 320);
    EXPECT_EQ(movies[0].pixelHeight, 240);
    // Checked without waiting: by the time the pick is handed on, the working file must already be
    // gone.
    EXPECT_TRUE(workingFolderEmpty()) << "the recording's working file is gone once the library has it";
    EXPECT_TRUE(test::waitUntil([&] { return root->presentedViewController() == nullptr; }));
}

// Cancel has to drop the running recording altogether: no pick, no library entry and no working
// file.
TEST_F(CameraPickerTest, CancelWhileRecordingLeavesNothing) {
    ImagePickerController* picker = presentCamera(capture::test::flashAndBeep());
    ASSERT_NE(picker->cameraView(), nullptr);
    vf::test::tap(picker->cameraView()->recordButton());
    ASSERT_TRUE(picker->cameraView()->isRecording());
    // Lets the recording run for a moment so that there is something to leave behind.
    test::settle(500);
    picker->cancelAction();
    EXPECT_TRUE(test::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    // Gives a late pick or import time to show itself before the checks that nothing happened.
    test::settle(300);
    EXPECT_TRUE(delegate.picked.isEmpty());
    EXPECT_TRUE(library->fetchMovies().empty());
    EXPECT_TRUE(workingFolderEmpty());
}

// The source ends by itself after two seconds. The order matters here: the movie is stored first,
// then the alert explains the stop, and the pick follows only when the alert is closed.
TEST_F(CameraPickerTest, TheCameraGoingAwayMidRecordingSaysSoAndKeepsTheMovie) {
    ImagePickerController* picker = presentCamera(capture::test::flashAndBeep(2.0));
    CameraView* camera = picker->cameraView();
    ASSERT_NE(camera, nullptr);
    vf::test::tap(camera->recordButton());
    // The alert is presented by the picker, so it is looked for there and not on root.
    ASSERT_TRUE(test::waitUntil([&] { return picker->presentedViewController() != nullptr; }, 60000));
    auto* alert = dynamic_cast<AlertController*>(picker->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Recording Stopped");
    EXPECT_TRUE(alert->message().contains("The camera stopped sending pictures.")) << alert->message().toStdString();
    EXPECT_TRUE(delegate.picked.isEmpty()) << "handed on once the message is read";
    ASSERT_EQ(library->fetchMovies().size(), 1u) << "what was recorded is in the library already";
    test::waitUntil([&] { return !alert->isBeingPresented(); });
    vf::test::tap(alert->buttonForAction(0));
    ASSERT_TRUE(test::waitUntil([&] { return delegate.picked.size() == 1; }));
    const double seconds = pictureSeconds(delegate.picked[0].toLocalFile());
    EXPECT_GT(seconds, 0.1);
    // The tap may fall anywhere in the source's two seconds, so the lower bound is loose; the
    // upper one is the full length plus one frame, about 2.033 s.
    EXPECT_LT(seconds, 2.0 + 1.0 / 30);
    EXPECT_FALSE(camera->recordButton()->isEnabled()) << "no camera, nothing more to record";
}

// The visible labels of `screen` and below.
QStringList shownTexts(QWidget* screen) {
    QStringList texts;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        // isVisibleTo leaves out labels hidden inside the screen, whether or not the screen itself
        // is showing.
        if (label->isVisibleTo(screen) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

// Unlike presentCamera, this neither stores a setting nor waits for a picture, and it sets no
// delegate: it is for cameras that never start.
ImagePickerController* presentCameraPicker(ViewController* root, const std::shared_ptr<photos::PhotoLibrary>& library) {
    auto* picker = new ImagePickerController;
    picker->setSourceType(ImagePickerSourceType::Camera);
    picker->setMediaTypes({kMediaTypeMovie});
    picker->setPhotoLibrary(library);
    root->presentViewController(picker, true);
    test::waitUntil([&] { return !picker->isBeingPresented(); });
    return picker;
}

// A camera setting that cannot be used turned the camera off without a word.
TEST_F(CameraPickerTest, ACameraSettingThatCannotBeUsedSaysSo) {
    // The closing brace is missing, so the text can't be parsed.
    UserDefaults::standard().setString(QStringLiteral("{\"format\": \"video4linux2\""), kCameraSourceKey);
    // The camera still counts as available, which lets the screen open and show the reason.
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    ImagePickerController* picker = presentCameraPicker(root, library);
    EXPECT_EQ(picker->cameraView(), nullptr);
    const QStringList texts = shownTexts(picker);
    // Matches part of a label's text; exactly one label may carry the message.
    ASSERT_EQ(texts.filter(QStringLiteral("The camera setting \"cameraSource\" cannot be used: it is not JSON")).size(), 1)
        << texts.join(u'|').toStdString();
}

// A pipe nobody writes to: the screen said nothing and closing it froze the app for good.
TEST_F(CameraPickerTest, ACameraThatDoesNotAnswerSaysSoAndTheScreenStillCloses) {
    const std::filesystem::path pipe = dir.path() / "silent.fifo";
    // Opening a pipe for reading blocks until someone opens it for writing, which makes it a
    // camera that never answers.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    UserDefaults::standard().setString(capture::captureSourceToJson({"mjpeg", pipe.string(), {}, {}}), kCameraSourceKey);
    ImagePickerController* picker = presentCameraPicker(root, library);
    CameraView* camera = picker->cameraView();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return camera->messageLabel()->isVisible(); }, 30000));
    EXPECT_EQ(camera->messageLabel()->text(), "The camera does not answer.");
    EXPECT_FALSE(camera->recordButton()->isEnabled());
    // Closing must work while the reader is still stuck on the pipe.
    picker->cancelAction();
    EXPECT_TRUE(test::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    // With O_NONBLOCK this open fails at once when no reader is left, where a plain one would
    // block the test. If one is waiting, its open completes and the close then gives it end of
    // file.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader left behind go
    if (writer >= 0) ::close(writer);
}

}  // namespace
}  // namespace vf::platform
