#pragma once
// Internal: the pictures and the sound of a player item, produced in presentation order from
// any start time. Decoders stay open across restarts: a restart only seeks.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QImage>
#include <QSize>

#include "media/composition.h"
#include "media/ffmpeg_util.h"
#include "media/frame_convert.h"
#include "media/video_compositing.h"
#include "media/playback/player_item.h"

namespace vf::playback::detail {

using Cancelled = std::function<bool()>;

// One source track's demuxer and decoder, kept open for the item's life.
class SourceDecoder {
public:
    static std::unique_ptr<SourceDecoder> open(const media::AssetTrack& track, media::MediaError& error);
    ~SourceDecoder();
    // The next frames come from the key frame at or before source time `t`.
    void seek(media::Time t);
    // The next decoded picture; false at the stream's end or when cancelled.
    bool next(media::detail::FramePtr& frame, const Cancelled& cancelled);
    media::Time frameTime(const AVFrame* frame) const;
    // While on, pictures that no other picture refers to are not decoded (playback behind).
    void setSkipsNonReference(bool on);

private:
    SourceDecoder() = default;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Decoders by source track (file and stream), shared by the tracks of one item.
class DecoderCache {
public:
    SourceDecoder* decoderFor(const media::AssetTrack& track);

private:
    std::map<std::pair<const void*, int>, std::unique_ptr<SourceDecoder>> decoders_;
};

struct TimedFrame {
    media::detail::FramePtr frame;  // null: an empty stretch (black)
    media::Time time;               // composition time it starts to show
};

// The pictures of one composition video track from a start time: first the one showing at
// the start, then each later one.
class TrackFrameIterator {
public:
    TrackFrameIterator(std::vector<media::CompositionSegment> segments, DecoderCache& cache)
        : segments_(std::move(segments)), cache_(cache) {}
    void restart(media::Time start);
    bool next(TimedFrame& out, const Cancelled& cancelled);
    void setSkipsNonReference(bool on);

private:
    bool skipsNonReference_ = false;
    std::vector<media::CompositionSegment> segments_;
    DecoderCache& cache_;
    media::Time start_ = media::Time::zero();
    size_t index_ = 0;
    bool segmentStarted_ = false;
    SourceDecoder* decoder_ = nullptr;
    media::detail::FramePtr held_;
    media::Time heldTime_;
};

struct Picture {
    QImage image;
    media::Time time;
};

// The item's pictures, upright, fitted into the size they are shown at, then filtered.
class VideoProducer {
public:
    VideoProducer(std::shared_ptr<media::Composition> composition, std::shared_ptr<media::VideoCompositing> compositing,
                  FrameFilter filter);
    ~VideoProducer();
    bool hasVideo() const;
    void restart(media::Time start);
    // `target`: the size the picture is shown at (empty: its own size). Pictures that end
    // before `dueBefore` seconds (the playback clock; negative when it stands) are passed
    // over, so playback that falls behind catches up. False at the end.
    bool next(Picture& out, QSize target, const Cancelled& cancelled, const std::function<double()>& dueBefore = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The item's sound mixed to interleaved stereo float at kSampleRate.
class AudioProducer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    explicit AudioProducer(std::shared_ptr<media::Composition> composition);
    ~AudioProducer();
    bool hasAudio() const;
    void restart(media::Time start);
    // Appends up to `frames` sample frames; false at the end.
    bool next(std::vector<float>& out, int frames, const Cancelled& cancelled);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The largest size of `source`'s aspect that fits in `bounds` (the source itself when
// `bounds` is empty or larger).
QSize fittedSize(QSize source, QSize bounds);

}  // namespace vf::playback::detail
