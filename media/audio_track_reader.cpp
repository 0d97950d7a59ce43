/*
 * Plays a list of composition segments as one unbroken run of planar float samples in the reader's
 * rate and layout. read() calls pump() until the ready_ FIFO holds enough, and each pump() takes
 * one small step: open a segment, hand out silence, or decode a frame. Decoded sound passes
 * through convert(), then the tempo filter when the segment changes speed, and append() puts it
 * into ready_. Each segment is cut or padded with silence to its exact sample count, so later
 * segments stay on time. Flags such as segmentOpen_, sourceDone_ and frameHeld_ carry the state
 * between steps.
 */
#include "media/audio_track_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "media/segment_stream.h"
#include "media/video_track_reader.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace vf::media::detail {

namespace {

// Owed silence is handed out this many samples at a time (see the header).
constexpr int kSilenceChunk = 4096;

MediaError storeFailure() {
    return {MediaErrorCode::DecodeFailed, "Out of memory: the sound could not be stored."};
}

MediaError tempoFailure(int rc) {
    return {MediaErrorCode::DecodeFailed, "The sound's speed could not be changed (" + errorString(rc) + ")."};
}

// `value` as the shortest text that reads back the same, whatever the process's locale.
std::string number(double value) {
    // The shortest form of a double needs at most 24 characters, so the buffer is large enough. A
    // locale's decimal comma would end the filter early in the chain's text.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The libavfilter chain that plays sound `tempo` times as fast, at its own pitch. atempo takes
// 0.5 to 100 a stage, so other speeds take several stages. It works on interleaved samples:
// the chain ends in the reader's planar float.
std::string tempoChain(double tempo) {
    std::string chain;
    // The stages multiply to the wanted tempo: 0.2 becomes 0.5, 0.5 and 0.8. The tempo must be
    // finite and above zero, or these loops would not end; startSegment() checks that first.
    double left = tempo;
    while (left < 0.5) {
        chain.append("atempo=0.5,");
        left /= 0.5;
    }
    while (left > 100) {
        chain.append("atempo=100,");
        left /= 100;
    }
    return chain + "atempo=" + number(left) + ",aformat=sample_fmts=fltp";
}

}  // namespace

AudioTrackReader::AudioTrackReader(std::vector<CompositionSegment> segments, Time end, int sampleRate,
                                   const AVChannelLayout& layout, SegmentStreamPool* pool)
    : segments_(std::move(segments)),
      end_(end),
      rate_(sampleRate),
      pool_(pool),
      packet_(makePacket()),
      frame_(makeFrame()),
      zeros_(size_t(kSilenceChunk), 0.0f) {
    av_channel_layout_copy(&layout_, &layout);
    // A failed allocation leaves ready_ null, which read() reports, as a constructor has no error
    // to fill in.
    ready_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, layout_.nb_channels, kSilenceChunk));
    totalSamples_ = samplesAt(end_);
}

// The open source goes back to the pool here, so a pool passed in must outlive the reader.
AudioTrackReader::~AudioTrackReader() {
    releaseSource();
    av_channel_layout_uninit(&layout_);
    av_channel_layout_uninit(&swrInput_.layout);
}

bool AudioTrackReader::sameSound(const SoundFormat& a, const AVFrame* f) {
    return a.format == f->format && a.rate == f->sample_rate && av_channel_layout_compare(&a.layout, &f->ch_layout) == 0;
}

// Position of a time on the output's sample grid, counted from time 0.
int64_t AudioTrackReader::samplesAt(const Time& t) const {
    return timestampFromTime(t, AVRational{1, rate_});
}

