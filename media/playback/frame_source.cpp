/*
 * Turns a composition into timed pictures and mixed stereo sound, pulled piece by piece through
 * next(). For pictures, an iterator walks a track's segments, seeks a cached decoder at each
 * segment it decodes and maps frames to composition time; the producer then converts, turns and
 * fits them, or samples several tracks for the compositing object. For sound, one reader per track
 * fills a fifo and the fifos are summed. A restart() sets the start time; it is needed before the
 * first sound is read and again after a cancelled call, which drops work in progress. Nothing here
 * locks, so a producer belongs to one thread at a time.
 */
#include "media/playback/frame_source.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cmath>

#include "media/audio_track_reader.h"
#include "media/orientation.h"
#include "media/segment_stream.h"
#include "media/screen_picture.h"
#include "media/video_track_reader.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace vf::playback::detail {

using media::Time;
using namespace media::detail;

// Only ever shrinks: 1920x1080 in 960x960 gives 960x540, while in 4000x3000 it stays 1920x1080.
QSize fittedSize(QSize source, QSize bounds) {
    if (source.isEmpty()) return source;
    if (bounds.isEmpty() || (bounds.width() >= source.width() && bounds.height() >= source.height())) return source;
    QSize s = source.scaled(bounds, Qt::KeepAspectRatio);
    // A very thin source can round to zero on one side, for example 4000x1 in 100x100; at least
    // one pixel is kept so that the result is still a valid image size.
    return s.expandedTo(QSize(1, 1));
}

// ---------------------------------------------------------------------------------------
// SourceDecoder

struct SourceDecoder::Impl {
    SegmentStream stream;
    PacketPtr packet = makePacket();
    // The end is reached in two steps: demuxEof says there are no more packets to read, decoderEof
    // that the decoder has been told so and is handing out its last delayed pictures.
    bool demuxEof = false;
    bool decoderEof = false;
    int errors = 0;
    // In stream time base units, the same as a packet's pts, so the two compare directly. It stays
    // unset until the first seek.
    int64_t skipBefore = AV_NOPTS_VALUE;  // pictures ending before this that nothing refers to are not decoded
    bool skipNonReference = false;
};

void SourceDecoder::setSkipsNonReference(bool on) { d_->skipNonReference = on; }

SourceDecoder::~SourceDecoder() = default;

std::unique_ptr<SourceDecoder> SourceDecoder::open(const media::AssetTrack& track, media::MediaError& error) {
    std::unique_ptr<SourceDecoder> decoder(new SourceDecoder);
    decoder->d_ = std::make_unique<Impl>();
    // A segment from the track's own start opens without seeking.
    media::CompositionSegment whole{track, track.timeRange(), track.timeRange()};
    // Source and target ranges are the same here, so times pass through this stream unscaled; the
    // mapping to composition time is left to TrackFrameIterator.
    if (!openSegmentStream(whole, decoder->d_->stream, error)) return nullptr;
    return decoder;
}

void SourceDecoder::seek(Time t) {
    const int64_t ts = timestampFromTime(t + d_->stream.origin, d_->stream.timeBase);  // asset to stream time
    seekSegmentStream(d_->stream, t);
    // The decoder still holds pictures from the old position and, after a drain, refuses new
    // packets. Flushing clears both, which is why a decoder that has reached its end can be used
    // again after a seek.
    avcodec_flush_buffers(d_->stream.decoder.get());
    d_->demuxEof = d_->decoderEof = false;
    d_->skipBefore = ts;
}

// Prefers the decoder's best estimate, then the raw pts. A frame with neither counts as time zero
// rather than failing.
Time SourceDecoder::frameTime(const AVFrame* frame) const {
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) return Time::zero();
    return d_->stream.assetTime(ts);
}

