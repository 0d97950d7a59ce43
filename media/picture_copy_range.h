#pragma once
// Internal: which packets of a picture stream a stream copy of a range keeps, and the decode
// times it writes them at. Both copies use it: the Passthrough export and the re-encoding
// export that copies an untouched picture.
//
// Reordered pictures (B-frames) are decoded before they are shown, some of them long before.
// So the copy
// - starts at a key frame *shown* at or before the range start. (Seeking goes by decode time,
//   and with decode times well before display times the key frame found that way can be shown
//   after the start: a window just before it would keep no picture that can be decoded.)
// - opens on the picture on screen at the range start: where the start falls between two
//   pictures, the range is moved back to the earlier one's start (`shownFrom`), so a player
//   that drops what an edit list starts inside still shows it.
// - ends after the last packet decoded before the range end: every later packet shows later.
// - moves every decode time earlier by `decodeLead` when the source has pictures decoded after
//   they are shown. Phones store HEVC with composition offsets below zero; libavformat's
//   MP4/QuickTime reader shifts decode times by the largest of them but leaves the last two
//   runs of the table out, so the last pictures can come with a decode time after their
//   display time, which no muxer takes. The lead is measured on the stream's last packets.
//
// All times are in the stream's time base.
#include <memory>

#include "media/demuxer.h"

namespace vf::media::detail {

class PictureCopyRange {
public:
    // Plans the copy of stream `index` of `file` over [start, end), reading ahead on a demuxer
    // of its own (the copying demuxer keeps its place). `fromFirstPacket`: the copy takes the
    // stream from its first packet (the range starts at the stream's start), with no seek.
    static PictureCopyRange plan(const std::shared_ptr<SourceFile>& file, int index, int64_t start, int64_t end,
                                 bool fromFirstPacket);

    // The presentation time of the picture on screen at the range start (at most the start).
    int64_t shownFrom() const { return shownFrom_; }
    // False when no picture decodes from where the copy starts (a damaged stream, whose copy
    // would be a movie no player shows): the copy is then a failure, as a decoding render is.
    bool decodesAPicture() const { return decodes_; }
    int64_t decodeLead() const { return decodeLead_; }

    // Puts `in` (on the same file) where the copy starts.
    void seek(AVFormatContext* in) const;

    enum class Step { Skip, Copy, End };
    // What to do with the stream's next packet, in decode order.
    Step step(const AVPacket& packet);
    // Moves a copied packet's times to the output's: `outputZero` is the source time at
    // output time 0; decode times also move by the decode lead.
    void retime(AVPacket& packet, int64_t outputZero) const;

private:
    int index_ = -1;
    bool seek_ = false;
    int64_t seekTarget_ = 0;  // where the copy seeks to
    int64_t keyPts_ = 0;      // the presentation time of the key frame it starts with
    int64_t end_ = 0;
    int64_t shownFrom_ = 0;
    int64_t decodeLead_ = 0;
    bool started_ = false;
    bool decodes_ = true;
};

}  // namespace vf::media::detail
