#pragma once
// Animated GIFs decoded into whole pictures, each with its own display time.
//
//   media::MediaError error;
//   auto gif = media::AnimatedImage::load(path, &error);   // nullptr and `error` on failure
//   for (size_t i = 0; i < gif->frameCount(); ++i) draw(gif->frame(i), gif->delay(i));
//
// Every frame is the whole canvas as the GIF shows it at that moment: sub-rectangle frames are
// drawn over what came before according to the previous frame's disposal (kept; cleared, to
// transparent when that frame has a see-through colour and else to the file's background
// colour, as the format says; or put back as it was), and transparent pixels stay
// transparent (alpha 0). A frame's delay is its own; a missing, zero or too short
// (below 0.02 s) delay counts as 0.1 s, as common decoders show it. A GIF without a single
// decodable frame is an error, and so is one whose frames would not fit in memory.
//
// Memory is bounded whatever the file claims: a canvas above kMaxCanvasPixels is refused
// before anything of its size is made, and all frames kept together stay under a fixed
// budget (256 MB), or the GIF is refused. A caller that shows the frames at a known size
// (an overlay stretched over a movie) passes it as `largest`: frames are then scaled down to
// it as they are decoded, so a huge canvas costs no more than the movie's own frames.
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/media_error.h"

namespace vf::media {

class AnimatedImage {
public:
    // `largest`, when valid: frames wider (taller) than it are scaled down to its width
    // (height), each side on its own, as the frames are decoded. They are never enlarged.
    static std::shared_ptr<const AnimatedImage> load(const std::string& path, MediaError* error,
                                                     QSize largest = QSize());

    static constexpr double kDefaultDelay = 0.1;  // seconds
    // The largest canvas read: 4096 x 4096 pixels (64 MB a picture).
    static constexpr int64_t kMaxCanvasPixels = int64_t(4096) * 4096;

    size_t frameCount() const { return frames_.size(); }
    // ARGB32 (not premultiplied), canvas size (or scaled down to `largest`).
    const QImage& frame(size_t i) const { return frames_.at(i); }
    double delay(size_t i) const { return delays_.at(i); }  // seconds, > 0
    const std::vector<QImage>& frames() const { return frames_; }
    const std::vector<double>& delays() const { return delays_; }
    QSize size() const { return frames_.empty() ? QSize() : frames_.front().size(); }
    // One pass: the sum of the delays.
    double duration() const;
    // The frame shown `seconds` into the endless loop (negative times count from 0).
    size_t frameIndexAt(double seconds) const;

    AnimatedImage(std::vector<QImage> frames, std::vector<double> delays);

private:
    std::vector<QImage> frames_;
    std::vector<double> delays_;
};

}  // namespace vf::media
