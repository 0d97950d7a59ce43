#pragma once
// Plays the sample movie that ships with the app, full screen with the standard playback
// controls, from the play button on the home screen's card. Close goes back to the home screen.
#include "platform/view_controller.h"

#include <QUrl>

namespace vf::platform {
class Button;
class PlayerViewController;
}  // namespace vf::platform

namespace vf::app {

class SampleMovieController : public platform::ViewController {
    Q_OBJECT
public:
    explicit SampleMovieController(QWidget* parent = nullptr);

    // The movie shown: the bundle's "sample.mov" (empty when the bundle lacks it).
    static QUrl sampleMovieURL();

    platform::Button* closeButton = nullptr;
    platform::PlayerViewController* playerController = nullptr;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vf::app
