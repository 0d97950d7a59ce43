#pragma once
// Geometric warps of the colour filters: each output pixel samples the source bilinearly at a
// position the warp gives in unit texture coordinates (0..1 across and down, pixel centres at
// (x + 0.5) / width), with edges clamped and 8-bit weights, as a GPU samples a texture.
#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vf::filters {

// Where a sample along one axis falls: the two source pixels and the weight (0..256) of the second.
struct AxisTap {
    int32_t first;
    int32_t second;
    int32_t weight;
};
AxisTap axisTap(float coordinate, int size);

// A warp whose source column depends on the output column only, and the source row on the
// output row only (a stretch): the taps of each column and row are worked out once per frame.
QImage separableWarp(const QImage& frame, const std::function<float(float)>& sourceU,
                     const std::function<float(float)>& sourceV);

// A warp whose source position depends on both coordinates and on the frame's size (a pinch).
// The taps of every pixel are worked out once per frame size and reused for the frames that
// follow at that size. Thread-safe.
class CachedWarp {
public:
    // (u, v, width, height) -> source (u, v).
    using Source = std::function<std::array<float, 2>(float u, float v, int width, int height)>;
    explicit CachedWarp(Source source) : source_(std::move(source)) {}
    QImage apply(const QImage& frame) const;

private:
    struct Tap {
        int32_t x0;
        int32_t y0;
        uint16_t fx;
        uint16_t fy;
    };
    struct Map {
        int width = 0;
        int height = 0;
        std::vector<Tap> taps;
    };
    std::shared_ptr<const Map> mapFor(int width, int height) const;

    Source source_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Map> map_;  // for the last frame size seen
};

}  // namespace vf::filters
