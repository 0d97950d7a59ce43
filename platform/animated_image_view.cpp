/*
 * Plays an animated picture by swapping the frame held by the base image view. The loop time is
 * offset_ plus what clock_ has measured since it last started. Each tick derives the frame from
 * that time, then arms the single-shot timer for that frame's end, so a late timer skips frames
 * instead of slowing the loop. Hiding or stopping banks the elapsed time in offset_.
 */
#include "platform/animated_image_view.h"

#include "media/animated_image.h"

#include <cmath>

namespace vf::platform {

AnimatedImageView::AnimatedImageView(QWidget* parent) : ImageView(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void AnimatedImageView::setAnimatedImage(std::shared_ptr<const media::AnimatedImage> image) {
    stopAnimating();
    animated_ = std::move(image);
    offset_ = 0.0;
    frame_ = 0;
    setImage(animated_ ? animated_->frame(0) : QImage());
    if (animated_) startAnimating();
}

void AnimatedImageView::startAnimating() {
    if (!animated_ || animating_) return;
    animating_ = true;
    clock_.start();
    if (isVisible()) tick();
}

void AnimatedImageView::stopAnimating() {
    if (!animating_) return;
    // The clock is invalid while hidden because hideEvent has already banked its time.
    offset_ += clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0;
    animating_ = false;
    timer_.stop();
}

void AnimatedImageView::tick() {
    if (!animating_ || !animated_) return;
    const double total = animated_->duration();
    const double now = offset_ + clock_.elapsed() / 1000.0;
    const size_t index = animated_->frameIndexAt(now);
    if (index != frame_ || image().isNull()) {
        frame_ = index;
        setImage(animated_->frame(index));
    }
    if (animated_->frameCount() < 2 || !(total > 0)) return;  // a still picture
    // Until the end of the frame shown now.
    double t = std::fmod(now, total), end = 0.0;
    for (size_t i = 0; i <= index; ++i) end += animated_->delay(i);
    // With delays of 0.1 and 0.2 s at time 0.25, end is 0.3 and the timer waits about 50 ms. The
    // minimum of 1 covers rounding at a frame's edge.
    timer_.start(std::max(1, int(std::ceil((end - t) * 1000.0))));
}

void AnimatedImageView::showEvent(QShowEvent* event) {
    ImageView::showEvent(event);
    if (animating_) {
        clock_.start();
        tick();
    }
}

void AnimatedImageView::hideEvent(QHideEvent* event) {
    ImageView::hideEvent(event);
    if (animating_) {
        offset_ += clock_.elapsed() / 1000.0;
        clock_.invalidate();
        timer_.stop();
    }
}

}  // namespace vf::platform
