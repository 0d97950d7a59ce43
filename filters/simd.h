#pragma once
// Four-lane vectors (GCC/Clang vector extensions) for the kernels that carry B, G, R, A
// together: one pixel is one vector, so running sums cost one vector add per step.
#include <cstdint>

namespace vf::filters {

typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));
typedef float F32x4 __attribute__((vector_size(16)));

inline U32x4 loadPixel16(const uint16_t* p) { return U32x4{p[0], p[1], p[2], p[3]}; }

// Scales a sum back to a 16-bit pixel, rounding to nearest.
inline void storeScaled16(uint16_t* p, U32x4 sum, float scale) {
    const F32x4 f = __builtin_convertvector(sum, F32x4) * scale + 0.5f;
    const U32x4 v = __builtin_convertvector(f, U32x4);
    p[0] = static_cast<uint16_t>(v[0]);
    p[1] = static_cast<uint16_t>(v[1]);
    p[2] = static_cast<uint16_t>(v[2]);
    p[3] = static_cast<uint16_t>(v[3]);
}

}  // namespace vf::filters
