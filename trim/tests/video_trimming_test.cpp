// The trim screen driven as the editor presents it: the initial window and a dragged window
// are cut exactly (the written movie is decoded and its frames identified), the movie goes
// back only after the screen has closed, Back hands nothing back, a trim of "tmpMov.mov" onto
// itself works, a failed trim keeps the editor's movie and says so, the 812-point layout, and
// the preview's play button.
#include "editor/kor_object_protocol.h"
#include "media/asset.h"
#include "media/render_runner.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"
#include "trim/register_screens.h"
#include "trim/video_trimming_controller.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vf::trim {
namespace {

using platform::test::waitUntil;

constexpr int kFps = 10;

// Frame n is filled with red 16 + 32·(n mod 8), green 16 + 32·(⌊n/8⌋ mod 8), blue 16 + 32·⌊n/64⌋.
// `codecs` are the ffmpeg program's encoder options (default: H.264 and AAC as phones write).
std::filesystem::path makeNumberedClip(const std::filesystem::path& out, double seconds,
                                       const std::vector<std::string>& extra = {},
                                       std::vector<std::string> codecs = {}) {
    if (codecs.empty())
        codecs = {"-c:v", "libx264", "-qp", "4", "-g", "10", "-sc_threshold", "0", "-c:a", "aac",
                  "-video_track_timescale", "600"};
    std::vector<std::string> argv = {
        "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "color=black:s=64x48:r=" + std::to_string(kFps) + ":d=" + std::to_string(seconds) +
            ",format=rgb24,geq=r='16+32*mod(N\\,8)':g='16+32*mod(floor(N/8)\\,8)':b='16+32*floor(N/64)'",
        "-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds),
        "-pix_fmt", "yuv420p", "-shortest"};
    argv.insert(argv.end(), codecs.begin(), codecs.end());
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(out.string());
    const auto result = test::runCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.exitCode == 0 ? out : std::filesystem::path();
}

int frameNumberAt(const test::DecodedVideo& video, size_t index) {
    const auto c = video.pixel(index, 32, 24);
    return int(std::lround((c.b - 16) / 32.0)) * 64 + int(std::lround((c.g - 16) / 32.0)) * 8 +
           int(std::lround((c.r - 16) / 32.0));
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The editor as the trim screen sees it: presents it by "trimcontrol" and takes what comes back.
class StandInEditor : public platform::ViewController, public editor::KorObjectProtocol {
    Q_OBJECT
    Q_INTERFACES(vf::editor::KorObjectProtocol)
public:
    QUrl myurl;
    QList<QUrl> received;
    bool childStillShownAtHandBack = false;
    bool handedBackOnMainThread = false;

    void prepareForSegue(platform::StoryboardSegue& segue, QObject*) override {
        if (segue.identifier == QLatin1String("trimcontrol")) {
            segue.destination->setProperty("trimurl", myurl);
            segue.destination->setProperty("parent", QVariant::fromValue(static_cast<QObject*>(this)));
        }
    }
    void geturl(const QUrl& url) override {
        handedBackOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        childStillShownAtHandBack = presentedViewController() != nullptr;
        received << url;
        myurl = url;
    }
    void didfinishObjectViewController(platform::ViewController*) override {}
    void getimage(const QImage&) override {}
    void gettext(const QString&) override {}
};

void send(QWidget* w, QEvent::Type type, QPointF pos) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget* w, QPointF from, QPointF to) {
    send(w, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 6; ++i) send(w, QEvent::MouseMove, from + (to - from) * i / 6.0);
    send(w, QEvent::MouseButtonRelease, to);
}

class TrimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new vf::test::TempDir;
        longClip = makeNumberedClip(*clips / "long.mov", 18);
        shortClip = makeNumberedClip(*clips / "short.mov", 5);
        // Its index first, then a cut-off body: it opens, but reading it fails part way.
        const auto whole = makeNumberedClip(*clips / "whole.mov", 18, {"-movflags", "+faststart"});
        // VP8 pictures with Opus sound: a QuickTime movie cannot hold the Opus stream as it is.
        webm = makeNumberedClip(*clips / "movie.webm", 6, {},
                                {"-c:v", "libvpx", "-b:v", "2M", "-g", "10", "-c:a", "libopus"});
        damaged = *clips / "damaged.mov";
        std::filesystem::copy_file(whole, damaged);
        std::filesystem::resize_file(damaged, std::filesystem::file_size(whole) / 2);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        ASSERT_FALSE(longClip.empty());
        ASSERT_FALSE(shortClip.empty());
        platform::Screen::mainScreen().setSize({375, 812});
        registerScreens(storyboard);
        editor = new StandInEditor;
        editor->setStoryboard(&storyboard);
        window.setRootViewController(editor);
        window.show();
        output = platform::temporaryPath("tmpMov.mov");
        QFile::remove(output);
    }
    void TearDown() override {
        media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(30));
        QFile::remove(output);
    }

    // The editor's "trimcontrol" transition with its current movie.
    VideoTrimmingcontroller* openTrim(const std::filesystem::path& movie) {
        editor->myurl = QUrl::fromLocalFile(QString::fromStdString(movie.string()));
        return openTrim();
    }
    VideoTrimmingcontroller* openTrim() {
        EXPECT_TRUE(editor->performSegueWithIdentifier("trimcontrol", nullptr));
        auto* trim = qobject_cast<VideoTrimmingcontroller*>(editor->presentedViewController());
        EXPECT_NE(trim, nullptr);
        if (trim) waitUntil([&] { return !trim->isBeingPresented(); });
        return trim;
    }

    // Done, then waits for the hand-back (or for nothing to come back).
    bool doneAndWait(VideoTrimmingcontroller* trim, int expectedCount) {
        vf::test::tap(trim->doneButton);
        return waitUntil([&] { return editor->received.size() >= expectedCount; }, 20000);
    }

    // Moves the left handle right by `points`.
    void dragLeftHandle(VideoTrimmingcontroller* trim, double points) {
        const QPointF grip = trim->trimmerView->leftHandleRect().center();
        drag(trim->trimmerView, grip, grip + QPointF(points, 0));
    }

    // The written movie: its length, frame count and the number of its first frame.
    struct Cut {
        double seconds = 0;
        size_t frames = 0;
        int firstFrame = -1;
    };
    static Cut inspect(const QString& path) {
        Cut cut;
        auto asset = media::Asset::open(path.toStdString());
        if (!asset || !asset->isReadable()) return cut;
        cut.seconds = asset->duration().seconds();
        const test::DecodedVideo video = test::decodeFrames(path.toStdString());
        cut.frames = video.frames.size();
        if (!video.frames.empty()) cut.firstFrame = frameNumberAt(video, 0);
        return cut;
    }

    static inline vf::test::TempDir* clips = nullptr;
    static inline std::filesystem::path longClip, shortClip, webm, damaged;
    platform::Storyboard storyboard;
    platform::Window window;
    StandInEditor* editor = nullptr;
    QString output;
};