// Asks the decoder for a picture first and feeds it one more packet only when it reports that it
// needs input. One packet may give no picture yet, or several, so the loop goes round until a
// picture comes out, the stream ends or the caller cancels.
bool SourceDecoder::next(FramePtr& frame, const Cancelled& cancelled) {
    Impl& d = *d_;
    frame = makeFrame();
    AVCodecContext* codec = d.stream.decoder.get();
    while (true) {
        if (cancelled && cancelled()) return false;
        const int rc = avcodec_receive_frame(codec, frame.get());
        if (rc == 0) return true;
        if (rc == AVERROR_EOF) return false;
        if (rc != AVERROR(EAGAIN)) {
            // A damaged stretch should not end playback, so up to 200 decoder errors are passed
            // over; the count limits how long a hopeless stream can keep the loop busy.
            if (++d.errors > 200) return false;
            continue;
        }
        if (d.demuxEof) {
            if (d.decoderEof) return false;
            // An empty packet starts the drain: pictures the decoder held back for reordering come
            // out on the next rounds. It is sent once, and a decoder that still asks for input
            // after it has nothing left.
            avcodec_send_packet(codec, nullptr);
            d.decoderEof = true;
            continue;
        }
        if (av_read_frame(d.stream.demuxer->context(), d.packet.get()) < 0) {
            d.demuxEof = true;
            continue;
        }
        if (d.stream.admits(*d.packet)) {
            // On the way from a key frame to a seek's target, pictures that end before the
            // target and that no other picture refers to are skipped (never shown anyway).
            const AVPacket* p = d.packet.get();
            // With a target of 110, a packet at 100 lasting 10 ends just in time to be skipped,
            // while one lasting 11 still shows at the target and is decoded. Packets without a pts
            // or a duration can't be judged and are kept.
            const bool before = d.skipBefore != AV_NOPTS_VALUE && p->pts != AV_NOPTS_VALUE && p->duration > 0 &&
                                p->pts + p->duration <= d.skipBefore;
            // Set anew for each packet, so that full decoding comes back by itself once the target
            // is reached and playback is no longer behind. Reference pictures are still decoded,
            // as later ones are built from them.
            codec->skip_frame = before || d.skipNonReference ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            avcodec_send_packet(codec, p);
        }
        // The same packet object serves each read, so its data is released here whether or not it
        // was sent to the decoder.
        av_packet_unref(d.packet.get());
    }
}

SourceDecoder* DecoderCache::decoderFor(const media::AssetTrack& track) {
    // The file object's address and the stream index identify a source, so segments cut from the
    // same stream find the same open decoder. The cache owns it; callers get a borrowed pointer,
    // null when opening failed.
    const auto key = std::make_pair(static_cast<const void*>(track.asset()->sourceFile().get()), track.info().streamIndex);
    auto it = decoders_.find(key);
    if (it != decoders_.end()) return it->second.get();
    media::MediaError error;
    auto decoder = SourceDecoder::open(track, error);
    SourceDecoder* raw = decoder.get();
    decoders_.emplace(key, std::move(decoder));  // a failed open stays null: not retried
    return raw;
}

// ---------------------------------------------------------------------------------------
// TrackFrameIterator

void TrackFrameIterator::setSkipsNonReference(bool on) {
    // Kept as well as passed on, because the decoder of a later segment is not known yet; next()
    // applies the value when that segment starts.
    skipsNonReference_ = on;
    if (decoder_) decoder_->setSkipsNonReference(on);
}

// Touches no decoder: the seek waits until next() reaches the first segment that ends after
// `start`, so repeated restarts cost almost nothing.
void TrackFrameIterator::restart(Time start) {
    start_ = start;
    index_ = 0;
    segmentStarted_ = false;
    decoder_ = nullptr;
    held_.reset();
}

