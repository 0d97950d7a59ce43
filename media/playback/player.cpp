/*
 * Plays one item at a time: worker threads decode ahead into small queues, and a timer on the
 * player's thread takes from them what the playback clock says is due. The clock follows the sound
 * heard from the output, or the system's monotonic time when there is no usable sound. Seeks, new
 * items and speed changes during play go through restartAt(), which empties the queues and holds
 * the clock until the first new picture arrives or the pictures end. The player's own fields are
 * left to its thread; what the workers share sits in Engine::Shared, behind its mutex or in
 * atomics.
 */
#include "media/playback/player.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "media/playback/frame_source.h"
#include "media/playback/sound_output.h"

namespace vf::playback {

using media::Time;

namespace {

constexpr size_t kPictureQueue = 3;                                        // pictures decoded ahead
// Counted in single floats: 24000 sample frames times two channels.
constexpr size_t kSoundQueue = detail::AudioProducer::kSampleRate / 2 * 2;  // 0.5 s of stereo samples
// In sample frames, about 21 ms at 48 kHz.
constexpr int kSoundChunk = 1024;
// Short against a picture's time, about 16.7 ms at 60 per second, so a due picture waits little
// for the next tick.
constexpr int kTickMs = 4;

// Counts from its first call, so the value means something only as a difference between two calls.
qint64 monotonicNs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

Time timeFromSeconds(double s) { return Time::makeWithSeconds(s, 90000); }

}  // namespace

// The decoding side of one item: a picture thread and a sound thread, each filling a small
// queue from the current start time. The threads own their producers and stop on their own
// once told to, so dropping an engine never waits for them.
struct Player::Engine {
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        // Raised at each restart. Workers compare it with the value they started from and so
        // notice, even in the middle of decoding, that their work is out of date.
        std::atomic<uint64_t> generation{0};
        std::atomic<bool> stop{false};
        std::atomic<double> clock{-1};  // the playback clock while it runs, else -1
        Time start = Time::zero();
        QSize target;
        std::deque<detail::Picture> pictures;
        // The producer has finished, though pictures may still be queued; the player tests both
        // before it takes the item as over.
        bool picturesEnded = false;
        std::deque<float> sound;
        bool soundEnded = false;
    };
    // The worker threads hold it too, so it outlives the engine until the last of them has
    // returned.
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    bool hasVideo = false;
    bool hasAudio = false;
    double frameSeconds = 1.0 / 30;

    Engine(const PlayerItem& item, QSize target) {
        auto composition = item.composition();
        if (!composition) composition = media::Composition::fromAsset(item.asset());
        shared->target = target;
        // The producers are built here, on the caller's thread, because hasVideo and hasAudio must
        // be known before the first restart; after that each moves into its thread.
        auto video = std::make_unique<detail::VideoProducer>(composition, item.videoComposition(), item.frameFilter());
        auto audio = std::make_unique<detail::AudioProducer>(composition);
        hasVideo = video->hasVideo();
        hasAudio = audio->hasAudio();
        if (item.videoComposition() && item.videoComposition()->frameDuration().seconds() > 0) {
            // Used to judge lateness: the compositing's own frame time comes first, then the first
            // video track with a known rate, then 1/30 s.
            frameSeconds = item.videoComposition()->frameDuration().seconds();
        } else {
            for (const auto& t : composition->tracksWithMediaType(media::MediaType::Video)) {
                if (t->nominalFrameRate() > 0) {
                    frameSeconds = 1.0 / t->nominalFrameRate();
                    break;
                }
            }
        }
        if (hasVideo) std::thread(runPictures, shared, std::move(video)).detach();
        if (hasAudio) std::thread(runSound, shared, std::move(audio)).detach();
    }
    ~Engine() {
        // Set first, then the lock is taken before waking. A worker between its check and its wait
        // holds the mutex, so the wake-up can't slip through that gap and leave it asleep.
        shared->stop = true;
        std::lock_guard lock(shared->mutex);
        shared->wake.notify_all();
    }

