// The trimmer view: the window it reports for a short and a long movie, the window's limits
// while the handles are dragged, scrolling a long movie, the marker, and thumbnails.
#include "platform/trimmer/trimmer_view.h"
#include "platform/tests/ui_helpers.h"
#include "testsupport/qt_printers.h"
#include "testsupport/test_support.h"

#include "media/asset.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QTest>

#include <cmath>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace vf::platform {
namespace {

struct Report {
    double left, right;
};

class Recorder : public TrimmerViewDelegate {
public:
    void trimmerViewDidChangeLeftPositionRightPosition(TrimmerView* trimmer, double left, double right) override {
        EXPECT_TRUE(trimmer);
        reports.push_back({left, right});
    }
    std::vector<Report> reports;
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

class TrimmerViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        for (double seconds : {10.0, 30.0}) {
            vf::test::ClipOptions o;
            o.seconds = seconds;
            o.width = 160;
            o.height = 90;
            o.fps = 10;
            o.audio = false;
            vf::test::makeClip(*dir_ / (std::to_string(int(seconds)) + "s.mp4"), o);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    std::shared_ptr<media::Asset> movie(int seconds) {
        return media::Asset::open((*dir_ / (std::to_string(seconds) + "s.mp4")).string());
    }
    // As the trim screen sets it up: light grey, no ruler, 15-point handles.
    void setUp(TrimmerView& trimmer, int seconds, bool ruler = false) {
        trimmer.resize(375, ruler ? 68 : 50);
        trimmer.setThemeColor(Qt::lightGray);
        trimmer.setAsset(movie(seconds));
        trimmer.setShowsRulerView(ruler);
        trimmer.setDelegate(&recorder_);
        trimmer.setThumbWidth(15);
        trimmer.show();
        trimmer.resetSubviews();
    }
    static vf::test::TempDir* dir_;
    Recorder recorder_;
};
vf::test::TempDir* TrimmerViewTest::dir_ = nullptr;

// A 10 s movie fits: the first report is the whole movie, and it does not scroll.
TEST_F(TrimmerViewTest, ReportsTheWholeShortMovieAtOnce) {
    TrimmerView trimmer;
    setUp(trimmer, 10);
    ASSERT_EQ(recorder_.reports.size(), 1u) << "reported during the rebuild itself";
    EXPECT_DOUBLE_EQ(recorder_.reports[0].left, 0.0);
    EXPECT_NEAR(recorder_.reports[0].right, 10.0, 0.05);
    EXPECT_EQ(trimmer.maximumScrollPosition(), 0.0);
    EXPECT_EQ(trimmer.leftHandleRect(), QRectF(0, 0, 15, 50));
    EXPECT_EQ(trimmer.rightHandleRect(), QRectF(360, 0, 15, 50));

    // The right handle dragged 69 points in: 69 / 345 of 10 s = 2 s less.
    const QPointF grip = trimmer.rightHandleRect().center();
    drag(&trimmer, grip, grip - QPointF(69, 0));
    EXPECT_GT(recorder_.reports.size(), 2u) << "reported on every move";
    EXPECT_NEAR(recorder_.reports.back().left, 0.0, 1e-9);
    EXPECT_NEAR(recorder_.reports.back().right, trimmer.duration() - 2.0, 1e-6);

    // Scrolling a movie that fits does nothing.
    const size_t before = recorder_.reports.size();
    drag(&trimmer, QPointF(100, 25), QPointF(20, 25));
    EXPECT_EQ(recorder_.reports.size(), before);

    // resetSubviews goes back to the initial window and reports it.
    trimmer.resetSubviews();
    EXPECT_DOUBLE_EQ(recorder_.reports.back().left, 0.0);
    EXPECT_NEAR(recorder_.reports.back().right, 10.0, 0.05);
}

// A 30 s movie: the window starts at [0, 15], the strip scrolls, and every scroll reports.
TEST_F(TrimmerViewTest, LongMovieStartsWithFifteenSecondsAndScrolls) {
    TrimmerView trimmer;
    setUp(trimmer, 30);
    ASSERT_EQ(recorder_.reports.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder_.reports[0].left, 0.0);
    EXPECT_DOUBLE_EQ(recorder_.reports[0].right, 15.0);
    EXPECT_NEAR(trimmer.maximumScrollPosition(), trimmer.duration() - 15.0, 1e-9);

    // Drag the strip 115 points to the left: 115 / 345 of 15 s = 5 s later.
    drag(&trimmer, QPointF(200, 25), QPointF(85, 25));
    EXPECT_NEAR(recorder_.reports.back().left, 5.0, 1e-6);
    EXPECT_NEAR(recorder_.reports.back().right, 20.0, 1e-6);
    // Far past the end: it stops with the window at the movie's end.
    drag(&trimmer, QPointF(300, 25), QPointF(-2000, 25));
    EXPECT_NEAR(recorder_.reports.back().right, trimmer.duration(), 1e-6);
    EXPECT_NEAR(recorder_.reports.back().right - recorder_.reports.back().left, 15.0, 1e-6);
    // The wheel scrolls back.
    QWheelEvent wheel(QPointF(150, 25), trimmer.mapToGlobal(QPointF(150, 25)), {}, {0, 240}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&trimmer, &wheel);
    EXPECT_LT(recorder_.reports.back().left, trimmer.duration() - 15.0 - 1e-3);
    trimmer.setScrollPosition(-4);
    EXPECT_DOUBLE_EQ(recorder_.reports.back().left, 0.0);
}

// Never longer than 15 s nor shorter than 3 s, whichever handle is dragged how far.
TEST_F(TrimmerViewTest, WindowStaysBetweenThreeAndFifteenSeconds) {
    TrimmerView trimmer;
    setUp(trimmer, 30);
    const double pps = 345.0 / 15.0;
    const struct {
        const char* what;
        bool right;
        double by;  // points
        double left, rightEnd;
    } steps[] = {
        {"right handle far left", true, -1000, 0.0, 3.0},
        {"left handle far right", false, 1000, 0.0, 3.0},
        {"right handle out again", true, 2000, 0.0, 15.0},
        {"left handle 4 s in", false, 4 * pps, 4.0, 15.0},
        {"right handle 1 s further in", true, -pps, 4.0, 14.0},
        {"left handle far right again", false, 1000, 11.0, 14.0},
        {"left handle far left", false, -1000, 0.0, 14.0},
    };
    for (const auto& s : steps) {
        const QPointF grip = (s.right ? trimmer.rightHandleRect() : trimmer.leftHandleRect()).center();
        drag(&trimmer, grip, grip + QPointF(s.by, 0));
        const Report r = recorder_.reports.back();
        EXPECT_NEAR(r.left, s.left, 1e-6) << s.what;
        EXPECT_NEAR(r.right, s.rightEnd, 1e-6) << s.what;
        EXPECT_GE(r.right - r.left, 3.0 - 1e-9) << s.what;
        EXPECT_LE(r.right - r.left, 15.0 + 1e-9) << s.what;
        for (const Report& any : recorder_.reports) {
            EXPECT_GE(any.right - any.left, 3.0 - 1e-9) << s.what;
            EXPECT_LE(any.right - any.left, 15.0 + 1e-9) << s.what;
        }
    }
    // A movie shorter than the minimum window offers just itself.
    vf::test::ClipOptions o;
    o.seconds = 2;
    o.width = 64;
    o.height = 48;
    o.audio = false;
    vf::test::makeClip(*dir_ / "2s.mp4", o);
    recorder_.reports.clear();
    setUp(trimmer, 2);
    ASSERT_FALSE(recorder_.reports.empty());
    EXPECT_NEAR(recorder_.reports.back().right, 2.0, 0.05);
    drag(&trimmer, trimmer.rightHandleRect().center(), trimmer.rightHandleRect().center() - QPointF(300, 0));
    EXPECT_NEAR(recorder_.reports.back().right - recorder_.reports.back().left, trimmer.duration(), 1e-9);
}

// seekToTime moves the marker; thumbnails arrive from the worker; the ruler makes room below.
TEST_F(TrimmerViewTest, MarkerRulerAndThumbnails) {
    TrimmerView trimmer;
    setUp(trimmer, 30, /*ruler=*/true);
    trimmer.setRulerLabelInterval(10);
    trimmer.setTrackerColor(Qt::red);
    EXPECT_EQ(trimmer.stripRect(), QRectF(0, 0, 375, 50)) << "the ruler takes the bottom 18 points";
    trimmer.seekToTime(7.5);
    EXPECT_DOUBLE_EQ(trimmer.markerTime(), 7.5);
    EXPECT_DOUBLE_EQ(trimmer.xForTime(7.5), 15 + 7.5 * 345.0 / 15.0);
    trimmer.seekToTime(99);
    EXPECT_DOUBLE_EQ(trimmer.markerTime(), trimmer.duration());

    EXPECT_GT(trimmer.thumbnailCount(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return trimmer.loadedThumbnailCount() == trimmer.thumbnailCount(); }, 30000));
    trimmer.seekToTime(7.5);
    const QImage shot = trimmer.grab().toImage();
    const int dpr = qRound(shot.devicePixelRatio());
    const QColor marker = shot.pixelColor(int(trimmer.xForTime(7.5) * dpr), 25 * dpr);
    EXPECT_GT(marker.red(), 200);
    EXPECT_LT(marker.green(), 80);

