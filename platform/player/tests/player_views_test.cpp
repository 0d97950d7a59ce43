// The player views driven as a screen drives them: offscreen, reading back what they draw.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/button.h"
#include "platform/player/player_layer.h"
#include "platform/player/player_view_controller.h"
#include "platform/player/time_window_player_view.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

namespace vf::platform {
namespace {

using media::Time;
using playback::Player;
using playback::TimeControlStatus;

// Frame n is filled with red 16 + 32·(n mod 8), green 16 + 32·floor(n / 8), blue 40.
std::filesystem::path makeNumberedClip(const std::filesystem::path& out, double seconds) {
    // Each frame carries its number in a flat colour: frame 30 has red 16 + 32·6 = 208 and green
    // 16 + 32·3 = 112. Eight steps of each give 64 distinct numbers, so a clip at 30 frames a
    // second must stay within about 2.1 s. Key frames come 12 apart, so most seeks must decode
    // onwards from an earlier frame. The low qp keeps the colours close to what was drawn.
    const auto result = test::runCommand(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "color=black:s=64x48:r=30:d=" + std::to_string(seconds) + ",format=rgb24,geq=r='16+32*mod(N\\,8)':g='16+32*floor(N/8)':b=40",
         "-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds), "-c:v", "libx264", "-qp", "4", "-g",
         "12", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out.string()});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a path.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return out;
}

// The reverse of the clip's colour formula. Rounding to the nearest step of 32 absorbs coding
// errors of up to 15 levels: red 203 and green 115 still give 3·8 + 6 = 30.
int frameNumberOf(const QColor& c) {
    return int(std::lround((c.green() - 16) / 32.0)) * 8 + int(std::lround((c.red() - 16) / 32.0));
}

// The limit only bounds how long a failing test takes to say so: generous, for loaded machines.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    // No event loop runs during a test, so events are handled here; without that, timers and
    // queued signals would not arrive and the condition might not come true. The condition is
    // checked before the time, so one that already holds returns at once.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Saves a picture of a component for the documentation when VF_COMPONENT_PICTURES names a folder.
void savePicture(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("VF_COMPONENT_PICTURES");
    if (!folder.isEmpty()) widget.grab().save(folder + "/" + name);
}

// Makes the two clips once for the whole suite, since encoding them for each test would be slow.
// Tests only read them. The folder is held by pointer so that it goes away in TearDownTestSuite
// and not at program exit.
class PlayerViewsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        // Two seconds make 60 frames, numbered 0 to 59.
        numbered_ = makeNumberedClip(*dir_ / "numbered.mp4", 2.0);
        test::ClipOptions options;
        options.seconds = 3;
        pattern_ = test::makeClip(*dir_ / "pattern.mp4", options);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QUrl url(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
    static inline test::TempDir* dir_ = nullptr;
    static inline std::filesystem::path numbered_, pattern_;
};

TEST_F(PlayerViewsTest, LayerDrawsThePictureFittedOverItsBackground) {
    PlayerLayer layer;
    layer.resize(200, 100);
    layer.setBackgroundColor(Qt::blue);
    auto player = Player::playerWithURL(url(numbered_));
    layer.setPlayer(player);
    bool done = false;
    // The callback marks the end of the seek, so the checks below do not look at an earlier
    // picture.
    player->seekToTime(Time::make(1, 1), [&](bool) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(layer.isReadyForDisplay());
    // 64x48 in 200x100, aspect kept: 133x100, centred.
    EXPECT_EQ(layer.videoRect(), QRect(33, 0, 133, 100));
    // The picture was decoded no larger than the view needs.
    EXPECT_LE(player->currentImage().height(), 100);
    const QImage shot = layer.grab().toImage();
    // (100, 50) lies inside the picture, and 1 s at 30 frames a second is frame 30. The next two
    // points, 5 and 195 across, lie outside its 33 to 165 and must show the background.
    EXPECT_EQ(frameNumberOf(shot.pixelColor(100, 50)), 30);
    EXPECT_EQ(shot.pixelColor(5, 50), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(195, 50), QColor(Qt::blue));
}

TEST_F(PlayerViewsTest, ControllerControlsPlayPauseScrubAndShowTimes) {
    PlayerViewController controller;
    controller.resize(360, 240);
    controller.setPlayer(Player::playerWithURL(url(numbered_)));
    controller.setBackgroundColor(Qt::white);
    EXPECT_FALSE(controller.showsPlaybackControls());
    controller.setShowsPlaybackControls(true);
    controller.show();
    EXPECT_TRUE(controller.controlsView()->isVisible());
    EXPECT_EQ(controller.playerLayer()->geometry(), controller.rect());
    auto player = controller.player();
    // The player has not been started: a first picture has to appear while it is paused.
    ASSERT_TRUE(waitUntil([&] { return !player->currentImage().isNull(); }));
    EXPECT_EQ(controller.remainingTimeLabel()->text(), "-0:02");
    EXPECT_EQ(controller.elapsedTimeLabel()->text(), "0:00");

    vf::test::tap(controller.playPauseButton());
    // Right after the tap the player may still be getting ready, so only "not paused" is certain;
    // the next line waits for real playing.
    EXPECT_NE(player->timeControlStatus(), TimeControlStatus::Paused);
    ASSERT_TRUE(waitUntil([&] { return player->timeControlStatus() == TimeControlStatus::Playing; }));
    EXPECT_TRUE(controller.playPauseButton()->isSelected());
    // While playing the controls go away after a while; a touch brings them back.
    controller.setControlsHideDelay(30);
    controller.playerLayer()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return controller.controlsView()->isHidden(); }));
    // The tap goes to the layer, not the controller, so this also checks that the press reaches
    // the controller's handler.
    vf::test::tapAt(controller.playerLayer(), QPoint(100, 100));
    EXPECT_TRUE(controller.controlsView()->isVisible());
    vf::test::tap(controller.playPauseButton());
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::Paused);
    EXPECT_FALSE(controller.playPauseButton()->isSelected());
    // Longer than the 30 ms hide delay, so a countdown still running after the pause would have
    // hidden the bar by now.
    QTest::qWait(100);
    EXPECT_TRUE(controller.controlsView()->isVisible());  // paused: they stay

    // Dragging the scrubber to three quarters seeks there exactly.
    QSlider* scrubber = controller.scrubber();
    // Qt sends sliderPressed, valueChanged and sliderReleased for these three calls, so the
    // controller's handlers run as in a real drag.
    scrubber->setSliderDown(true);
    scrubber->setValue(750);
    scrubber->setSliderDown(false);
    // 750 thousandths of 2 s is 1.5 s, which is frame 45. The tolerance is below one frame's 0.033
    // s, so a neighbouring frame does not pass.
    ASSERT_TRUE(waitUntil([&] {
        return player->currentImageTime().isValid() && std::abs(player->currentImageTime().seconds() - 1.5) < 0.02;
    }));
    EXPECT_EQ(frameNumberOf(player->currentImage().pixelColor(32, 24)), 45);
    // Both labels drop fractions: 1.5 s gone reads 0:01 and 0.5 s left reads -0:00.
    ASSERT_TRUE(waitUntil([&] { return controller.elapsedTimeLabel()->text() == "0:01"; }));
    EXPECT_EQ(controller.remainingTimeLabel()->text(), "-0:00");

    // The background colour shows around the fitted picture.
    const QImage shot = controller.grab().toImage();
    // The 4:3 picture takes 320 of the 360 across, leaving 20 on each side, and x = 5 falls in
    // that strip.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));

    struct Case {
        double seconds;
        const char* text;
    };
    // 59.9 checks that seconds are cut and not rounded up, 3725 the hour form with padded minutes,
    // and -3 that negative times read as zero.
    for (const Case& c : {Case{0, "0:00"}, Case{59.9, "0:59"}, Case{65, "1:05"}, Case{3725, "1:02:05"}, Case{-3, "0:00"}}) {
        EXPECT_EQ(PlayerViewController::formatTime(c.seconds), c.text) << c.seconds;
    }
}

