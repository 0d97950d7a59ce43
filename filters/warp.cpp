/*
 * Resamples an image through a coordinate warp with bilinear filtering in integer arithmetic.
 * axisTap turns a unit coordinate into two neighbouring pixels and a weight, and blend mixes the
 * four pixels that a column tap and a row tap select. separableWarp works out its taps on each
 * call, one per column and one per row, while CachedWarp keeps one tap per pixel for the last
 * frame size. The mutex guards just the cached pointer; a finished map is not changed again.
 */
#include "filters/warp.h"

#include <algorithm>
#include <cstring>

#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/simd.h"

namespace vf::filters {

namespace {

// Copies through memcpy so that p needs no alignment, and widens to 32 bits to leave room for the
// products in blend.
U32x4 loadPixel8(const uint8_t* p) {
    U8x4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, U32x4);
}

// Blends four neighbouring pixels: across by fx, then down by fy, rounding once at the end.
inline void blend(const uint8_t* r0, const uint8_t* r1, int x0, int x1, uint32_t fx, uint32_t fy, uint8_t* out) {
    const U32x4 top = loadPixel8(r0 + 4 * x0) * (256 - fx) + loadPixel8(r0 + 4 * x1) * fx;
    const U32x4 bottom = loadPixel8(r1 + 4 * x0) * (256 - fx) + loadPixel8(r1 + 4 * x1) * fx;
    // Both weight pairs add up to 256, so the sum is scaled by 65536 and 32768 is one half. The
    // largest sum, 255 * 65536 + 32768, fits in 32 bits and shifts back to 255. Values 100 and 200
    // with fx = 128 and fy = 0 give 150.
    const U8x4 v = __builtin_convertvector((top * (256 - fy) + bottom * fy + 32768) >> 16, U8x4);
    std::memcpy(out, &v, sizeof v);
}

float pixelCentre(int i, int size) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(size); }

}  // namespace

AxisTap axisTap(float coordinate, int size) {
    // Subtracting 0.5 undoes pixelCentre, so an unwarped pixel lands on itself with weight 0.
    // Coordinate 0.5 at size 4 gives 1.5: pixels 1 and 2, weight 128. size must be at least 1, or
    // the clamp bounds cross.
    const float s = std::clamp(coordinate * static_cast<float>(size) - 0.5f, 0.f, static_cast<float>(size - 1));
    const int first = static_cast<int>(s);
    // s is not negative, so the cast above rounds down. The weight is rounded and can reach 256,
    // which is why it does not fit a byte.
    return {first, std::min(first + 1, size - 1), static_cast<int>((s - static_cast<float>(first)) * 256.f + 0.5f)};
}

QImage separableWarp(const QImage& frame, const std::function<float(float)>& sourceU,
                     const std::function<float(float)>& sourceV) {
    const int w = frame.width();
    const int h = frame.height();
    std::vector<AxisTap> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) columns[static_cast<size_t>(x)] = axisTap(sourceU(pixelCentre(x, w)), w);
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    parallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // sourceV runs inside the parallel body, so it must tolerate concurrent calls; sourceU
            // was called beforehand, on the calling thread.
            const AxisTap down = axisTap(sourceV(pixelCentre(y, h)), h);
            const uint8_t* r0 = frame.constScanLine(down.first);
            const uint8_t* r1 = frame.constScanLine(down.second);
            uint8_t* o = rows[y];
            for (int x = 0; x < w; ++x) {
                const AxisTap& across = columns[static_cast<size_t>(x)];
                blend(r0, r1, across.first, across.second, static_cast<uint32_t>(across.weight),
                      static_cast<uint32_t>(down.weight), o + 4 * x);
            }
        }
    }, 16);
    return out;
}

std::shared_ptr<const CachedWarp::Map> CachedWarp::mapFor(int width, int height) const {
    {
        std::lock_guard lock(mutex_);
        if (map_ && map_->width == width && map_->height == height) return map_;
    }
    // Made outside the lock; two threads meeting a new size at once both make it, harmlessly.
    auto map = std::make_shared<Map>();
    map->width = width;
    map->height = height;
    map->taps.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    parallelFor(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            Tap* row = map->taps.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            const float v = pixelCentre(y, height);
            for (int x = 0; x < width; ++x) {
                // source_ is also called from the parallel body and must tolerate concurrent
                // calls.
                const auto [su, sv] = source_(pixelCentre(x, width), v, width, height);
                const AxisTap across = axisTap(su, width);
                const AxisTap down = axisTap(sv, height);
                // The second pixel of each axis is not stored; apply derives it again with the
                // same edge clamp as axisTap, and the two must stay in step.
                row[x] = {across.first, down.first, static_cast<uint16_t>(across.weight), static_cast<uint16_t>(down.weight)};
            }
        }
    }, 16);
    std::lock_guard lock(mutex_);
    // One map is kept, so frames alternating between two sizes rebuild it each time. A caller
    // still drawing with the replaced map holds its own shared pointer, which keeps that map
    // alive.
    map_ = map;
    return map_;
}

QImage CachedWarp::apply(const QImage& frame) const {
    const int w = frame.width();
    const int h = frame.height();
    const std::shared_ptr<const Map> map = mapFor(w, h);
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    const uint8_t* base = frame.constBits();
    // The wide stride type keeps the row offsets below from being computed in int.
    const qsizetype stride = frame.bytesPerLine();
    parallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const Tap* taps = map->taps.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            uint8_t* o = rows[y];
            for (int x = 0; x < w; ++x) {
                const Tap t = taps[x];
                const uint8_t* r0 = base + stride * t.y0;
                const uint8_t* r1 = base + stride * std::min(t.y0 + 1, h - 1);
                blend(r0, r1, t.x0, std::min(t.x0 + 1, w - 1), t.fx, t.fy, o + 4 * x);
            }
        }
    }, 16);
    return out;
}

}  // namespace vf::filters
