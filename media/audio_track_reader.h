#pragma once
// Internal: the sound of a run of composition segments as one stream of float planar
// samples at the output rate and channel layout. Each segment yields exactly as many
// samples as its output duration holds (cut, or padded with silence), so sound never
// drifts against the picture; empty stretches are silence; scaled segments change tempo
// (not pitch) through libavfilter's atempo.
#include <memory>
#include <vector>

#include "media/composition.h"
#include "media/demuxer.h"
#include "media/ffmpeg_util.h"
#include "media/segment_stream.h"

namespace vf::media::detail {

class AudioTrackReader {
public:
    // With a `pool`, the reader takes its sources' streams from it and gives them back when
    // done, so a reader made again for a later start opens no file.
    AudioTrackReader(std::vector<CompositionSegment> segments, Time end, int sampleRate, const AVChannelLayout& layout,
                     SegmentStreamPool* pool = nullptr);
    ~AudioTrackReader();
    // Appends up to `wanted` samples to `fifo`; fewer only at the end. False on error.
    bool read(AVAudioFifo* fifo, int wanted, MediaError& error);
    bool atEnd() const { return finished_ && av_audio_fifo_size(ready_.get()) == 0; }
    int64_t totalSamples() const { return totalSamples_; }

private:
    bool startSegment(MediaError& error);
    bool pump(MediaError& error);  // works on the current segment until some samples are ready
    void finishSegment();
    void append(uint8_t** data, int count);  // converted samples of the current segment
    void appendSilence(int count);
    bool convert(const AVFrame* frame, int skip, int count, MediaError& error);
    bool drainTempo(bool flush, MediaError& error);
    int64_t samplesAt(const Time& t) const;

    std::vector<CompositionSegment> segments_;
    Time end_;
    int rate_;
    AVChannelLayout layout_{};
    int64_t totalSamples_ = 0;
    AudioFifoPtr ready_;
    size_t index_ = 0;
    bool finished_ = false;

    // The current segment.
    bool segmentOpen_ = false;
    int64_t segmentTarget_ = 0, segmentProduced_ = 0;
    Time expected_;  // source time the next decoded sound should start at
    SegmentStream source_;  // the open segment's demuxer, decoder and stream
    SegmentStreamPool* pool_ = nullptr;
    void releaseSource();
    SwrPtr swr_;
    // The sound `swr_` reads; a frame of any other is converted by a new converter.
    struct SoundFormat {
        int format = -1;
        int rate = 0;
        AVChannelLayout layout{};
    };
    SoundFormat swrInput_;
    static bool sameSound(const SoundFormat& a, const AVFrame* f);
    FilterGraphPtr tempoGraph_;
    AVFilterContext* tempoIn_ = nullptr;
    AVFilterContext* tempoOut_ = nullptr;
    PacketPtr packet_;
    FramePtr frame_;
    bool demuxEof_ = false;
};

}  // namespace vf::media::detail
