#include "media/tone_map.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "media/tone_map_table.h"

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

struct Colour {
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    bool operator==(const Colour&) const = default;
};

// A picture's colour description as the chain tells it apart (see the names above): tags it
// reads alike give one table.
Colour colourOf(const AVFrame* frame) {
    Colour c;
    c.transfer = frame->color_trc == AVCOL_TRC_SMPTE2084 ? AVCOL_TRC_SMPTE2084 : AVCOL_TRC_ARIB_STD_B67;
    switch (frame->color_primaries) {
    case AVCOL_PRI_BT709:
    case AVCOL_PRI_SMPTE432:
    case AVCOL_PRI_SMPTE431: c.primaries = frame->color_primaries; break;
    case AVCOL_PRI_SMPTE170M:
    case AVCOL_PRI_BT470BG: c.primaries = AVCOL_PRI_SMPTE170M; break;
    default: c.primaries = AVCOL_PRI_BT2020;
    }
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_BT2020_CL: c.matrix = frame->colorspace; break;
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG: c.matrix = AVCOL_SPC_SMPTE170M; break;
    default: c.matrix = AVCOL_SPC_BT2020_NCL;
    }
    c.range = frame->color_range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return c;
}

MediaError chainError(int rc) {
    return {MediaErrorCode::DecodeFailed, "An HDR picture could not be converted to SDR (" + errorString(rc) + ")."};
}

// The chain from pictures of `format` and size in `colour` to 8-bit 4:2:0 BT.709 Y'CbCr, or
// (`toRgb`) to the BT.709 R'G'B' it makes that of, in floating point, before the matrix and
// the rounding and clipping to 8 bits: its graph and ends, or a null graph and `error`.
struct Chain {
    FilterGraphPtr graph;
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
};