// Moves up to `wanted` samples into `out`, which must be planar float with the reader's channel
// count. Fewer samples, or none, together with a true result mean that the segments have run out;
// false is kept for failures.
bool AudioTrackReader::read(AVAudioFifo* out, int wanted, MediaError& error) {
    if (!ready_) {
        error = storeFailure();
        return false;
    }
    while (av_audio_fifo_size(ready_.get()) < wanted && !finished_) {
        if (!pump(error)) return false;
    }
    const int n = std::min(wanted, av_audio_fifo_size(ready_.get()));
    if (n <= 0) return true;
    // The samples cross from one FIFO to the other through these buffers, one a channel. They are
    // members that grow but do not shrink, so repeated reads reuse them.
    readBuffers_.resize(size_t(layout_.nb_channels));
    std::vector<void*> planes(readBuffers_.size());
    for (size_t c = 0; c < planes.size(); ++c) {
        if (readBuffers_[c].size() < size_t(n)) readBuffers_[c].resize(size_t(n));
        planes[c] = readBuffers_[c].data();
    }
    if (av_audio_fifo_read(ready_.get(), planes.data(), n) != n || av_audio_fifo_write(out, planes.data(), n) != n) {
        error = storeFailure();
        return false;
    }
    return true;
}

// The one way into ready_ for sound and silence alike, which is what keeps a segment from
// exceeding its target. Samples past the target are dropped and still count as success.
bool AudioTrackReader::append(uint8_t** data, int count, MediaError& error) {
    const int n = int(std::min<int64_t>(count, segmentTarget_ - segmentProduced_));
    if (n <= 0) return true;
    // The FIFO grows as needed; it writes fewer samples (none) when it cannot.
    if (av_audio_fifo_write(ready_.get(), reinterpret_cast<void**>(data), n) != n) {
        error = storeFailure();
        return false;
    }
    segmentProduced_ += n;
    return true;
}

bool AudioTrackReader::appendSilence(int count, MediaError& error) {
    // All channels can share the same zeros because append() just reads them. The count is capped
    // at kSilenceChunk, the length of that buffer.
    std::vector<uint8_t*> planes(size_t(layout_.nb_channels), reinterpret_cast<uint8_t*>(zeros_.data()));
    return append(planes.data(), std::min(count, kSilenceChunk), error);
}

// Finishes the source but not the segment: pump() still pads what is lacking and closes it. The
// cleanup is done even when flushing failed.
bool AudioTrackReader::endSource(MediaError& error) {
    // What the converter and the tempo filter still hold belongs to the segment.
    const bool flushed = (!swr_ || convert(nullptr, 0, 0, error)) && (!tempoGraph_ || drainTempo(true, error));
    releaseSource();
    swr_.reset();
    av_channel_layout_uninit(&swrInput_.layout);
    tempoGraph_.reset();
    // Both filter contexts belonged to the graph just freed.
    tempoIn_ = tempoOut_ = nullptr;
    frameHeld_ = false;
    sourceDone_ = true;
    return flushed;
}

void AudioTrackReader::closeSegment() {
    segmentOpen_ = false;
    sourceDone_ = false;
    // The next pump() opens the segment at the new index, or finishes when there is none.
    ++index_;
}

void AudioTrackReader::releaseSource() {
    // Without a pool, the assignment below replaces the stream and so lets go of it.
    if (pool_) pool_->keep(std::move(source_));
    source_ = SegmentStream{};
}

