#pragma once
// A GIF as a `contents` keyframe animation for an overlay layer: every frame a value, each
// shown for its own delay, starting at movie time zero and looping for the whole movie.
//
//   media::MediaError error;
//   auto animation = compose::animationForGifWithURL(path, &error);  // nullptr on failure
//   gifLayer->addAnimation(animation, "contents");
#include <memory>
#include <string>

#include "media/animated_image.h"
#include "media/compose/keyframe_animation.h"

namespace vf::compose {

// Values: the frames in order. Key times: for frame i, the sum of the delays before it divided
// by the sum T of all delays (T summed in single precision, each key time stored in single
// precision), so the first is 0 and the last below 1. Duration T, linear timing, repeated
// forever, begins at movie time zero, not removed on completion.
std::shared_ptr<KeyframeAnimation> animationForGif(const media::AnimatedImage& gif);

// Decodes the file first; nullptr and `error` when it is no GIF or has no frames, or is too
// large. `largest`: the size the animation is shown at, when known (frames larger than it are
// scaled down as they are decoded; see AnimatedImage::load).
std::shared_ptr<KeyframeAnimation> animationForGifWithURL(const std::string& path, media::MediaError* error,
                                                          QSize largest = QSize());

}  // namespace vf::compose
