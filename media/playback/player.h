#pragma once
// Plays one player item: pictures decoded ahead on a worker thread, sound through the
// default sound output, pictures timed by the sound's clock (by the wall clock when there is
// no sound or no sound device). Lives on the main thread; nothing here blocks it.
//
//   auto player = Player::playerWithURL(QUrl::fromLocalFile(path));
//   layer->setPlayer(player);          // PlayerLayer draws player->currentImage()
//   player->play();
//   player->seekToTime(Time::make(3, 1), Time::zero(), Time::zero());   // exact
#include <memory>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>

#include "media/playback/player_item.h"

namespace vf::playback {

enum class TimeControlStatus { Paused = 0, WaitingToPlayAtSpecifiedRate = 1, Playing = 2 };
// What happens when the item plays to its end: Pause (and Advance, there being no next item)
// stop; None keeps the rate, so a seek of the item plays on from there.
enum class ActionAtItemEnd { Advance = 0, Pause = 1, None = 2 };

struct PlaybackStatistics {
    int framesPresented = 0;  // pictures shown while the clock ran
    int framesLate = 0;       // pictures skipped or shown more than a frame after their time
    double maxOffsetSeconds = 0;  // largest |clock - picture time| when a picture was shown
    double offsetSumSeconds = 0;  // sum of |clock - picture time| over the pictures shown
    bool soundClock = false;      // the clock came from the sound output
};

class Player : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<Player> playerWithURL(const QUrl& url);
    static std::shared_ptr<Player> playerWithPlayerItem(std::shared_ptr<PlayerItem> item);
    Player();
    ~Player() override;

    void play();
    void pause();
    // 0 paused, 1 normal speed; other speeds play the picture without sound.
    float rate() const { return rate_; }
    void setRate(float rate);
    TimeControlStatus timeControlStatus() const { return status_; }
    ActionAtItemEnd actionAtItemEnd() const { return actionAtItemEnd_; }
    void setActionAtItemEnd(ActionAtItemEnd action) { actionAtItemEnd_ = action; }

    const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }
    // Shows the new item from its start time (0 unless it was seeked); the player's rate
    // stays. Null empties the player.
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item);

    media::Time currentTime() const;
    // Exact: the picture shown is the one at `time` (clamped to the item). See PlayerItem.
    void seekToTime(const media::Time& time, SeekCompletion completion = {});
    void seekToTime(const media::Time& time, const media::Time& toleranceBefore, const media::Time& toleranceAfter,
                    SeekCompletion completion = {});

    // The picture on screen now (null before the first one) and its item time.
    const QImage& currentImage() const { return image_; }
    media::Time currentImageTime() const { return imageTime_; }
    // The size the picture is shown at, in pixels; pictures are scaled to fit it before
    // the item's frame filter runs. Empty: the item's own size.
    void setPreferredPictureSize(QSize size);

    bool isMuted() const { return muted_; }
    void setMuted(bool muted);
    // Whether sound goes to a sound device now.
    bool isSoundPlaying() const;
    const PlaybackStatistics& statistics() const { return stats_; }
    void resetStatistics() { stats_ = {}; }

signals:
    void currentImageChanged();
    void timeControlStatusChanged();
    void rateChanged();
    void currentItemChanged();

private:
    friend class PlayerItem;
    struct Engine;
    void seekItem(PlayerItem* item, const media::Time& time, SeekCompletion completion);
    void restartAt(media::Time time);
    void tick();
    void setStatus(TimeControlStatus status);
    void startClock();
    double clockNow() const;
    void feedSound();
    void reachEnd();
    void finishSeeks(bool finished);
    void updateTimer();
    double durationSeconds() const;

    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<Engine> engine_;
    float rate_ = 0;
    bool muted_ = false;
    TimeControlStatus status_ = TimeControlStatus::Paused;
    ActionAtItemEnd actionAtItemEnd_ = ActionAtItemEnd::Pause;
    media::Time position_ = media::Time::zero();
    bool awaitingPicture_ = false;  // a seek's picture is not shown yet
    bool atEnd_ = false;
    bool clockRunning_ = false;
    bool soundClock_ = false;
    double clockBase_ = 0;
    qint64 wallAnchorNs_ = 0;
    QImage image_;
    media::Time imageTime_ = media::Time::invalid();
    QSize preferredSize_;
    std::vector<SeekCompletion> pendingSeeks_;
    PlaybackStatistics stats_;
    class QTimer* timer_ = nullptr;
    class SoundOutput* sound_ = nullptr;
};

}  // namespace vf::playback
