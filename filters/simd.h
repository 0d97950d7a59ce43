#pragma once
// Four-lane vectors (GCC/Clang vector extensions) for the kernels that carry B, G, R, A
// together: one pixel is one vector, so running sums cost one vector add per step.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vf::filters {

typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));
typedef float F32x4 __attribute__((vector_size(16)));

typedef uint16_t U16x4 __attribute__((vector_size(8)));

// Sixteen lanes: pixel x of four rows at once (the row boxes of the blurs).
typedef float F32x16 __attribute__((vector_size(64)));
typedef int32_t I32x16 __attribute__((vector_size(64)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));
typedef uint8_t U8x4 __attribute__((vector_size(4)));

// Whole-row loops over plain arrays are built twice, for AVX2 (eight lanes) and for plain
// x86-64, and the one the processor supports is picked when the program loads. The AVX2 build
// does the same arithmetic (no fused multiply-add), so both give the same pixels.
#if defined(__x86_64__) && defined(__GNUC__)
#define VF_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define VF_WIDE_LOOP
#endif

// out[i] = sum[i] * scale rounded to nearest, for sums below 2^31.
void scaleSums(const uint32_t* sum, uint16_t* out, size_t n, float scale);
// sum[i] += add[i] - remove[i].
void slideSums(uint32_t* sum, const uint16_t* add, const uint16_t* remove, size_t n);
// out[i] = sum[i] * scale rounded to nearest, then sum[i] += add[i] - remove[i].
void scaleAndSlideSums(uint32_t* sum, uint16_t* out, const uint16_t* add, const uint16_t* remove, size_t n,
                       float scale);
// sum[i] += add[i].
void addToSums(uint32_t* sum, const uint16_t* add, size_t n);

inline U32x4 loadPixel16(const uint16_t* p) {
    U16x4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, U32x4);
}

}  // namespace vf::filters