    // A view deleted while its worker runs goes quietly.
    auto* doomed = new TrimmerView;
    doomed->resize(375, 50);
    doomed->setAsset(movie(30));
    doomed->resetSubviews();
    delete doomed;
    test::settle(50);
}

}  // namespace
}  // namespace vf::platform

namespace vf::platform {
namespace {

// The handles as keyboard controls: in the Tab order, sliders for screen readers with the
// handle's time, moved by the arrows a frame (10 fps here: 0.1 s) or with Shift a second, and
// kept three seconds apart as a drag keeps them.
TEST_F(TrimmerViewTest, ArrowKeysMoveTheFocusedHandleAFrameOrASecond) {
    TrimmerView trimmer;
    setUp(trimmer, 10);
    QWidget* left = trimmer.leftHandleControl();
    QWidget* right = trimmer.rightHandleControl();
    ASSERT_TRUE(left->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(right);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Slider);
    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
    EXPECT_NEAR(trimmer.frameDuration(), 0.1, 1e-6);

    QTest::keyClick(left, Qt::Key_Right);
    EXPECT_NEAR(recorder_.reports.back().left, 0.1, 1e-6);
    QTest::keyClick(left, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(recorder_.reports.back().left, 1.1, 1e-6);
    ASSERT_NE(iface->valueInterface(), nullptr);
    QTest::keyClick(right, Qt::Key_Left, Qt::ShiftModifier);
    const double end = recorder_.reports.back().right;
    EXPECT_NEAR(end, trimmer.duration() - 1.0, 1e-6);
    EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), int(std::lround(end * 1000)));
    // Never closer than the three seconds a drag keeps.
    for (int i = 0; i < 12; ++i) QTest::keyClick(right, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(recorder_.reports.back().right - recorder_.reports.back().left, 3.0, 1e-6);
    // The control follows its handle.
    EXPECT_TRUE(right->geometry().contains(trimmer.rightHandleRect().center().toPoint()));
}

}  // namespace
}  // namespace vf::platform
