#pragma once
// The effect tables of the effects editor: entry i of filterNames is the label of the effect
// whose filter is entry i of CIFilterNames. The effect button with tag i uses both.
#include <QString>

#include <array>
#include <optional>

namespace vf::filters {

inline constexpr int kEffectCount = 21;

extern const std::array<const char*, kEffectCount> filterNames;
extern const std::array<const char*, kEffectCount> CIFilterNames;

// Index of an effect by its filter name ("CISepiaTone") or display name ("SepiaTone").
std::optional<int> effectIndex(const QString& name);

// The colour filters of the main editor's filter panel, by the tag of their thumbnail.
inline constexpr int kFirstColourFilterTag = 1000;
inline constexpr int kLastColourFilterTag = 1016;
inline constexpr int kColourFilterCount = kLastColourFilterTag - kFirstColourFilterTag + 1;

// A short description of a colour filter ("greyscale", "tone curve 'aqua'"); empty when unknown.
QString colourFilterDescription(int tag);

// The curves file a tone-curve tag reads ("17", "aqua", "yellow-red", "06"; extension "acv").
std::optional<QString> curvesFileNameForTag(int tag);

}  // namespace vf::filters
