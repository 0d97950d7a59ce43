#pragma once
// Test-only checks of written movies: the picture matrix a track carries, decoded pictures,
// and how close two movies' pictures are. All go through the ffmpeg/ffprobe programs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vf::test {

// Overwrites the display matrix (a, b, c, d, tx, ty; x' = a*x + c*y + tx, y' = b*x + d*y + ty)
// of the first track header in a QuickTime/MPEG-4 file, as a phone writes it for a turned
// or mirrored recording. Returns false when the file has no track header.
bool setFirstTrackMatrix(const std::filesystem::path& file, double a, double b, double c, double d, double tx,
                         double ty);

struct DecodedVideo {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames;  // RGB, 3 bytes a pixel, rows top first

    // The (r, g, b) of pixel (x, y) of frame `index`.
    struct Rgb {
        int r, g, b;
    };
    Rgb pixel(size_t index, int x, int y) const;
};

// Decodes every frame of the first video stream as stored (no turning applied).
DecodedVideo decodeFrames(const std::filesystem::path& movie);

// The average PSNR (dB) of the first video streams of two movies of the same picture size,
// compared in RGB (each movie's pictures read with its own colour matrix),
// or a negative number when they cannot be compared (different sizes, unreadable files).
double moviePsnr(const std::filesystem::path& a, const std::filesystem::path& b);

// The rotation ffprobe reports for the first video stream (0 when there is none).
int displayRotation(const std::filesystem::path& movie);

}  // namespace vf::test
