#pragma once
// A screen piece that shows a player: the picture fitted into the view over its background
// colour, and, when showsPlaybackControls is on, the standard controls along the bottom
// (play/pause, a scrubber, elapsed and remaining time).
//
//   auto* pvc = new PlayerViewController(container);
//   pvc->setPlayer(Player::playerWithURL(url));
//   pvc->setGeometry(container->rect());
//   pvc->setBackgroundColor(Qt::white);
//   pvc->setShowsPlaybackControls(true);
//   pvc->player()->play();
//   pvc->setPlaybackWindow(1.5, 4.0);   // play starts at 1.5 s and stops at 4 s
#include <QColor>
#include <memory>

#include "media/playback/player.h"
#include "platform/view_controller.h"

class QLabel;
class QSlider;
class QTimer;

namespace vf::platform {

class Button;
class PlayerLayer;

class PlayerViewController : public ViewController {
    Q_OBJECT
public:
    explicit PlayerViewController(QWidget* parent = nullptr);
    ~PlayerViewController() override;

    const std::shared_ptr<playback::Player>& player() const;
    void setPlayer(std::shared_ptr<playback::Player> player);

    bool showsPlaybackControls() const { return showsControls_; }
    void setShowsPlaybackControls(bool shows);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);

    PlayerLayer* playerLayer() const { return layer_; }
    // The controls (hidden unless showsPlaybackControls).
    QWidget* controlsView() const { return controls_; }
    Button* playPauseButton() const { return playPause_; }
    QSlider* scrubber() const { return scrubber_; }
    QLabel* elapsedTimeLabel() const { return elapsed_; }
    QLabel* remainingTimeLabel() const { return remaining_; }

    // A window of the movie (seconds) that playback keeps to, whoever starts it: a new start
    // moves the player there, play from outside the window starts at its start, and playing
    // stops (pauses) at its end. It stays through setPlayer. clearPlaybackWindow() plays the
    // whole movie again.
    void setPlaybackWindow(double start, double end);
    void clearPlaybackWindow();
    bool hasPlaybackWindow() const { return windowEnd_ > windowStart_; }
    double playbackWindowStart() const { return windowStart_; }
    double playbackWindowEnd() const { return windowEnd_; }

    // The keys' steps: plays or pauses as the play button does; moves the playback position by
    // `seconds` or by `frames` pictures (within the playback window when there is one, paused
    // or not); goes to the start or the end (of the window when there is one).
    void playPause() { togglePlayback(); }
    void stepSeconds(double seconds);
    void stepFrames(int frames);
    void goToStart();
    void goToEnd();
    // One picture's time in the movie shown (1/30 s when the movie does not say).
    double frameDuration() const;

    // "1:05" for 65 s, "1:01:05" past the hour.
    static QString formatTime(double seconds);

    // While playing, the controls go away after this long without a touch (3 s); a touch
    // on the view brings them back, and they stay while paused.
    int controlsHideDelay() const;
    void setControlsHideDelay(int milliseconds);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void togglePlayback();
    void refreshControls();
    void layoutControls();
    void scrubTo(int value);
    void revealControls();
    bool outsidePlaybackWindow() const;
    void keepToPlaybackWindow();

    PlayerLayer* layer_;
    QWidget* controls_;
    Button* playPause_;
    QSlider* scrubber_;
    QLabel* elapsed_;
    QLabel* remaining_;
    QTimer* refresh_;
    QTimer* hideControls_;
    QColor background_ = Qt::black;
    bool showsControls_ = false;
    bool scrubbing_ = false;
    bool playAfterScrub_ = false;
    QMetaObject::Connection statusConnection_;
    QMetaObject::Connection rateConnection_;
    QMetaObject::Connection imageConnection_;
    double windowStart_ = 0;
    double windowEnd_ = 0;  // no window while not after windowStart_
};

}  // namespace vf::platform
