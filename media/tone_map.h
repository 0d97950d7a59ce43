#pragma once
// Internal: HDR pictures (HLG or PQ, as recent phones record in BT.2020) made into the 8-bit
// SDR BT.709 pictures every export writes. The mapping is libavfilter's zscale and tonemap
// chain; 10-bit 4:2:0 pictures (what phones record) go through a table sampled from that chain
// (media/tone_map_table.h), others through the chain itself.
#include <memory>

#include "media/ffmpeg_util.h"
#include "media/media_error.h"

namespace vf::media::detail {

// Whether samples with this transfer are HDR (HLG or PQ).
bool isHdrTransfer(AVColorTransferCharacteristic transfer);

// Tone maps one picture at a time; the filter graph is made again only when the pictures'
// size, format or colour description changes.
//
// The mapping follows the usual HDR-in-SDR reference: HDR reference white (203 cd/m², 75%
// HLG) is SDR white; light up to about 70% of it (all of SDR's mid-tones) keeps its level,
// and the highlights above it (up to a 1000 cd/m² peak) are rolled off into the rest of SDR's
// range instead of clipping.
class ToneMapper {
public:
    // Table: the table where it takes the picture, else the chain. PortableTable: the same
    // with the table's portable per-pixel code, whatever the processor (the same pictures).
    // FilterChain: always the chain, every picture in floating point (the reference the table
    // is checked against).
    enum class Method { Table, PortableTable, FilterChain };
    explicit ToneMapper(Method method = Method::Table);
    ~ToneMapper();
    ToneMapper(const ToneMapper&) = delete;
    ToneMapper& operator=(const ToneMapper&) = delete;
    // `frame` as 8-bit 4:2:0 limited-range BT.709 at its own size; null (and `error`) on failure.
    FramePtr toSdr(const AVFrame* frame, MediaError& error);

private:
    struct Key {
        int width = 0, height = 0, format = -1;
        AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
        AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
        AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
        AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
        AVRational sar{0, 1};
        bool operator==(const Key& o) const {
            return width == o.width && height == o.height && format == o.format && transfer == o.transfer &&
                   primaries == o.primaries && matrix == o.matrix && range == o.range && av_cmp_q(sar, o.sar) == 0;
        }
    };
    bool build(const Key& key, MediaError& error);
    FramePtr throughChain(const AVFrame* frame, MediaError& error);
    FramePtr throughTable(const AVFrame* frame, MediaError& error);

    Method method_;
    struct Tables;
    std::unique_ptr<Tables> tables_;  // the table for the last pictures' colour, and output buffers
    Key key_;
    FilterGraphPtr graph_;
    AVFilterContext* in_ = nullptr;
    AVFilterContext* out_ = nullptr;
};

}  // namespace vf::media::detail
