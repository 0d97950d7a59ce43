#pragma once
// A player view that previews a window of a movie: it seeks exactly to the window's start
// and plays from there. Playback does not stop at the window's end; it runs on to the end of
// the movie, where the end of the item is announced as for any player.
//
//   view->refreshTimePeriod(start, end);   // may come before the movie: only recorded then
//   view->setVideoAsset(asset);
//   view->play();
#include <memory>

#include <QWidget>

#include "media/asset.h"
#include "media/playback/player.h"

namespace vf::platform {

class PlayerLayer;

class TimeWindowPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit TimeWindowPlayerView(QWidget* parent = nullptr);
    ~TimeWindowPlayerView() override;

    // Builds a new player for the movie and shows it, paused at the window's start.
    void setVideoAsset(std::shared_ptr<media::Asset> asset);
    const std::shared_ptr<media::Asset>& videoAsset() const { return asset_; }
    // Records the window (seconds) and seeks exactly to its start.
    void refreshTimePeriod(double start, double end);
    double startTime() const { return start_; }
    double endTime() const { return end_; }

    void play();
    void pause();

    const std::shared_ptr<playback::Player>& player() const { return player_; }
    PlayerLayer* playerLayer() const { return layer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<media::Asset> asset_;
    std::shared_ptr<playback::Player> player_;
    PlayerLayer* layer_;
    double start_ = 0;
    double end_ = 0;
};

}  // namespace vf::platform
