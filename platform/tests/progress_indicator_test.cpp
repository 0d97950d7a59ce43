// The modal progress indicator: covers its view, blocks taps, shows its label, goes away.
#include "media/render_runner.h"
#include "platform/progress_indicator.h"
#include "platform/render_progress.h"
#include "platform/tests/ui_helpers.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QWheelEvent>

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

TEST(ProgressIndicatorTest, CoversTheViewBlocksTapsAndHides) {
    QWidget view;
    view.resize(375, 667);
    auto* button = new QPushButton("Apply", &view);
    button->setGeometry(150, 300, 80, 40);
    int taps = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++taps; });
    view.show();

    EXPECT_EQ(ProgressIndicator::showAddedTo(nullptr, true), nullptr);
    ProgressIndicator* hud = ProgressIndicator::showAddedTo(&view, true);
    ASSERT_NE(hud, nullptr);
    hud->setLabelText("Please Wait");
    hud->setLabelColor(Qt::black);
    hud->setMinSize({150, 100});
    EXPECT_EQ(hud->geometry(), view.rect());
    EXPECT_GE(hud->boxGeometry().width(), 150);
    EXPECT_GE(hud->boxGeometry().height(), 100);
    EXPECT_TRUE(view.rect().contains(hud->boxGeometry()));
    EXPECT_EQ(hud->findChild<QLabel*>()->text(), "Please Wait");
    EXPECT_EQ(ProgressIndicator::indicatorFor(&view), hud);

    // Through the window, as a real click comes: it lands on whatever is on top there.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(190, 320));
    EXPECT_EQ(taps, 0) << "the covered view gets no taps";

    view.resize(320, 480);
    EXPECT_EQ(hud->geometry(), view.rect()) << "it follows its view's size";

    QPointer<ProgressIndicator> guard(hud);
    EXPECT_TRUE(ProgressIndicator::hideFor(&view, true));
    EXPECT_EQ(ProgressIndicator::indicatorFor(&view), nullptr);
    EXPECT_FALSE(ProgressIndicator::hideFor(&view, true));
    ASSERT_FALSE(guard.isNull()) << "still fading out";
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(190, 320));
    EXPECT_EQ(taps, 1) << "a click during the fade reaches the view beneath";
    ASSERT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
    vf::test::tap(button);
    EXPECT_EQ(taps, 2);
}

