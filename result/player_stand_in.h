#pragma once
// A small embedded movie player with standard controls (play/pause, position slider, time),
// used by the result screen until the platform's player screen is available. It shows the
// movie's pictures (without sound), grabbed through the media layer a few times a second.
#include "platform/view_controller.h"

#include <QElapsedTimer>
#include <QImage>
#include <QUrl>

#include <atomic>
#include <memory>

class QLabel;
class QSlider;
class QTimer;

namespace vf::media {
class Asset;
}

namespace vf::platform {
class Button;
class ImageView;
}  // namespace vf::platform

namespace vf::result {

enum class TimeControlStatus { Paused = 0, WaitingToPlayAtSpecifiedRate = 1, Playing = 2 };

class PlayerStandIn : public platform::ViewController {
    Q_OBJECT
public:
    explicit PlayerStandIn(QWidget* parent = nullptr);
    ~PlayerStandIn() override;

    void setURL(const QUrl& url);
    QUrl url() const { return url_; }
    void play();
    void pause();
    TimeControlStatus timeControlStatus() const { return playing_ ? TimeControlStatus::Playing : TimeControlStatus::Paused; }
    double currentTime() const;  // seconds
    double duration() const { return duration_; }

    bool showsPlaybackControls() const { return showsControls_; }
    void setShowsPlaybackControls(bool shows);

    platform::Button* playPauseButton() const { return playPause_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    void refreshControls();
    void tick();
    void seek(double seconds);
    void requestFrame(double seconds);

    QUrl url_;
    std::shared_ptr<media::Asset> asset_;
    double duration_ = 0.0;
    double startPosition_ = 0.0;  // where the current run of playback started
    QElapsedTimer clock_;
    bool playing_ = false;
    std::shared_ptr<std::atomic<bool>> frameBusy_;
    platform::ImageView* picture_ = nullptr;
    QWidget* controls_ = nullptr;
    platform::Button* playPause_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* time_ = nullptr;
    QTimer* timer_ = nullptr;
    bool showsControls_ = false;
};

}  // namespace vf::result
