#include "media/frame_convert.h"

#include <cstring>

#include "media/yuv_rgb.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace vf::media::detail {
namespace {

// The deprecated full-range formats are the same layout as their limited-range twins.
AVPixelFormat withoutJpegAlias(AVPixelFormat f) {
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

int swsColorSpace(AVColorSpace space, int height) {
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG: return SWS_CS_ITU601;
    default: return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isRgb(AVPixelFormat f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

}  // namespace

QSize evenSize(QSize size) { return QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1)); }

AVColorSpace effectiveColourMatrix(AVColorSpace tagged, int height) {
    switch (tagged) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return tagged;
    case AVCOL_SPC_BT470BG: return AVCOL_SPC_SMPTE170M;
    default: return height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;  // untagged or not a YUV matrix
    }
}

bool isFullRange(const AVFrame* f) {
    return f->color_range == AVCOL_RANGE_JPEG || withoutJpegAlias(AVPixelFormat(f->format)) != AVPixelFormat(f->format);
}

SwsContext* PictureConverter::context(const AVFrame* f, QSize src, QSize dst, AVPixelFormat dstFormat,
                                      AVColorSpace dstSpace, bool dstFull) {
    const AVPixelFormat srcFormat = withoutJpegAlias(AVPixelFormat(f->format));
    const bool scaling = src != dst;
    const bool preview = rounding_ == Rounding::Preview;
    const bool fast = (preview || (rounding_ == Rounding::Fast && !scaling)) && isRgb(dstFormat);
    const bool srcRgb = isRgb(srcFormat), dstRgb = isRgb(dstFormat);
    // Same size: the picture samples are copied one to one. Colour samples made from RGB for
    // a 4:2:0 picture average the 2x2 pixels they stand for (area); picking one row of each
    // pair instead (point) aliases colour edges and throws away half of a smooth picture's
    // colour detail.
    const int sameSizeFilter = srcRgb && !dstRgb ? SWS_AREA : SWS_POINT;
    // Preview pictures shrink a movie to a view: the area average is the right filter for
    // that, and cheaper than bilinear (at a 375-point view, a third of its time at 1080p).
    const int scaler = preview ? SWS_AREA : SWS_BICUBIC;
    const int flags = (scaling ? scaler : sameSizeFilter) | (fast ? 0 : SWS_ACCURATE_RND) | (preview ? 0 : SWS_FULL_CHR_H_INT);
    const int srcRange = srcRgb ? 1 : int(isFullRange(f)), dstRange = dstRgb ? 1 : int(dstFull);
    // The ranges are given before swscale picks its conversion: set afterwards, a same-size
    // YUV to YUV conversion stays a plain copy of the planes, and full-range samples would
    // land unchanged in a limited-range picture.
    const Key key{src, dst, srcFormat, dstFormat, flags, srcRange, dstRange};
    if (!sws_ || !(key == key_)) {
        sws_.reset(sws_alloc_context());
        SwsContext* c = sws_.get();
        if (!c) return nullptr;
        av_opt_set_int(c, "srcw", src.width(), 0);
        av_opt_set_int(c, "srch", src.height(), 0);
        av_opt_set_int(c, "src_format", srcFormat, 0);
        av_opt_set_int(c, "dstw", dst.width(), 0);
        av_opt_set_int(c, "dsth", dst.height(), 0);
        av_opt_set_int(c, "dst_format", dstFormat, 0);
        av_opt_set_int(c, "sws_flags", flags, 0);
        av_opt_set_int(c, "src_range", srcRange, 0);
        av_opt_set_int(c, "dst_range", dstRange, 0);
        if (sws_init_context(c, nullptr, nullptr) < 0) {
            sws_.reset();
            return nullptr;
        }
        key_ = key;
    }
    SwsContext* c = sws_.get();
    const int* srcCoeffs = sws_getCoefficients(swsColorSpace(AVColorSpace(f->colorspace), f->height));
    const int* dstCoeffs = sws_getCoefficients(swsColorSpace(dstSpace, dst.height()));
    sws_setColorspaceDetails(c, srcCoeffs, srcRange, dstCoeffs, dstRange, 0, 1 << 16, 1 << 16);
    return c;
}

FramePtr PictureConverter::toFormat(const AVFrame* f, QSize size, AVPixelFormat format) {
    QSize src(f->width, f->height);
    // Dropping an odd last column/row: read only the even part instead of resampling.
    if (size.width() == (f->width & ~1) && size.height() == (f->height & ~1)) src = size;
    SwsContext* c = context(f, src, size, format, AVColorSpace(f->colorspace), false);
    if (!c) return nullptr;
    FramePtr out = makeFrame();
    out->format = format;
    out->width = size.width();
    out->height = size.height();
    if (av_frame_get_buffer(out.get(), 0) < 0) return nullptr;
    sws_scale(c, f->data, f->linesize, 0, src.height(), out->data, out->linesize);
    out->color_range = AVCOL_RANGE_MPEG;
    out->colorspace = f->colorspace;
    out->color_primaries = f->color_primaries;
    out->color_trc = f->color_trc;
    return out;
}

QImage PictureConverter::toImage(const AVFrame* f, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !toImage(f, image)) return {};
    return image;
}

