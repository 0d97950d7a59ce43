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
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "media/media_error.h"

namespace vf::media {

class AnimatedImage {
public:
    static std::shared_ptr<const AnimatedImage> load(const std::string& path, MediaError* error);

    static constexpr double kDefaultDelay = 0.1;  // seconds

    size_t frameCount() const { return frames_.size(); }
    // ARGB32 (not premultiplied), canvas size.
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