Chain makeChain(int width, int height, int format, AVRational sar, const Colour& colour, bool toRgb,
                MediaError& error) {
    Chain c;
    c.graph.reset(avfilter_graph_alloc());
    const auto fail = [&](int rc) {
        error = chainError(rc);
        return Chain{};
    };
    if (!c.graph) return fail(AVERROR(ENOMEM));
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
    const std::string args = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":pix_fmt=" + std::to_string(format) + ":time_base=1/1:pixel_aspect=" +
                             std::to_string(sar.num) + "/" + std::to_string(sar.den);
    int rc = avfilter_graph_create_filter(&c.in, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, c.graph.get());
    if (rc < 0) return fail(rc);
    rc = avfilter_graph_create_filter(&c.out, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, c.graph.get());
    if (rc < 0) return fail(rc);
    // Linear light with 1.0 at reference white, BT.709 primaries, highlights rolled off
    // (mobius: straight up to its transition point), then BT.709's transfer and matrix.
    const std::string transfer = colour.transfer == AVCOL_TRC_SMPTE2084 ? "smpte2084" : "arib-std-b67";
    const std::string chain =
        "zscale=tin=" + transfer + ":pin=" + primariesName(colour.primaries) + ":min=" + matrixName(colour.matrix) +
        ":rin=" + (colour.range == AVCOL_RANGE_JPEG ? "pc" : "tv") + ":t=linear:npl=" + std::to_string(int(kReferenceWhite)) +
        ",format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=0.7:desat=0:peak=" +
        std::to_string(kPeak / kReferenceWhite) +
        (toRgb ? ",zscale=t=bt709,format=gbrpf32le" : ",zscale=t=bt709:m=bt709:r=tv,format=yuv420p");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return fail(AVERROR(ENOMEM));
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = c.in;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = c.out;
    rc = avfilter_graph_parse_ptr(c.graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (rc >= 0) rc = avfilter_graph_config(c.graph.get(), nullptr);
    if (rc < 0) return fail(rc);
    return c;
}

// One picture through a chain; null on failure.
FramePtr runChain(AVFilterContext* source, AVFilterContext* sink, const AVFrame* frame, int& rc) {
    FramePtr in = makeFrame();
    FramePtr out = makeFrame();
    if (!in || !out || av_frame_ref(in.get(), frame) < 0) {
        rc = AVERROR(ENOMEM);
        return nullptr;
    }
    in->pts = 0;
    rc = av_buffersrc_add_frame_flags(source, in.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (rc >= 0) rc = av_buffersink_get_frame(sink, out.get());
    return rc < 0 ? nullptr : std::move(out);
}

// The table for a colour, sampled from the chain the first time it is asked for and shared
// by every tone mapper in the process (players, thumbnails and exports of the same movies).
// The few last used are kept (2 MB each): a movie whose pictures keep changing their
// description makes tables again, it does not pile them up.
std::shared_ptr<const ToneMapTable> sharedTable(const Colour& colour, MediaError& error) {
    constexpr size_t kKept = 4;
    static std::mutex mutex;
    static std::vector<std::pair<Colour, std::shared_ptr<const ToneMapTable>>>* tables =
        new std::vector<std::pair<Colour, std::shared_ptr<const ToneMapTable>>>;  // lives until the process ends
    std::lock_guard lock(mutex);
    for (auto it = tables->begin(); it != tables->end(); ++it) {
        if (it->first == colour) {
            std::rotate(tables->begin(), it, it + 1);  // the most recently used first
            return tables->front().second;
        }
    }
    const FramePtr lattice = ToneMapTable::latticePicture();
    if (!lattice) {
        error = chainError(AVERROR(ENOMEM));
        return nullptr;
    }
    // Described as the movie's pictures are, so the chain reads it as it reads them.
    lattice->color_trc = colour.transfer;
    lattice->color_primaries = colour.primaries;
    lattice->colorspace = colour.matrix;
    lattice->color_range = colour.range;
    const Chain chain = makeChain(lattice->width, lattice->height, lattice->format, AVRational{1, 1}, colour,
                                  true, error);
    if (!chain.graph) return nullptr;
    int rc = 0;
    const FramePtr mapped = runChain(chain.in, chain.out, lattice.get(), rc);
    auto table = std::make_shared<ToneMapTable>();
    if (!mapped || !table->fill(mapped.get())) {
        error = chainError(rc < 0 ? rc : AVERROR_BUG);
        return nullptr;
    }
    tables->emplace(tables->begin(), colour, table);
    if (tables->size() > kKept) tables->pop_back();
    return table;
}

void describeSdr(AVFrame& f) {
    f.color_range = AVCOL_RANGE_MPEG;
    f.colorspace = AVCOL_SPC_BT709;
    f.color_primaries = AVCOL_PRI_BT709;
    f.color_trc = AVCOL_TRC_BT709;
    // What the source said of its HDR light levels no longer describes the picture.
    av_frame_remove_side_data(&f, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
    av_frame_remove_side_data(&f, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
    av_frame_remove_side_data(&f, AV_FRAME_DATA_DYNAMIC_HDR_PLUS);
    av_frame_remove_side_data(&f, AV_FRAME_DATA_DOVI_METADATA);
    av_frame_remove_side_data(&f, AV_FRAME_DATA_DOVI_RPU_BUFFER);
}

}  // namespace

bool isHdrTransfer(AVColorTransferCharacteristic transfer) {
    return transfer == AVCOL_TRC_ARIB_STD_B67 || transfer == AVCOL_TRC_SMPTE2084;
}

struct ToneMapper::Tables {
    Colour colour;
    std::shared_ptr<const ToneMapTable> table;
    // Output pictures' memory, reused as they are freed (new memory for each 1080p picture
    // would be faulted in and cleared by the system every time).
    AVBufferPool* pool = nullptr;
    size_t poolSize = 0;
    ~Tables() { av_buffer_pool_uninit(&pool); }  // freed once the last picture using it is
};

ToneMapper::ToneMapper(Method method) : method_(method), tables_(std::make_unique<Tables>()) {}
ToneMapper::~ToneMapper() = default;

bool ToneMapper::build(const Key& key, MediaError& error) {
    Chain chain = makeChain(key.width, key.height, key.format, key.sar,
                            {key.transfer, key.primaries, key.matrix, key.range}, false, error);
    graph_ = std::move(chain.graph);
    in_ = chain.in;
    out_ = chain.out;
    if (!graph_) return false;
    key_ = key;
    return true;
}

FramePtr ToneMapper::throughChain(const AVFrame* frame, MediaError& error) {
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
    int rc = 0;
    FramePtr out = runChain(in_, out_, frame, rc);
    if (!out) {
        graph_.reset();  // made afresh for the next picture
        error = chainError(rc);
    }
    return out;
}

FramePtr ToneMapper::throughTable(const AVFrame* frame, MediaError& error) {
    Tables& t = *tables_;
    const Colour colour = colourOf(frame);
    if (!t.table || !(t.colour == colour)) {
        t.table = sharedTable(colour, error);
        if (!t.table) return nullptr;
        t.colour = colour;
    }
    FramePtr out = makeFrame();
    if (!out || av_frame_copy_props(out.get(), frame) < 0) {
        error = chainError(AVERROR(ENOMEM));
        return nullptr;
    }
    out->format = AV_PIX_FMT_YUV420P;
    out->width = frame->width;
    out->height = frame->height;
    const int chromaWidth = (frame->width + 1) / 2, chromaHeight = (frame->height + 1) / 2;
    out->linesize[0] = FFALIGN(frame->width, 64);
    out->linesize[1] = out->linesize[2] = FFALIGN(chromaWidth, 64);
    const size_t lumaBytes = size_t(out->linesize[0]) * size_t(frame->height);
    const size_t chromaBytes = size_t(out->linesize[1]) * size_t(chromaHeight);
    const size_t size = lumaBytes + 2 * chromaBytes + 64;  // readers may overread a row's end a little
    if (!t.pool || t.poolSize != size) {
        av_buffer_pool_uninit(&t.pool);
        t.pool = av_buffer_pool_init(size, nullptr);
        t.poolSize = size;
    }
    out->buf[0] = t.pool ? av_buffer_pool_get(t.pool) : nullptr;
    if (!out->buf[0]) {
        error = chainError(AVERROR(ENOMEM));
        return nullptr;
    }
    out->data[0] = out->buf[0]->data;
    out->data[1] = out->data[0] + lumaBytes;
    out->data[2] = out->data[1] + chromaBytes;
    t.table->apply(frame, out.get(),
                   method_ == Method::PortableTable ? ToneMapTable::Kernel::Portable : ToneMapTable::Kernel::Best);
    return out;
}

FramePtr ToneMapper::toSdr(const AVFrame* frame, MediaError& error) {
    FramePtr out = method_ != Method::FilterChain && ToneMapTable::accepts(frame) ? throughTable(frame, error)
                                                                             : throughChain(frame, error);
    if (out) describeSdr(*out);
    return out;
}

}  // namespace vf::media::detail
