/*
 * Makes clips whose pixels are stored turned or mirrored, and measures what a render made of them.
 * makeQuadrantClip draws the upright picture, applies the orientation's storeFilter, encodes, and
 * then writes the matrix that undoes the filter into the finished file. quadrantColours and
 * colourDistance let a test compare a decoded frame with the expected colours, and
 * hasDisplayMatrix asks ffprobe whether a movie still carries a matrix.
 */
#include "testsupport/quadrant_clip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "testsupport/test_support.h"

namespace vf::test {

// In each entry a, b, c and d must undo storeFilter; change one and the other has to follow. The
// list is built on the first call and the reference stays valid until the program exits.
const std::vector<StoredOrientation>& storedOrientations() {
    // transpose=cclock turns the picture a quarter counter-clockwise, so the matrix that
    // turns it a quarter clockwise shows it upright; cclock_flip is the plain transpose
    // (x, y) -> (y, x) and clock_flip its mirror across the other diagonal.
    static const std::vector<StoredOrientation> all = {
        {"not turned", 1, 0, 0, 1, "null"},
        {"quarter turn", 0, 1, -1, 0, "transpose=cclock"},
        {"half turn", -1, 0, 0, -1, "hflip,vflip"},
        {"quarter turn the other way", 0, -1, 1, 0, "transpose=clock"},
        {"quarter turn mirrored (transposed)", 0, 1, 1, 0, "transpose=cclock_flip"},
        {"other quarter turn mirrored", 0, -1, -1, 0, "transpose=clock_flip"},
        {"mirrored", -1, 0, 0, 1, "hflip"},
        {"quarter turn of 2:1 pixels", 0, 1, -1, 0, "transpose=cclock,scale=iw/2:ih,setsar=2", 2},
    };
    return all;
}

std::filesystem::path makeQuadrantClip(const std::filesystem::path& out, const StoredOrientation& o,
                                       int uprightWidth, int uprightHeight, double seconds) {
    const std::string w = std::to_string(uprightWidth), h = std::to_string(uprightHeight);
    const std::string hw = std::to_string(uprightWidth / 2), hh = std::to_string(uprightHeight / 2);
    // The red ground shows through as the top left quadrant, and the boxes cover the other three.
    // The store filter comes after them, so it turns the finished picture.
    const std::string picture = "color=c=red:s=" + w + "x" + h + ":r=30:d=" + std::to_string(seconds) +
                                ",drawbox=x=" + hw + ":y=0:w=" + hw + ":h=" + hh + ":c=lime:t=fill" +
                                ",drawbox=x=0:y=" + hh + ":w=" + hw + ":h=" + hh + ":c=blue:t=fill" +
                                ",drawbox=x=" + hw + ":y=" + hh + ":w=" + hw + ":h=" + hh + ":c=white:t=fill," +
                                o.storeFilter + ",format=yuv420p";
    const auto r = runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", picture,
                               "-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", out.string()});
    if (r.exitCode != 0) {
        std::fprintf(stderr, "makeQuadrantClip failed: %s\n", r.output.c_str());
        return {};
    }
    // The translation that puts the turned frame (square pixels) at the origin, as phones write it.
    const bool swaps = o.a == 0;
    // Sizes are in square pixels: the entry with 2:1 pixels stores half as many columns, but they
    // are shown at the full width, so it needs no case of its own.
    const double storedW = swaps ? uprightHeight : uprightWidth, storedH = swaps ? uprightWidth : uprightHeight;
    // The smallest x among the four turned corners, negated. A quarter turn of an upright 320x180
    // clip is stored 180x320; with a = 0 and c = -1 the corners lie at 0 and -320, so tx is 320.
    // In y they lie at 0 and 180, so ty is 0.
    const double tx = -std::min({0.0, o.a * storedW, o.c * storedH, o.a * storedW + o.c * storedH});
    const double ty = -std::min({0.0, o.b * storedW, o.d * storedH, o.b * storedW + o.d * storedH});
    if (!setFirstTrackMatrix(out, o.a, o.b, o.c, o.d, tx, ty)) return {};
    return out;
}

Quadrants quadrantColours(const DecodedVideo& video, size_t index) {
    Quadrants q{};
    const int qw = video.width / 2, qh = video.height / 2;
    for (int i = 0; i < 4; ++i) {
        // Starting a quarter of the way in keeps the sample clear of the borders, where
        // compression and halved chroma mix the colours. In a 320 wide frame the right quadrants
        // are read from x = 200 to 279.
        const int x0 = (i % 2) * qw + qw / 4, y0 = (i / 2) * qh + qh / 4;
        long r = 0, g = 0, b = 0, n = 0;
        for (int y = y0; y < y0 + qh / 2; ++y) {
            for (int x = x0; x < x0 + qw / 2; ++x) {
                const auto p = video.pixel(index, x, y);
                r += p.r, g += p.g, b += p.b, ++n;
            }
        }
        // A frame less than 4 pixels wide or high gives no samples, and its entries keep their
        // initial value.
        if (n > 0) q[size_t(i)] = {int(r / n), int(g / n), int(b / n)};
    }
    return q;
}

int colourDistance(DecodedVideo::Rgb x, DecodedVideo::Rgb y) {
    return std::max({std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b)});
}

bool hasDisplayMatrix(const std::filesystem::path& movie) {
    // The exit code is not looked at: a probe that fails without printing the name counts as no
    // matrix.
    const auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream_side_data=side_data_type", "-of", "csv=p=0", movie.string()});
    return r.output.find("Display Matrix") != std::string::npos;
}

}  // namespace vf::test
