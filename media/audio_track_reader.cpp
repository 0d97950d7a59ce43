#include "media/audio_track_reader.h"

#include <algorithm>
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

AudioTrackReader::AudioTrackReader(std::vector<CompositionSegment> segments, Time end, int sampleRate,
                                   const AVChannelLayout& layout, SegmentStreamPool* pool)
    : segments_(std::move(segments)),
      end_(end),
      rate_(sampleRate),
      pool_(pool),
      packet_(makePacket()),
      frame_(makeFrame()) {
    av_channel_layout_copy(&layout_, &layout);
    ready_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, layout_.nb_channels, 4096));
    totalSamples_ = samplesAt(end_);
}

AudioTrackReader::~AudioTrackReader() {
    releaseSource();
    av_channel_layout_uninit(&layout_);
    av_channel_layout_uninit(&swrInput_.layout);
}

bool AudioTrackReader::sameSound(const SoundFormat& a, const AVFrame* f) {
    return a.format == f->format && a.rate == f->sample_rate && av_channel_layout_compare(&a.layout, &f->ch_layout) == 0;
}

int64_t AudioTrackReader::samplesAt(const Time& t) const {
    return timestampFromTime(t, AVRational{1, rate_});
}

bool AudioTrackReader::read(AVAudioFifo* out, int wanted, MediaError& error) {
    while (av_audio_fifo_size(ready_.get()) < wanted && !finished_) {
        if (!pump(error)) return false;
    }
    const int n = std::min(wanted, av_audio_fifo_size(ready_.get()));
    if (n <= 0) return true;
    std::vector<uint8_t*> planes(size_t(layout_.nb_channels));
    std::vector<std::vector<float>> buffers(planes.size(), std::vector<float>(size_t(n)));
    for (size_t c = 0; c < planes.size(); ++c) planes[c] = reinterpret_cast<uint8_t*>(buffers[c].data());
    av_audio_fifo_read(ready_.get(), reinterpret_cast<void**>(planes.data()), n);
    av_audio_fifo_write(out, reinterpret_cast<void**>(planes.data()), n);
    return true;
}

void AudioTrackReader::append(uint8_t** data, int count) {
    const int64_t room = segmentTarget_ - segmentProduced_;
    const int n = int(std::min<int64_t>(count, room));
    if (n <= 0) return;
    av_audio_fifo_write(ready_.get(), reinterpret_cast<void**>(data), n);
    segmentProduced_ += n;
}

void AudioTrackReader::appendSilence(int count) {
    if (count <= 0) return;
    std::vector<float> zeros(size_t(count), 0.0f);
    std::vector<uint8_t*> planes(size_t(layout_.nb_channels), reinterpret_cast<uint8_t*>(zeros.data()));
    append(planes.data(), count);
}

void AudioTrackReader::finishSegment() {
    // Pad what the source did not fill, so the next segment starts exactly on time.
    while (segmentProduced_ < segmentTarget_) appendSilence(int(std::min<int64_t>(segmentTarget_ - segmentProduced_, 4096)));
    releaseSource();
    swr_.reset();
    av_channel_layout_uninit(&swrInput_.layout);
    tempoGraph_.reset();
    tempoIn_ = tempoOut_ = nullptr;
    segmentOpen_ = false;
    ++index_;
}

void AudioTrackReader::releaseSource() {
    if (pool_) pool_->keep(std::move(source_));
    source_ = SegmentStream{};
}

