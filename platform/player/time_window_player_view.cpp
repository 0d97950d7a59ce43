/*
 * Shows a movie in a layer that fills the widget and starts it at a recorded time. The window can
 * be set before or after the movie, because start_ outlives each player.
 */
#include "platform/player/time_window_player_view.h"

#include <cmath>

#include "platform/player/player_layer.h"

namespace vf::platform {

namespace {
media::Time exactTime(double seconds) {
    // NaN, infinite and negative seconds all become 0, so a seek never gets a time before the
    // movie's beginning.
    return media::Time::makeWithSeconds(std::isfinite(seconds) && seconds > 0 ? seconds : 0, 600);
}
}  // namespace

TimeWindowPlayerView::TimeWindowPlayerView(QWidget* parent) : QWidget(parent), layer_(new PlayerLayer(this)) {
    layer_->setGeometry(rect());
    layer_->lower();
}

TimeWindowPlayerView::~TimeWindowPlayerView() = default;

void TimeWindowPlayerView::setVideoAsset(std::shared_ptr<media::Asset> asset) {
    asset_ = std::move(asset);
    // The old player may still be held by someone who took it from player(), so replacing it here
    // would not surely silence it.
    if (player_) player_->pause();
    auto item = playback::PlayerItem::playerItemWithAsset(asset_);
    item->seekToTime(exactTime(start_));
    player_ = playback::Player::playerWithPlayerItem(std::move(item));
    layer_->setPlayer(player_);
}

void TimeWindowPlayerView::refreshTimePeriod(double start, double end) {
    start_ = start;
    end_ = end;
    if (player_) player_->seekToTime(exactTime(start_), media::Time::zero(), media::Time::zero());
}

void TimeWindowPlayerView::play() {
    if (player_) player_->play();
}

void TimeWindowPlayerView::pause() {
    if (player_) player_->pause();
}

void TimeWindowPlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layer_->setGeometry(rect());
}

}  // namespace vf::platform
