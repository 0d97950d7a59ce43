#include "filters/srgb.h"

#include <cmath>
#include <vector>

namespace vf::filters {

float srgbDecode(float e) {
    if (e <= 0.04045f) return e / 12.92f;
    return std::pow((e + 0.055f) / 1.055f, 2.4f);
}

float srgbEncode(float l) {
    if (l <= 0.0031308f) return 12.92f * l;
    return 1.055f * std::pow(l, 1.f / 2.4f) - 0.055f;
}

const std::array<uint16_t, 256>& srgbToLinear16() {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int v = 0; v < 256; ++v) {
            t[static_cast<size_t>(v)] = static_cast<uint16_t>(std::lround(srgbDecode(v / 255.f) * 65535.f));
        }
        return t;
    }();
    return table;
}

const uint8_t* linear16ToSrgb() {
    // Each 16-bit value maps to the 8-bit code whose decoded value is nearest; built by walking
    // the midpoints between neighbouring decoded codes so the round trip is exact.
    static const std::vector<uint8_t> table = [] {
        const auto& dec = srgbToLinear16();
        std::vector<uint8_t> t(65536);
        int code = 0;
        for (int l = 0; l < 65536; ++l) {
            while (code < 255 && 2 * l >= dec[static_cast<size_t>(code)] + dec[static_cast<size_t>(code + 1)]) ++code;
            t[static_cast<size_t>(l)] = static_cast<uint8_t>(code);
        }
        return t;
    }();
    return table.data();
}

}  // namespace vf::filters
