// The editor's main thread stays free while its tools open on a 4K movie: the first frame each
// tool shows is decoded on a worker and shown when it arrives, and sizes come from the track.
// A heartbeat timer on the main thread measures the longest time the thread was kept busy.
#include "editor/edit_video_controller.h"
#include "platform/button.h"
#include "platform/crop_view.h"
#include "platform/image_view.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QElapsedTimer>
#include <QTimer>

#include <string>
#include <vector>

#include <cstdio>
#include <ctime>
#include <utility>

#include <gtest/gtest.h>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;
using platform::test::waitUntil;

// Beats every few milliseconds on the main thread. Between two beats the thread was kept from
// its events: the longest such stretch is measured in the main thread's own processor time (what
// it spent working, whatever else the machine was running), and on the wall clock for the record.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
        since_.start();
        lastCpu_ = threadCpuMs();
        timer_.start();
    }
    // The longest stretch since the last call, in main-thread processor time and wall time;
    // measuring starts afresh.
    std::pair<double, qint64> takeLongestGapMs() {
        beat();
        const auto gaps = std::make_pair(longestCpu_, longestWall_);
        longestCpu_ = 0;
        longestWall_ = 0;
        return gaps;
    }

private:
    static double threadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    void beat() {
        const double cpu = threadCpuMs();
        longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
        lastCpu_ = cpu;
        longestWall_ = std::max(longestWall_, since_.restart());
    }

    QTimer timer_;
    QElapsedTimer since_;
    double lastCpu_ = 0, longestCpu_ = 0;
    qint64 longestWall_ = 0;
};

class MainThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        // Half a second of 4K, as a phone records it: H.264, and HLG HEVC (10 bits, BT.2020).
        const std::vector<std::vector<std::string>> codecs = {
            {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
            {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt",
             "yuv420p10le", "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace",
             "bt2020nc", "-tag:v", "hvc1"}};
        for (size_t i = 0; i < codecs.size(); ++i) {
            const fs::path out = *clips / (i == 0 ? "uhd.mp4" : "uhd-hlg.mov");
            std::vector<std::string> argv = {"ffmpeg",
                                             "-hide_banner",
                                             "-loglevel",
                                             "error",
                                             "-y",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc2=s=3840x2160:r=30:d=0.5",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "sine=frequency=440:duration=0.5",
                                             "-ac",
                                             "2"};
            argv.insert(argv.end(), codecs[i].begin(), codecs[i].end());
            argv.insert(argv.end(), {"-c:a", "aac", "-shortest", out.string()});
            const auto r = test::runCommand(argv);
            ASSERT_EQ(r.exitCode, 0) << r.output;
            movies.push_back(out);
        }
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        board.registerViewController("RateShareController", [] { return new platform::ViewController; });
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
    }

    EditVideoController* open(const fs::path& movie) {
        auto* editor = new EditVideoController;
        editor->setStoryboard(&board);
        editor->setProperty("editurl", QUrl::fromLocalFile(QString::fromStdString(movie.string())));
        root->presentViewController(editor, true);
        EXPECT_TRUE(
            waitUntil([&] { return editor->mainbuttontag == 10 && !editor->isBeingPresented(); }, 10000));
        return editor;
    }

    static test::TempDir* clips;
    static std::vector<fs::path> movies;
    platform::Storyboard board;
    platform::Window window;
    platform::ViewController* root = nullptr;
};
test::TempDir* MainThreadTest::clips = nullptr;
std::vector<fs::path> MainThreadTest::movies;

TEST_F(MainThreadTest, ToolTapsOnA4KMovieNeverHoldTheMainThreadFor50Ms) {
    for (const fs::path& movie : movies) {
        SCOPED_TRACE(movie.filename().string());
        auto* e = open(movie);
        auto tool = [&](int tag) {
            auto* b =
                qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
            if (b) e->editscrollview->ensureWidgetVisible(b);
            return b;
        };
        auto up = [&](QWidget* panel) { return panel->geometry().bottom() == e->editscrollview->y() - 1; };
        const QSize picture(3840, 2160);

        Heartbeat heartbeat;
        struct Step {
            const char* what;
            std::function<QWidget*()> control;
            QWidget* panel;
            std::function<bool()> pictureShown;
        };
        const Step steps[] = {
            {"Ratio", [&] { return tool(1); }, e->ratioview,
             [&] { return e->showratioview->image().size() == picture && !e->getImage.isNull(); }},
            {"Magic", [&] { return tool(2); }, e->gifview,
             [&] { return e->showgifimageview->image().size() == picture; }},
            {"Colour", [&] { return e->colourButton; }, e->filterview, [] { return true; }},
            {"Text", [&] { return tool(EditVideoController::kTextToolTag); }, e->Stickertextview,
             [&] { return e->showtextimageview->image().size() == picture; }},
            {"Ratio again", [&] { return tool(1); }, e->ratioview,
             [&] { return e->showratioview->image().size() == picture; }},
        };
        double longest = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            ASSERT_TRUE(vf::test::tap(s.control()));
            ASSERT_TRUE(waitUntil([&] { return up(s.panel) && s.pictureShown(); }, 20000));
            const auto [cpu, wall] = heartbeat.takeLongestGapMs();
            std::printf(
                "%s: the main thread's longest stretch between two beats: %.1f ms of its time (%lld ms on "
                "the clock)\n",
                s.what, cpu, static_cast<long long>(wall));
            EXPECT_LT(cpu, 50.0) << "the main thread was held up";
            longest = std::max(longest, cpu);
        }
        // The caption layer stands for the whole upright picture, sized from the track.
        EXPECT_EQ(e->captionPictureSize, picture);
        RecordProperty("longestMainThreadGapMs" + movie.stem().string(), int(longest));
        e->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }
}

}  // namespace
}  // namespace vf::editor