    void restart(Time start) {
        std::lock_guard lock(shared->mutex);
        // Raised under the same lock that clears the queues. A worker with an old picture in hand
        // must take this lock to add it, then sees the new number and drops the picture.
        ++shared->generation;
        // The old clock would make the picture thread pass over pictures as late after a jump
        // backwards.
        shared->clock = -1.0;
        shared->start = start;
        shared->pictures.clear();
        shared->sound.clear();
        // A missing kind counts as ended from the start, as no thread exists to say so later.
        shared->picturesEnded = !hasVideo;
        shared->soundEnded = !hasAudio;
        shared->wake.notify_all();
    }

    // Each outer round serves one restart: wait for a new generation, restart the producer, then
    // fill the queue until the pictures end or another restart comes.
    static void runPictures(std::shared_ptr<Shared> s, std::unique_ptr<detail::VideoProducer> producer) {
        // No generation seen yet. The first pass therefore begins at once, with generation 0, and
        // is abandoned when the player's restart arrives.
        uint64_t done = UINT64_MAX;
        while (true) {
            uint64_t generation;
            Time start;
            {
                std::unique_lock lock(s->mutex);
                s->wake.wait(lock, [&] { return s->stop || s->generation != done; });
                if (s->stop) return;
                generation = s->generation;
                start = s->start;
            }
            const detail::Cancelled cancelled = [&] { return s->stop || s->generation != generation; };
            const std::function<double()> clock = [&] { return s->clock.load(); };
            producer->restart(start);
            while (true) {
                QSize target;
                {
                    std::lock_guard lock(s->mutex);
                    // Read again for each picture, so a resized view is served without a restart.
                    target = s->target;
                }
                detail::Picture picture;
                const bool ok = producer->next(picture, target, cancelled, clock);
                std::unique_lock lock(s->mutex);
                // Comes before `ok` is looked at, because a cancelled producer returns false as
                // well and that must not mark the new run as ended.
                if (s->stop || s->generation != generation) break;
                if (!ok) {
                    s->picturesEnded = true;
                    // Makes the wait at the top sleep until the next restart. After an interrupted
                    // run `done` is left alone, so the loop goes straight on to the new
                    // generation.
                    done = generation;
                    break;
                }
                // The picture is made before there is room for it, so one more may be ready beyond
                // the three queued. The wait gives up the mutex, so stop and generation are
                // checked again afterwards.
                s->wake.wait(lock, [&] {
                    return s->stop || s->generation != generation || s->pictures.size() < kPictureQueue;
                });
                if (s->stop || s->generation != generation) break;
                s->pictures.push_back(std::move(picture));
            }
        }
    }

    // The same cycle as for pictures, without a clock: late sound is not passed over, since the
    // clock normally follows the sound itself.
    static void runSound(std::shared_ptr<Shared> s, std::unique_ptr<detail::AudioProducer> producer) {
        uint64_t done = UINT64_MAX;
        std::vector<float> chunk;
        while (true) {
            uint64_t generation;
            Time start;
            {
                std::unique_lock lock(s->mutex);
                s->wake.wait(lock, [&] { return s->stop || s->generation != done; });
                if (s->stop) return;
                generation = s->generation;
                start = s->start;
            }
            const detail::Cancelled cancelled = [&] { return s->stop || s->generation != generation; };
            producer->restart(start);
            while (true) {
                chunk.clear();
                const bool ok = producer->next(chunk, kSoundChunk, cancelled);
                std::unique_lock lock(s->mutex);
                if (s->stop || s->generation != generation) break;
                if (!ok) {
                    s->soundEnded = true;
                    done = generation;
                    break;
                }
                // Waits until the whole chunk fits: a full one is 2048 floats, so the queue must
                // be down to 45952 or fewer.
                s->wake.wait(lock, [&] {
                    return s->stop || s->generation != generation || s->sound.size() + chunk.size() <= kSoundQueue;
                });
                if (s->stop || s->generation != generation) break;
                s->sound.insert(s->sound.end(), chunk.begin(), chunk.end());
            }
        }
    }
};

