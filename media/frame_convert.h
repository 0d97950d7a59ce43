#pragma once
// Internal: picture conversions between decoded frames, the encoder's 8-bit 4:2:0 frames and
// the ARGB32 premultiplied images of the compositing and frame-grab paths.
#include <QImage>
#include <QSize>

#include "media/ffmpeg_util.h"
#include "media/yuv_rgb.h"

namespace vf::media::detail {

// Even size for 4:2:0 output: an odd width or height loses its last column or row.
QSize evenSize(QSize size);

class PictureConverter {
public:
    // Exact: every conversion rounds exactly (swscale's accurate rounding). Fast: a picture
    // converted to RGB at its own size has its colour samples repeated rather than
    // interpolated, and other formats may be off by one level (8-bit 4:2:0 is converted by
    // our own exact code, several times faster at 1080p) — what the composed export's drawing
    // path uses, whose pictures go back to 4:2:0 anyway.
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
    // Frames of the same size share a pool of buffers, returned as the frames are freed.
    FramePtr fromImage(const QImage& image, QSize size, AVColorSpace colorSpace);
    // An 8-bit 4:2:0 frame (even size, either range) to a pooled 4:2:0 frame of the same size
    // in colorSpace, every row of its RGB pixels through `map` on the way: the same pixels as
    // toImage (Fast), the map over the image, then fromImage, at a fraction of the memory
    // traffic. Null when the frame is not such a picture.
    FramePtr mapped(const AVFrame* frame, const BgraRowMap& map, AVColorSpace colorSpace);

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
    // A 4:2:0 frame of `size` whose planes come from the pool.
    FramePtr pooledYuv420(QSize size);

    SwsPtr sws_;
    Key key_;
    Rounding rounding_;
    struct PoolDeleter {
        void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
    };
    std::unique_ptr<AVBufferPool, PoolDeleter> pool_;  // outlives us while its frames live
    QSize poolSize_;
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
