#pragma once
// An image view that plays an animated picture (a decoded GIF) in an endless loop, each frame
// shown for its own delay. It pauses while hidden and picks up where the clock says.
//
//   media::MediaError error;
//   auto gif = media::AnimatedImage::load(path, &error);
//   auto* view = new AnimatedImageView(parent);
//   view->setAnimatedImage(gif);       // starts animating
//   view->setAlpha(0.5);
#include "platform/image_view.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace vf::media {
class AnimatedImage;
}

namespace vf::platform {

class AnimatedImageView : public ImageView {
    Q_OBJECT
public:
    explicit AnimatedImageView(QWidget* parent = nullptr);

    // Shows the first frame and starts the loop; nullptr shows nothing.
    void setAnimatedImage(std::shared_ptr<const media::AnimatedImage> image);
    const std::shared_ptr<const media::AnimatedImage>& animatedImage() const { return animated_; }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    size_t currentFrameIndex() const { return frame_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    std::shared_ptr<const media::AnimatedImage> animated_;
    QTimer timer_;
    QElapsedTimer clock_;
    double offset_ = 0.0;  // loop time when the clock last started
    size_t frame_ = 0;
    bool animating_ = false;
};

}  // namespace vf::platform
