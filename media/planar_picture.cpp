#include "media/planar_picture.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace vf::media::detail {
namespace {

// Where output pixel (X, Y) of a w x h rectangle turned by (a, b, c, d) comes from, in the
// rectangle's own pixels. The turned rectangle's smallest corner is at the output's origin;
// each output pixel shows the stored pixel under its centre (the inverse of a signed
// permutation is its transpose), as the compositor's exact copies do.
struct Walk {
    int x0, y0;          // stored pixel of output (0, 0)
    int xPerX, yPerX;    // stored step for one output pixel to the right
    int xPerY, yPerY;    // stored step for one output row down
};

Walk walkFor(int w, int h, int a, int b, int c, int d) {
    int minX = 0, minY = 0;
    for (const auto& [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}}) {
        minX = std::min(minX, a * x + c * y);
        minY = std::min(minY, b * x + d * y);
    }
    // Centre (X + minX + 1/2, Y + minY + 1/2) mapped back; floor(±(n + 1/2)) is n or -n - 1.
    auto stored = [](int p, int q, int cx2, int cy2) {  // floor((p * cx2 + q * cy2) / 2), odd numerator
        const int n = p * cx2 + q * cy2;
        return n >= 0 ? n / 2 : -((-n + 1) / 2);
    };
    const int cx2 = 2 * minX + 1, cy2 = 2 * minY + 1;
    return {stored(a, b, cx2, cy2), stored(c, d, cx2, cy2), a, c, b, d};
}

// One 8x8 block of a quarter turn: output pixel (x, y) of the block is src[x·perX + y·perY],
// with perY = ±1 (a source run along y is contiguous in memory).
void transposeBlock(const uint8_t* src, ptrdiff_t perX, ptrdiff_t perY, uint8_t* dst, ptrdiff_t dstStride) {
#if defined(__SSE2__)
    // Row x of the block: the 8 bytes along y for output column x, read from their lowest address.
    const ptrdiff_t back = perY < 0 ? 7 : 0;
    __m128i r[8];
    for (int x = 0; x < 8; ++x) r[x] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x * perX - back));
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    // Transposed rows 2k and 2k + 1 (in memory order of the source run) in each register.
    const __m128i rows[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                             _mm_unpackhi_epi32(b1, b3)};
    for (int k = 0; k < 8; ++k) {
        const int y = perY < 0 ? 7 - k : k;
        const __m128i v = (k & 1) ? _mm_srli_si128(rows[k / 2], 8) : rows[k / 2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStride), v);
    }
#else
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) dst[y * dstStride + x] = src[x * perX + y * perY];
    }
#endif
}

}  // namespace

WholePixelPlan planCutTo(const WholePixelPlan& plan, QSize size) {
    const Walk w = walkFor(plan.sourceRect.width(), plan.sourceRect.height(), plan.a, plan.b, plan.c, plan.d);
    const int lastX = size.width() - 1, lastY = size.height() - 1;
    const int x1 = w.x0, y1 = w.y0;
    const int x2 = w.x0 + lastX * w.xPerX + lastY * w.xPerY, y2 = w.y0 + lastX * w.yPerX + lastY * w.yPerY;
    WholePixelPlan cut = plan;
    cut.sourceRect = QRect(QPoint(plan.sourceRect.x() + std::min(x1, x2), plan.sourceRect.y() + std::min(y1, y2)),
                           QPoint(plan.sourceRect.x() + std::max(x1, x2), plan.sourceRect.y() + std::max(y1, y2)));
    return cut;
}

FramePtr cutFrame(const AVFrame* frame, QRect rect) {
    if (rect.isEmpty() || !QRect(0, 0, frame->width, frame->height).contains(rect)) return nullptr;
    FramePtr cut = makeFrame();
    if (av_frame_ref(cut.get(), frame) < 0) return nullptr;
    cut->crop_left = size_t(rect.x());
    cut->crop_top = size_t(rect.y());
    cut->crop_right = size_t(frame->width - rect.x() - rect.width());
    cut->crop_bottom = size_t(frame->height - rect.y() - rect.height());
    // Unaligned: keep the luma cut exact rather than moving it to an aligned address.
    if (av_frame_apply_cropping(cut.get(), AV_FRAME_CROP_UNALIGNED) < 0) return nullptr;
    return cut;
}

void turnPlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int a, int b, int c,
               int d) {
    const Walk walk = walkFor(w, h, a, b, c, d);
    const int outW = a == 0 ? h : w, outH = a == 0 ? w : h;
    const uint8_t* origin = src + ptrdiff_t(walk.y0) * srcStride + walk.x0;
    const ptrdiff_t perX = walk.xPerX + ptrdiff_t(walk.yPerX) * srcStride;
    const ptrdiff_t perY = walk.xPerY + ptrdiff_t(walk.yPerY) * srcStride;
    if (perX == 1) {  // rows stay rows: one copy each
        for (int Y = 0; Y < outH; ++Y) std::memcpy(dst + ptrdiff_t(Y) * dstStride, origin + Y * perY, size_t(outW));
        return;
    }
    if (perX == -1) {  // mirrored rows
        for (int Y = 0; Y < outH; ++Y) {
            const uint8_t* s = origin + Y * perY;
            uint8_t* o = dst + ptrdiff_t(Y) * dstStride;
            for (int X = 0; X < outW; ++X) o[X] = *(s - X);
        }
        return;
    }
    // A quarter turn moves columns into rows (perX = ±stride, perY = ±1): 8x8 blocks are
    // transposed in registers, in tiles that stay in the cache; the ragged edge goes pixel
    // by pixel.
    constexpr int kTile = 64;
    const int fullW = outW & ~7, fullH = outH & ~7;
    for (int Y0 = 0; Y0 < fullH; Y0 += kTile) {
        const int Y1 = std::min(fullH, Y0 + kTile);
        for (int X0 = 0; X0 < fullW; X0 += kTile) {
            const int X1 = std::min(fullW, X0 + kTile);
            for (int Y = Y0; Y < Y1; Y += 8) {
                for (int X = X0; X < X1; X += 8) {
                    transposeBlock(origin + X * perX + Y * perY, perX, perY, dst + ptrdiff_t(Y) * dstStride + X,
                                   dstStride);
                }
            }
        }
    }
    for (int Y = 0; Y < outH; ++Y) {
        const uint8_t* s = origin + Y * perY;
        uint8_t* o = dst + ptrdiff_t(Y) * dstStride;
        for (int X = Y < fullH ? fullW : 0; X < outW; ++X) o[X] = s[X * perX];
    }
}

FramePtr turnFrame(const AVFrame* frame, int a, int b, int c, int d) {
    FramePtr out = makeFrame();
    if (a == 1 && b == 0 && c == 0 && d == 1) {
        if (av_frame_ref(out.get(), frame) < 0) return nullptr;
        return out;
    }
    const bool swaps = a == 0;
    out->format = frame->format;
    out->width = swaps ? frame->height : frame->width;
    out->height = swaps ? frame->width : frame->height;
    if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy_props(out.get(), frame) < 0) return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? frame->width : (frame->width + 1) / 2;
        const int h = plane == 0 ? frame->height : (frame->height + 1) / 2;
        turnPlane(frame->data[plane], frame->linesize[plane], w, h, out->data[plane], out->linesize[plane], a, b, c, d);
    }
    return out;
}

}  // namespace vf::media::detail
