// The 17 colour filters of the main editor's filter panel, by thumbnail tag, with their
// fixed settings.
#include <memory>

#include "filters/colour_filter_kernels.h"
#include "filters/effect_tables.h"
#include "filters/filter.h"
#include "filters/image_kernel.h"
#include "filters/rank_filters.h"
#include "filters/tone_curve.h"

namespace vf::filters {

namespace {

using Colour = std::array<float, 3>;  // R, G, B in 0..1

// The settings of the filter table, one line per filter.
constexpr Colour kTintColour{0.45f, 0.1f, 0.6f}; constexpr float kTintIntensity = 1.0f;
// The rows are 1.2, 1.0 and 0.8 times the same weights 0.299, 0.587, 0.114 (0.299 * 1.2 = 0.3588),
// so a change to one weight belongs in all three rows. The first row sums to 1.2, so bright input
// can exceed full scale before any clamping.
constexpr Matrix3 kSepiaMatrix{{{0.3588, 0.7044, 0.1368}, {0.2990, 0.5870, 0.1140}, {0.2392, 0.4696, 0.0912}}};
constexpr double kSepiaIntensity = 1.0;
constexpr float kToonThreshold = 0.2f, kToonLevels = 10.f;
constexpr double kHueDegrees = 90.0;
constexpr int kGaussianSampleRadius = 4; constexpr double kGaussianSigma = 2.0;
constexpr float kEmbossIntensity = 1.0f;
constexpr float kPinchRadius = 1.0f, kPinchScale = 0.5f;
constexpr std::array<float, 2> kCentre{0.5f, 0.5f};  // of the pinch and the stretch
constexpr Colour kFalseColourFirst{0.f, 0.f, 0.5f}, kFalseColourSecond{1.f, 0.f, 0.f};

// Overlay of the luminance with the tint colour per channel, blended in by the intensity.
Colour tintOf(float l) {
    Colour out{};
    for (size_t c = 0; c < 3; ++c) {
        const float t = kTintColour[c];
        // Both branches give t at l = 0.5, so the tint has no step there, and black and white stay
        // as they are. For red, t = 0.45: l = 0.25 gives 0.225 and l = 0.75 gives 1 - 2 * 0.25 *
        // 0.55 = 0.725.
        const float overlay = l < 0.5f ? 2.f * l * t : 1.f - 2.f * (1.f - l) * (1.f - t);
        out[c] = l + (overlay - l) * kTintIntensity;
    }
    return out;
}

Colour falseColourOf(float l) {
    Colour out{};
    // Straight line between the two colours: l = 0 gives the first, l = 1 the second, and l = 0.5
    // gives (0.5, 0, 0.25).
    for (size_t c = 0; c < 3; ++c) out[c] = kFalseColourFirst[c] + (kFalseColourSecond[c] - kFalseColourFirst[c]) * l;
    return out;
}

// Intensity 1 returns m itself and 0 the identity; at 0.5 a diagonal entry of 0.3588 becomes
// 0.6794.
Matrix3 blendWithIdentity(const Matrix3& m, double intensity) {
    Matrix3 out{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) out[r][c] = intensity * m[r][c] + (1.0 - intensity) * (r == c ? 1.0 : 0.0);
    return out;
}

}  // namespace

// Settings are bound into the kernel here, once per filter. curvesFile is read for tags 1008 to
// 1011 only; a missing or unreadable one, like an unknown tag, comes back as a failure.
Expected<Filter> makeColourFilter(int tag, const QByteArray& curvesFile) {
    // Built before the switch, so colourFilterDescription is also called for unknown tags.
    const QString name = QStringLiteral("%1 (%2)").arg(tag).arg(colourFilterDescription(tag));
    auto made = [&](Filter::Kernel k) { return Expected<Filter>(Filter(name, std::move(k))); };
    switch (tag) {
        case 1000: return made(imageKernel(greyscale));
        case 1001: return made(imageKernel([](const QImage& f) { return mapLuminance(f, tintOf); }));
        case 1002: {
            const Matrix3 m = blendWithIdentity(kSepiaMatrix, kSepiaIntensity);
            // m is captured by value because the kernel outlives this call.
            return made(imageKernel([m](const QImage& f) { return colourMatrix(f, m); }));
        }
        case 1003: return made(imageKernel([](const QImage& f) { return toon(f, kToonThreshold, kToonLevels); }));
        case 1004: return made(imageKernel(minimum3x3));
        case 1005: {
            const Matrix3 m = hueRotationMatrix(kHueDegrees);
            return made(imageKernel([m](const QImage& f) { return colourMatrix(f, m); }));
        }
        case 1006:
            return made(imageKernel([](const QImage& f) { return gaussianTwoPass(f, kGaussianSampleRadius, kGaussianSigma); }));
        case 1007: return made(imageKernel([](const QImage& f) { return emboss(f, kEmbossIntensity); }));
        // These four tags differ only in the bytes the caller passes; the tag itself just picks
        // the file name for the messages.
        case 1008:
        case 1009:
        case 1010:
        case 1011: {
            // Checked ahead of parsing so that the message can name the file needed.
            if (curvesFile.isEmpty()) {
                return Expected<Filter>::failure(
                    QStringLiteral("colour filter %1 needs the curves file '%2.acv'").arg(tag).arg(*curvesFileNameForTag(tag)));
            }
            auto curve = ToneCurve::fromCurvesFile(curvesFile);
            if (!curve) {
                // The two-argument arg() fills both places in one pass, so a percent sign in the
                // error text is not taken for a placeholder.
                return Expected<Filter>::failure(
                    QStringLiteral("curves file '%1.acv': %2").arg(*curvesFileNameForTag(tag), curve.error()));
            }
            return made(applyingKernel(std::move(*curve)));
        }
        case 1012: {
            auto pinch = makePinch(kPinchRadius, kPinchScale, kCentre);
            // The kernel holds its own copy of the pinch handle, so every frame reuses the one
            // built above.
            return made(imageKernel([pinch](const QImage& f) { return pinch->apply(f); }));
        }
        case 1013: return made(imageKernel([](const QImage& f) { return stretch(f, kCentre); }));
        case 1014: return made(imageKernel([](const QImage& f) { return mapLuminance(f, falseColourOf); }));
        // Tags 1015 and 1016 share a kernel and differ only in this flag.
        case 1015: return made(imageKernel([](const QImage& f) { return redRankToGrey3x3(f, true); }));
        case 1016: return made(imageKernel([](const QImage& f) { return redRankToGrey3x3(f, false); }));
        default: break;
    }
    // The range in the message comes from the constants while the cases are literals, so a new tag
    // needs both changed.
    return Expected<Filter>::failure(QStringLiteral("unknown colour filter tag %1 (expected %2 to %3)")
                                         .arg(tag)
                                         .arg(kFirstColourFilterTag)
                                         .arg(kLastColourFilterTag));
}

}  // namespace vf::filters
