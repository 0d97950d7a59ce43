/*
 * Holds the effect and colour filter names and the lookups over them. An effect's position in the
 * two name tables is its identity: effectIndex turns either name into that position, and
 * effects.cpp picks kernels by it. Colour filters are found by tag instead, as an offset from the
 * first tag.
 */
#include "filters/effect_tables.h"

namespace vf::filters {

const std::array<const char*, kEffectCount> filterNames{
    "Luminance", "Chrome", "Fade", "Instant", "Noir", "Process", "Tonal",
    "Transfer", "SepiaTone", "ColorClamp", "ColorInvert", "ColorMonochrome", "SpotLight", "ColorPosterize",
    "BoxBlur", "DiscBlur", "GaussianBlur", "MaskedVariableBlur", "MedianFilter", "MotionBlur", "NoiseReduction",
};

// Keep the order in step with filterNames and the case numbers in effectKernel; moving an entry
// gives its name another kernel.
const std::array<const char*, kEffectCount> CIFilterNames{
    "CISharpenLuminance", "CIPhotoEffectChrome", "CIPhotoEffectFade", "CIPhotoEffectInstant",
    "CIPhotoEffectNoir", "CIPhotoEffectProcess", "CIPhotoEffectTonal", "CIPhotoEffectTransfer",
    "CISepiaTone", "CIColorClamp", "CIColorInvert", "CIColorMonochrome",
    "CISpotLight", "CIColorPosterize", "CIBoxBlur", "CIDiscBlur",
    "CIGaussianBlur", "CIMaskedVariableBlur", "CIMedianFilter", "CIMotionBlur",
    "CINoiseReduction",
};

// Matches are exact and case-sensitive; an unknown name gives nullopt.
std::optional<int> effectIndex(const QString& name) {
    for (int i = 0; i < kEffectCount; ++i) {
        if (name == QLatin1String(CIFilterNames[static_cast<size_t>(i)]) ||
            name == QLatin1String(filterNames[static_cast<size_t>(i)])) {
            return i;
        }
    }
    return std::nullopt;
}

namespace {
// Entry i describes tag 1000 + i, so the four tone curves sit at 8 to 11.
constexpr std::array<const char*, kColourFilterCount> kColourFilterKinds{
    "greyscale", "monochrome tint", "sepia colour matrix", "toon", "per-channel colour erosion",
    "hue rotation", "Gaussian blur, two-pass", "emboss", "tone curve", "tone curve",
    "tone curve", "tone curve", "pinch distortion", "stretch distortion", "false colour",
    "dilation", "erosion",
};
}  // namespace

std::optional<QString> curvesFileNameForTag(int tag) {
    switch (tag) {
        case 1008: return QStringLiteral("17");
        case 1009: return QStringLiteral("aqua");
        case 1010: return QStringLiteral("yellow-red");
        case 1011: return QStringLiteral("06");
        default: return std::nullopt;
    }
}

QString colourFilterDescription(int tag) {
    // This check must come before the subscript below, which has none.
    if (tag < kFirstColourFilterTag || tag > kLastColourFilterTag) return {};
    QString kind = QLatin1String(kColourFilterKinds[static_cast<size_t>(tag - kFirstColourFilterTag)]);
    // Only tone curves have a file: 1009 becomes "tone curve 'aqua'".
    if (auto file = curvesFileNameForTag(tag)) kind += QStringLiteral(" '%1'").arg(*file);
    return kind;
}

}  // namespace vf::filters
