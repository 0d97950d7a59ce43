#pragma once
// Internal: an HDR tone map as a table. The mapping from a source's 10-bit Y'CbCr to 8-bit
// BT.709 Y'CbCr is a fixed function of the source's colour description, so it is sampled once
// on a lattice (65 points an axis, 16 code values apart) by running the filter chain over a
// picture holding every lattice point, and pictures are then mapped by tetrahedral
// interpolation between the eight points around each pixel: the look is the chain's by
// construction, at a small part of its cost.
#include <cstdint>
#include <vector>

#include "media/ffmpeg_util.h"

namespace vf::media::detail {

class ToneMapTable {
public:
    // Lattice points along Y' and along each colour axis; point i of n is code value
    // 1024 / (n - 1) * i (1023 at the top).
    static constexpr int kLumaNodes = 65, kChromaNodes = 65;

    // Which code does the per-pixel work: the widest the processor has, or the portable one
    // (the same results; for tests of the wide one).
    enum class Kernel { Best, Portable };

    // The lattice as a 4:4:4 10-bit picture (kChromaNodes² wide, kLumaNodes high): pixel
    // (cb * kChromaNodes + cr, y) holds lattice point (y, cb, cr). Null when out of memory.
    static FramePtr latticePicture();

    // Takes the lattice picture as mapped, in floating-point BT.709 R'G'B' (before the matrix
    // to Y'CbCr, and unclipped: the table keeps levels beyond 8 bits' range, so that pixels
    // between a point inside it and one outside are interpolated as the chain clips them,
    // after the arithmetic). False when it is not such a picture.
    bool fill(const AVFrame* mappedLattice);

    // Whether apply() takes pictures of this format.
    static bool accepts(const AVFrame* frame);

    // `src` (10-bit 4:2:0, as accepts() says) mapped into `dst`, an 8-bit 4:2:0 picture of the
    // same size. Colour samples are interpolated up to every pixel (left-sited across, centred
    // down) and the mapped ones filtered back down, as the filter chain resamples them; the
    // rows are shared among the cores.
    void apply(const AVFrame* src, AVFrame* dst, Kernel kernel = Kernel::Best) const;

private:
    std::vector<uint32_t> points_;  // Y'CbCr levels packed in one word a point (see the .cpp)
};

}  // namespace vf::media::detail