bool PictureConverter::toImage(const AVFrame* f, QImage& image) {
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    const QSize size = image.size();
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int stride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    // 8-bit 4:2:0 at its own size, where a level off is allowed: converted here, rounding
    // exactly, at a fraction of swscale's cost.
    if (rounding_ != Rounding::Exact && size == QSize(f->width, f->height) &&
        withoutJpegAlias(AVPixelFormat(f->format)) == AV_PIX_FMT_YUV420P) {
        yuv420ToBgra(f->data, f->linesize, f->width, f->height, AVColorSpace(f->colorspace), isFullRange(f), dst[0],
                     stride[0]);
        return true;
    }
    // BGRA in memory is ARGB32 on this little-endian machine; the alpha comes out opaque.
    SwsContext* c = context(f, QSize(f->width, f->height), size, AV_PIX_FMT_BGRA, AVCOL_SPC_RGB, true);
    if (!c) return false;
    sws_scale(c, f->data, f->linesize, 0, f->height, dst, stride);
    return true;
}

FramePtr PictureConverter::pooledYuv420(QSize size) {
    FramePtr out = makeFrame();
    out->format = AV_PIX_FMT_YUV420P;
    out->width = size.width();
    out->height = size.height();
    // Rows padded to 64 bytes, as av_frame_get_buffer would.
    const int lumaStride = FFALIGN(size.width(), 64), chromaStride = FFALIGN((size.width() + 1) / 2, 64);
    const int chromaRows = (size.height() + 1) / 2;
    const size_t lumaBytes = size_t(lumaStride) * size_t(size.height());
    const size_t bytes = lumaBytes + 2 * size_t(chromaStride) * size_t(chromaRows) + 64;
    if (!pool_ || poolSize_ != size) {
        pool_.reset(av_buffer_pool_init(bytes, nullptr));
        poolSize_ = size;
    }
    if (!pool_) return nullptr;
    out->buf[0] = av_buffer_pool_get(pool_.get());
    if (!out->buf[0]) return nullptr;
    uint8_t* base = out->buf[0]->data;
    out->data[0] = base;
    out->data[1] = base + lumaBytes;
    out->data[2] = out->data[1] + size_t(chromaStride) * size_t(chromaRows);
    out->linesize[0] = lumaStride;
    out->linesize[1] = out->linesize[2] = chromaStride;
    out->extended_data = out->data;
    return out;
}

FramePtr PictureConverter::fromImage(const QImage& input, QSize size, AVColorSpace space) {
    QImage image = input.format() == QImage::Format_ARGB32_Premultiplied || input.format() == QImage::Format_RGB32 ||
                           input.format() == QImage::Format_ARGB32
                       ? input
                       : input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FramePtr wrapped = makeFrame();
    wrapped->format = AV_PIX_FMT_BGRA;
    wrapped->width = image.width();
    wrapped->height = image.height();
    wrapped->data[0] = const_cast<uint8_t*>(image.constBits());
    wrapped->linesize[0] = int(image.bytesPerLine());
    wrapped->color_range = AVCOL_RANGE_JPEG;
    // Dropping an odd last column/row: read only the even part instead of resampling.
    QSize src = image.size();
    if (size.width() == (src.width() & ~1) && size.height() == (src.height() & ~1)) src = size;
    FramePtr out = pooledYuv420(size);
    if (!out) return nullptr;
    if (src == size && size.width() % 2 == 0 && size.height() % 2 == 0) {
        // Same size: converted here with exact rounding, at a fraction of swscale's cost.
        bgraToYuv420(image.constBits(), int(image.bytesPerLine()), size.width(), size.height(), space,
                     {{out->data[0], out->data[1], out->data[2]}, {out->linesize[0], out->linesize[1], out->linesize[2]}});
    } else {
        SwsContext* c = context(wrapped.get(), src, size, AV_PIX_FMT_YUV420P, space, false);
        if (!c) return nullptr;
        sws_scale(c, wrapped->data, wrapped->linesize, 0, src.height(), out->data, out->linesize);
    }
    out->color_range = AVCOL_RANGE_MPEG;
    out->colorspace = space;
    return out;
}

FramePtr PictureConverter::mapped(const AVFrame* f, const BgraRowMap& map, AVColorSpace space) {
    if (withoutJpegAlias(AVPixelFormat(f->format)) != AV_PIX_FMT_YUV420P || f->width % 2 != 0 || f->height % 2 != 0)
        return nullptr;
    const QSize size(f->width, f->height);
    FramePtr out = pooledYuv420(size);
    if (!out) return nullptr;
    mapYuv420(f->data, f->linesize, f->width, f->height, AVColorSpace(f->colorspace), isFullRange(f), map, space,
              {{out->data[0], out->data[1], out->data[2]}, {out->linesize[0], out->linesize[1], out->linesize[2]}});
    out->color_range = AVCOL_RANGE_MPEG;
    out->colorspace = space;
    return out;
}

FramePtr blackFrame(QSize size) {
    FramePtr out = makeFrame();
    out->format = AV_PIX_FMT_YUV420P;
    out->width = size.width();
    out->height = size.height();
    if (av_frame_get_buffer(out.get(), 0) < 0) return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int h = plane == 0 ? size.height() : (size.height() + 1) / 2;
        std::memset(out->data[plane], plane == 0 ? 16 : 128, size_t(out->linesize[plane]) * size_t(h));
    }
    out->color_range = AVCOL_RANGE_MPEG;
    return out;
}

}  // namespace vf::media::detail
