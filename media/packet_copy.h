#pragma once
// Internal: a composition track's compressed packets copied into an output file as they are,
// for a re-encoding export that keeps one of its streams untouched (the sound of a filtered
// movie stays bit for bit the source's).
//
// Only a track that is one untouched range of one file qualifies: inside the export's range
// a single segment, not empty, at its own speed, starting at the range's start, in a codec
// the output file can hold. Anything else (a gap, a second piece, a speed change) needs
// decoding; the export then encodes as usual.
//
// Packets are copied from the one at the range's start (for a range that starts at the
// source's start: from the first packet, so the lead-in the source's own edit list hides,
// such as an encoder's priming samples, stays there and stays hidden) up to the last one
// decoded before the range's end. Timestamps keep their spacing and time base.
//
// A picture is copied only from its source's first picture (its packets depend on the ones
// before them), from the first key frame on, keeps the track's preferred transform, and shows
// no longer than the range; PictureCopyRange decides its last packet and its decode times.
#include <QSize>

#include <memory>
#include <optional>

#include "media/composition.h"
#include "media/demuxer.h"
#include "media/output_file.h"
#include "media/picture_copy_range.h"

namespace vf::media::detail {

class PacketCopy {
public:
    // The copy of `track` over `range` (its first segment's source file), with its stream
    // added to `out`; null when the track does not qualify (no error then) or the source
    // cannot be read (`error` set). Call before the output's header is written.
    static std::unique_ptr<PacketCopy> create(const CompositionTrack& track, const TimeRange& range, OutputFile& out,
                                              MediaError& error);
    // The copy of a picture the export would otherwise only re-encode, as create() gives it,
    // when the encoder would not change its form: 8-bit 4:2:0 with square pixels, an even
    // size within `sizeLimit` (empty: any) and standard dynamic range. Null (no error) when
    // the picture must be encoded.
    static std::unique_ptr<PacketCopy> createForUntouchedPicture(const CompositionTrack& track, const TimeRange& range,
                                                                 QSize sizeLimit, OutputFile& out, MediaError& error);

    // Writes the next packet. False at the end of the range (no error) or on failure (`error`).
    bool copyNext(MediaError& error);
    // The output time up to which packets have been written.
    Time copiedUntil() const { return copiedUntil_; }

private:
    PacketCopy() = default;

    std::unique_ptr<Demuxer> demuxer_;
    OutputFile* out_ = nullptr;
    AVStream* stream_ = nullptr;
    int sourceIndex_ = -1;
    AVRational timeBase_{1, 1};
    int64_t start_ = 0, end_ = 0;  // the range in the source stream's time base
    int64_t outputZero_ = 0;       // the source stream's time at output time 0
    bool fromFirstPacket_ = false;
    std::optional<PictureCopyRange> pictures_;  // set for a picture: which packets, at which times
    bool done_ = false;
    Time copiedUntil_ = Time::zero();
    PacketPtr packet_ = makePacket();
};

}  // namespace vf::media::detail
