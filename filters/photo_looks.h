#pragma once
// The photo-effect looks (Chrome, Fade, Instant, Noir, Process, Tonal, Transfer) have no
// public definition; these are our own designs, each following its one-line description.
// A look is: a saturation change and per-channel gains in linear light, then tone curves on
// the display values (each channel's curve, then the composite curve), like a curves file.
#include <QString>

#include <array>
#include <optional>

#include "filters/colour_pipeline.h"
#include "filters/tone_curve.h"

namespace vf::filters {

struct PhotoLook {
    const char* filterName;
    const char* description;
    float saturation;           // about the linear luminance: 0 = black and white, 1 = unchanged
    std::array<float, 3> gain;  // red, green, blue multipliers in linear light (warm or cool)
    Curve composite;            // display values 0..255, applied after the channel curves
    Curve red, green, blue;
};

// The look for a filter name such as "CIPhotoEffectNoir", if it is one.
std::optional<PhotoLook> photoLook(const QString& filterName);

// The look as one table-driven pixel transform.
ColourPipeline makePhotoLookPipeline(const PhotoLook& look);

}  // namespace vf::filters
