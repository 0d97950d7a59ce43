// The 21 effects of the effects editor, each with its default settings (only the input
// image is ever set). Colour effects are table-driven pixel transforms in linear light;
// neighbourhood effects read the edge-extended picture and keep its size.
#include <algorithm>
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
// The masked variable blur: a Gaussian of this sigma where the mask is full. Its mask is radial,
// clear out to this share of the way from the middle to a corner and full from the second on.
constexpr float kMaskedBlurRadius = 5.f;
constexpr double kMaskClearReach = 0.3, kMaskFullReach = 0.9;
constexpr double kSmallestNeighbourhoodScale = 2.0 / 3.0;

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

// The variable blur through a radial mask: the middle of the picture stays sharp and the blur
// grows towards the edges, reaching `radii`'s full blur near the corners (a focus on the middle,
// as a portrait lens gives). The strength of the blur at a pixel is the mask's value there.
QImage radialMaskedBlur(const QImage& frame, const std::vector<int>& radii) {
    const QImage blurred = boxBlurFrame(frame, radii, radii).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = out.width(), h = out.height();
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const double reach = std::max(std::hypot(cx, cy), 1.0);
    std::vector<double> dx2(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) dx2[static_cast<size_t>(x)] = (x - cx) * (x - cx);
    for (int y = 0; y < h; ++y) {
        const double dy2 = (y - cy) * (y - cy);
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(blurred.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const double t = std::clamp((std::sqrt(dx2[static_cast<size_t>(x)] + dy2) / reach - kMaskClearReach) /
                                            (kMaskFullReach - kMaskClearReach),
                                        0.0, 1.0);
            const int m = static_cast<int>(std::lround(t * t * (3 - 2 * t) * 256));  // smooth step, 0..256
            if (m == 0) continue;
            const QRgb a = o[x], c = b[x];
            const auto mix = [m](int from, int to) { return from + (((to - from) * m) >> 8); };
            o[x] = qRgba(mix(qRed(a), qRed(c)), mix(qGreen(a), qGreen(c)), mix(qBlue(a), qBlue(c)),
                         mix(qAlpha(a), qAlpha(c)));
        }
    }
    return out;
}

// A length of `pixels` at full size, on a picture shown `scale` times as large (at least 0).
int scaledRadius(int pixels, double scale) { return std::max(0, static_cast<int>(std::lround(pixels * scale))); }

// A kernel and, for the effects that change each pixel on its own, the row map of the same.
struct EffectKernel {
    EffectKernel(Filter::Kernel k, Filter::RowMap r = {}) : kernel(std::move(k)), rowMap(std::move(r)) {}  // NOLINT
    Filter::Kernel kernel;
    Filter::RowMap rowMap;
};

EffectKernel pipelineKernel(ColourPipeline pipeline) {
    auto shared = std::make_shared<const ColourPipeline>(std::move(pipeline));
    return {imageKernel([shared](const QImage& frame) { return shared->apply(frame); }),
            [shared](const uint8_t* in, uint8_t* out, int width) { shared->mapRows(in, out, width); }};
}

// Leaves the picture as it is.
Filter::Kernel identityKernel() {
    return imageKernel([](const QImage& f) { return f; });
}

Expected<EffectKernel> effectKernel(int index, double scale) {
    const QString name = QLatin1String(CIFilterNames[static_cast<size_t>(index)]);
    if (auto look = photoLook(name)) return pipelineKernel(makePhotoLookPipeline(*look));
    // A 3 x 3 neighbourhood of the full-size picture covers less than two pixels of a picture
    // shrunk below two thirds: the shrinking itself has already done what the kernel would.
    const bool neighbourhoodVisible = scale >= kSmallestNeighbourhoodScale;
    switch (index) {
        case 0: {
            const float sigma = kSharpenRadius * static_cast<float>(scale);
            return imageKernel([sigma](const QImage& f) { return sharpenLuminance(f, kSharpenSharpness, sigma); });
        }
        case 8: return pipelineKernel(sepiaTone());
        case 9:  // clamp to (0,0,0,0)..(1,1,1,1): every 8-bit value is already inside
            return pipelineKernel(ColourPipeline::linearLight(ColourMatrix::identity()));
        case 10: return pipelineKernel(colorInvert());
        case 11: return pipelineKernel(colorMonochrome());
        case 12: {
            // Positions are pixels from the bottom-left corner: the light moves with the picture.
            SpotLightSettings light;
            for (auto& v : light.lightPosition) v *= static_cast<float>(scale);
            for (auto& v : light.lightPointsAt) v *= static_cast<float>(scale);
            return imageKernel([light](const QImage& f) { return spotLight(f, light); });
        }
        case 13: return pipelineKernel(colorPosterize());
        case 14: {
            const int r = scaledRadius(kBoxBlurRadius, scale);
            if (r == 0) return identityKernel();
            return imageKernel([r](const QImage& f) { return boxBlurFrame(f, {r}, {r}); });
        }
        case 15: {
            const int r = scaledRadius(kDiscBlurRadius, scale);
            if (r == 0) return identityKernel();
            return imageKernel([r](const QImage& f) { return discBlurFrame(f, r); });
        }
        case 16: {
            const auto r = gaussianBoxRadii(kGaussianSigma * static_cast<float>(scale));
            const std::vector<int> radii(r.begin(), r.end());
            return imageKernel([radii](const QImage& f) { return boxBlurFrame(f, radii, radii); });
        }
        case 17: {
            const auto r = gaussianBoxRadii(kMaskedBlurRadius * static_cast<float>(scale));
            const std::vector<int> radii(r.begin(), r.end());
            return imageKernel([radii](const QImage& f) { return radialMaskedBlur(f, radii); });
        }
        case 18: return neighbourhoodVisible ? imageKernel(median3x3) : identityKernel();
        case 19: {
            const int r = scaledRadius(kMotionBlurRadius, scale);
            if (r == 0) return identityKernel();
            return imageKernel([r](const QImage& f) { return boxBlurFrame(f, {r}, {}); });
        }
        case 20:
            if (!neighbourhoodVisible) return identityKernel();
            return imageKernel([](const QImage& f) { return reduceNoise(f, kNoiseLevel, kNoiseSharpness); });
        default: break;
    }
    return Expected<EffectKernel>::failure(QStringLiteral("effect %1 has no kernel").arg(name));
}

}  // namespace

Expected<Filter> makeEffectFilter(const QString& name) { return makeEffectFilter(name, 1.0); }

Expected<Filter> makeEffectFilter(const QString& name, double scale) {
    const auto index = effectIndex(name);
    if (!index) return Expected<Filter>::failure(QStringLiteral("unknown effect filter '%1'").arg(name));
    if (!(scale > 0.0) || scale > 1.0)
        return Expected<Filter>::failure(QStringLiteral("picture scale %1 is not in (0, 1]").arg(scale));
    auto kernel = effectKernel(*index, scale);
    if (!kernel) return Expected<Filter>::failure(kernel.error());
    return Filter(QLatin1String(CIFilterNames[static_cast<size_t>(*index)]), std::move(kernel->kernel),
                  std::move(kernel->rowMap));
}

}  // namespace vf::filters
