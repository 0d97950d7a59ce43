/*
 * Lights a picture from a point in front of it. The frame is decoded to 16-bit linear samples,
 * each pixel's three colour samples are scaled by one factor and the light's colour, and the
 * result is encoded again. The factor falls with the angle off the light's axis and with the slant
 * at which the light meets the surface. Rows are independent, so bands of them run in parallel.
 */
#include <algorithm>
#include <cmath>

#include "filters/effect_kernels.h"
#include "filters/linear_image.h"
#include "filters/parallel.h"

namespace vf::filters {

QImage spotLight(const QImage& frame, const SpotLightSettings& s) {
    LinearImage image = decodeFrame(frame);
    const int w = image.width;
    const int h = image.height;
    const auto& L = s.lightPosition;
    float axis[3] = {s.lightPointsAt[0] - L[0], s.lightPointsAt[1] - L[1], s.lightPointsAt[2] - L[2]};
    const float axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // With the light on its target the axis stays zero, so cosAxis is never positive and the
    // picture turns black.
    for (float& a : axis) a /= axisLength > 0 ? axisLength : 1.f;
    // A smaller concentration narrows the beam: 0.1 gives exponent 10.
    const float exponent = 1.f / std::max(s.concentration, 1e-3f);

    parallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint16_t* row = image.row(y);
            const float py = static_cast<float>(h - y) - 0.5f;  // bottom-left origin
            for (int x = 0; x < w; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                // From the light to the surface point (px, py, 0).
                const float dx = px - L[0], dy = py - L[1], dz = -L[2];
                const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
                const float cosAxis = (dx * axis[0] + dy * axis[1] + dz * axis[2]) / dist;
                float factor = 0.f;
                if (cosAxis > 0.f && L[2] > 0.f) {
                    const float incidence = L[2] / dist;  // the surface faces +z
                    factor = s.brightness * incidence * std::pow(cosAxis, exponent);
                }
                uint16_t* p = row + 4 * x;
                for (int c = 0; c < 3; ++c) {
                    // Channels are B, G, R; the light's colour is R, G, B.
                    const float lit = static_cast<float>(p[c]) * factor * s.colour[static_cast<size_t>(2 - c)];
                    // Capping at alpha keeps the pixel validly premultiplied.
                    p[c] = static_cast<uint16_t>(std::min(lit + 0.5f, static_cast<float>(p[3])));
                }
            }
        }
    }, 16);
    return encodeFrame(image);
}

}  // namespace vf::filters