bool AudioTrackReader::startSegment(MediaError& error) {
    const CompositionSegment& seg = segments_[index_];
    // The length is the difference of two grid positions, not a converted duration, so rounding
    // does not add up. Adjoining segments of 1601.6 samples come out as a mix of 1601 and 1602,
    // and their sum stays within a sample of the true time.
    segmentTarget_ = samplesAt(seg.targetRange.end()) - samplesAt(seg.targetRange.start);
    segmentProduced_ = 0;
    silenceOwed_ = 0;
    frameHeld_ = false;
    heardSound_ = false;
    segmentOpen_ = true;
    // An empty segment counts as a source that has already ended, so pump() fills its whole target
    // with silence.
    sourceDone_ = seg.isEmpty();
    // Expecting sound right from the range's start lets a late first frame be treated as a hole.
    expected_ = seg.sourceRange.start;
    demuxEof_ = false;
    if (seg.isEmpty()) return true;

    if (!(pool_ ? pool_->open(seg, source_, error) : openSegmentStream(seg, source_, error))) return false;

    // Tempo change: the source range plays in the segment's target duration.
    const double tempo = seg.sourceRange.duration.seconds() / seg.targetRange.duration.seconds();
    // Two seconds of source in one second of target give a tempo of 2. A difference of up to a
    // millionth is not worth a filter: it comes to under 3 samples a minute at 48000 Hz, which the
    // cut or padding absorbs. A target of zero length gives no finite tempo and so no graph.
    if (std::abs(tempo - 1.0) > 1e-6 && std::isfinite(tempo) && tempo > 0) {
        tempoGraph_.reset(avfilter_graph_alloc());
        char layoutName[64] = {};
        av_channel_layout_describe(&layout_, layoutName, sizeof layoutName);
        const std::string args = "sample_rate=" + std::to_string(rate_) + ":sample_fmt=fltp:channel_layout=" + layoutName;
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        int rc = tempoGraph_ && outputs && inputs ? 0 : AVERROR(ENOMEM);
        if (rc >= 0) {
            rc = avfilter_graph_create_filter(&tempoIn_, avfilter_get_by_name("abuffer"), "in", args.c_str(), nullptr,
                                              tempoGraph_.get());
        }
        if (rc >= 0) {
            rc = avfilter_graph_create_filter(&tempoOut_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                              tempoGraph_.get());
        }
        if (rc >= 0) {
            // The names are seen from outside the parsed chain: the source's open output feeds the
            // chain's input, and the chain's output feeds the sink.
            outputs->name = av_strdup("in");
            outputs->filter_ctx = tempoIn_;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = tempoOut_;
            rc = avfilter_graph_parse_ptr(tempoGraph_.get(), tempoChain(tempo).c_str(), &inputs, &outputs, nullptr);
        }
        if (rc >= 0) rc = avfilter_graph_config(tempoGraph_.get(), nullptr);
        // Parsing may take or replace these lists, so whatever remains is freed on success and
        // failure alike.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (rc < 0) {
            error = tempoFailure(rc);
            return false;
        }
    }
    return true;
}

// Moves whatever the tempo filter has ready into the segment. With `flush` it first signals the
// end of input, which makes the filter give up the samples it was holding back.
bool AudioTrackReader::drainTempo(bool flush, MediaError& error) {
    if (flush && av_buffersrc_add_frame(tempoIn_, nullptr) < 0) return true;  // already flushed
    FramePtr out = makeFrame();
    while (true) {
        const int rc = av_buffersink_get_frame(tempoOut_, out.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            error = tempoFailure(rc);
            return false;
        }
        // The chain ends in the reader's own form; anything else would be read out of bounds.
        if (out->format != AV_SAMPLE_FMT_FLTP || out->ch_layout.nb_channels != layout_.nb_channels) {
            error = tempoFailure(AVERROR(EINVAL));
            return false;
        }
        if (!append(out->extended_data, out->nb_samples, error)) return false;
        av_frame_unref(out.get());
    }
}