bool AudioTrackReader::startSegment(MediaError& error) {
    const CompositionSegment& seg = segments_[index_];
    segmentTarget_ = samplesAt(seg.targetRange.end()) - samplesAt(seg.targetRange.start);
    segmentProduced_ = 0;
    segmentOpen_ = true;
    expected_ = seg.sourceRange.start;
    demuxEof_ = false;
    if (seg.isEmpty()) return true;

    if (!(pool_ ? pool_->open(seg, source_, error) : openSegmentStream(seg, source_, error))) return false;

    // Tempo change: the source range plays in the segment's target duration.
    const double tempo = seg.sourceRange.duration.seconds() / seg.targetRange.duration.seconds();
    if (std::abs(tempo - 1.0) > 1e-6 && std::isfinite(tempo) && tempo > 0) {
        tempoGraph_.reset(avfilter_graph_alloc());
        char layoutName[64] = {};
        av_channel_layout_describe(&layout_, layoutName, sizeof layoutName);
        const std::string args = "sample_rate=" + std::to_string(rate_) + ":sample_fmt=fltp:channel_layout=" + layoutName;
        // atempo takes 0.5 to 100 per stage; chain stages for slower speeds.
        std::string chain;
        double left = tempo;
        while (left < 0.5) {
            chain.append("atempo=0.5,");
            left /= 0.5;
        }
        chain.append("atempo=").append(std::to_string(left));
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        int rc = avfilter_graph_create_filter(&tempoIn_, avfilter_get_by_name("abuffer"), "in", args.c_str(), nullptr,
                                              tempoGraph_.get());
        if (rc >= 0) {
            rc = avfilter_graph_create_filter(&tempoOut_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                              tempoGraph_.get());
        }
        if (rc >= 0) {
            outputs->name = av_strdup("in");
            outputs->filter_ctx = tempoIn_;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = tempoOut_;
            rc = avfilter_graph_parse_ptr(tempoGraph_.get(), chain.c_str(), &inputs, &outputs, nullptr);
        }
        if (rc >= 0) rc = avfilter_graph_config(tempoGraph_.get(), nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (rc < 0) {
            error = {MediaErrorCode::DecodeFailed, "The sound's speed could not be changed (" + errorString(rc) + ")."};
            return false;
        }
    }
    return true;
}

bool AudioTrackReader::drainTempo(bool flush, MediaError& error) {
    if (flush && av_buffersrc_add_frame(tempoIn_, nullptr) < 0) return true;
    FramePtr out = makeFrame();
    while (true) {
        const int rc = av_buffersink_get_frame(tempoOut_, out.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            error = {MediaErrorCode::DecodeFailed, "The sound's speed could not be changed (" + errorString(rc) + ")."};
            return false;
        }
        append(out->extended_data, out->nb_samples);
        av_frame_unref(out.get());
    }
}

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
        in.resize(size_t(std::max(planes, 1)));
        for (int p = 0; p < planes; ++p) {
            in[size_t(p)] =
                f->extended_data[p] + size_t(skip) * size_t(bps) * size_t(planar ? 1 : f->ch_layout.nb_channels);
        }
    }
    const int capacity = int(swr_get_out_samples(swr_.get(), count)) + 32;
    FramePtr out = makeFrame();
    out->format = AV_SAMPLE_FMT_FLTP;
    out->sample_rate = rate_;
    av_channel_layout_copy(&out->ch_layout, &layout_);
    out->nb_samples = capacity;
    if (av_frame_get_buffer(out.get(), 0) < 0) {
        error = {MediaErrorCode::DecodeFailed, "Out of memory."};
        return false;
    }
    const int got = swr_convert(swr_.get(), out->extended_data, capacity, f ? in.data() : nullptr, f ? count : 0);
    if (got < 0) {
        error = {MediaErrorCode::DecodeFailed, "The sound could not be converted."};
        return false;
    }
    out->nb_samples = got;
    if (got == 0) return true;
    if (tempoGraph_) {
        if (av_buffersrc_add_frame(tempoIn_, out.get()) < 0) return true;
        return drainTempo(false, error);
    }
    append(out->extended_data, got);
    return true;
}

bool AudioTrackReader::pump(MediaError& error) {
    if (!segmentOpen_) {
        if (index_ >= segments_.size()) {
            finished_ = true;  // a track shorter than the movie just ends
            return true;
        }
        if (!startSegment(error)) return false;
    }
    const CompositionSegment& seg = segments_[index_];
    if (seg.isEmpty() || segmentProduced_ >= segmentTarget_) {
        if (seg.isEmpty()) appendSilence(int(std::min<int64_t>(segmentTarget_ - segmentProduced_, 4096)));
        if (segmentProduced_ >= segmentTarget_) finishSegment();
        return true;
    }
    // Decode the next frame of sound.
    while (true) {
        const int rc = avcodec_receive_frame(source_.decoder.get(), frame_.get());
        if (rc == 0) break;
        if (rc == AVERROR_EOF || (rc != AVERROR(EAGAIN) && demuxEof_)) {
            if (swr_) convert(nullptr, 0, 0, error);
            if (tempoGraph_ && !drainTempo(true, error)) return false;
            finishSegment();
            return !error;
        }
        if (demuxEof_) {
            avcodec_send_packet(source_.decoder.get(), nullptr);
            continue;
        }
        if (const int read = av_read_frame(source_.demuxer->context(), packet_.get()); read < 0) {
            error = source_.demuxer->readFailure(read);
            if (error) return false;
            demuxEof_ = true;
            continue;
        }
        if (packet_->stream_index == source_.stream) avcodec_send_packet(source_.decoder.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
    const int64_t ts = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
    const int sr = frame_->sample_rate;
    const Time p = ts == AV_NOPTS_VALUE ? expected_ : source_.assetTime(ts);
    const Time frameEnd = p + Time::make(frame_->nb_samples, sr);
    const auto samplesFrom = [&](const Time& from, const Time& to) {
        return int(timestampFromTime(to - from, AVRational{1, sr}));
    };
    int skip = 0, count = frame_->nb_samples;
    if (p < seg.sourceRange.start) skip = std::min(count, samplesFrom(p, seg.sourceRange.start));
    if (seg.sourceRange.end() < frameEnd) count = std::max(0, samplesFrom(p, seg.sourceRange.end()));
    // A hole in the source's timestamps is heard as silence: no more than the segment still
    // holds (a corrupt timestamp can jump hours ahead).
    if (expected_ < p && skip == 0) {
        const double speed = seg.sourceRange.duration.seconds() / seg.targetRange.duration.seconds();
        const double hole = (p - expected_).seconds() * rate_ / speed;
        const int64_t room = segmentTarget_ - segmentProduced_;
        const int64_t holeSamples = std::isfinite(hole) ? std::min<int64_t>(room, std::llround(std::min(hole, 1e15))) : room;
        if (holeSamples > rate_ / 100) {
            for (int64_t left = holeSamples; left > 0; left -= 4096) appendSilence(int(std::min<int64_t>(left, 4096)));
        }
    }
    if (count > skip && !convert(frame_.get(), skip, count - skip, error)) return false;
    expected_ = frameEnd;
    av_frame_unref(frame_.get());
    if (seg.sourceRange.end() <= frameEnd) {
        if (swr_) convert(nullptr, 0, 0, error);
        if (tempoGraph_ && !drainTempo(true, error)) return false;
        finishSegment();
    }
    return !error;
}

}  // namespace vf::media::detail
