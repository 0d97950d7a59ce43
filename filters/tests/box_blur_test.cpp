// The streaming box blur against a straightforward one (clamped reads, one running sum, a whole
// picture at a time) on noise, where any misplaced window, edge copy or row shows; and the wide
// row decode against decoding pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "filters/box_blur.h"
#include "filters/linear_image.h"

namespace vf::filters {
namespace {

// Noise in every channel; every seventh pixel translucent (premultiplied), the rest opaque.
QImage noise(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const int a = (x + 3 * y) % 7 == 0 ? static_cast<int>(rng() % 256) : 255;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(static_cast<int>(rng() % 256) * a / 255);
            p[3] = static_cast<uint8_t>(a);
        }
    }
    return img;
}

using Plane = std::vector<std::vector<double>>;  // [y][x * 4 + channel], linear 16-bit units

// One box along x (alongRows) or y with the edge pixel repeated; each output rounded to 16 bits
// the way the kernels round a single box (float sum times float reciprocal, plus a half).
Plane boxOnce(const Plane& in, int radius, bool alongRows, bool round16) {
    const int h = static_cast<int>(in.size());
    const int w = static_cast<int>(in[0].size() / 4);
    Plane out = in;
    const float scale = 1.f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = alongRows ? std::clamp(x + k, 0, w - 1) : x;
                    const int sy = alongRows ? y : std::clamp(y + k, 0, h - 1);
                    sum += in[static_cast<size_t>(sy)][static_cast<size_t>(4 * sx + c)];
                }
                double& o = out[static_cast<size_t>(y)][static_cast<size_t>(4 * x + c)];
                o = round16 ? static_cast<int>(static_cast<float>(sum) * scale + 0.5f) : sum / (2 * radius + 1);
            }
        }
    }
    return out;
}

QImage referenceBlur(const QImage& frame, const std::vector<int>& across, const std::vector<int>& down) {
    const int w = frame.width(), h = frame.height();
    Plane p(static_cast<size_t>(h), std::vector<double>(static_cast<size_t>(w) * 4));
    std::vector<uint16_t> row(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        decodeRow(frame.constScanLine(y), row.data(), w);
        std::copy(row.begin(), row.end(), p[static_cast<size_t>(y)].begin());
    }
    // Several boxes across carry unrounded values between them and round once at the end.
    std::vector<int> boxes;
    for (int r : across) if (r > 0) boxes.push_back(r);
    for (size_t i = 0; i < boxes.size(); ++i) p = boxOnce(p, boxes[i], true, boxes.size() == 1);
    if (boxes.size() > 1) for (auto& line : p) for (double& v : line) v = std::floor(v + 0.5);
    for (int r : down) if (r > 0) p = boxOnce(p, r, false, true);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < 4 * w; ++i) row[static_cast<size_t>(i)] = static_cast<uint16_t>(p[static_cast<size_t>(y)][static_cast<size_t>(i)]);
        encodeRow(row.data(), out.scanLine(y), w);
    }
    return out;
}

int maxDifference(const QImage& a, const QImage& b) {
    int d = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int i = 0; i < 4 * a.width(); ++i) d = std::max(d, std::abs(a.constScanLine(y)[i] - b.constScanLine(y)[i]));
    }
    return d;
}

TEST(BoxBlur, MatchesAStraightforwardBoxOnNoise) {
    struct Case {
        int w, h;
        std::vector<int> across, down;
    };
    // Odd widths, widths below the radius and below the four segments a row is cut into, heights
    // that are not a whole number of four-row batches, pictures split into two row bands, radius
    // 0 and 1, one box and the Gaussian's three.
    const Case cases[] = {
        {1, 1, {3}, {3}},       {2, 5, {1}, {}},          {3, 6, {4}, {2}},          {5, 9, {9, 9, 10}, {}},
        {7, 3, {0}, {1}},       {13, 70, {1}, {1}},       {37, 11, {9, 9, 10}, {9, 9, 10}},
        {67, 70, {2, 3}, {3}},  {101, 7, {25}, {}},       {8, 66, {9, 9, 10}, {9, 9, 10}},
        {64, 4, {0, 1, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " across " << c.across.size() << " boxes, first "
                                        << c.across[0] << "; down " << c.down.size());
        const QImage in = noise(c.w, c.h, static_cast<unsigned>(c.w * 131 + c.h));
        const QImage got = boxBlurFrame(in, c.across, c.down);
        ASSERT_EQ(got.size(), in.size());
        // One box across sums 16-bit integers exactly; several carry float sums between boxes,
        // which may round a value the other way (one 8-bit level at most).
        const int across = static_cast<int>(std::count_if(c.across.begin(), c.across.end(), [](int r) { return r > 0; }));
        EXPECT_LE(maxDifference(got, referenceBlur(in, c.across, c.down)), across > 1 ? 1 : 0);
    }
}

TEST(LinearRows, DecodingARowAtOnceEqualsDecodingItPixelByPixel) {
    // Every premultiplied (value, alpha) pair, between runs of opaque pixels of many lengths, so
    // that runs of 16 pixels start anywhere and mix opaque and translucent pixels.
    std::vector<uint8_t> in;
    std::mt19937 rng(7);
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v <= a; v += 5) {
            in.insert(in.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(a - v), static_cast<uint8_t>(v / 2), static_cast<uint8_t>(a)});
            const int run = static_cast<int>(rng() % 40);
            for (int k = 0; k < run; ++k) {
                in.insert(in.end(), {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255});
            }
        }
    }
    const int width = static_cast<int>(in.size() / 4);
    std::vector<uint16_t> whole(in.size()), single(in.size());
    decodeRow(in.data(), whole.data(), width);
    for (int x = 0; x < width; ++x) decodeRow(in.data() + 4 * x, single.data() + 4 * x, 1);
    EXPECT_EQ(whole, single);
}

}  // namespace
}  // namespace vf::filters