// Converts `count` samples of `f`, starting at sample `skip`, and passes them on to the tempo
// filter or straight to append(). A null `f` flushes the converter. The converter is made from the
// first frame of a source, as its format is known for certain only then.
bool AudioTrackReader::convert(const AVFrame* f, int skip, int count, MediaError& error) {
    if (f && swr_ && !sameSound(swrInput_, f)) {
        // The source's rate, layout or sample format changed mid-stream: what the old
        // converter holds is finished, and a new one reads the new sound.
        if (!convert(nullptr, 0, 0, error)) return false;
        swr_.reset();
    }
    if (!swr_) {
        if (!f) return true;  // nothing was converted yet: nothing to flush
        SwrContext* s = nullptr;
        if (swr_alloc_set_opts2(&s, &layout_, AV_SAMPLE_FMT_FLTP, rate_, const_cast<AVChannelLayout*>(&f->ch_layout), AVSampleFormat(f->format),
                                f->sample_rate, 0, nullptr) < 0 ||
            swr_init(s) < 0) {
            swr_free(&s);
            error = {MediaErrorCode::DecodeFailed, "The sound could not be converted."};
            return false;
        }
        swr_.reset(s);
        swrInput_.format = f->format;
        swrInput_.rate = f->sample_rate;
        av_channel_layout_uninit(&swrInput_.layout);
        av_channel_layout_copy(&swrInput_.layout, &f->ch_layout);
    }
    // Input pointers past the skipped samples (and a null input to flush): one a channel for
    // planar sound, however many channels there are (extended_data has them all).
    std::vector<const uint8_t*> in;
    if (f) {
        const int bps = av_get_bytes_per_sample(AVSampleFormat(f->format));
        const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f->format));
        const int planes = planar ? f->ch_layout.nb_channels : 1;
        // Planar sound moves each pointer by `skip` samples, interleaved sound by `skip` samples
        // of all channels: skipping 100 samples of 16-bit stereo moves the one pointer by 400
        // bytes.
        in.resize(size_t(std::max(planes, 1)));
        for (int p = 0; p < planes; ++p) {
            in[size_t(p)] =
                f->extended_data[p] + size_t(skip) * size_t(bps) * size_t(planar ? 1 : f->ch_layout.nb_channels);
        }
    }
    // The estimate includes samples the converter still holds from earlier calls. 1024 samples
    // going from 44100 to 48000 Hz need about 1115 places before those are added.
    const int capacity = int(swr_get_out_samples(swr_.get(), count)) + 32;
    FramePtr out = makeFrame();
    out->format = AV_SAMPLE_FMT_FLTP;
    out->sample_rate = rate_;
    av_channel_layout_copy(&out->ch_layout, &layout_);
    out->nb_samples = capacity;
    if (av_frame_get_buffer(out.get(), 0) < 0) {
        error = storeFailure();
        return false;
    }
    const int got = swr_convert(swr_.get(), out->extended_data, capacity, f ? in.data() : nullptr, f ? count : 0);
    if (got < 0) {
        error = {MediaErrorCode::DecodeFailed, "The sound could not be converted."};
        return false;
    }
    out->nb_samples = got;
    // Normal while the resampler is still filling its delay: the samples come out with a later
    // call or the flush.
    if (got == 0) return true;
    if (tempoGraph_) {
        if (const int rc = av_buffersrc_add_frame(tempoIn_, out.get()); rc < 0) {
            error = tempoFailure(rc);
            return false;
        }
        return drainTempo(false, error);
    }
    return append(out->extended_data, got, error);
}

// Works out where a frame lies in asset time and which of its samples fall inside the segment's
// source range. `skip` and `count` are positions in the frame at its own rate, with `count` as the
// end: a 1024-sample frame at 48000 Hz starting 0.01 s early gives 480 and 1024, so 544 samples
// are used.
AudioTrackReader::FrameSpan AudioTrackReader::spanOf(const AVFrame* f) const {
    const CompositionSegment& seg = segments_[index_];
    const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    const int sr = f->sample_rate;
    FrameSpan span;
    // A frame without a timestamp is taken to follow directly on the one before it.
    span.start = ts == AV_NOPTS_VALUE ? expected_ : source_.assetTime(ts);
    span.end = span.start + Time::make(f->nb_samples, sr);
    span.count = f->nb_samples;
    // In 64 bits until clamped to the frame: a corrupt timestamp can lie hours away.
    const auto samplesFrom = [&](const Time& from, const Time& to) {
        return int(std::clamp<int64_t>(timestampFromTime(to - from, AVRational{1, sr}), 0, f->nb_samples));
    };
    if (span.start < seg.sourceRange.start) span.skip = samplesFrom(span.start, seg.sourceRange.start);
    if (seg.sourceRange.end() < span.end) span.count = samplesFrom(span.start, seg.sourceRange.end());
    return span;
}

