/*
 * Turns the bytes of a curves file into three 256-entry byte tables and runs images through them.
 * The parser yields point lists, each list is evaluated as a spline at the 256 input levels, and
 * fromCurves folds the channel curve and the composite curve into one table per channel. All
 * spline work is therefore done when a ToneCurve is built; applying it is a table lookup per
 * channel. The tables are filled before the object is returned and apply only reads them.
 */
#include "filters/tone_curve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "filters/channel_tables.h"
#include "filters/parallel.h"
#include "filters/pixels.h"

namespace vf::filters {

// Two points make evaluateCurve draw a straight line, so each level maps to itself and the offsets
// in fromCurves come out as zero, give or take rounding.
Curve nullCurve() { return {{0, 0}, {255, 255}}; }

namespace {

// Keeps a reference to the byte array, not a copy, so the array must outlive the reader.
class BigEndianReader {
public:
    explicit BigEndianReader(const QByteArray& bytes) : bytes_(bytes) {}
    bool read(int& value) {
        // A failed read leaves both value and the position untouched; a single leftover byte
        // counts as the end.
        if (pos_ + 2 > bytes_.size()) return false;
        // The casts matter where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and spoil the combined value. Bytes 0x01 0x2C give 256 + 44 = 300.
        value = (static_cast<uint8_t>(bytes_[pos_]) << 8) | static_cast<uint8_t>(bytes_[pos_ + 1]);
        pos_ += 2;
        return true;
    }

private:
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

constexpr int kToneCurveChannels = 4;  // composite, red, green, blue

}  // namespace

Expected<std::vector<Curve>> parseCurvesFile(const QByteArray& bytes) {
    using Result = Expected<std::vector<Curve>>;
    BigEndianReader in(bytes);
    int version = 0;
    int countOrMap = 0;
    if (!in.read(version) || !in.read(countOrMap)) return Result::failure("curves file is cut short: no header");
    int count = 0;
    if (version == 4) {
        count = countOrMap;
    } else if (version == 1) {
        // Version 1 marks the curves present in a bit map; the first four must all be there.
        if ((countOrMap & 0xF) != 0xF) {
            return Result::failure(QStringLiteral("curves file lacks one of the composite, red, green and blue curves (bit map 0x%1)")
                                       .arg(countOrMap, 0, 16));
        }
        // Bits above the first four each announce one more curve: a map of 0x1F gives five.
        count = std::popcount(static_cast<unsigned>(countOrMap));
    } else {
        return Result::failure(QStringLiteral("unsupported curves file version %1 (expected 1 or 4)").arg(version));
    }
    if (count < kToneCurveChannels) {
        return Result::failure(QStringLiteral("curves file has %1 curves; a tone curve needs four (composite, red, green, blue)").arg(count));
    }
    std::vector<Curve> curves;
    // Curves past the fourth are parsed too, so a file cut short in its fifth curve is rejected
    // although a tone curve uses just four. Bytes after the last announced curve are not looked
    // at.
    for (int c = 0; c < count; ++c) {
        int points = 0;
        if (!in.read(points)) return Result::failure(QStringLiteral("curves file is cut short at curve %1 of %2").arg(c + 1).arg(count));
        if (points < 2) return Result::failure(QStringLiteral("curve %1 of the curves file has %2 points; at least 2 are needed").arg(c + 1).arg(points));
        Curve curve;
        for (int p = 0; p < points; ++p) {
            int output = 0;
            int input = 0;
            // The file puts output before input, the reverse of CurvePoint, hence the swap when
            // the point is stored.
            if (!in.read(output) || !in.read(input)) {
                return Result::failure(QStringLiteral("curves file is cut short in curve %1 of %2").arg(c + 1).arg(count));
            }
            // The reader yields 0 to 65535, so there is no negative case to test.
            if (output > 255 || input > 255) {
                return Result::failure(QStringLiteral("curve %1 of the curves file has a point outside 0 to 255").arg(c + 1));
            }
            // Stored as 0..255; the file's values are used on that scale directly.
            curve.push_back({static_cast<double>(input), static_cast<double>(output)});
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

std::array<double, 256> evaluateCurve(const Curve& unsorted) {
    Curve pts = unsorted;
    // The sort has to be stable: among points with equal input the one given first stays in front,
    // and that is the one the next step keeps.
    std::stable_sort(pts.begin(), pts.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.input < b.input; });
    // Two points at the same input leave no room for a segment between them: keep the first.
    pts.erase(std::unique(pts.begin(), pts.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.input == b.input; }),
              pts.end());

    std::array<double, 256> out{};
    // Without points the result is the identity, so the lookups below can rely on a first and a
    // last point.
    if (pts.empty()) {
        for (int v = 0; v < 256; ++v) out[static_cast<size_t>(v)] = v;
        return out;
    }
    const size_t n = pts.size();
    // Second derivatives of the natural spline (zero at both ends), by the tridiagonal algorithm.
    std::vector<double> m(n, 0.0);
    if (n > 2) {
        std::vector<double> diag(n, 0.0), rhs(n, 0.0);
        // Forward elimination over the inner points. Inputs are now strictly increasing, so h0 and
        // h1 are above zero and no division here is by zero. With (0,0), (128,192), (255,255) the
        // one inner row has diag 510 and rhs about -6.02, giving m[1] of about -0.0118.
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = pts[i].input - pts[i - 1].input;
            const double h1 = pts[i + 1].input - pts[i].input;
            diag[i] = 2.0 * (h0 + h1);
            rhs[i] = 6.0 * ((pts[i + 1].output - pts[i].output) / h1 - (pts[i].output - pts[i - 1].output) / h0);
            if (i > 1) {
                const double factor = h0 / diag[i - 1];
                diag[i] -= factor * h0;
                rhs[i] -= factor * rhs[i - 1];
            }
        }
        // Back substitution, from the last inner point down to 1. The n > 2 guard keeps n - 2 at 1
        // or more, and m[n - 1] is already the zero of the natural end.
        for (size_t i = n - 2; i >= 1; --i) {
            const double h1 = pts[i + 1].input - pts[i].input;
            m[i] = (rhs[i] - h1 * m[i + 1]) / diag[i];
        }
    }
    for (int v = 0; v < 256; ++v) {
        const double x = v;
        double y = 0;
        if (x < pts.front().input) {
            y = 0;
        } else if (x > pts.back().input) {
            y = 255;
        } else {
            // Finds the segment with x above its start and at or below its end; the bound i + 2 <
            // n stops at the last segment. With a single point the range checks leave just x equal
            // to that point, and pts[i + 1] must not be read.
            size_t i = 0;
            while (i + 2 < n && x > pts[i + 1].input) ++i;
            const CurvePoint& a = pts[i];
            if (n == 1 || x == a.input) {
                y = a.output;
            } else {
                const CurvePoint& b = pts[i + 1];
                const double h = b.input - a.input;
                const double ta = b.input - x;
                const double tb = x - a.input;
                // The cubic terms bend the straight line between a and b. For the three points
                // above, v = 64 gives about 108, where a straight line would give 96.
                y = (m[i] * ta * ta * ta + m[i + 1] * tb * tb * tb) / (6.0 * h) + (a.output / h - m[i] * h / 6.0) * ta +
                    (b.output / h - m[i + 1] * h / 6.0) * tb;
                // Returns the point's own output, free of the rounding error of the formula.
                if (x == b.input) y = b.output;
            }
        }
        // A spline can overshoot between its points, even when the points themselves lie within 0
        // to 255.
        out[static_cast<size_t>(v)] = std::clamp(y, 0.0, 255.0);
    }
    return out;
}

Expected<ToneCurve> ToneCurve::fromCurvesFile(const QByteArray& bytes) {
    auto curves = parseCurvesFile(bytes);
    if (!curves) return Expected<ToneCurve>::failure(curves.error());
    const auto& c = *curves;
    // Indexing up to 3 is in range because parseCurvesFile fails on fewer than four curves.
    return fromCurves(c[0], c[1], c[2], c[3]);
}

ToneCurve ToneCurve::fromCurves(const Curve& composite, const Curve& red, const Curve& green, const Curve& blue) {
    // Offsets (output - input) per input, as the two-step mapping is defined on them.
    auto offsets = [](const Curve& c) {
        std::array<double, 256> o = evaluateCurve(c);
        for (int v = 0; v < 256; ++v) o[static_cast<size_t>(v)] -= v;
        return o;
    };
    const auto comp = offsets(composite);
    const std::array<std::array<double, 256>, 3> channel{offsets(red), offsets(green), offsets(blue)};
    ToneCurve t;
    for (size_t c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            // Channel curve, clamped and truncated; a hair of slack keeps a value the spline
            // hits exactly (a curve point) from truncating one below through rounding error.
            const int w = static_cast<int>(std::clamp(v + channel[c][static_cast<size_t>(v)], 0.0, 255.0) + 1e-9);
            // Then the composite curve; the 8-bit result is rounded to nearest, as a render target stores it.
            const double out = std::clamp(w + comp[static_cast<size_t>(w)], 0.0, 255.0);
            // The clamp before the slack keeps w within 0 to 255, a valid index. If the channel
            // curve gives 108.09, w is 108; a composite offset of 12.6 there makes 120.6, stored
            // as 121.
            t.luts_[c][static_cast<size_t>(v)] = static_cast<uint8_t>(std::lround(out));
        }
    }
    return t;
}

QImage ToneCurve::apply(const QImage& frame) const {
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    const int w = frame.width();
    // The tables go in as blue, green, red, while luts_ is ordered red, green, blue, so the
    // indices run backwards. They point into this object, which must stay alive until the loop is
    // done.
    const ChannelTables tables{luts_[2].data(), luts_[1].data(), luts_[0].data()};
    const OpaqueRowMapper mapOpaque = opaqueRowMapper();
    parallelFor(frame.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = frame.constScanLine(y);
            uint8_t* o = rows[y];
            // Chosen per row: one translucent pixel sends its whole row through the slower loop
            // below.
            if (rowIsOpaque(in, w)) {
                mapOpaque(in, o, w, tables);
                continue;
            }
            // Translucent pixels: the curves apply to the straight colour; the result is opaque.
            for (int x = 0; x < w; ++x, in += 4, o += 4) {
                uint8_t straight[4];
                unpremultiply(in, straight);
                o[kBlue] = tables.blue[straight[kBlue]];
                o[kGreen] = tables.green[straight[kGreen]];
                o[kRed] = tables.red[straight[kRed]];
                o[kAlpha] = 255;
            }
        }
    }, 16);
    return out;
}

}  // namespace vf::filters
