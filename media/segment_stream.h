#pragma once
// Internal: the source stream behind one composition segment, opened for decoding.
//
// Both track readers start a segment the same way: a demuxer of their own on the segment's
// file that keeps only the track's stream, a decoder for it, and a seek to the key frame at or
// before the segment's start in the source.
#include <memory>
#include <vector>

#include "media/composition.h"
#include "media/demuxer.h"
#include "media/ffmpeg_util.h"
#include "media/key_frame_seek.h"

namespace vf::media::detail {

struct SegmentStream {
    std::unique_ptr<Demuxer> demuxer;
    CodecContextPtr decoder;
    int stream = -1;
    AVRational timeBase{1, 1};
    // The stream time of the asset's time 0 (AssetTrackInfo::streamOrigin): a decoded
    // timestamp is at asset time timeFromTimestamp(ts, timeBase) - origin.
    Time origin = Time::zero();
    Time assetTime(int64_t timestamp) const { return timeFromTimestamp(timestamp, timeBase) - origin; }
    // After a seek, a picture stream's packets before the key frame the seek aimed at are
    // not decoded: every reader asks here before it sends one to the decoder.
    KeyFrameGate gate;
    bool admits(const AVPacket& packet) { return packet.stream_index == stream && gate.admits(packet); }
};

// Seeks `stream` to asset time `t`: a picture stream to the key frame shown at or before it
// (in every container, MPEG-TS too), a sound stream to the packet at or before it. The
// decoder is not flushed. False when the file cannot seek.
bool seekSegmentStream(SegmentStream& stream, Time t);

// The failure of sound that yields nothing at all where its file's index lists some (a song
// cut short just after its index, a damaged sound track): such a file is incomplete or
// damaged, and a render from it fails rather than writing silence or no sound track.
MediaError noSoundFailure(const std::string& location);
// The failure of a render whose source lists pictures of which none decodes (a damaged
// file): an empty movie is no success.
MediaError noPictureFailure(const std::string& location);

// A decoder for the stream: `threads` decoder threads, 0 for every core where the codec can
// use them (a still needs one: frame threads only add start-up and memory).
CodecContextPtr openDecoder(const AVStream* stream, MediaError& error, int threads = 0);

// Opens `segment`'s source (it must not be an empty segment); false with `error` set on failure.
bool openSegmentStream(const CompositionSegment& segment, SegmentStream& out, MediaError& error,
                       int decoderThreads = 0);

// Streams kept open between uses, for a reader that starts again and again at new times (the
// player's sound after each seek): it takes back the demuxer and decoder it had for the same
// file and track, seeked and flushed, instead of opening the file and a decoder once more.
// One thread at a time.
class SegmentStreamPool {
public:
    // Like openSegmentStream(), taking a kept stream of the segment's file and track if there is one.
    bool open(const CompositionSegment& segment, SegmentStream& out, MediaError& error);
    // Keeps `stream` for a later open(); an empty one is dropped.
    void keep(SegmentStream&& stream);

private:
    std::vector<SegmentStream> kept_;
};

}  // namespace vf::media::detail