// Every way a person can reach the covered view stops at the indicator: presses, double
// clicks, the wheel, and the keys of a control that had the focus before it came up.
TEST(ProgressIndicatorTest, TakesClicksWheelAndKeysOfTheCoveredView) {
    QWidget view;
    view.resize(320, 480);
    auto* button = new QPushButton("Apply", &view);
    button->setGeometry(100, 200, 120, 40);
    int taps = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++taps; });
    view.show();
    view.activateWindow();
    button->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return button->hasFocus(); }));

    int undos = 0;
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &view);
    QObject::connect(undo, &QShortcut::activated, [&] { ++undos; });
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(undos, 1) << "the shortcut works while nothing covers the view";

    ProgressIndicator* hud = ProgressIndicator::showAddedTo(&view, false);
    hud->setStyle(ProgressIndicatorStyle::Dark);
    hud->setAnimationType(ProgressIndicatorAnimation::FlatRing);
    hud->setMaskType(ProgressIndicatorMask::Gradient);
    hud->setLabelText("Processing...");
    EXPECT_EQ(hud->labelColor(), QColor(Qt::white)) << "the dark look writes in white";
    EXPECT_FALSE(button->hasFocus()) << "the indicator takes the focus";

    // Clicks go through the window, as real ones do, and land on the indicator on top.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(160, 220));
    QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(160, 220));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : hud, Qt::Key_Space);
    QTest::keyClick(hud, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : hud, Qt::Key_Return);
    QWheelEvent wheel(QPointF(160, 220), view.mapToGlobal(QPointF(160, 220)), {}, {0, -120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    EXPECT_TRUE(QApplication::sendEvent(hud, &wheel));
    EXPECT_TRUE(wheel.isAccepted());
    QTest::keyClick(hud, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(undos, 1) << "no shortcut of the covered screen runs";
    EXPECT_FALSE(button->hasFocus()) << "Tab does not walk to the covered controls";

    ProgressIndicator::hideFor(&view, false);
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(160, 220));
    EXPECT_EQ(taps, 1) << "the view works again once the indicator is gone";
}

// A render's progress fractions turn the endless animation into a ring filled to the fraction;
// out-of-range values are clamped and a negative one goes back to the endless animation.
TEST(ProgressIndicatorTest, DeterminateRingFollowsTheFraction) {
    QWidget view;
    view.resize(320, 480);
    view.show();
    ProgressIndicator* hud = ProgressIndicator::showAddedTo(&view, false);
    hud->setStyle(ProgressIndicatorStyle::Dark);
    hud->setMinSize({150, 100});
    EXPECT_FALSE(hud->isDeterminate());

    const struct {
        double in, out;
    } cases[] = {{0.0, 0.0}, {0.25, 0.25}, {1.0, 1.0}, {1.7, 1.0}};
    for (const auto& c : cases) {
        hud->setProgress(c.in);
        EXPECT_TRUE(hud->isDeterminate());
        EXPECT_DOUBLE_EQ(hud->progress(), c.out) << c.in;
    }

    // The ring's pixels: at a quarter, the ring's right-hand point (3 o'clock) is lit, its bottom is not.
    hud->setProgress(0.25);
    const QImage quarter = hud->grab().toImage();
    hud->setProgress(0.75);
    const QImage threeQuarters = hud->grab().toImage();
    const QRect box = hud->boxGeometry();
    const int dpr = qRound(quarter.devicePixelRatio());
    // Find the ring: the figure is 37 points across, centred horizontally in the box.
    const double cx = box.center().x() + 0.5, cy = box.top() + (box.height() - 37) / 2 + 18.5;
    const double r = 37 / 2.0 - 2;  // the middle of the 3-point stroke, 2 points inside the figure
    const auto lum = [&](const QImage& img, double x, double y) {
        return qGray(img.pixel(int(x * dpr), int(y * dpr)));
    };
    const int rightA = lum(quarter, cx + r + 0.5, cy), bottomA = lum(quarter, cx, cy + r + 0.5);
    const int bottomB = lum(threeQuarters, cx, cy + r + 0.5);
    EXPECT_GT(rightA, 170) << "the filled arc is white";
    EXPECT_LT(bottomA, 140) << "beyond the fraction only the faint track shows";
    EXPECT_GT(bottomB, 170);

    hud->setProgress(-1);
    EXPECT_FALSE(hud->isDeterminate());
    ProgressIndicator::hideFor(&view, false);
}

// A render bound to its indicator: the ring follows the job's fraction as it grows, Cancel
// comes after a moment, and a click on it cancels the job (which ends Cancelled).
TEST(ProgressIndicatorTest, BoundRenderShowsItsFractionAndCancelsFromTheIndicator) {
    QWidget view;
    view.resize(375, 667);
    view.show();
    media::RenderRunner runner;
    std::atomic<int> allowed{0};  // steps the test lets the render take
    auto job = runner.run(
        media::RenderTask([&](media::RenderContext& context) {
            for (int step = 1; step <= 10; ++step) {
                while (allowed.load() < step && !context.isCancelled()) std::this_thread::yield();
                if (context.isCancelled()) return media::RenderOutcome::cancelled();
                context.reportProgress(step / 10.0f);
            }
            while (!context.isCancelled()) std::this_thread::yield();  // never finishes by itself
            return media::RenderOutcome::cancelled();
        }),
        [&view](const media::RenderOutcome&) { ProgressIndicator::hideFor(&view, false); });
    ProgressIndicator* hud = ProgressIndicator::showAddedTo(&view, false);
    hud->setLabelText("Please Wait");
    bool cancelledByUser = false;
    bindRenderJob(hud, job, [&] { cancelledByUser = true; });
    EXPECT_TRUE(hud->isDeterminate());
    EXPECT_FALSE(hud->isCancelButtonShown());
    for (int step : {2, 5, 8}) {
        allowed = step;
        ASSERT_TRUE(test::waitUntil([&] { return std::abs(hud->progress() - step / 10.0) < 1e-6; }, 5000)) << step;
    }
    ASSERT_TRUE(test::waitUntil([&] { return hud->isCancelButtonShown(); }, 5000));
    EXPECT_TRUE(hud->boxGeometry().contains(hud->cancelButton()->geometry()));
    QPointer<ProgressIndicator> guard(hud);
    vf::test::tap(hud->cancelButton());
    EXPECT_TRUE(cancelledByUser);
    EXPECT_EQ(job->wait().status, media::ExportStatus::Cancelled);
    ASSERT_TRUE(test::waitUntil([&] { return guard.isNull(); }, 5000)) << "the completion took the indicator away";
}

}  // namespace
}  // namespace vf::platform