// Works one frame behind the decoder. A decoded frame is held until the following one shows
// whether it is the picture visible at the segment's start, or until the segment ends. Each
// picture is handed out with the composition time it starts at, and false means the segments are
// used up or the call was cancelled.
bool TrackFrameIterator::next(TimedFrame& out, const Cancelled& cancelled) {
    while (index_ < segments_.size()) {
        const media::CompositionSegment& seg = segments_[index_];
        // A start inside the segment moves its beginning: for a segment from 2 to 8 s and a start
        // of 5 s, pictures are wanted from 5 s.
        const Time segStart = media::max(seg.targetRange.start, start_);
        const Time segEnd = seg.targetRange.end();
        const auto nextSegment = [&] {
            ++index_;
            segmentStarted_ = false;
            decoder_ = nullptr;
            held_.reset();
        };
        // The segment lies wholly before the start: one from 2 to 4 s with a start of 5 s gives a
        // beginning of 5 and an end of 4.
        if (segEnd <= segStart) {
            nextSegment();
            continue;
        }
        // A gap is reported once, as a null frame at its beginning, and lasts until the next
        // picture's time.
        if (seg.isEmpty()) {
            out = {nullptr, segStart};
            nextSegment();
            return true;
        }
        if (!segmentStarted_) {
            decoder_ = cache_.decoderFor(*seg.source);
            segmentStarted_ = true;
            held_.reset();
            // A source that can't be opened is shown as a gap, so the rest of the track still
            // plays.
            if (!decoder_) {
                out = {nullptr, segStart};
                nextSegment();
                return true;
            }
            // Needed at each segment even when the decoder is the one just used, since the next
            // segment may take its pictures from quite another place in the same source.
            decoder_->seek(seg.sourceTimeAt(segStart));
            decoder_->setSkipsNonReference(skipsNonReference_);
        }
        while (true) {
            FramePtr frame;
            const bool got = decoder_->next(frame, cancelled);
            // The decoder also returns false when cancelled. Without this check before `ended` is
            // used, a cancelled read would pass for the end of the segment and move on to the
            // next.
            if (cancelled && cancelled()) return false;
            Time at = segEnd;
            bool ended = !got;
            if (got) {
                const Time source = decoder_->frameTime(frame.get());
                // The range's end is not part of it: a frame starting exactly there belongs to
                // whatever follows.
                if (source >= seg.sourceRange.end()) {
                    ended = true;
                } else {
                    at = seg.targetTimeAt(source);
                    if (at >= segEnd) ended = true;
                }
            }
            // For a beginning at 10.00 s and frames at 9.94, 9.98 and 10.02, the second replaces
            // the first, and the third shows that 9.98 is the visible one. It goes out with time
            // 10.00, and 10.02 is held for the next call.
            if (held_ && (ended || at > segStart)) {
                out = {std::move(held_), media::max(heldTime_, segStart)};
                if (ended) {
                    nextSegment();
                } else {
                    held_ = std::move(frame);
                    heldTime_ = at;
                }
                return true;
            }
            // Nothing was held, so the segment gave no picture to show; the outer loop goes on
            // with the next one.
            if (ended) {
                nextSegment();
                break;
            }
            // Either the first frame of the segment or one that starts no later than the
            // beginning, and so replaces the earlier candidate.
            held_ = std::move(frame);
            heldTime_ = at;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// VideoProducer

namespace {

// Decoded pictures to images for the screen, HDR ones tone mapped first (see ScreenSdr).
class ScreenPictureConverter {
public:
    QImage toImage(const AVFrame* frame, QSize size) {
        return reusedImage(sdr_.toSdr(frame, size), size);
    }

private:
    // A picture a frame: new memory for each would be faulted in and cleared by the system
    // every time (a tenth of playback's time at 1080p). The pictures handed out come back to
    // the pool once nobody holds them any more (the queue ahead, the one shown, the view's).
    QImage reusedImage(const AVFrame* frame, QSize size) {
        // A free image of the right size is best, as it needs no allocation. Failing that, the
        // first free one, which may still be null, is given new memory below.
        QImage* slot = nullptr;
        for (QImage& image : pool_) {
            // Still held elsewhere: writing would copy it first (copy on write), so no gain.
            if (!image.isNull() && !image.isDetached()) continue;
            if (image.size() == size) {
                slot = &image;
                break;
            }
            if (!slot) slot = &image;
        }
        if (!slot) return converter_.toImage(frame, size);  // all out: a picture of its own
        if (slot->size() != size) *slot = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (!converter_.toImage(frame, *slot)) return {};
        // The returned copy shares its pixels with the pool, which is what marks the slot as taken
        // until the receiver lets go of it.
        return *slot;
    }

    PictureConverter converter_{PictureConverter::Rounding::Preview};
    ScreenSdr sdr_;
    std::array<QImage, 8> pool_;
};

// Answers "what does this track show at t" for compositing. It keeps the picture on show and the
// one after it, because only the next picture's time tells how long the present one lasts.
struct TrackSampler {
    std::shared_ptr<media::CompositionTrack> track;
    std::unique_ptr<TrackFrameIterator> frames;
    bool started = false;
    TimedFrame current;
    bool hasCurrent = false;
    TimedFrame upcoming;
    bool hasUpcoming = false;
    bool ended = false;
    ScreenPictureConverter converter;
    QImage image;          // `current` converted
    bool imageValid = false;

    void restart(Time t) {
        frames->restart(t);
        started = true;
        hasCurrent = hasUpcoming = ended = false;
        imageValid = false;
    }

    // The track's picture at t (t never decreases between restarts); null when it shows
    // nothing.
    const QImage* imageAt(Time t, const Cancelled& cancelled) {
        // A time before the current picture can't be reached by reading forward, so the track is
        // sought again.
        if (!started || (hasCurrent && t < current.time)) restart(t);
        if (t >= track->timeRange().end()) return nullptr;
        while (!ended) {
            if (!hasUpcoming) {
                // False comes from cancellation too. The sampler then counts as ended until
                // restarted, which fits, as the producer gives up the whole picture in that case.
                if (!frames->next(upcoming, cancelled)) {
                    ended = true;
                    break;
                }
                hasUpcoming = true;
            }
            // With pictures at 0, 0.04 and 0.08 s and t at 0.05, the one at 0.04 becomes current
            // and the one at 0.08 waits. After the last picture the loop stops, and that picture
            // stays on show until the track's end.
            if (hasCurrent && upcoming.time > t) break;
            current = std::move(upcoming);
            hasCurrent = true;
            hasUpcoming = false;
            imageValid = false;
        }
        if (!hasCurrent || !current.frame || current.time > t) return nullptr;
        // One source picture may serve several composed ones, so it is converted once. A failed
        // conversion is tried again at the next call.
        if (!imageValid) {
            image = converter.toImage(current.frame.get(), track->naturalSize());
            imageValid = !image.isNull();
        }
        return imageValid ? &image : nullptr;
    }
};

}  // namespace

struct VideoProducer::Impl {
    std::shared_ptr<media::Composition> composition;
    std::shared_ptr<media::VideoCompositing> compositing;
    FrameFilter filter;
    // Declared ahead of the iterators that hold a reference to it, so that it is destroyed after
    // them.
    DecoderCache cache;
    Time duration;
    Time start = Time::zero();

    // Without a video composition: the first video track's pictures, upright.
    std::shared_ptr<media::CompositionTrack> track;
    std::unique_ptr<TrackFrameIterator> frames;
    ScreenPictureConverter converter;
    QSize blackSize;
    double frameSeconds = 1.0 / 30;
    QElapsedTimer sinceProduced;

    // With one.
    std::map<int, TrackSampler> samplers;
    int64_t gridIndex = 0;
    bool firstComposed = false;

    QImage finish(QImage image, QSize target) {
        const QSize fit = fittedSize(image.size(), target);
        if (fit != image.size()) image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The filter sees the picture at its final size. A null result from it leaves the
        // unfiltered picture in place.
        if (filter) {
            QImage filtered = filter(image);
            if (!filtered.isNull()) image = std::move(filtered);
        }
        return image;
    }

    // Shrinks during conversion, before turning, so that fewer pixels are turned. For 1920x1080
    // stored a quarter turn off and a 540x960 target, the upright fit is 540x960, the conversion
    // goes to 960x540 and the turn gives 540x960.
    QImage upright(const AVFrame* frame, QSize target) {
        const media::UprightFrame upright = media::uprightFrame(track->naturalSize(), track->preferredTransform());
        const media::AffineTransform& transform = upright.transform;
        const QSize natural = track->naturalSize();
        const QSize fit = fittedSize(upright.size, target);
        QSize stored = upright.swapsSides() ? fit.transposed() : fit;
        if (transform.isIdentity()) stored = fittedSize(natural, target);
        QImage image = converter.toImage(frame, stored);
        if (!transform.isIdentity() && !image.isNull()) {
            // The translation is left out because QImage::transformed places the result within its
            // own bounds anyway.
            const QTransform linear(transform.a, transform.b, transform.c, transform.d, 0, 0);
            image = image.transformed(linear, Qt::SmoothTransformation);
            if (image.format() != QImage::Format_ARGB32_Premultiplied)
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        return image;
    }
};

VideoProducer::VideoProducer(std::shared_ptr<media::Composition> composition,
                             std::shared_ptr<media::VideoCompositing> compositing, FrameFilter filter)
    : d_(std::make_unique<Impl>()) {
    d_->composition = std::move(composition);
    d_->compositing = std::move(compositing);
    d_->filter = std::move(filter);
    // Without a composition the duration is zero, so next() ends at once.
    d_->duration = d_->composition ? d_->composition->duration() : Time::zero();
    if (!d_->composition) return;
    if (d_->compositing) {
        // Here each video track gets a sampler, since the compositing object chooses by track ID,
        // time by time, which ones it needs.
        for (const auto& t : d_->composition->tracksWithMediaType(media::MediaType::Video)) {
            TrackSampler& s = d_->samplers[t->trackID()];
            s.track = t;
            s.frames = std::make_unique<TrackFrameIterator>(t->segments(), d_->cache);
        }
        return;
    }
    const auto videos = d_->composition->tracksWithMediaType(media::MediaType::Video);
    for (const auto& t : videos) {
        if (!t->isEmpty()) {
            d_->track = t;
            break;
        }
    }
    if (d_->track) {
        d_->frames = std::make_unique<TrackFrameIterator>(d_->track->segments(), d_->cache);
        d_->blackSize = media::uprightFrame(d_->track->naturalSize(), d_->track->preferredTransform()).size;
        if (d_->track->nominalFrameRate() > 0) d_->frameSeconds = 1.0 / d_->track->nominalFrameRate();
    }
}

VideoProducer::~VideoProducer() = default;

bool VideoProducer::hasVideo() const { return d_->compositing || d_->track; }

void VideoProducer::restart(Time start) {
    d_->start = start;
    if (d_->frames) d_->frames->restart(start);
    d_->firstComposed = false;
    // Each sampler seeks later, at the first time it is asked for, so tracks the compositing
    // doesn't use cost no seek.
    for (auto& [id, s] : d_->samplers) s.started = false;
}

bool VideoProducer::next(Picture& out, QSize target, const Cancelled& cancelled, const std::function<double()>& dueBefore) {
    Impl& d = *d_;
    if (d.compositing) {
        const Time fd = d.compositing->frameDuration();
        Time t;
        if (!d.firstComposed) {
            t = d.start;
            const double frames = fd.seconds() > 0 ? d.start.seconds() / fd.seconds() : 0;
            // The first picture is made for the exact start, later ones on the frame grid. With
            // 0.04 s frames and a start of 1.01 s, the index is 25, so the next picture falls on
            // 26, at 1.04 s. The tiny addition stops a quotient just under a whole number from
            // giving the starting picture twice.
            d.gridIndex = int64_t(std::floor(frames + 1e-9));
        } else {
            // Behind the clock: go straight to the first frame not yet over.
            const double clock = dueBefore ? dueBefore() : -1;
            if (clock > 0 && fd.seconds() > 0) {
                const int64_t due = int64_t(std::floor(clock / fd.seconds()));
                // With 0.04 s frames and the clock at 2.05 s, the index moves up to 51: that frame
                // runs from 2.04 to 2.08 s. It never moves back, so a clock behind the queue
                // changes nothing.
                if (due > d.gridIndex) d.gridIndex = due;
            }
            t = media::multiplyByRatio(fd, d.gridIndex, 1);
        }
        if (t >= d.duration) return false;
        std::vector<media::SourceFrame> sources;
        for (int id : d.compositing->requiredTrackIDs(t)) {
            auto it = d.samplers.find(id);
            if (it == d.samplers.end()) continue;
            const QImage* image = it->second.imageAt(t, cancelled);
            // Checked before the image is used: a cancelled track returns null, which would
            // otherwise be composed as if the track showed nothing.
            if (cancelled && cancelled()) return false;
            if (image) sources.push_back({id, *image, it->second.current.time});
        }
        QImage composed = d.compositing->compose(t, sources);
        d.firstComposed = true;
        ++d.gridIndex;
        out = {d.finish(std::move(composed), target), t};
        return true;
    }
    if (!d.frames) return false;
    TimedFrame frame;
    while (true) {
        if (!d.frames->next(frame, cancelled)) return false;
        if (frame.time >= d.duration) return false;
        // A picture over before the clock is not shown: skip its conversion, and while
        // behind decode only the pictures others refer to. A late picture still goes out
        // when nothing has for a quarter second, so the view keeps moving.
        const double clock = dueBefore ? dueBefore() : -1;
        // With 0.04 s frames, a picture at 1.00 s is late once the clock has passed 1.04 s. A
        // clock that stands gives -1, and then nothing is late.
        const bool late = clock > 0 && frame.time.seconds() + d.frameSeconds < clock;
        d.frames->setSkipsNonReference(late);
        if (!late || !d.sinceProduced.isValid() || d.sinceProduced.elapsed() > 250) break;
    }
    d.sinceProduced.start();
    QImage image;
    if (frame.frame) {
        image = d.upright(frame.frame.get(), target);
    } else {
        // A gap gets a black picture of the size the track's own pictures would have, so the view
        // doesn't change shape.
        image = QImage(fittedSize(d.blackSize, target), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
    }
    out = {d.finish(std::move(image), target), frame.time};
    return true;
}

// ---------------------------------------------------------------------------------------
// AudioProducer

struct AudioProducer::Impl {
    std::shared_ptr<media::Composition> composition;
    std::vector<std::shared_ptr<media::CompositionTrack>> tracks;
    SegmentStreamPool streams;  // kept across restarts (seeks); outlives the readers that borrow from it
    std::vector<std::unique_ptr<AudioTrackReader>> readers;
    std::vector<AudioFifoPtr> fifos;
    Time duration;
    std::vector<float> mix;
};

AudioProducer::AudioProducer(std::shared_ptr<media::Composition> composition) : d_(std::make_unique<Impl>()) {
    d_->composition = std::move(composition);
    if (!d_->composition) return;
    d_->duration = d_->composition->duration();
    for (const auto& t : d_->composition->tracksWithMediaType(media::MediaType::Audio)) {
        if (!t->isEmpty()) d_->tracks.push_back(t);
    }
}

AudioProducer::~AudioProducer() = default;

bool AudioProducer::hasAudio() const { return !d_->tracks.empty(); }

void AudioProducer::restart(Time start) {
    Impl& d = *d_;
    // Readers borrow from `streams`, so the old ones are dropped before new ones take streams from
    // it.
    d.readers.clear();
    d.fifos.clear();
    // From the end on there are no readers, and next() reports the end.
    if (start >= d.duration) return;
    const media::TimeRange range = media::TimeRange::fromTimeToTime(start, d.duration);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    for (const auto& t : d.tracks) {
        d.readers.push_back(std::make_unique<AudioTrackReader>(segmentsInRange(*t, range), range.duration, kSampleRate, stereo,
                                                             &d.streams));
        // Planar float, 0.1 s to begin with; the fifo grows by itself when a reader writes more
        // than that.
        d.fifos.emplace_back(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, kSampleRate / 10));
    }
}

// Tops up each track's fifo to `frames`, then adds the tracks together. Tracks may end at
// different points: with 1024 frames from one and 300 from another, 1024 come out, the last 724
// from the first alone. When cancelled, nothing is appended, but samples already taken from a fifo
// are gone.
bool AudioProducer::next(std::vector<float>& out, int frames, const Cancelled& cancelled) {
    Impl& d = *d_;
    if (d.readers.empty()) return false;
    int produced = 0;
    d.mix.assign(size_t(frames) * kChannels, 0.f);
    bool any = false;
    for (size_t i = 0; i < d.readers.size(); ++i) {
        if (cancelled && cancelled()) return false;
        media::MediaError error;
        AVAudioFifo* fifo = d.fifos[i].get();
        // Only the missing part is asked for, as a reader may have left more in the fifo last time
        // than was used.
        if (av_audio_fifo_size(fifo) < frames && !d.readers[i]->atEnd()) {
            d.readers[i]->read(fifo, frames - av_audio_fifo_size(fifo), error);
        }
        const int n = std::min(frames, av_audio_fifo_size(fifo));
        if (n <= 0) continue;
        any = true;
        std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
        void* planes[2] = {left.data(), right.data()};
        av_audio_fifo_read(fifo, planes, n);
        for (int s = 0; s < n; ++s) {
            d.mix[size_t(s) * 2] += left[size_t(s)];
            d.mix[size_t(s) * 2 + 1] += right[size_t(s)];
        }
        produced = std::max(produced, n);
    }
    if (!any) return false;
    // Clamped after the sum, not per track: 0.7 and 0.6 together make 1.3, which goes out as 1.0.
    for (int s = 0; s < produced * kChannels; ++s) out.push_back(std::clamp(d.mix[size_t(s)], -1.f, 1.f));
    return true;
}

}  // namespace vf::playback::detail