// Done without touching the handles: the first 15 s, or all of a shorter movie, from frame 0.
TEST_F(TrimTest, DoneExportsTheInitialWindowAndHandsItBackAfterClosing) {
    struct Case {
        std::filesystem::path movie;
        double window;
    };
    for (const Case& c : {Case{longClip, 15.0}, Case{shortClip, 5.0}}) {
        SCOPED_TRACE(c.movie.filename().string());
        platform::LogCapture log;
        VideoTrimmingcontroller* trim = openTrim(c.movie);
        ASSERT_NE(trim, nullptr);
        EXPECT_EQ(trim->tempVideoPath, output);
        EXPECT_DOUBLE_EQ(trim->startTime, 0.0);
        EXPECT_NEAR(trim->stopTime, c.window, 1e-6);
        const int before = int(editor->received.size());
        ASSERT_TRUE(doneAndWait(trim, before + 1));
        EXPECT_EQ(editor->received.back(), QUrl::fromLocalFile(output));
        EXPECT_FALSE(editor->childStillShownAtHandBack) << "the movie comes back after the screen has closed";
        EXPECT_TRUE(editor->handedBackOnMainThread);
        EXPECT_TRUE(log.contains("NONE"));
        const Cut cut = inspect(output);
        EXPECT_NEAR(cut.seconds, c.window, 1.0 / kFps);
        EXPECT_NEAR(double(cut.frames), c.window * kFps, 1.0);
        EXPECT_EQ(cut.firstFrame, 0);
    }
}

