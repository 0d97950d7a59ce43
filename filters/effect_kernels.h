#pragma once
// Effect kernels that are more than a colour table or a blur: each works in linear light on a
// frame in the shared format and returns a frame of the same size.
#include <QImage>

#include <array>

namespace vf::filters {

// Unsharp masking of the linear luminance only: every channel moves by the same amount, so
// chroma stays. sigma is the blur radius the detail is measured against.
QImage sharpenLuminance(const QImage& frame, float sharpness, float sigma);

// Luminance differences from the 3 x 3 neighbourhood below noiseLevel are smoothed away;
// larger ones (edges) are sharpened by sharpness.
QImage reduceNoise(const QImage& frame, float noiseLevel, float sharpness);

struct SpotLightSettings {
    std::array<float, 3> lightPosition{400, 600, 150};  // pixels from the bottom-left corner
    std::array<float, 3> lightPointsAt{200, 200, 0};
    float brightness = 3.0f;
    float concentration = 0.1f;  // smaller is a tighter beam
    std::array<float, 3> colour{1, 1, 1};
};

// A directional spotlight over the picture (a flat surface facing the viewer); light falls
// off with the angle from the beam's axis and the angle of incidence; outside the beam is dark.
QImage spotLight(const QImage& frame, const SpotLightSettings& settings);

}  // namespace vf::filters
