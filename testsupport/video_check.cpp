/*
 * Edits the display matrix inside a movie file and reads movies back for comparison. The matrix is
 * patched in place by walking the nested boxes moov, trak and tkhd in memory and then writing the
 * whole file out again. The other functions run ffprobe or ffmpeg through runCommand and parse the
 * text or raw pixels that come back. Failure shows in the result: false, no frames, a negative
 * PSNR or a rotation of 0.
 */
#include "testsupport/video_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "testsupport/test_support.h"

namespace vf::test {

namespace {

void putBigEndian32(std::vector<char>& bytes, size_t at, int32_t v) {
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((u >> (24 - 8 * i)) & 0xff);
}

// Converts to fixed point with rounding: fixed(1.0, 16) is 65536, and fixed(-0.5, 16) is -32768.
int32_t fixed(double v, int fractionBits) { return int32_t(std::lround(v * double(1 << fractionBits))); }

uint64_t bigEndian(const std::vector<char>& bytes, size_t at, int count) {
    uint64_t v = 0;
    // The cast to uint8_t is needed where char is signed: a byte of 0x80 or more would otherwise
    // be sign-extended and overwrite the higher bits.
    for (int i = 0; i < count; ++i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// The offset of the first box of `type` among the boxes in [begin, end), or npos.
size_t findBox(const std::vector<char>& bytes, size_t begin, size_t end, const char* type, size_t* bodyEnd) {
    // A box starts with a 4-byte size and a 4-byte type, and the size counts that header. The
    // result is the offset of the body, and bodyEnd is where it stops, so a caller can pass both
    // as the range for the next level down.
    size_t at = begin;
    while (at + 8 <= end) {
        uint64_t size = bigEndian(bytes, at, 4);
        size_t header = 8;
        // Size 1 means that the real size follows the type as 64 bits, which makes the header 16
        // bytes long; size 0 means that the box runs to the end of its range.
        if (size == 1 && at + 16 <= end) size = bigEndian(bytes, at + 8, 8), header = 16;
        if (size == 0) size = end - at;
        if (size < header || at + size > end) return std::string::npos;
        if (std::equal(type, type + 4, bytes.begin() + std::ptrdiff_t(at + 4))) {
            *bodyEnd = at + size;
            return at + header;
        }
        at += size;
    }
    return std::string::npos;
}

}  // namespace

bool setFirstTrackMatrix(const std::filesystem::path& file, double a, double b, double c, double d, double tx,
                         double ty) {
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    size_t moovEnd = 0, trakEnd = 0, tkhdEnd = 0;
    const size_t moov = findBox(bytes, 0, bytes.size(), "moov", &moovEnd);
    if (moov == std::string::npos) return false;
    const size_t trak = findBox(bytes, moov, moovEnd, "trak", &trakEnd);
    if (trak == std::string::npos) return false;
    const size_t tkhd = findBox(bytes, trak, trakEnd, "tkhd", &tkhdEnd);
    if (tkhd == std::string::npos) return false;
    // Version 1 stores the two times and the duration in 64 bits, so these fields take 32 bytes
    // instead of 20. The matrix therefore starts 52 bytes into the body, or 40 for version 0.
    const int version = bytes[tkhd];
    // version/flags, times, track ID, reserved, duration, reserved, layer, group, volume, reserved
    const size_t matrix = tkhd + 4 + (version == 1 ? 32 : 20) + 8 + 8;
    if (matrix + 36 > tkhdEnd) return false;
    // The entries are stored as a, b, u, c, d, v, tx, ty, w. The first two columns are 16.16 fixed
    // point, but the last is 2.30, hence 1 << 30 for w = 1.
    const int32_t entries[9] = {fixed(a, 16), fixed(b, 16), 0, fixed(c, 16), fixed(d, 16), 0,
                                fixed(tx, 16), fixed(ty, 16), 1 << 30};
    for (int i = 0; i < 9; ++i) putBigEndian32(bytes, matrix + size_t(i) * 4, entries[i]);
    // Bytes are replaced without changing the length, so chunk offsets stored elsewhere in the
    // movie still point at the right data.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

DecodedVideo::Rgb DecodedVideo::pixel(size_t index, int x, int y) const {
    const auto& f = frames.at(index);
    // In a picture 320 wide, pixel (2, 1) starts at (1 * 320 + 2) * 3 = 966. at() throws for a
    // frame index or byte offset out of range.
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {f.at(at), f.at(at + 1), f.at(at + 2)};
}

DecodedVideo decodeFrames(const std::filesystem::path& movie) {
    DecodedVideo video;
    // Raw RGB output has no header, so the picture size must be learned first; the csv form gives
    // a line such as 320,240.
    const auto probe = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=width,height", "-of", "csv=p=0", movie.string()});
    if (probe.exitCode != 0 || std::sscanf(probe.output.c_str(), "%d,%d", &video.width, &video.height) != 2) {
        return video;
    }
    const auto raw = movie.string() + ".rgb";
    // With automatic turning, a quarter-turned movie would come out with width and height swapped,
    // and the rows would no longer match the probed size.
    const auto r = runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-noautorotate", "-i",
                               movie.string(), "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    if (r.exitCode != 0) return video;
    std::ifstream in(raw, std::ios::binary);
    const size_t frameBytes = size_t(video.width) * size_t(video.height) * 3;
    // One buffer is reused and copied into the list per picture. A short read at the end of the
    // file fails the stream, so an incomplete picture is not added.
    std::vector<uint8_t> frame(frameBytes);
    while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frameBytes))) video.frames.push_back(frame);
    in.close();
    std::filesystem::remove(raw);
    return video;
}

double moviePsnr(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto r = runCommand({"ffmpeg", "-hide_banner", "-nostats", "-noautorotate", "-i", a.string(),
                               "-noautorotate", "-i", b.string(), "-lavfi",
                               "[0:v:0]format=gbrp[a];[1:v:0]format=gbrp[b];[a][b]psnr", "-f", "null", "-"});
    const size_t at = r.output.find("average:");
    if (r.exitCode != 0 || at == std::string::npos) return -1.0;
    // Takes the text between "average:" (8 characters) and the next space: "average:41.25 min:"
    // gives 41.25.
    const std::string value = r.output.substr(at + 8, r.output.find(' ', at) - at - 8);
    // Identical pictures give an infinite PSNR, printed as "inf"; 1000 stands for it so that
    // callers can compare against an ordinary threshold.
    return value == "inf" ? 1000.0 : std::atof(value.c_str());
}

int displayRotation(const std::filesystem::path& movie) {
    const auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream_side_data=rotation", "-of", "csv=p=0", movie.string()});
    int rotation = 0;
    // When the stream has no rotation entry, sscanf matches nothing and the initial 0 stays.
    if (r.exitCode == 0) std::sscanf(r.output.c_str(), "%d", &rotation);
    return rotation;
}

}  // namespace vf::test