// A dragged window is cut from the frame at its start and lasts stopTime - startTime.
TEST_F(TrimTest, DraggedWindowStartsOnItsFrameAndLastsItsLength) {
    VideoTrimmingcontroller* trim = openTrim(longClip);
    ASSERT_NE(trim, nullptr);
    dragLeftHandle(trim, 80);
    const double start = trim->startTime, stop = trim->stopTime;
    ASSERT_GT(start, 1.0);
    ASSERT_GE(stop - start, 3.0 - 1e-9);
    EXPECT_NEAR(trim->playerview->startTime(), start, 1e-9) << "the preview follows the handles";
    ASSERT_TRUE(doneAndWait(trim, 1));
    const Cut cut = inspect(output);
    EXPECT_NEAR(cut.seconds, stop - start, 1.0 / kFps);
    EXPECT_NEAR(double(cut.frames), (stop - start) * kFps, 1.0);
    EXPECT_NEAR(cut.firstFrame, start * kFps, 1.0);
}

// The window's start, end and length stand above the strip, on screen at every size, and follow
// the handle while it is dragged (through the window, as a person's pointer goes), not only
// when it is let go.
TEST_F(TrimTest, TheWindowsTimesShowWhileTheHandlesMove) {
    const auto expectedText = [](double start, double end) {
        return QStringLiteral("Start %1   End %2   Length %3")
            .arg(platform::TrimmerView::formatWindowTime(start), platform::TrimmerView::formatWindowTime(end),
                 platform::TrimmerView::formatWindowTime(end - start));
    };
    for (const QSize size : {QSize(375, 812), QSize(375, 667), QSize(320, 480)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        platform::Screen::mainScreen().setSize(size);
        window.setFixedSize(size);
        VideoTrimmingcontroller* trim = openTrim(longClip);
        ASSERT_NE(trim, nullptr);
        QLabel* times = trim->windowTimesLabel;
        ASSERT_TRUE(times->isVisible());
        EXPECT_EQ(times->text(), expectedText(0, 15));
        const QRect label = times->geometry();
        EXPECT_TRUE(trim->rect().contains(label));
        EXPECT_FALSE(label.intersects(trim->playerview->geometry()));
        EXPECT_FALSE(label.intersects(trim->trimmerView->geometry()));
        EXPECT_GE(times->width(), QFontMetrics(times->font()).horizontalAdvance(times->text())) << "the whole text";

        const QPoint grip = trim->trimmerView->mapTo(&window, trim->trimmerView->leftHandleRect().center().toPoint());
        ASSERT_TRUE(trim->trimmerView->isAncestorOf(window.childAt(grip)) || window.childAt(grip) == trim->trimmerView);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, grip);
        for (int step = 1; step <= 4; ++step) QTest::mouseMove(window.windowHandle(), grip + QPoint(15 * step, 0));
        EXPECT_GT(trim->startTime, 0.5) << "the handle moved before it was let go";
        EXPECT_EQ(times->text(), expectedText(trim->startTime, trim->stopTime));
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(60, 0));
        EXPECT_EQ(times->text(), expectedText(trim->startTime, trim->stopTime));

        QPointer<VideoTrimmingcontroller> gone(trim);
        trim->backButton->click();
        ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    }
}

TEST_F(TrimTest, BackHandsNothingBack) {
    VideoTrimmingcontroller* trim = openTrim(longClip);
    ASSERT_NE(trim, nullptr);
    dragLeftHandle(trim, 60);
    QPointer<VideoTrimmingcontroller> guard(trim);
    vf::test::tap(trim->backButton);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    platform::test::settle(500);
    EXPECT_TRUE(editor->received.isEmpty());
    EXPECT_FALSE(QFile::exists(output));
}

