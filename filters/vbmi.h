#pragma once
// Internal: 256-entry byte tables looked up 64 bytes at a time with AVX-512 VBMI byte permutes,
// shared by the kernels that map bytes through tables (the channel tables, the linear-light
// decode, the black-and-white looks). Include from .cpp files only, and call the VF_VBMI
// functions only when hasVbmi() says the processor runs them.
#include <cstdint>

namespace vf::filters {

// Whether the processor has AVX-512 F, BW and VBMI (checked once).
bool hasVbmi();

}  // namespace vf::filters

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define VF_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace vf::filters {

// A 256-entry byte table as four 64-byte quarters held in registers.
struct VbmiTable {
    __m512i q0, q1, q2, q3;
};

VF_VBMI inline VbmiTable loadVbmiTable(const uint8_t* table) {
    return {_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
            _mm512_loadu_si512(table + 192)};
}

// Each byte of v looked up: each 128-entry half by one two-register permute, picked by the top
// bit (upperHalf = _mm512_movepi8_mask(v)).
VF_VBMI inline __m512i lookupVbmi(const VbmiTable& t, __m512i v, __mmask64 upperHalf) {
    return _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(t.q0, v, t.q1),
                                  _mm512_permutex2var_epi8(t.q2, v, t.q3));
}

}  // namespace vf::filters
#endif
