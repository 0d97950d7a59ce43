#pragma once
// Tone curves from curves files (the Adobe Photoshop Curves ".acv" layout): a composite RGB
// curve and one curve per channel, each a natural cubic spline through its points. A pixel's
// channel value goes through its channel curve first, then through the composite curve.
#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

#include "filters/expected.h"

namespace vf::filters {

struct CurvePoint {
    double input;   // 0..255
    double output;  // 0..255
};
using Curve = std::vector<CurvePoint>;

// The identity curve: (0, 0) and (255, 255).
Curve nullCurve();

// The curves of a file, in file order: composite, red, green, blue, then any others.
// Big-endian 16-bit values: version 1 (a bit map of the curves present follows) or version 4
// (a curve count follows); then per curve a point count and that many (output, input) pairs.
// A file cut short, or with fewer than the four curves a tone curve needs, is an error.
Expected<std::vector<Curve>> parseCurvesFile(const QByteArray& bytes);

// The curve's output at every integer input 0..255: the natural cubic spline through the
// points (sorted by input) between the first and the last point, clamped to 0..255; 0 below
// the first point and 255 above the last.
std::array<double, 256> evaluateCurve(const Curve& curve);

class ToneCurve {
public:
    // From a curves file's bytes; the caller finds the file (the app's bundle resolves names).
    static Expected<ToneCurve> fromCurvesFile(const QByteArray& bytes);
    static ToneCurve fromCurves(const Curve& composite, const Curve& red, const Curve& green, const Curve& blue);

    // Output for an 8-bit input of channel 0 = red, 1 = green, 2 = blue.
    uint8_t map(int channel, uint8_t value) const { return luts_[static_cast<size_t>(channel)][value]; }

    // Maps every pixel; alpha becomes 255.
    QImage apply(const QImage& frame) const;

private:
    std::array<std::array<uint8_t, 256>, 3> luts_{};
};

}  // namespace vf::filters
