/*
 * Imitates playback by showing still pictures against a clock. The position is a stored start plus
 * the time elapsed since playback began or last jumped, so nothing is counted up from tick to
 * tick. A timer drives each tick, which reads the position, updates the slider and time text, and
 * asks a worker thread for the picture, which comes back to the main thread for display. Pausing
 * and seeking both rewrite the stored start.
 */
#include "result/player_stand_in.h"

#include "media/asset.h"
#include "media/image_generator.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/dispatch.h"
#include "platform/image_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace vf::result {
namespace {

// Fractions are cut off and minutes are not split into hours: 75.9 gives "1:15" and 3675 gives
// "61:15".
QString clock(double seconds) {
    const int s = int(seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

PlayerStandIn::PlayerStandIn(QWidget* parent)
    : ViewController(parent), frameBusy_(std::make_shared<std::atomic<bool>>(false)) {
    setAutoFillBackground(true);
    picture_ = new platform::ImageView(this);
    picture_->setContentMode(platform::ContentMode::ScaleAspectFit);

    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("playbackControls"));
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(8, 4, 8, 4);
    playPause_ = new platform::Button(controls_);
    playPause_->setObjectName(QStringLiteral("playPauseButton"));
    playPause_->setFixedSize(32, 32);
    slider_ = new QSlider(Qt::Horizontal, controls_);
    slider_->setObjectName(QStringLiteral("positionSlider"));
    slider_->setRange(0, 0);
    time_ = new QLabel(clock(0), controls_);
    row->addWidget(playPause_);
    row->addWidget(slider_, 1);
    row->addWidget(time_);
    controls_->hide();

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    connect(playPause_, &QAbstractButton::clicked, this, [this] {
        if (playing_) {
            pause();
        } else {
            // Reaching the end leaves the position equal to the duration, so without this rewind
            // the next tick would pause again at once.
            if (currentTime() >= duration_) seek(0);  // replay from the start
            play();
        }
    });
    // sliderMoved comes only from the user's dragging, so the setValue() in tick() does not loop
    // back into a seek.
    connect(slider_, &QSlider::sliderMoved, this, [this](int ms) { seek(ms / 1000.0); });
    refreshControls();
}

PlayerStandIn::~PlayerStandIn() = default;

// A URL that is not local, or a movie that does not open, leaves no asset and a duration of 0, and
// play() then does nothing. The duration must be set before seek(), which clamps to it.
void PlayerStandIn::setURL(const QUrl& url) {
    url_ = url;
    asset_ = url.isLocalFile() ? media::Asset::open(url.toLocalFile().toStdString()) : nullptr;
    duration_ = asset_ ? asset_->duration().seconds() : 0.0;
    slider_->setRange(0, int(duration_ * 1000));
    seek(0);
}

// With a start of 2.0 and 1500 ms elapsed this gives 3.5, or 3.0 if the movie lasts only 3
// seconds.
double PlayerStandIn::currentTime() const {
    if (!playing_) return startPosition_;
    return std::min(duration_, startPosition_ + clock_.elapsed() / 1000.0);
}

void PlayerStandIn::play() {
    if (playing_ || !asset_) return;
    playing_ = true;
    clock_.start();
    timer_->start();
    refreshControls();
}

void PlayerStandIn::pause() {
    if (!playing_) return;
    // Must be read before playing_ is cleared; after that currentTime() returns the old start and
    // the time played would be lost.
    startPosition_ = currentTime();
    playing_ = false;
    timer_->stop();
    refreshControls();
}

void PlayerStandIn::seek(double seconds) {
    startPosition_ = std::clamp(seconds, 0.0, duration_);
    // Restarted so that time played before the jump is not added to the new position.
    clock_.start();
    tick();
}

void PlayerStandIn::tick() {
    const double now = currentTime();
    if (playing_ && now >= duration_) {
        pause();  // the end: stays on the last picture
    }
    // While the user holds the handle, playback leaves it alone.
    if (!slider_->isSliderDown()) slider_->setValue(int(now * 1000));
    time_->setText(clock(now));
    requestFrame(now);
}

void PlayerStandIn::requestFrame(double seconds) {
    // The asset is tested first, so the busy flag is not taken when no job would follow to release
    // it.
    if (!asset_ || frameBusy_->exchange(true)) return;  // one grab at a time; late ticks are skipped
    QPointer<PlayerStandIn> self(this);
    std::shared_ptr<media::Asset> asset = asset_;
    std::shared_ptr<std::atomic<bool>> busy = frameBusy_;
    platform::dispatchAsyncGlobal(platform::QueuePriority::Default, [self, asset, busy, seconds] {
        media::ImageGenerator generator(asset);
        generator.setAppliesPreferredTrackTransform(true);
        media::MediaError error;
        const QImage frame = generator.copyImageAtTime(media::Time::makeWithSeconds(seconds, 600), nullptr, &error);
        platform::dispatchAsyncMain([self, busy, frame] {
            // Released even when no picture came, so a failed grab does not block later ones. The
            // job shares ownership of the flag, which may outlive the player.
            busy->store(false);
            if (self && !frame.isNull()) self->picture_->setImage(frame);
        });
    });
}

void PlayerStandIn::setShowsPlaybackControls(bool shows) {
    showsControls_ = shows;
    controls_->setVisible(shows);
    layoutViews();
}

void PlayerStandIn::refreshControls() {
    playPause_->setImage(platform::Bundle::main().imageNamed(playing_ ? QStringLiteral("Pause") : QStringLiteral("Play")));
}

void PlayerStandIn::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

// With controls shown at a height of 240, the picture gets 200 and the bar starts at y = 200;
// without them the picture fills the view.
void PlayerStandIn::layoutViews() {
    const int bar = showsControls_ ? 40 : 0;
    picture_->setGeometry(0, 0, width(), height() - bar);
    controls_->setGeometry(0, height() - bar, width(), bar);
}

}  // namespace vf::result
