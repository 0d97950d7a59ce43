// The app's launch: the command line, and the real window with the home screen on it.
#include "app/app_delegate.h"
#include "app/app_launch.h"
#include "app/first_page_controller.h"
#include "platform/button.h"
#include "platform/image_view.h"
#include "platform/navigation_bar.h"
#include "platform/navigation_controller.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <fstream>

#if __has_include("media/render_runner.h")
#include "media/render_runner.h"
#include "testsupport/render_latch.h"
#include "testsupport/test_support.h"
#endif

#include <gtest/gtest.h>

namespace vf::app {
namespace {

// Each command line goes through parseLaunchOptions, whose result tests false on refusal, with the
// reason left in the error string. The size is accepted both as a separate argument and joined
// with an equals sign.
TEST(LaunchOptionsTest, ReadsScreenSizeAndRefusesBadOnes) {
    QString error;
    auto plain = parseLaunchOptions({"videofilters"}, &error);
    ASSERT_TRUE(plain);
    // With no option the size stays unset rather than taking a default, so the caller can tell
    // that none was asked for.
    EXPECT_FALSE(plain->screenSize);
    auto spaced = parseLaunchOptions({"videofilters", "--screen", "375x667"}, &error);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->screenSize, QSize(375, 667));
    auto joined = parseLaunchOptions({"videofilters", "--screen=320x480"}, &error);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->screenSize, QSize(320, 480));
    // Three ways to be wrong: the value is missing, it is not of the form WxH, or it has the right
    // form but no area.
    for (const QStringList& bad : {QStringList{"videofilters", "--screen"}, QStringList{"videofilters", "--screen", "big"},
                                   QStringList{"videofilters", "--screen=0x0"}}) {
        // Emptied on each turn, or the message from the previous bad line would satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(parseLaunchOptions(bad, &error)) << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(AppLaunchTest, ShowsThePhoneWindowWithTheHomeScreen) {
    LaunchOptions options;
    options.screenSize = QSize(375, 812);
    std::unique_ptr<AppDelegate> delegate = launchApplication(options);
    ASSERT_TRUE(delegate && delegate->window);
    // A plain pointer into what the delegate owns: it is good only until delegate.reset() at the
    // end of the test.
    platform::Window* window = delegate->window.get();
    EXPECT_EQ(platform::Window::keyWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(375, 812));
    EXPECT_TRUE(delegate->stickertagarray.isEmpty());
    EXPECT_TRUE(platform::Storyboard::main().hasViewController("EditVideoController"));

    auto* nav = dynamic_cast<platform::NavigationController*>(window->rootViewController());
    ASSERT_NE(nav, nullptr);
    auto* home = dynamic_cast<FirstPageController*>(nav->topViewController());
    ASSERT_NE(home, nullptr);
    // Lets the event loop run, so that layout and painting are done before the title is read and
    // the window grabbed.
    platform::test::settle(50);
    const QLabel* title = nav->navigationBar()->titleLabel();
    EXPECT_EQ(title->text(), "Video Filters");
    EXPECT_EQ(title->palette().color(QPalette::WindowText), kAccentColor);
    EXPECT_FALSE(home->homeBg->image().isNull());

    // Pixels: the title is drawn in the accent colour somewhere in the bar.
    const QImage shot = window->grab().toImage();
    // The label's geometry is relative to the bar, so the bar's own offset in the window is added
    // to get coordinates in the grabbed picture.
    const QRect titleRect = title->geometry().translated(nav->navigationBar()->mapTo(window, QPoint(0, 0)));
    bool accentSeen = false;
    // QRect::bottom() is the last row inside the rectangle (top + height - 1), hence <= here and
    // for the columns. Both loops end at the first match.
    for (int y = titleRect.top(); y <= titleRect.bottom() && !accentSeen; ++y)
        for (int x = titleRect.left(); x <= titleRect.right() && !accentSeen; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Glyph edges blend with the bar behind them, so a range is accepted: red 149 to 207,
            // green up to 59, blue 113 to 171.
            accentSeen = qAbs(c.red() - 178) < 30 && c.green() < 60 && qAbs(c.blue() - 142) < 30;
        }
    EXPECT_TRUE(accentSeen);
    const QString shots = qEnvironmentVariable("VF_SCREENSHOT_DIR");
    if (!shots.isEmpty()) shot.save(QDir(shots).filePath("home.png"));

    // The picker over the launched app shows the seeded sample movies, if the bundle has them.
    vf::test::tap(home->galleryButton);
    // Fatal on purpose, because the wait that follows dereferences the presented controller.
    ASSERT_NE(home->presentedViewController(), nullptr);
    platform::test::waitUntil([&] { return !home->presentedViewController()->isBeingPresented(); });
    platform::test::settle(2000);  // first frames arrive from worker threads
    if (!shots.isEmpty()) window->grab().save(QDir(shots).filePath("picker.png"));
    // The window goes first, then the shared library is cleared, so that later tests in this
    // process don't inherit it.
    delegate.reset();
    platform::setSharedPhotoLibrary(nullptr);
}

#if __has_include("media/render_runner.h")
// The latch holds the render partway, a queued quit ends the event loop, and the checks then look
// at the job, the folder and the old file.
TEST(AppLaunchTest, QuittingStopsARunningRenderAndKeepsTheMovieItWouldReplace) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    test::ClipOptions clip;
    clip.seconds = 2;
    ASSERT_FALSE(test::makeClip(dir / "long.mov", clip).empty());
    const fs::path current = dir / "croppedvideo1.mp4";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // render starts.
    std::ofstream(current) << "the current movie";

    LaunchOptions options;
    options.seedLibrary = false;
    std::unique_ptr<AppDelegate> delegate = launchApplication(options);
    media::RenderRecipe recipe;
    recipe.asset = media::Asset::open((dir / "long.mov").string());
    recipe.outputPath = current.string();
    int completions = 0;
    // The render waits at a tenth of the way until the app quits, however fast the machine.
    test::RenderLatch latch(0.1f);
    // The callback holds completions by reference, so the counter has to outlive the job. The
    // recipe is moved from and must not be used again.
    auto job = media::RenderRunner::shared().run(std::move(recipe), [&](const media::RenderOutcome&) { ++completions; });
    // Quit while the render is writing.
    const auto writing = [&] {
        // A .part file in the folder is the sign of a render in progress; the movie under its
        // final name is checked separately.
        for (const auto& e : fs::directory_iterator(dir.path())) {
            // extension() gives only the last suffix, so a name like a.mp4.part matches too.
            if (e.path().extension() == ".part") return true;
        }
        return false;
    };
    // Bounds the wait at 60 seconds, so a render that never reaches the latch fails the test
    // instead of hanging it.
    QElapsedTimer timer;
    timer.start();
    while (!latch.isHolding() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(latch.isHolding());
    ASSERT_TRUE(writing());
    // quit() does nothing before the event loop is running, so it is queued with a zero timer and
    // fires once exec() has started.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();

    // By the time the app has quit, the render has ended and cleaned up after itself.
    EXPECT_TRUE(job->isFinished());
    // Comes after the isFinished() check, since waiting first could hide a render that outlived
    // the quit.
    EXPECT_EQ(job->wait().status, media::ExportStatus::Cancelled);
    EXPECT_FALSE(writing());
    std::ifstream in(current);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the current movie");
    // One more pass over the event queue, so that a completion still queued, or a second one, is
    // counted before the check for exactly one.
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 1);
}
#endif

}  // namespace
}  // namespace vf::app