// ---------------------------------------------------------------------------------------

std::shared_ptr<Player> Player::playerWithURL(const QUrl& url) {
    return playerWithPlayerItem(PlayerItem::playerItemWithURL(url));
}

std::shared_ptr<Player> Player::playerWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    auto player = std::make_shared<Player>();
    player->replaceCurrentItemWithPlayerItem(std::move(item));
    return player;
}

Player::Player() : timer_(new QTimer(this)), sound_(new SoundOutput) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &Player::tick);
}

Player::~Player() {
    if (item_ && item_->player_ == this) {
        item_->startTime_ = position_;
        item_->player_ = nullptr;
    }
    // Tells the workers to stop without joining them, so closing a player doesn't wait for a slow
    // decode.
    engine_.reset();
    delete sound_;
}

void Player::setStatus(TimeControlStatus status) {
    if (status_ == status) return;
    status_ = status;
    emit timeControlStatusChanged();
}

double Player::durationSeconds() const { return item_ ? item_->duration().seconds() : 0; }

void Player::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    if (item == item_) return;
    // Seeks still waiting belong to the old item and are reported as not finished.
    finishSeeks(false);
    if (item_ && item_->player_ == this) {
        // Read while the clock and sound still run, as the position comes from them. The item
        // keeps it and goes on from there when it is given to a player again.
        item_->startTime_ = currentTime();
        item_->player_ = nullptr;
    }
    // An item plays in one player at a time, so it is first taken out of the other one, which also
    // stores its position.
    if (item && item->player_ && item->player_ != this) item->player_->replaceCurrentItemWithPlayerItem(nullptr);
    engine_.reset();
    sound_->stop();
    soundClock_ = false;
    item_ = std::move(item);
    emit currentItemChanged();
    if (!item_) {
        clockRunning_ = false;
        awaitingPicture_ = false;
        atEnd_ = false;
        position_ = Time::zero();
        // The rate outlives the item: a player asked to play stays waiting and starts when it is
        // given one.
        setStatus(rate_ > 0 ? TimeControlStatus::WaitingToPlayAtSpecifiedRate : TimeControlStatus::Paused);
        updateTimer();
        return;
    }
    item_->player_ = this;
    engine_ = std::make_shared<Engine>(*item_, preferredSize_);
    Time start = item_->startTime_;
    // The stored position is brought into the item's range, so that the engine never starts
    // outside it.
    if (start < Time::zero()) start = Time::zero();
    if (start > item_->duration()) start = item_->duration();
    restartAt(start);
}

// The common path for a new position. It leaves the rate alone and only stops the clock; tick()
// shows the first picture and then starts the clock again if the rate is above zero.
void Player::restartAt(Time time) {
    position_ = time;
    atEnd_ = false;
    awaitingPicture_ = true;
    clockRunning_ = false;
    // Must be cleared, or startClock() would take this for a pause and resume the sound of the old
    // position.
    soundClock_ = false;
    sound_->stop();
    if (engine_) engine_->restart(time);
    if (rate_ > 0) setStatus(TimeControlStatus::WaitingToPlayAtSpecifiedRate);
    updateTimer();
}

void Player::play() { setRate(1.0f); }

void Player::pause() { setRate(0.0f); }

