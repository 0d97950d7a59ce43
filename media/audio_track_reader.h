#pragma once
// Internal: the sound of a run of composition segments as one stream of float planar
// samples at the output rate and channel layout. Each segment yields exactly as many
// samples as its output duration holds (cut, or padded with silence), so sound never
// drifts against the picture; empty stretches are silence; scaled segments change tempo
// (not pitch) through libavfilter's atempo.
//
// Memory stays bounded whatever the source says: silence (an empty stretch, a hole in the
// source's timestamps, a source that ends early) is owed and handed out a chunk at a time as
// it is read, never made all at once, so a timestamp that jumps hours ahead costs no more
// than a frame. Every sample written is checked: a reader that cannot store what it made
// fails instead of ending early.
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
    // Appends up to `wanted` samples to `fifo`; fewer only at the end. False on error
    // (including a FIFO that cannot grow).
    bool read(AVAudioFifo* fifo, int wanted, MediaError& error);
    bool atEnd() const { return finished_ && av_audio_fifo_size(ready_.get()) == 0; }
    int64_t totalSamples() const { return totalSamples_; }

private:
    bool startSegment(MediaError& error);
    bool pump(MediaError& error);  // works on the current segment until some samples are ready
    bool decodeFrame(MediaError& error);  // the next decoded frame into frame_; sets sourceDone_ at the end
    bool takeFrame(MediaError& error);    // frame_'s part inside the segment, converted
    bool endSource(MediaError& error);    // flushes the converter and tempo, lets go of the source
    void closeSegment();
    bool append(uint8_t** data, int count, MediaError& error);  // converted samples of the current segment
    bool appendSilence(int count, MediaError& error);
    bool convert(const AVFrame* frame, int skip, int count, MediaError& error);
    bool drainTempo(bool flush, MediaError& error);
    int64_t samplesAt(const Time& t) const;
    // Where frame_ lies against the segment's source range.
    struct FrameSpan {
        Time start, end;      // source time
        int skip = 0, count = 0;  // the samples inside the range: [skip, count)
    };
    FrameSpan spanOf(const AVFrame* frame) const;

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
    int64_t silenceOwed_ = 0;  // output samples of silence still to hand out, before frame_ when held
    bool frameHeld_ = false;   // frame_ waits for the owed silence of the hole before it
    bool heardSound_ = false;  // the segment's source has given a decoded frame
    bool sourceDone_ = false;  // nothing more comes from the source: the rest is silence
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
    std::vector<float> zeros_;                       // one chunk of silence, shared by every channel
    std::vector<std::vector<float>> readBuffers_;    // read(): a channel each
};

}  // namespace vf::media::detail
