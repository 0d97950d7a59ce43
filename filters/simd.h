#pragma once
// Four-lane vectors (GCC/Clang vector extensions) for the kernels that carry B, G, R, A
// together: one pixel is one vector, so running sums cost one vector add per step.
#include <cstdint>
#include <cstring>

namespace vf::filters {

typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));
typedef float F32x4 __attribute__((vector_size(16)));

typedef uint16_t U16x4 __attribute__((vector_size(8)));

inline U32x4 loadPixel16(const uint16_t* p) {
    U16x4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, U32x4);
}

// Scales a sum back to a 16-bit pixel, rounding to nearest.
inline void storeScaled16(uint16_t* p, U32x4 sum, float scale) {
    const F32x4 f = __builtin_convertvector(sum, F32x4) * scale + 0.5f;
    const U16x4 v = __builtin_convertvector(__builtin_convertvector(f, I32x4), U16x4);
    std::memcpy(p, &v, sizeof v);
}

}  // namespace vf::filters