void Player::setRate(float rate) {
    // Written as a negated comparison so that NaN, which fails each comparison, ends up as 0 along
    // with negative rates.
    if (!(rate >= 0) || !std::isfinite(rate)) rate = 0;  // no reverse play
    if (rate == rate_) return;
    const float previous = rate_;
    if (rate == 0) {
        // Taken before the clock stops, since currentTime() returns the stored position once it no
        // longer runs.
        position_ = currentTime();
        clockRunning_ = false;
        if (engine_) engine_->shared->clock = -1.0;
        // Suspended, not stopped, and soundClock_ stays set: sound already handed to the output is
        // kept, and startClock() goes on with it.
        if (soundClock_) sound_->suspend();
        rate_ = 0;
        emit rateChanged();
        setStatus(TimeControlStatus::Paused);
        updateTimer();
        return;
    }
    rate_ = rate;
    emit rateChanged();
    if (!item_) {
        setStatus(TimeControlStatus::WaitingToPlayAtSpecifiedRate);
        return;
    }
    if (atEnd_) {
        // Nothing left to play: Pause stops again at once, None keeps playing at the end.
        if (actionAtItemEnd_ != ActionAtItemEnd::None) {
            rate_ = 0;
            emit rateChanged();
            setStatus(TimeControlStatus::Paused);
        } else {
            setStatus(TimeControlStatus::Playing);
        }
        return;
    }
    if (previous > 0) {
        // A new speed while playing: sound only plays at normal speed, so start again here.
        restartAt(currentTime());
        return;
    }
    if (!clockRunning_) setStatus(TimeControlStatus::WaitingToPlayAtSpecifiedRate);
    // Starts at once if a picture is already on show, instead of waiting for the timer, which
    // doesn't run while paused; tick() also switches it on.
    tick();
}

void Player::setMuted(bool muted) {
    if (muted_ == muted) return;
    muted_ = muted;
    // Whether the sound drives the clock is settled in startClock(), so a playing item starts
    // again from where it is.
    if (rate_ > 0 && item_) restartAt(currentTime());
}

bool Player::isSoundPlaying() const { return soundClock_ && clockRunning_ && sound_->isOpen(); }

void Player::setPreferredPictureSize(QSize size) {
    if (size == preferredSize_) return;
    preferredSize_ = size;
    if (!engine_) return;
    {
        std::lock_guard lock(engine_->shared->mutex);
        // Applies to pictures made from now on; those already queued keep their size.
        engine_->shared->target = size;
    }
    // A still picture made for a smaller view is made again at the new size.
    const bool larger = size.isEmpty() || size.width() > image_.width() || size.height() > image_.height();
    // An empty size asks for the picture's own size and so counts as larger. While playing no
    // restart is needed, as the following pictures bring the new size.
    if (!image_.isNull() && larger && !clockRunning_ && !awaitingPicture_ && !atEnd_) restartAt(position_);
}

Time Player::currentTime() const {
    if (!item_) return Time::zero();
    if (!clockRunning_) return position_;
    // The clock can run past the end while the last pictures are still being decoded, so the
    // reported time is kept within the item.
    const double now = std::clamp(clockNow(), 0.0, durationSeconds());
    return timeFromSeconds(now);
}

void Player::seekToTime(const Time& time, SeekCompletion completion) {
    seekToTime(time, Time::zero(), Time::zero(), std::move(completion));
}

// The two tolerances are not used: both forms seek to the exact time.
void Player::seekToTime(const Time& time, const Time&, const Time&, SeekCompletion completion) {
    if (!item_) {
        // Queued, so the completion never runs before this call has returned, just as for a real
        // seek.
        if (completion) QMetaObject::invokeMethod(this, [completion] { completion(false); }, Qt::QueuedConnection);
        return;
    }
    seekItem(item_.get(), time, std::move(completion));
}

void Player::seekItem(PlayerItem* item, const Time& time, SeekCompletion completion) {
    if (item != item_.get()) return;
    Time t = time.isNumeric() ? time : Time::zero();
    if (t < Time::zero()) t = Time::zero();
    if (t > item->duration()) t = item->duration();
    // Before the new completion is stored, otherwise that one would be reported as not finished
    // too.
    finishSeeks(false);
    if (completion) pendingSeeks_.push_back(std::move(completion));
    restartAt(t);
}

void Player::finishSeeks(bool finished) {
    if (pendingSeeks_.empty()) return;
    // The list is emptied before the callbacks run, so a callback can seek again and add to it
    // freely. As the call is queued on this player, it is dropped if the player is gone by then.
    auto seeks = std::move(pendingSeeks_);
    pendingSeeks_.clear();
    QMetaObject::invokeMethod(
        this,
        [seeks = std::move(seeks), finished] {
            for (const auto& done : seeks) done(finished);
        },
        Qt::QueuedConnection);
}

