#pragma once
// What a player plays: a movie, or a composition shown through an optional video
// composition and an optional per-frame filter.
//
//   auto item = PlayerItem::playerItemWithAsset(asset);
//   item->setVideoComposition(vc);                       // how each frame is drawn
//   item->setFrameFilter([](const QImage& in) { return sepia(in); });  // at the size shown
//   auto player = Player::playerWithPlayerItem(item);
//
// The end of an item is announced on the main thread, to observers of that item and to
// observers of any item:
//
//   observePlayerItemDidPlayToEndTime(this, nullptr, [this](PlayerItem* ended) { ... });
#include <functional>
#include <memory>

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "media/asset.h"
#include "media/composition.h"
#include "media/time.h"
#include "media/video_compositing.h"

namespace vf::playback {

class Player;

// A picture in, a picture out. Runs on the player's decoding thread, on the picture scaled
// to the size it is shown at.
using FrameFilter = std::function<QImage(const QImage&)>;
using SeekCompletion = std::function<void(bool finished)>;

class PlayerItem : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<PlayerItem> playerItemWithURL(const QUrl& url);
    static std::shared_ptr<PlayerItem> playerItemWithAsset(std::shared_ptr<media::Asset> asset);
    static std::shared_ptr<PlayerItem> playerItemWithComposition(std::shared_ptr<media::Composition> composition);
    ~PlayerItem() override;

    // The movie, or null for an item made from a composition.
    const std::shared_ptr<media::Asset>& asset() const { return asset_; }
    const std::shared_ptr<media::Composition>& composition() const { return composition_; }
    media::Time duration() const;

    // Both take effect when the item is next put into a player. A video composition must not
    // be shared with an export that runs at the same time.
    void setVideoComposition(std::shared_ptr<media::VideoCompositing> compositing) { videoComposition_ = std::move(compositing); }
    const std::shared_ptr<media::VideoCompositing>& videoComposition() const { return videoComposition_; }
    void setFrameFilter(FrameFilter filter) { filter_ = std::move(filter); }
    const FrameFilter& frameFilter() const { return filter_; }

    // The playback position: the player's when the item is in one.
    media::Time currentTime() const;
    // Moves the playback position (exactly: the picture shown is the one at `time`). The
    // completion runs on the main thread once the picture is shown, or with false when a
    // later seek or an item change came first.
    void seekToTime(const media::Time& time, SeekCompletion completion = {});
    void seekToTime(const media::Time& time, const media::Time& toleranceBefore, const media::Time& toleranceAfter,
                    SeekCompletion completion = {});

    // The player the item is in, or null.
    Player* player() const;

signals:
    // The item played to its end (main thread). See also PlaybackNotificationCenter.
    void didPlayToEndTime();

private:
    PlayerItem() = default;
    friend class Player;
    std::shared_ptr<media::Asset> asset_;
    std::shared_ptr<media::Composition> composition_;
    std::shared_ptr<media::VideoCompositing> videoComposition_;
    FrameFilter filter_;
    QPointer<Player> player_;
    media::Time startTime_ = media::Time::zero();
};

// Where the ends of all items are announced, on the main thread.
class PlaybackNotificationCenter : public QObject {
    Q_OBJECT
public:
    static PlaybackNotificationCenter* defaultCenter();

signals:
    void playerItemDidPlayToEndTime(vf::playback::PlayerItem* item);
};

// Calls `handler` on the main thread whenever `item` (or, when `item` is null, any item)
// plays to its end, for as long as `receiver` lives. Disconnect the returned connection to
// stop observing.
QMetaObject::Connection observePlayerItemDidPlayToEndTime(QObject* receiver, const PlayerItem* item,
                                                         std::function<void(PlayerItem*)> handler);

}  // namespace vf::playback
