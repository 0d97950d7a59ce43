/*
 * Builds player items and routes their position and seeks. An asset is turned into a composition,
 * so duration has a single source. While the item has a player, that player answers for position
 * and seeks; otherwise startTime_ holds both. Ends of items are observed through one shared
 * center, with a filter per observer.
 */
#include "media/playback/player_item.h"

#include "media/playback/player.h"

#include <algorithm>

namespace vf::playback {

using media::Time;

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithURL(const QUrl& url) {
    return playerItemWithAsset(media::Asset::assetWithURL(url));
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithAsset(std::shared_ptr<media::Asset> asset) {
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<PlayerItem> item(new PlayerItem);
    item->asset_ = std::move(asset);
    item->composition_ = media::Composition::fromAsset(item->asset_);
    return item;
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithComposition(std::shared_ptr<media::Composition> composition) {
    std::shared_ptr<PlayerItem> item(new PlayerItem);
    item->composition_ = composition ? std::move(composition) : media::Composition::composition();
    return item;
}

PlayerItem::~PlayerItem() = default;

Player* PlayerItem::player() const { return player_.data(); }

Time PlayerItem::duration() const { return composition_ ? composition_->duration() : Time::zero(); }

Time PlayerItem::currentTime() const { return player_ ? player_->currentTime() : startTime_; }

void PlayerItem::seekToTime(const Time& time, SeekCompletion completion) {
    seekToTime(time, Time::zero(), Time::zero(), std::move(completion));
}

// Both tolerances are ignored, so each seek is exact.
void PlayerItem::seekToTime(const Time& time, const Time&, const Time&, SeekCompletion completion) {
    if (player_) {
        player_->seekItem(this, time, std::move(completion));
        return;
    }
    Time t = time.isNumeric() ? time : Time::zero();
    // The inner max keeps the upper bound at zero or above, as std::clamp needs low <= high.
    // Seeking a 2 s item to 3 s stores 2 s.
    startTime_ = std::clamp(t, Time::zero(), std::max(duration(), Time::zero()));
    // Queued, so the completion runs after this call has returned, and is dropped if the item is
    // destroyed first.
    if (completion) QMetaObject::invokeMethod(this, [completion] { completion(true); }, Qt::QueuedConnection);
}

PlaybackNotificationCenter* PlaybackNotificationCenter::defaultCenter() {
    // Never deleted, so it outlasts static destruction at exit.
    static PlaybackNotificationCenter* center = new PlaybackNotificationCenter;
    return center;
}

QMetaObject::Connection observePlayerItemDidPlayToEndTime(QObject* receiver, const PlayerItem* item,
                                                         std::function<void(PlayerItem*)> handler) {
    return QObject::connect(PlaybackNotificationCenter::defaultCenter(), &PlaybackNotificationCenter::playerItemDidPlayToEndTime,
                            receiver, [item, handler = std::move(handler)](PlayerItem* ended) {
                                // The item is compared by address only, never dereferenced.
                                if (!item || ended == item) handler(ended);
                            });
}

}  // namespace vf::playback
