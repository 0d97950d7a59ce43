#pragma once
// Internal: picture conversions between decoded frames, the encoder's 8-bit 4:2:0 frames and
// the ARGB32 premultiplied images of the compositing and frame-grab paths.
#include <QImage>
#include <QSize>

#include "media/ffmpeg_util.h"

namespace vf::media::detail {

// Even size for 4:2:0 output: an odd width or height loses its last column or row.
QSize evenSize(QSize size);

class PictureConverter {
public:
    // Exact: every conversion rounds exactly (swscale's accurate rounding). Fast: a picture
    // converted to RGB at its own size may be off by one level (swscale's SIMD path, several
    // times faster at 1080p) and its colour samples are repeated rather than interpolated —
    // what the composed export's drawing path uses, whose pictures go back to 4:2:0 anyway.
    // Preview: Fast at any size, scaling included (area average) — for pictures that only go to
    // the screen, where a level and a softer resampling go unseen and the accurate scaler
    // would cost more than decoding.
    enum class Rounding { Exact, Fast, Preview };
    explicit PictureConverter(Rounding rounding = Rounding::Exact) : rounding_(rounding) {}

    // Converts to `size` in `format`. When `size` is the frame's own size minus odd
    // columns/rows, those are cropped off rather than the picture being resampled.
    // Returns null on failure.
    FramePtr toFormat(const AVFrame* frame, QSize size, AVPixelFormat format);
    // Converts to an image of `size` (stretching non-square pixels to it), opaque.
    QImage toImage(const AVFrame* frame, QSize size);
    // The same into `image` (ARGB32 premultiplied, of the size wanted), writing over its
    // pixels: no new memory for a picture made again and again at one size.
    bool toImage(const AVFrame* frame, QImage& image);
    // An image (any format; converted to ARGB32 premultiplied if needed) to 4:2:0 frames.
    FramePtr fromImage(const QImage& image, QSize size, AVColorSpace colorSpace);

private:
    SwsContext* context(const AVFrame* frame, QSize srcSize, QSize dstSize, AVPixelFormat dst, AVColorSpace dstSpace,
                        bool dstFull);
    // What the context was made for.
    struct Key {
        QSize src, dst;
        AVPixelFormat srcFormat = AV_PIX_FMT_NONE, dstFormat = AV_PIX_FMT_NONE;
        int flags = 0, srcRange = 0, dstRange = 0;
        bool operator==(const Key&) const = default;
    };
    SwsPtr sws_;
    Key key_;
    Rounding rounding_;
};

// A black 4:2:0 frame.
FramePtr blackFrame(QSize size);

// The matrix a picture's samples are read with: its own, or for an untagged picture BT.709
// from 720 lines up and BT.601 (as SMPTE 170M) below. BT.470BG is given as SMPTE 170M too
// (the same matrix).
AVColorSpace effectiveColourMatrix(AVColorSpace tagged, int height);

// Whether a frame's samples use the full 0-255 range.
bool isFullRange(const AVFrame* frame);

}  // namespace vf::media::detail
