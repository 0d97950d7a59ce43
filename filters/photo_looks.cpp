/*
 * Turns a look record into a ColourPipeline that decodes to linear light, applies one matrix and
 * sends the result through tone curves. A caller finds the record by name with photoLook, then
 * passes it to makePhotoLookPipeline, which evaluates the curves into 256-entry arrays up front.
 * The output functions share ownership of those arrays, so they need nothing from the PhotoLook
 * once the pipeline is built.
 */
#include "filters/photo_looks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "filters/srgb.h"

namespace vf::filters {

namespace {

// All seven looks in one place. Curves are (input, output) on 0..255 display values.
const std::vector<PhotoLook>& looks() {
    // Entries fill PhotoLook by position, with the composite curve before red, green and blue;
    // swapping curve fields in the struct would still compile but change the looks.
    static const std::vector<PhotoLook> table{
        {"CIPhotoEffectChrome", "exaggerated colours, vintage film with higher contrast",
         1.35f, {1.0f, 1.0f, 1.0f},
         {{0, 0}, {60, 46}, {128, 130}, {195, 212}, {255, 255}},
         {{0, 0}, {128, 134}, {255, 255}},
         nullCurve(),
         {{0, 8}, {128, 124}, {255, 248}}},
        {"CIPhotoEffectFade", "diminished colours: washed-out blacks and soft whites",
         0.55f, {1.0f, 1.0f, 1.0f},
         {{0, 42}, {64, 84}, {128, 136}, {192, 186}, {255, 228}},
         nullCurve(),
         nullCurve(),
         {{0, 10}, {128, 130}, {255, 244}}},
        {"CIPhotoEffectInstant", "desaturated vintage film, warm and slightly faded",
         0.7f, {1.04f, 1.0f, 0.9f},
         {{0, 24}, {70, 76}, {128, 136}, {200, 206}, {255, 245}},
         {{0, 12}, {128, 138}, {255, 255}},
         {{0, 0}, {128, 132}, {255, 250}},
         {{0, 16}, {128, 118}, {255, 222}}},
        {"CIPhotoEffectNoir", "black and white with exaggerated contrast",
         0.0f, {1.0f, 1.0f, 1.0f},
         {{0, 0}, {40, 14}, {90, 62}, {128, 128}, {170, 196}, {220, 244}, {255, 255}},
         nullCurve(), nullCurve(), nullCurve()},
        {"CIPhotoEffectProcess", "lower contrast with emphasised cool colours",
         0.85f, {0.9f, 1.0f, 1.1f},
         {{0, 20}, {128, 126}, {255, 238}},
         {{0, 0}, {128, 118}, {255, 240}},
         {{0, 6}, {128, 130}, {255, 250}},
         {{0, 28}, {128, 146}, {255, 255}}},
        {"CIPhotoEffectTonal", "black and white without much contrast change",
         0.0f, {1.0f, 1.0f, 1.0f},
         {{0, 8}, {128, 130}, {255, 250}},
         nullCurve(), nullCurve(), nullCurve()},
        {"CIPhotoEffectTransfer", "brighter, with emphasised warm colours",
         1.1f, {1.1f, 1.0f, 0.85f},
         {{0, 12}, {96, 120}, {180, 204}, {255, 255}},
         {{0, 6}, {128, 140}, {255, 255}},
         {{0, 0}, {128, 130}, {255, 252}},
         {{0, 0}, {128, 112}, {255, 225}}},
    };
    return table;
}

// A curve's values at fractional inputs, by linear interpolation of its 256 samples.
float sampleCurve(const std::array<double, 256>& curve, float x255) {
    const float x = std::clamp(x255, 0.f, 255.f);
    // Stopping at 254 keeps i + 1 inside the array: x = 255 gives i = 254 and t = 1, which is
    // exactly curve[255].
    const int i = std::min(static_cast<int>(x), 254);
    const float t = x - static_cast<float>(i);
    return static_cast<float>(curve[static_cast<size_t>(i)] * (1.f - t) + curve[static_cast<size_t>(i + 1)] * t);
}

}  // namespace

std::optional<PhotoLook> photoLook(const QString& filterName) {
    // The match is exact and case-sensitive, and the caller gets its own copy of the entry.
    for (const auto& look : looks()) {
        if (filterName == QLatin1String(look.filterName)) return look;
    }
    return std::nullopt;
}

ColourPipeline makePhotoLookPipeline(const PhotoLook& look) {
    ColourMatrix gain;
    for (size_t c = 0; c < 3; ++c) gain.m[c][c] = look.gain[c];
    // With unequal gains the order matters: this product scales the rows of the saturation matrix,
    // the reverse would scale its columns.
    const ColourMatrix matrix = gain * saturationMatrix(look.saturation);

    auto composite = std::make_shared<std::array<double, 256>>(evaluateCurve(look.composite));
    const std::array<const Curve*, 3> channel{&look.red, &look.green, &look.blue};
    const ColourPipeline::Curve decode = [](float e) { return srgbDecode(e); };
    std::array<ColourPipeline::Curve, 3> output;
    for (size_t c = 0; c < 3; ++c) {
        auto own = std::make_shared<std::array<double, 256>>(evaluateCurve(*channel[c]));
        output[c] = [own, composite](float linear) {
            // A saturation or gain above 1 can push a channel outside 0..1, so it is clamped
            // before encoding.
            const float display = srgbEncode(std::clamp(linear, 0.f, 1.f)) * 255.f;
            // The channel curve runs first and feeds the composite. In the Process look, red 0
            // stays 0 in its own curve, then the composite lifts it to 20.
            return sampleCurve(*composite, sampleCurve(*own, display)) / 255.f;
        };
    }
    return ColourPipeline({decode, decode, decode}, matrix, output);
}

}  // namespace vf::filters