// On success either frame_ holds a new frame or the source has ended and sourceDone_ is set, so
// the caller must check that flag before touching the frame.
bool AudioTrackReader::decodeFrame(MediaError& error) {
    while (true) {
        const int rc = avcodec_receive_frame(source_.decoder.get(), frame_.get());
        if (rc == 0) {
            heardSound_ = true;
            return true;
        }
        // Before the end of the file, a decoding error just leads on to the next packet, so one
        // damaged spot does not end the segment. After it there is nothing left to try, and the
        // source ends.
        if (rc == AVERROR_EOF || (rc != AVERROR(EAGAIN) && demuxEof_)) {
            // A source range that gives no sound at all is not silence: the file lacks it.
            if (!heardSound_) {
                error = noSoundFailure(source_.demuxer->file()->location());
                return false;
            }
            return endSource(error);
        }
        if (demuxEof_) {
            // A null packet tells the decoder to release the frames it still holds; the loop then
            // collects them.
            avcodec_send_packet(source_.decoder.get(), nullptr);
            continue;
        }
        if (const int read = av_read_frame(source_.demuxer->context(), packet_.get()); read < 0) {
            // A read that ends without a reported failure is the plain end of the file.
            error = source_.demuxer->readFailure(read);
            if (error) return false;
            demuxEof_ = true;
            continue;
        }
        if (source_.admits(*packet_)) avcodec_send_packet(source_.decoder.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
}

// Consumes frame_. A frame wholly outside the range contributes no samples but still moves
// expected_ forward.
bool AudioTrackReader::takeFrame(MediaError& error) {
    const FrameSpan span = spanOf(frame_.get());
    if (span.count > span.skip && !convert(frame_.get(), span.skip, span.count - span.skip, error)) return false;
    expected_ = span.end;
    av_frame_unref(frame_.get());
    // A frame reaching the end of the range is the last one needed, so nothing beyond it is
    // decoded.
    if (segments_[index_].sourceRange.end() <= span.end) return endSource(error);
    return true;
}

// Takes one step and returns; read() keeps calling. The order of the checks matters: owed silence
// comes before the held frame, and a held frame must be used before another is decoded, as both
// live in frame_.
bool AudioTrackReader::pump(MediaError& error) {
    if (!segmentOpen_) {
        if (index_ >= segments_.size()) {
            finished_ = true;  // a track shorter than the movie just ends
            return true;
        }
        return startSegment(error);
    }
    if (silenceOwed_ > 0) {
        // 10000 owed samples leave in three steps of 4096, 4096 and 1808.
        const int n = int(std::min<int64_t>(silenceOwed_, kSilenceChunk));
        silenceOwed_ -= n;
        return appendSilence(n, error);
    }
    if (frameHeld_) {
        frameHeld_ = false;
        return takeFrame(error);
    }
    // The target can fill up before the source range ends. What the flush still yields is then
    // dropped by append(), and the next step closes the segment.
    if (!sourceDone_ && segmentProduced_ >= segmentTarget_) return endSource(error);
    if (sourceDone_) {
        // What the source did not fill is silence, so the next segment starts exactly on time.
        if (segmentProduced_ < segmentTarget_) {
            // The following steps pay this out, after which the target is met and the segment
            // closes.
            silenceOwed_ = segmentTarget_ - segmentProduced_;
        } else {
            closeSegment();
        }
        return true;
    }
    if (!decodeFrame(error)) return false;
    if (sourceDone_) return true;
    // A hole in the source's timestamps is heard as silence: no more than the segment still
    // holds (a corrupt timestamp can jump hours ahead), owed before the frame after it.
    const CompositionSegment& seg = segments_[index_];
    const FrameSpan span = spanOf(frame_.get());
    if (expected_ < span.start && span.skip == 0) {
        const double speed = seg.sourceRange.duration.seconds() / seg.targetRange.duration.seconds();
        // Source time shrinks or grows with the tempo: a hole of 0.5 s at double speed and 48000
        // Hz becomes 12000 samples.
        const double hole = (span.start - expected_).seconds() * rate_ / speed;
        const int64_t room = segmentTarget_ - segmentProduced_;
        // The cap of 1e15 keeps the rounding within 64 bits, and a hole that is not finite takes
        // all the room left.
        const int64_t holeSamples = std::isfinite(hole) ? std::min<int64_t>(room, std::llround(std::min(hole, 1e15))) : room;
        // Gaps of 10 ms or less, 480 samples at 48000 Hz, are closed up, so small unevenness in
        // the timestamps does not put clicks of silence between frames.
        if (holeSamples > rate_ / 100) {
            silenceOwed_ = holeSamples;
            frameHeld_ = true;
            return true;
        }
    }
    return takeFrame(error);
}

}  // namespace vf::media::detail