// Standing, it is the stored position; with sound, the base plus what has been played; otherwise
// the base plus real time multiplied by the rate. From a base of 10 s, half a second at rate 2
// gives 11 s.
double Player::clockNow() const {
    if (!clockRunning_) return position_.seconds();
    if (soundClock_) return clockBase_ + sound_->playedSeconds();
    return clockBase_ + double(monotonicNs() - wallAnchorNs_) / 1e9 * rate_;
}

void Player::startClock() {
    if (soundClock_ && sound_->isOpen()) {  // paused with sound: go on where the sound stopped
        sound_->resume();
        clockRunning_ = true;
        setStatus(TimeControlStatus::Playing);
        return;
    }
    // Sound is used at normal speed only; at other rates, or muted, the wall clock drives the
    // pictures.
    const bool wantSound = engine_ && engine_->hasAudio && !muted_ && rate_ == 1.0f;
    if (wantSound) {
        size_t available;
        bool ended;
        {
            std::lock_guard lock(engine_->shared->mutex);
            available = engine_->shared->sound.size() / 2;
            ended = engine_->shared->soundEnded;
        }
        // Begins with at least 4800 frames, 0.1 s, so that the output doesn't run dry at once.
        // Sound that has ended will not grow further, so then less will do. Later ticks try again.
        if (available < size_t(detail::AudioProducer::kSampleRate / 10) && !ended) {
            setStatus(TimeControlStatus::WaitingToPlayAtSpecifiedRate);
            return;
        }
        if (available > 0 && sound_->start()) {
            // Set before feedSound(), which does nothing without it.
            soundClock_ = true;
            clockBase_ = position_.seconds();
            clockRunning_ = true;
            feedSound();
            setStatus(TimeControlStatus::Playing);
            return;
        }
    }
    // Also reached when the sound is over at this position or the output doesn't start: the
    // pictures then play without it.
    soundClock_ = false;
    clockBase_ = position_.seconds();
    wallAnchorNs_ = monotonicNs();
    clockRunning_ = true;
    setStatus(TimeControlStatus::Playing);
}

void Player::feedSound() {
    if (!soundClock_ || !sound_->isOpen() || !engine_) return;
    const qint64 room = sound_->framesFree();
    if (room <= 0) return;
    std::vector<float> samples;
    {
        std::lock_guard lock(engine_->shared->mutex);
        auto& queue = engine_->shared->sound;
        // `room` counts frames, the queue floats. With room for 500 and 900 floats queued, 900 are
        // taken, which is 450 frames. Clearing the lowest bit keeps left and right together.
        const size_t take = std::min<size_t>(size_t(room) * 2, queue.size() & ~size_t(1));
        samples.assign(queue.begin(), queue.begin() + std::ptrdiff_t(take));
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(take));
        // The sound thread may be waiting for this space.
        engine_->shared->wake.notify_all();
    }
    if (!samples.empty()) sound_->write(samples.data(), qint64(samples.size() / 2));
}

