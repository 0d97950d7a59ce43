#pragma once
// Internal: decodes the pictures of a run of composition segments in output order, each
// stamped with the output time at which it starts to show and how long it shows. HDR
// pictures (HLG, PQ) come out tone mapped to 8-bit SDR BT.709.
#include <memory>
#include <vector>

#include "media/composition.h"
#include "media/demuxer.h"
#include "media/ffmpeg_util.h"
#include "media/segment_stream.h"
#include "media/tone_map.h"

namespace vf::media::detail {

// The segments of `track` that fall in `range`, moved so that the range starts at 0.
std::vector<CompositionSegment> segmentsInRange(const CompositionTrack& track, const TimeRange& range);

struct TimedFrame {
    FramePtr frame;  // null for an empty stretch (the caller shows black)
    Time time;       // output time the frame starts to show
    Time duration;   // until the next frame, or until the end of the range
};

class VideoTrackReader {
public:
    // `end`: the output time the last frame lasts until. `decoderThreads`: as openDecoder's.
    VideoTrackReader(std::vector<CompositionSegment> segments, Time end, int decoderThreads = 0);
    ~VideoTrackReader();
    // The next frame; false at the end or on error (then `error` is set).
    bool next(TimedFrame& out, MediaError& error);

private:
    struct Raw {
        FramePtr frame;
        Time time;
    };
    bool nextRaw(Raw& out, MediaError& error);
    bool openSegment(const CompositionSegment& segment, MediaError& error);
    // The next decoded picture of the open segment; false at its stream's end.
    bool decode(FramePtr& frame, MediaError& error);
    // The end of the open segment's stream: false, with `error` set when nothing decoded.
    bool noPictureAtEnd(MediaError& error) const;
    void closeSegment();

    std::vector<CompositionSegment> segments_;
    Time end_;
    size_t index_ = 0;
    bool segmentOpen_ = false;
    bool segmentDone_ = false;
    bool emittedInSegment_ = false;
    FramePtr pending_;  // the latest picture at or before the segment start
    Raw queued_;        // a picture decoded one step early
    bool hasQueued_ = false;
    SegmentStream source_;  // the open segment's demuxer, decoder and stream
    int decoderThreads_ = 0;
    bool demuxEof_ = false;
    bool decoderEof_ = false;
    PacketPtr packet_;
    int decodeErrors_ = 0;
    int decodedFrames_ = 0;
    // One frame ahead, to know each frame's duration.
    Raw ahead_;
    bool hasAhead_ = false;
    bool started_ = false;
    ToneMapper toneMapper_;  // HDR pictures leave as SDR BT.709
};

}  // namespace vf::media::detail