TEST_F(PlayerViewsTest, TimeWindowViewSeeksToTheWindowAndPlaysOnToTheMovieEnd) {
    TimeWindowPlayerView view;
    view.resize(320, 240);
    // A window reported before the movie is only recorded.
    view.refreshTimePeriod(1.0, 1.5);
    EXPECT_EQ(view.player(), nullptr);
    view.setVideoAsset(media::Asset::assetWithURL(url(numbered_)));
    ASSERT_NE(view.player(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !view.player()->currentImage().isNull(); }));
    // The window's start of 1 s, recorded before there was a movie, is where the first picture
    // comes from: frame 30.
    EXPECT_EQ(frameNumberOf(view.player()->currentImage().pixelColor(32, 24)), 30);
    EXPECT_EQ(view.player()->timeControlStatus(), TimeControlStatus::Paused);

    // Frame 15 lasts from 0.5 s to about 0.533 s. Aiming at its middle keeps small rounding errors
    // from landing on a neighbour.
    view.refreshTimePeriod(0.5 + 1.0 / 60, 1.2);
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(view.player()->currentImage().pixelColor(32, 24)) == 15; }));
    EXPECT_NEAR(view.player()->currentTime().seconds(), 0.5 + 1.0 / 60, 1e-3);

    QObject receiver;
    int ends = 0;
    playback::observePlayerItemDidPlayToEndTime(&receiver, nullptr, [&](playback::PlayerItem*) { ++ends; });
    view.play();
    // Playing from about 0.52 s to the end at 2 s takes some 1.5 s, so 10 s leaves ample room.
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }, 10000));
    // It played past the window's end (1.2 s) to the movie's end.
    EXPECT_EQ(view.player()->currentTime(), view.player()->currentItem()->duration());
    // The last of the 60 frames stays on show at the end.
    EXPECT_EQ(frameNumberOf(view.player()->currentImage().pixelColor(32, 24)), 59);
    view.refreshTimePeriod(0.5, 1.2);  // what the trim screen does at the end
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(view.player()->currentImage().pixelColor(32, 24)) == 15; }));
    view.pause();
    EXPECT_EQ(view.player()->timeControlStatus(), TimeControlStatus::Paused);
}

// Mainly makes the documentation pictures; in a plain run it still checks that both views get a
// picture and that the controller can be drawn.
TEST_F(PlayerViewsTest, PicturesOfTheComponents) {
    PlayerViewController controller;
    controller.resize(400, 300);
    controller.setBackgroundColor(Qt::white);
    controller.setPlayer(Player::playerWithURL(url(pattern_)));
    controller.setShowsPlaybackControls(true);
    controller.show();
    bool done = false;
    controller.player()->seekToTime(Time::make(1, 1), [&](bool) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Lets waiting repaints and label updates happen before the view is captured.
    QApplication::processEvents();
    EXPECT_FALSE(controller.grab().isNull());
    savePicture(controller, "player_view_controller.png");

    TimeWindowPlayerView view;
    view.resize(400, 300);
    // Set before the movie, so the first picture should come from 2 s and waiting for any picture
    // is enough.
    view.refreshTimePeriod(2.0, 3.0);
    view.setVideoAsset(media::Asset::assetWithURL(url(pattern_)));
    ASSERT_TRUE(waitUntil([&] { return !view.player()->currentImage().isNull(); }));
    QApplication::processEvents();
    savePicture(view, "time_window_player_view.png");
}

}  // namespace
}  // namespace vf::platform