void Player::tick() {
    if (!engine_) {
        updateTimer();
        return;
    }
    auto& s = *engine_->shared;
    // The first picture after a restart is shown whatever its time and even while paused, which is
    // how a seek updates a still view.
    if (awaitingPicture_) {
        std::optional<detail::Picture> picture;
        bool ended;
        {
            std::lock_guard lock(s.mutex);
            if (!s.pictures.empty()) {
                picture = std::move(s.pictures.front());
                s.pictures.pop_front();
                s.wake.notify_all();
            }
            ended = s.picturesEnded && s.pictures.empty();
        }
        if (picture) {
            image_ = std::move(picture->image);
            imageTime_ = picture->time;
            emit currentImageChanged();
        }
        // An item without pictures to show counts as arrived too, or its seeks would never
        // complete and its sound never start.
        if (picture || ended) {
            awaitingPicture_ = false;
            finishSeeks(true);
        }
    }
    if (rate_ > 0 && !clockRunning_ && !awaitingPicture_ && !atEnd_) startClock();
    // Published for the picture thread, which takes a value above zero as a running clock; the
    // small minimum keeps the very start, at 0 s, from looking like a stopped one.
    s.clock = clockRunning_ ? std::max(clockNow(), 1e-9) : -1.0;
    if (clockRunning_) {
        feedSound();
        const double now = clockNow();
        std::optional<detail::Picture> due;
        int skipped = 0;
        bool picturesEnded, soundEnded;
        {
            std::lock_guard lock(s.mutex);
            // Only the newest due picture is shown. At 1.00 s with 0.92, 0.96 and 1.00 queued, the
            // last one wins and two count as skipped.
            while (!s.pictures.empty() && s.pictures.front().time.seconds() <= now) {
                if (due) ++skipped;
                due = std::move(s.pictures.front());
                s.pictures.pop_front();
            }
            if (due) s.wake.notify_all();
            picturesEnded = s.picturesEnded && s.pictures.empty();
            soundEnded = s.soundEnded && s.sound.empty();
        }
        if (due) {
            const double offset = now - due->time.seconds();
            ++stats_.framesPresented;
            // Continuing with those two and 0.04 s frames: shown 0.05 s after its time, the
            // picture itself is late as well, and three are added.
            stats_.framesLate += skipped + (offset > engine_->frameSeconds ? 1 : 0);
            stats_.maxOffsetSeconds = std::max(stats_.maxOffsetSeconds, std::abs(offset));
            stats_.offsetSumSeconds += std::abs(offset);
            stats_.soundClock = soundClock_;
            image_ = std::move(due->image);
            imageTime_ = due->time;
            emit currentImageChanged();
        }
        // Sound shorter than the item: once it has been heard, the wall clock carries on.
        if (soundClock_ && soundEnded && (sound_->queuedSeconds() <= 0.0 || sound_->secondsSinceClockMoved() > 0.2)) {
            // `now` was read from the sound clock before the switch, so the time goes on without a
            // jump. The switch also comes when the output's clock has stood still for over 0.2 s.
            clockBase_ = now;
            wallAnchorNs_ = monotonicNs();
            soundClock_ = false;
            sound_->stop();
        }
        // Both are needed: the time must be up and the last picture taken from the queue.
        if (now >= durationSeconds() && picturesEnded) reachEnd();
    }
    // reachEnd() may have stopped the clock after it was published above.
    if (!clockRunning_) s.clock = -1.0;
    updateTimer();
}

void Player::reachEnd() {
    atEnd_ = true;
    position_ = item_->duration();
    clockRunning_ = false;
    soundClock_ = false;
    sound_->stop();
    if (actionAtItemEnd_ != ActionAtItemEnd::None) {
        rate_ = 0;
        emit rateChanged();
        setStatus(TimeControlStatus::Paused);
    }
    // The queued call holds its own reference, as the item may be replaced before the notice is
    // delivered.
    std::shared_ptr<PlayerItem> ended = item_;
    QMetaObject::invokeMethod(
        PlaybackNotificationCenter::defaultCenter(),
        [ended] {
            emit ended->didPlayToEndTime();
            emit PlaybackNotificationCenter::defaultCenter()->playerItemDidPlayToEndTime(ended.get());
        },
        Qt::QueuedConnection);
}

void Player::updateTimer() {
    // A rate above zero counts even with the clock standing, so that ticks go on while
    // startClock() waits for enough sound. Paused with a picture on show, or at the end, the timer
    // rests.
    const bool busy = engine_ && (awaitingPicture_ || clockRunning_ || (rate_ > 0 && !atEnd_));
    if (busy && !timer_->isActive()) timer_->start();
    if (!busy && timer_->isActive()) timer_->stop();
}

}  // namespace vf::playback
