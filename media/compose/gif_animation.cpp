/*
 * Turns a GIF's frames and delays into an endlessly looping keyframe animation, decoding the file
 * first when given a path.
 */
#include "media/compose/gif_animation.h"

namespace vf::compose {

std::shared_ptr<KeyframeAnimation> animationForGif(const media::AnimatedImage& gif) {
    auto animation = std::make_shared<KeyframeAnimation>();
    animation->keyPath = QStringLiteral("contents");
    float total = 0.0f;
    for (double d : gif.delays()) total += float(d);
    double before = 0.0;
    for (size_t i = 0; i < gif.frameCount(); ++i) {
        animation->values.push_back(gif.frame(i));
        // The running sum is read before this frame's own delay joins it: delays of 0.5, 0.5 and 1
        // second give key times 0, 0.25 and 0.5 over a 2-second pass.
        animation->keyTimes.push_back(double(float(before / double(total))));
        before += gif.delay(i);
    }
    animation->duration = double(total);
    animation->repeatCount = kRepeatForever;
    animation->beginTime = kBeginTimeAtZero;
    animation->removedOnCompletion = false;
    return animation;
}

std::shared_ptr<KeyframeAnimation> animationForGifWithURL(const std::string& path, media::MediaError* error,
                                                          QSize largest) {
    const auto gif = media::AnimatedImage::load(path, error, largest);
    return gif ? animationForGif(*gif) : nullptr;
}

}  // namespace vf::compose
