#pragma once
// sRGB transfer curve. The effect filters work in linear light, as the platform's filter library
// does: 8-bit sRGB values are decoded to 16-bit linear values, filtered, and encoded back.
// Both directions are table lookups.
#include <array>
#include <cstdint>

namespace vf::filters {

float srgbDecode(float encoded);  // 0..1 sRGB -> 0..1 linear
float srgbEncode(float linear);   // 0..1 linear -> 0..1 sRGB

// 8-bit sRGB -> 16-bit linear (0..65535).
const std::array<uint16_t, 256>& srgbToLinear16();

// 16-bit linear -> nearest 8-bit sRGB; 65536 entries. Decoding then encoding gives back every
// 8-bit value exactly.
const uint8_t* linear16ToSrgb();

}  // namespace vf::filters