// The editor's movie is "tmpMov.mov" itself: the second trim reads it to the end and replaces it.
TEST_F(TrimTest, SecondTrimOfItsOwnOutputWorks) {
    VideoTrimmingcontroller* first = openTrim(longClip);
    ASSERT_NE(first, nullptr);
    dragLeftHandle(first, 40);
    const double firstStart = first->startTime;
    ASSERT_TRUE(doneAndWait(first, 1));
    ASSERT_EQ(editor->myurl, QUrl::fromLocalFile(output));

    platform::LogCapture log;
    VideoTrimmingcontroller* second = openTrim();  // trimurl is now "tmpMov.mov"
    ASSERT_NE(second, nullptr);
    dragLeftHandle(second, 60);
    const double start = second->startTime, stop = second->stopTime;
    ASSERT_GT(start, 0.5);
    ASSERT_TRUE(doneAndWait(second, 2));
    EXPECT_EQ(editor->received.back(), QUrl::fromLocalFile(output));
    EXPECT_TRUE(log.contains("NONE"));
    const Cut cut = inspect(output);
    EXPECT_NEAR(cut.seconds, stop - start, 1.0 / kFps);
    EXPECT_NEAR(double(cut.frames), (stop - start) * kFps, 1.0);
    // Decoders skip the picture that straddles a cut, so the first one shown is the next.
    EXPECT_NEAR(cut.firstFrame, std::ceil((firstStart + start) * kFps), 1.0);
}

// Streams a movie file cannot hold as they are: re-encoded (H.264) instead of failing, logged.
TEST_F(TrimTest, MovieThatCannotBeCopiedIsReencodedAndTheLogSaysSo) {
    ASSERT_FALSE(webm.empty());
    platform::LogCapture log;
    VideoTrimmingcontroller* trim = openTrim(webm);
    ASSERT_NE(trim, nullptr);
    dragLeftHandle(trim, 100);
    const double start = trim->startTime, stop = trim->stopTime;
    ASSERT_TRUE(doneAndWait(trim, 1));
    EXPECT_TRUE(log.contains("re-encoding with HighestQuality"));
    auto asset = media::Asset::open(output.toStdString());
    ASSERT_TRUE(asset && asset->isReadable());
    const auto videos = asset->tracksWithMediaType(media::MediaType::Video);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].info().codecName, "h264");
    EXPECT_EQ(asset->tracksWithMediaType(media::MediaType::Audio).size(), 1u);
    const Cut cut = inspect(output);
    EXPECT_NEAR(cut.seconds, stop - start, 1.5 / kFps);
    EXPECT_NEAR(cut.firstFrame, start * kFps, 1.0);
}

// The trim of "tmpMov.mov" fails part way: the file stays as it was, nothing comes back, the
// log has the failure and the user is told.
TEST_F(TrimTest, FailedTrimKeepsTheEditorsMovieAndSaysSo) {
    ASSERT_TRUE(QFile::copy(QString::fromStdString(damaged.string()), output));
    const QByteArray before = bytesOf(output);
    platform::LogCapture log;
    VideoTrimmingcontroller* trim = openTrim(std::filesystem::path(output.toStdString()));
    ASSERT_NE(trim, nullptr);
    vf::test::tap(trim->doneButton);
    ASSERT_TRUE(waitUntil([&] { return log.contains("Export failed: "); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<platform::AlertController*>(editor->presentedViewController()) != nullptr; }));
    auto* alert = qobject_cast<platform::AlertController*>(editor->presentedViewController());
    EXPECT_EQ(alert->title(), "Trim Failed");
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_TRUE(editor->received.isEmpty());
    EXPECT_EQ(bytesOf(output), before);
    EXPECT_FALSE(log.contains("NONE"));
}

// Done with an earlier trim lying around deletes it first and says so; with none, says that.
TEST_F(TrimTest, DeleteTempFileLogsWhatItFound) {
    VideoTrimmingcontroller* trim = openTrim(shortClip);
    ASSERT_NE(trim, nullptr);
    {
        platform::LogCapture log;
        trim->deleteTempFile();
        EXPECT_TRUE(log.contains("no file by that name"));
    }
    ASSERT_TRUE(QFile::copy(QString::fromStdString(shortClip.string()), output));
    {
        platform::LogCapture log;
        trim->deleteTempFile();
        EXPECT_TRUE(log.contains("file deleted"));
        EXPECT_FALSE(QFile::exists(output));
    }
    vf::test::tap(trim->backButton);
}

