#pragma once
// Internal: finding the key frame a picture stream must be decoded from to show a given time.
//
// A seek alone does not give it. MPEG-TS has no index: a seek lands on whatever packet has a
// time just before the target, most often in the middle of a run of pictures that refer to a
// key frame further back. Containers with an index (MPEG-4, Matroska) seek by decode time, and
// with reordered pictures the key frame found that way can show after the target. So the
// search seeks and reads forward, and where no key frame shown at or before the target turns
// up, seeks further back and reads again.
//
// All times are in the stream's time base.
#include <cstdint>
#include <optional>

#include "media/ffmpeg_util.h"

namespace vf::media::detail {

struct KeyFrameAt {
    int64_t seekTarget = 0;  // a backward seek to here reads the key frame before any later packet of the stream
    int64_t pts = 0;         // the key frame's presentation and decode times
    int64_t dts = 0;
};

// The last key frame of stream `index` shown at or before `target`, or the stream's first key
// frame when none is; nothing for a stream without a timed key frame. `decodeLead` is how much
// later than its display time a packet may be decoded (see PictureCopyRange). Moves `in`'s
// read position: seek it to `seekTarget` afterwards.
std::optional<KeyFrameAt> findKeyFrameAtOrBefore(AVFormatContext* in, int index, int64_t target, int64_t decodeLead = 0);

// A backward seek on stream `index` to `target`; where the container refuses one that far back
// (before its first time), a seek to the file's start. False when neither works.
bool seekBackward(AVFormatContext* in, int index, int64_t target);

// Drops the packets of a picture stream that come before the key frame a seek aimed at: a
// decoder given them first makes pictures from references it never had.
class KeyFrameGate {
public:
    void waitFor(int64_t keyPts) {
        keyPts_ = keyPts;
        open_ = false;
    }
    void openNow() { open_ = true; }
    // Whether a packet of the stream goes to the decoder.
    bool admits(const AVPacket& packet) {
        if (!open_) {
            const int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
            open_ = (packet.flags & AV_PKT_FLAG_KEY) && pts != AV_NOPTS_VALUE && pts >= keyPts_;
        }
        return open_;
    }

private:
    int64_t keyPts_ = 0;
    bool open_ = true;
};

}  // namespace vf::media::detail
