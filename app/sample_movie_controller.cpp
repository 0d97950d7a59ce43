/*
 * Plays the bundled sample under a bar with a Close button. The constructor only builds the
 * widgets; viewDidLoad makes the player for the movie's URL, hands it to the player controller and
 * starts it. Closing dismisses the screen, and viewWillDisappear pauses the playback on the way
 * out.
 */
#include "app/sample_movie_controller.h"

#include "media/playback/player.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/player/player_view_controller.h"
#include "platform/screen.h"

namespace vf::app {

SampleMovieController::SampleMovieController(QWidget* parent) : ViewController(parent) {
    setObjectName(QStringLiteral("SampleMovieController"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    playerController = new platform::PlayerViewController(this);
    playerController->setBackgroundColor(Qt::black);
    playerController->setShowsPlaybackControls(true);
    closeButton = new platform::Button(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setTitle(QStringLiteral("Close"));
    closeButton->setTitleColor(Qt::white);
    QFont f = closeButton->font();
    f.setPixelSize(17);
    closeButton->setFont(f);
    connect(closeButton, &QAbstractButton::clicked, this, [this] { dismissViewControllerAnimated(true); });
}

QUrl SampleMovieController::sampleMovieURL() {
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("sample"), QStringLiteral("mov"));
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

void SampleMovieController::viewDidLoad() {
    ViewController::viewDidLoad();
    playerController->setPlayer(playback::Player::playerWithURL(sampleMovieURL()));
    playerController->loadViewIfNeeded();
    playerController->player()->play();
}

void SampleMovieController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // The player is set in viewDidLoad, so there may be none yet when this runs on a screen that
    // never loaded.
    if (playerController->player()) playerController->player()->pause();
}

void SampleMovieController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    const int top = platform::Screen::mainScreen().statusBarHeight();
    closeButton->setGeometry(8, top, 80, 44);
    // The picture starts below the Close button: with a status bar of 44 in a height of 812 it
    // begins at 88 and is 724 high. A window shorter than that bar gives height 0, not a negative
    // one.
    playerController->setGeometry(0, top + 44, width(), qMax(0, height() - top - 44));
}

}  // namespace vf::app