// Exactly 812 points high: the trimmer sits 80 points above the bottom, 50 tall, screen wide.
TEST_F(TrimTest, TrimmerFrameOnAn812PointScreenOnly) {
    struct Case {
        QSize screen;
        bool fixed;
    };
    for (const Case& c : {Case{{375, 812}, true}, Case{{375, 667}, false}, Case{{414, 896}, false}}) {
        SCOPED_TRACE(c.screen.height());
        platform::Screen::mainScreen().setSize(c.screen);
        window.setFixedSize(c.screen);  // the window keeps the size it was made with otherwise
        VideoTrimmingcontroller* trim = openTrim(shortClip);
        ASSERT_NE(trim, nullptr);
        const QRect frame = trim->trimmerView->geometry();
        if (c.fixed) {
            EXPECT_EQ(frame, QRect(0, c.screen.height() - 80, c.screen.width(), 50));
            EXPECT_EQ(trim->trimmerView->palette().color(QPalette::Window), QColor(Qt::lightGray));
        } else {
            EXPECT_NE(frame.y(), c.screen.height() - 80);
            EXPECT_NE(frame.height(), 50);
        }
        QPointer<VideoTrimmingcontroller> guard(trim);
        vf::test::tap(trim->backButton);
        ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    }
}

// The play button stands on the middle of the picture, at every screen size, and a tap there
// (through the window, where a finger lands) reaches it and plays.
TEST_F(TrimTest, PlayButtonStandsOnThePictureCentreAndTakesATapThere) {
    for (const QSize screen : {QSize(375, 812), QSize(320, 480), QSize(414, 896)}) {
        SCOPED_TRACE(screen.height());
        platform::Screen::mainScreen().setSize(screen);
        window.setFixedSize(screen);
        VideoTrimmingcontroller* trim = openTrim(shortClip);
        ASSERT_NE(trim, nullptr);
        platform::Button* button = trim->playbutton;
        ASSERT_NE(button, nullptr);
        const QPointF buttonCentre = QRectF(button->rect()).center() + button->mapTo(&window, QPoint());
        const QPointF pictureCentre = QRectF(trim->playerview->rect()).center() + trim->playerview->mapTo(&window, QPoint());
        EXPECT_LE((buttonCentre - pictureCentre).manhattanLength(), 1.0);
        const QPoint at = button->mapTo(&window, button->rect().center());
        QWidget* hit = window.childAt(at);
        ASSERT_TRUE(hit == button || button->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "nothing");
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(button->isHidden());
        ASSERT_TRUE(waitUntil([&] { return trim->playerview->player()->timeControlStatus() != playback::TimeControlStatus::Paused; }));
        QPointer<VideoTrimmingcontroller> guard(trim);
        trim->backButton->click();
        ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    }
    platform::Screen::mainScreen().setSize(QSize(375, 812));
    window.setFixedSize(QSize(375, 812));
}

// Play hides the button; the preview runs to the end of the movie, then shows "Play" again
// and waits at the window's start.
TEST_F(TrimTest, PlayHidesTheButtonAndTheEndShowsPlayAtTheWindowStart) {
    VideoTrimmingcontroller* trim = openTrim(shortClip);
    ASSERT_NE(trim, nullptr);
    dragLeftHandle(trim, 100);
    const double start = trim->startTime;
    ASSERT_GT(start, 0.5);
    auto* button = qobject_cast<platform::Button*>(platform::viewWithTag(trim->playerview, 10));
    ASSERT_EQ(button, trim->playbutton);
    EXPECT_EQ(button->size(), QSize(40, 40));
    const QImage play = platform::Bundle::main().imageNamed("Play");
    const QImage pause = platform::Bundle::main().imageNamed("Pause");
    EXPECT_EQ(button->currentImage(), play);

    vf::test::tap(button);
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(button->currentImage(), pause);
    ASSERT_TRUE(waitUntil([&] { return trim->playerview->player()->timeControlStatus() == playback::TimeControlStatus::Playing; }));
    ASSERT_TRUE(waitUntil([&] { return !button->isHidden(); }, 15000)) << "the end of the movie shows the button";
    EXPECT_EQ(button->currentImage(), play);
    EXPECT_NEAR(trim->playerview->player()->currentTime().seconds(), start, 1.0 / kFps);

    // A click on the preview while it plays pauses it and puts the marker back at the start.
    vf::test::tap(button);
    ASSERT_TRUE(button->isHidden());
    send(trim->playerview, QEvent::MouseButtonRelease, QPointF(5, 5));
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->currentImage(), play);
    EXPECT_NEAR(trim->trimmerView->markerTime(), start, 1e-9);
}

}  // namespace
}  // namespace vf::trim

#include "video_trimming_test.moc"
