#pragma once
// Internal: the picture of a re-encoding export copied as it is, packet by packet, when
// nothing about it changes (a soundtrack replacement): the sound is encoded beside it.
#include <QSize>

#include <memory>

#include "media/composition.h"
#include "media/demuxer.h"
#include "media/output_file.h"

namespace vf::media::detail {

class PictureCopy {
public:
    // A copy of `track`'s picture within `range` into `out` (its stream is added), or null
    // with nothing added when the picture can't be copied as it is: it must be one unscaled
    // range of one file that starts at the file's first picture, 8-bit 4:2:0 with an even
    // size within `sizeLimit` (empty: any), standard dynamic range, in a codec the file can
    // hold. `error` is set only when the source can't be read.
    static std::unique_ptr<PictureCopy> create(const CompositionTrack& track, const TimeRange& range,
                                               QSize sizeLimit, OutputFile& out, MediaError& error);

    // Copies the next packet; false at the end of the picture (with `error` set on failure).
    bool copyNext(MediaError& error);
    // The output time the copied pictures have reached.
    Time time() const { return time_; }

private:
    PictureCopy() = default;

    std::unique_ptr<Demuxer> demuxer_;
    OutputFile* out_ = nullptr;
    AVStream* stream_ = nullptr;
    int sourceIndex_ = -1;
    AVRational timeBase_{1, 1};
    int64_t end_ = 0;         // source stream time at which copying stops (decoding order)
    int64_t outputZero_ = 0;  // source stream time shown at output time 0
    bool started_ = false;
    Time time_ = Time::zero();
    PacketPtr packet_ = makePacket();
};

}  // namespace vf::media::detail
