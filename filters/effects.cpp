// The 21 effects of the effects editor, each with its default settings (only the input
// image is ever set). Colour effects are table-driven pixel transforms in linear light;
// neighbourhood effects read the edge-extended picture and keep its size.
#include <cmath>
#include <memory>

#include "filters/box_blur.h"
#include "filters/colour_pipeline.h"
#include "filters/disc_blur.h"
#include "filters/effect_kernels.h"
#include "filters/effect_tables.h"
#include "filters/filter.h"
#include "filters/image_kernel.h"
#include "filters/photo_looks.h"
#include "filters/rank_filters.h"
#include "filters/srgb.h"

namespace vf::filters {

namespace {

// Default settings of the effects.
constexpr float kSharpenSharpness = 0.4f, kSharpenRadius = 1.69f;
constexpr std::array<float, 3> kMonochromeColour{0.6f, 0.45f, 0.3f};
constexpr int kPosterizeLevels = 6;
constexpr int kBoxBlurRadius = 10, kDiscBlurRadius = 8, kMotionBlurRadius = 20;  // motion along x (angle 0)
constexpr float kGaussianSigma = 10.f;
constexpr float kNoiseLevel = 0.02f, kNoiseSharpness = 0.4f;

ColourPipeline sepiaTone() {
    ColourMatrix sepia;
    sepia.m = {{{0.393f, 0.769f, 0.189f}, {0.349f, 0.686f, 0.168f}, {0.272f, 0.534f, 0.131f}}};
    return ColourPipeline::linearLight(sepia);
}

ColourPipeline colorInvert() {
    ColourMatrix invert;
    invert.m = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    invert.offset = {1, 1, 1};
    return ColourPipeline::linearLight(invert);
}

ColourPipeline colorMonochrome() {
    // Grey by luminance, then black -> the colour -> white: shades of the one colour.
    ColourMatrix grey;
    for (auto& row : grey.m) row = kLinearLuma;
    std::array<float, 3> colour{};
    for (size_t c = 0; c < 3; ++c) colour[c] = srgbDecode(kMonochromeColour[c]);
    const float colourLuma = kLinearLuma[0] * colour[0] + kLinearLuma[1] * colour[1] + kLinearLuma[2] * colour[2];
    std::array<ColourPipeline::Curve, 3> shape;
    for (size_t c = 0; c < 3; ++c) {
        const float tint = colour[c];
        shape[c] = [tint, colourLuma](float l) {
            if (l <= colourLuma) return tint * l / colourLuma;
            return tint + (1.f - tint) * (l - colourLuma) / (1.f - colourLuma);
        };
    }
    return ColourPipeline::linearLight(grey, shape);
}

ColourPipeline colorPosterize() {
    // Each channel to kPosterizeLevels evenly spaced linear values, rounding to the nearest.
    constexpr float steps = kPosterizeLevels - 1;
    return ColourPipeline::linearLight(ColourMatrix::identity(), [](float l) { return std::round(l * steps) / steps; });
}

Expected<Filter::Kernel> effectKernel(int index) {
    const QString name = QLatin1String(CIFilterNames[static_cast<size_t>(index)]);
    if (auto look = photoLook(name)) return applyingKernel(makePhotoLookPipeline(*look));
    switch (index) {
        case 0:
            return imageKernel([](const QImage& f) { return sharpenLuminance(f, kSharpenSharpness, kSharpenRadius); });
        case 8: return applyingKernel(sepiaTone());
        case 9:  // clamp to (0,0,0,0)..(1,1,1,1): every 8-bit value is already inside
            return applyingKernel(ColourPipeline::linearLight(ColourMatrix::identity()));
        case 10: return applyingKernel(colorInvert());
        case 11: return applyingKernel(colorMonochrome());
        case 12:
            return imageKernel([](const QImage& f) { return spotLight(f, SpotLightSettings{}); });
        case 13: return applyingKernel(colorPosterize());
        case 14:
            return imageKernel([](const QImage& f) { return boxBlurFrame(f, {kBoxBlurRadius}, {kBoxBlurRadius}); });
        case 15:
            return imageKernel([](const QImage& f) { return discBlurFrame(f, kDiscBlurRadius); });
        case 16:
            return imageKernel([](const QImage& f) {
                const auto r = gaussianBoxRadii(kGaussianSigma);
                const std::vector<int> radii(r.begin(), r.end());
                return boxBlurFrame(f, radii, radii);
            });
        case 17:
            return Filter::Kernel([](const QImage&) {
                return FilterOutput::none(QStringLiteral("CIMaskedVariableBlur gives no output without a mask image"));
            });
        case 18: return imageKernel(median3x3);
        case 19:
            return imageKernel([](const QImage& f) { return boxBlurFrame(f, {kMotionBlurRadius}, {}); });
        case 20:
            return imageKernel([](const QImage& f) { return reduceNoise(f, kNoiseLevel, kNoiseSharpness); });
        default: break;
    }
    return Expected<Filter::Kernel>::failure(QStringLiteral("effect %1 has no kernel").arg(name));
}

}  // namespace

Expected<Filter> makeEffectFilter(const QString& name) {
    const auto index = effectIndex(name);
    if (!index) return Expected<Filter>::failure(QStringLiteral("unknown effect filter '%1'").arg(name));
    auto kernel = effectKernel(*index);
    if (!kernel) return Expected<Filter>::failure(kernel.error());
    return Filter(QLatin1String(CIFilterNames[static_cast<size_t>(*index)]), std::move(*kernel));
}

}  // namespace vf::filters
