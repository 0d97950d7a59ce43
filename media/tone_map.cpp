#include "media/tone_map.h"

#include <string>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace vf::media::detail {
namespace {

constexpr double kReferenceWhite = 203.0;  // cd/m², HDR reference white
constexpr double kPeak = 1000.0;           // cd/m², what phone HDR is mastered to

// zscale's names for the source's description. Untagged parts of an HDR picture are read as
// what phones write: BT.2020 primaries and non-constant-luminance matrix, limited range.
const char* primariesName(AVColorPrimaries p) {
    switch (p) {
    case AVCOL_PRI_BT709: return "bt709";
    case AVCOL_PRI_SMPTE170M:
    case AVCOL_PRI_BT470BG: return "smpte170m";
    case AVCOL_PRI_SMPTE432: return "smpte432";
    case AVCOL_PRI_SMPTE431: return "smpte431";
    default: return "bt2020";
    }
}

const char* matrixName(AVColorSpace m) {
    switch (m) {
    case AVCOL_SPC_BT709: return "bt709";
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG: return "smpte170m";
    case AVCOL_SPC_BT2020_CL: return "bt2020c";
    default: return "bt2020nc";
    }
}

}  // namespace

bool isHdrTransfer(AVColorTransferCharacteristic transfer) {
    return transfer == AVCOL_TRC_ARIB_STD_B67 || transfer == AVCOL_TRC_SMPTE2084;
}

ToneMapper::ToneMapper() = default;
ToneMapper::~ToneMapper() = default;

bool ToneMapper::build(const Key& key, MediaError& error) {
    graph_.reset(avfilter_graph_alloc());
    in_ = out_ = nullptr;
    const auto fail = [&](int rc) {
        graph_.reset();
        error = {MediaErrorCode::DecodeFailed, "An HDR picture could not be converted to SDR (" + errorString(rc) + ")."};
        return false;
    };
    if (!graph_) return fail(AVERROR(ENOMEM));
    const AVRational sar = key.sar.num > 0 && key.sar.den > 0 ? key.sar : AVRational{1, 1};
    const std::string args = "video_size=" + std::to_string(key.width) + "x" + std::to_string(key.height) +
                             ":pix_fmt=" + std::to_string(key.format) + ":time_base=1/1:pixel_aspect=" +
                             std::to_string(sar.num) + "/" + std::to_string(sar.den);
    int rc = avfilter_graph_create_filter(&in_, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, graph_.get());
    if (rc < 0) return fail(rc);
    rc = avfilter_graph_create_filter(&out_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_.get());
    if (rc < 0) return fail(rc);
    // Linear light with 1.0 at reference white, BT.709 primaries, highlights rolled off
    // (mobius: straight up to its transition point), then BT.709's transfer and matrix.
    const std::string transfer = key.transfer == AVCOL_TRC_SMPTE2084 ? "smpte2084" : "arib-std-b67";
    const std::string chain =
        "zscale=tin=" + transfer + ":pin=" + primariesName(key.primaries) + ":min=" + matrixName(key.matrix) +
        ":rin=" + (key.range == AVCOL_RANGE_JPEG ? "pc" : "tv") + ":t=linear:npl=" + std::to_string(int(kReferenceWhite)) +
        ",format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=0.7:desat=0:peak=" +
        std::to_string(kPeak / kReferenceWhite) + ",zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return fail(AVERROR(ENOMEM));
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = in_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = out_;
    rc = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (rc >= 0) rc = avfilter_graph_config(graph_.get(), nullptr);
    if (rc < 0) return fail(rc);
    key_ = key;
    return true;
}

FramePtr ToneMapper::toSdr(const AVFrame* frame, MediaError& error) {
    Key key;
    key.width = frame->width;
    key.height = frame->height;
    key.format = frame->format;
    key.transfer = frame->color_trc;
    key.primaries = frame->color_primaries;
    key.matrix = frame->colorspace;
    key.range = frame->color_range;
    key.sar = frame->sample_aspect_ratio;
    if (!graph_ || !(key == key_)) {
        if (!build(key, error)) return nullptr;
    }
    FramePtr in = makeFrame();
    if (av_frame_ref(in.get(), frame) < 0) {
        error = {MediaErrorCode::DecodeFailed, "Out of memory."};
        return nullptr;
    }
    in->pts = 0;
    int rc = av_buffersrc_add_frame_flags(in_, in.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
    FramePtr out = makeFrame();
    if (rc >= 0) rc = av_buffersink_get_frame(out_, out.get());
    if (rc < 0) {
        graph_.reset();  // made afresh for the next picture
        error = {MediaErrorCode::DecodeFailed, "An HDR picture could not be converted to SDR (" + errorString(rc) + ")."};
        return nullptr;
    }
    out->color_range = AVCOL_RANGE_MPEG;
    out->colorspace = AVCOL_SPC_BT709;
    out->color_primaries = AVCOL_PRI_BT709;
    out->color_trc = AVCOL_TRC_BT709;
    return out;
}

}  // namespace vf::media::detail
