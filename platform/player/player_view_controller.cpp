/*
 * Shows a player in a PlayerLayer and runs a bar of controls over it. The layer holds the only
 * player pointer, and the controller's connections to that player are remade in setPlayer. Button,
 * keys and scrubber all end in a seek, play or pause on the player; refreshControls then reads the
 * player's state back into the widgets, also on a timer because the position moves without a
 * signal here. The optional playback window is enforced by listening to the player's rate and
 * picture changes, so it holds for callers that use the player directly.
 */
#include "platform/player/player_view_controller.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/button.h"
#include "platform/player/player_layer.h"

namespace vf::platform {

using playback::TimeControlStatus;

namespace {

constexpr int kBarHeight = 40;
constexpr int kMargin = 8;
// Times this close to a window's edge count as at the edge (less than a frame).
constexpr double kWindowSlack = 0.02;

// Draws the white button picture in code: two bars for pause, a triangle for play. Its 40x40 size
// matches the button, which layoutControls makes kBarHeight square.
QImage controlIcon(bool pause) {
    QImage icon(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (pause) {
        p.drawRoundedRect(QRectF(11, 9, 6, 22), 1.5, 1.5);
        p.drawRoundedRect(QRectF(23, 9, 6, 22), 1.5, 1.5);
    } else {
        QPainterPath triangle;
        triangle.moveTo(13, 8);
        triangle.lineTo(31, 20);
        triangle.lineTo(13, 32);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    return icon;
}

}  // namespace

PlayerViewController::PlayerViewController(QWidget* parent)
    : ViewController(parent),
      layer_(new PlayerLayer(this)),
      controls_(new QWidget(this)),
      playPause_(new Button(controls_)),
      scrubber_(new QSlider(Qt::Horizontal, controls_)),
      elapsed_(new QLabel(controls_)),
      remaining_(new QLabel(controls_)),
      refresh_(new QTimer(this)),
      hideControls_(new QTimer(this)) {
    setAutoFillBackground(false);
    // The style below selects by this name, so the bar's background and rounded corners do not
    // spread to the button, slider and labels inside it.
    controls_->setObjectName("playbackControls");
    controls_->setAttribute(Qt::WA_StyledBackground, true);
    controls_->setStyleSheet("#playbackControls { background: rgba(30, 30, 30, 170); border-radius: 10px; }");
    // Selected stands for playing: refreshControls sets that state and the button changes its
    // picture accordingly.
    playPause_->setImage(controlIcon(false), ControlState::Normal);
    playPause_->setImage(controlIcon(true), ControlState::Selected);
    playPause_->setAccessibleName("Play");
    playPause_->setProperty("vfNotAToggle", true);  // its name says what a press does
    scrubber_->setAccessibleName("Playback position");
    connect(playPause_, &QAbstractButton::clicked, this, &PlayerViewController::togglePlayback);
    // The scrubber counts thousandths of the movie's duration, whatever its length; one step in a
    // 2 s movie is 2 ms.
    scrubber_->setRange(0, 1000);
    // A focused slider would handle the arrow, Home and End keys itself.
    scrubber_->setFocusPolicy(Qt::NoFocus);
    // The order matters. scrubbing_ is set first so that refreshes caused by the pause leave the
    // handle alone, and the rate is read before pause() because afterwards it no longer tells
    // whether the player was running.
    connect(scrubber_, &QSlider::sliderPressed, this, [this] {
        scrubbing_ = true;
        hideControls_->stop();
        playAfterScrub_ = player() && player()->rate() > 0;
        if (player()) player()->pause();
    });
    // Only changes made while the handle is held seek; a value set from the playback position must
    // not.
    connect(scrubber_, &QSlider::valueChanged, this, [this](int value) {
        if (scrubbing_ || scrubber_->isSliderDown()) scrubTo(value);
    });
    // Qt sends this signal before the slider's value has changed, so the seek waits for the event
    // loop and then reads the new value. Drags are left out because valueChanged handles them.
    connect(scrubber_, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks on the groove move by a page: seek there too.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            QTimer::singleShot(0, this, [this] { scrubTo(scrubber_->value()); });
    });
    // The last seek runs while scrubbing_ is still set, so its refresh does not move the handle.
    // Play resumes only if the press interrupted it, and the controls are revealed last so that
    // the hide countdown follows the resulting status.
    connect(scrubber_, &QSlider::sliderReleased, this, [this] {
        scrubTo(scrubber_->value());
        scrubbing_ = false;
        if (playAfterScrub_ && player()) player()->play();
        revealControls();
    });
    for (QLabel* label : {elapsed_, remaining_}) {
        QFont font = label->font();
        font.setPointSizeF(11);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
    elapsed_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    remaining_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls_->hide();
    refresh_->setInterval(100);
    connect(refresh_, &QTimer::timeout, this, &PlayerViewController::refreshControls);
    hideControls_->setSingleShot(true);
    hideControls_->setInterval(3000);
    // The conditions are checked again when the time is up, as playback may have paused or a drag
    // begun since the countdown started.
    connect(hideControls_, &QTimer::timeout, this, [this] {
        auto p = player();
        if (showsControls_ && !scrubbing_ && p && p->timeControlStatus() != TimeControlStatus::Paused) controls_->hide();
    });
    refreshControls();
}

int PlayerViewController::controlsHideDelay() const { return hideControls_->interval(); }

// If a countdown is running, QTimer starts it over with the new delay.
void PlayerViewController::setControlsHideDelay(int milliseconds) { hideControls_->setInterval(milliseconds); }

// Shows the bar above its siblings and, unless paused, starts the hide countdown from its full
// length again. When paused or without a player it cancels the countdown, so the bar stays.
void PlayerViewController::revealControls() {
    if (!showsControls_) return;
    controls_->show();
    controls_->raise();
    auto p = player();
    if (p && p->timeControlStatus() != TimeControlStatus::Paused) {
        hideControls_->start();
    } else {
        hideControls_->stop();
    }
}

// Presses on the picture arrive here too, because PlayerLayer does not handle them and Qt passes
// them to the parent.
void PlayerViewController::mousePressEvent(QMouseEvent* event) {
    ViewController::mousePressEvent(event);
    if (showsControls_ && controls_->isHidden()) revealControls();
}

PlayerViewController::~PlayerViewController() = default;

const std::shared_ptr<playback::Player>& PlayerViewController::player() const { return layer_->player(); }

void PlayerViewController::setPlayer(std::shared_ptr<playback::Player> player) {
    // All three connections go before the swap: the old player may still be owned elsewhere and
    // must not drive these controls. This also keeps setting the same player twice from doubling
    // them.
    disconnect(statusConnection_);
    disconnect(rateConnection_);
    disconnect(imageConnection_);
    layer_->setPlayer(std::move(player));
    if (this->player()) {
        auto* p = this->player().get();
        statusConnection_ = connect(p, &playback::Player::timeControlStatusChanged, this, [this] {
            refreshControls();
            revealControls();
        });
        // Play from outside the window starts again at its start. The seek waits for the
        // event loop: the player is still inside play() when it says its rate changed.
        rateConnection_ = connect(p, &playback::Player::rateChanged, this, [this] {
            if (this->player() && this->player()->rate() > 0 && outsidePlaybackWindow())
                QTimer::singleShot(0, this, [this] { keepToPlaybackWindow(); });
        });
        // Playing stops on the first picture at or past the window's end.
        imageConnection_ = connect(p, &playback::Player::currentImageChanged, this, [this] {
            auto current = this->player();
            // Seeking while paused also changes the picture, and then there is nothing to stop.
            if (!hasPlaybackWindow() || !current || current->rate() <= 0) return;
            const media::Time shown = current->currentImageTime();
            // With a window end of 4 s, a picture at 3.99 s already pauses. The time may not be a
            // number, which isNumeric rules out before it is compared.
            if (shown.isNumeric() && shown.seconds() >= windowEnd_ - kWindowSlack) current->pause();
        });
    }
    refreshControls();
}

void PlayerViewController::setPlaybackWindow(double start, double end) {
    // Bounds that are not finite or leave no length remove the window instead of setting one.
    if (!std::isfinite(start) || !std::isfinite(end) || end <= start) return clearPlaybackWindow();
    // Compared before windowStart_ is overwritten. Without a window the old start is 0, so setting
    // 0 to 4 s leaves a player at 2 s where it is.
    const bool newStart = std::abs(std::max(0.0, start) - windowStart_) > 1e-6;
    windowStart_ = std::max(0.0, start);
    windowEnd_ = end;
    // A new start shows its picture, and play goes on from there; a player outside the new
    // window moves into it.
    auto p = player();
    if (p && p->currentItem() && (newStart || outsidePlaybackWindow())) {
        p->seekToTime(media::Time::makeWithSeconds(windowStart_, 600), media::Time::zero(), media::Time::zero());
        refreshControls();
    }
}

// Equal bounds are what hasPlaybackWindow() reads as no window. The player's position is not
// touched.
void PlayerViewController::clearPlaybackWindow() { windowStart_ = windowEnd_ = 0; }

bool PlayerViewController::outsidePlaybackWindow() const {
    if (!hasPlaybackWindow() || !player() || !player()->currentItem()) return false;
    const double now = player()->currentTime().seconds();
    // The slack widens the window at its start but narrows it at its end. For 1.5 to 4 s, 1.49 is
    // inside while 3.99 is outside, so a player that paused at the end counts as outside and the
    // next play starts over.
    return now < windowStart_ - kWindowSlack || now >= windowEnd_ - kWindowSlack;
}

void PlayerViewController::keepToPlaybackWindow() {
    auto p = player();
    // This runs from the event loop, after the rate change that asked for it, so the player or
    // window may be different by now.
    if (!p || !outsidePlaybackWindow()) return;
    p->seekToTime(media::Time::makeWithSeconds(windowStart_, 600), media::Time::zero(), media::Time::zero());
    p->play();  // the play that brought us here may have stopped at once at the item's end
    refreshControls();
}

void PlayerViewController::setShowsPlaybackControls(bool shows) {
    // Set before revealControls(), which does nothing while the flag is off.
    showsControls_ = shows;
    controls_->setVisible(shows);
    if (shows) {
        layoutControls();
        refresh_->start();
        revealControls();
    } else {
        refresh_->stop();
        hideControls_->stop();
    }
    refreshControls();
}

void PlayerViewController::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

QString PlayerViewController::formatTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // The small addition keeps rounding errors from losing a second: 64.9999999 still reads 1:05.
    // For 3725 the parts are h = 1, m = 62 % 60 = 2 and s = 5, giving 1:02:05.
    const long total = long(std::floor(seconds + 1e-6));
    const long h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h > 0) return QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    return QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

void PlayerViewController::togglePlayback() {
    auto p = player();
    if (!p) return;
    if (p->timeControlStatus() != TimeControlStatus::Paused) {
        p->pause();
    } else {
        // At the end, play starts again from the beginning: the window's, when there is one
        // (seeking before play, so no picture from outside the window shows).
        if (outsidePlaybackWindow()) {
            p->seekToTime(media::Time::makeWithSeconds(windowStart_, 600), media::Time::zero(), media::Time::zero());
        } else if (p->currentItem() && p->currentTime() >= p->currentItem()->duration()) {
            p->seekToTime(media::Time::zero());
        }
        p->play();
    }
    refreshControls();
    revealControls();
}

double PlayerViewController::frameDuration() const {
    auto p = player();
    if (p && p->currentItem() && p->currentItem()->asset())
        for (const media::AssetTrack& track : p->currentItem()->asset()->tracksWithMediaType(media::MediaType::Video))
            if (track.nominalFrameRate() > 0) return 1.0 / track.nominalFrameRate();
    return 1.0 / 30;
}

// Moves relative to the current time and cuts the target to the movie, or to the part of the
// window that lies within it. Frame steps and the jumps to start and end are built on this, so
// they keep the same limits.
void PlayerViewController::stepSeconds(double seconds) {
    auto p = player();
    if (!p || !p->currentItem()) return;
    const double duration = p->currentItem()->duration().seconds();
    double start = 0, end = duration;
    if (hasPlaybackWindow()) {
        start = std::max(0.0, windowStart_);
        end = std::min(duration, windowEnd_);
    }
    // std::clamp needs ordered bounds. A window of 3 to 5 s on a 2 s movie gives start 3 and end
    // 2, and the inner max makes both 3.
    const double to = std::clamp(p->currentTime().seconds() + seconds, start, std::max(start, end));
    p->seekToTime(media::Time::makeWithSeconds(to, 600), media::Time::zero(), media::Time::zero());
    refreshControls();
    revealControls();
}

void PlayerViewController::stepFrames(int frames) { stepSeconds(frames * frameDuration()); }

// The huge step is cut to the lower limit in stepSeconds, and goToEnd's to the upper one.
void PlayerViewController::goToStart() { stepSeconds(-1e9); }

void PlayerViewController::goToEnd() { stepSeconds(1e9); }

void PlayerViewController::scrubTo(int value) {
    auto p = player();
    if (!p || !p->currentItem()) return;
    // The value is a share of the whole movie, not of the window: 750 in a 2 s movie is 1.5 s.
    const double seconds = p->currentItem()->duration().seconds() * value / 1000.0;
    p->seekToTime(media::Time::makeWithSeconds(seconds, 600), media::Time::zero(), media::Time::zero());
    refreshControls();
}

void PlayerViewController::refreshControls() {
    auto p = player();
    const bool playing = p && p->timeControlStatus() != TimeControlStatus::Paused;
    playPause_->setSelected(playing);
    playPause_->setAccessibleName(playing ? "Pause" : "Play");
    const double duration = p && p->currentItem() ? p->currentItem()->duration().seconds() : 0;
    // Cut to the duration so that the remaining time does not go below zero.
    const double now = p ? std::min(p->currentTime().seconds(), duration) : 0;
    elapsed_->setText(formatTime(now));
    remaining_->setText("-" + formatTime(duration - now));
    // While the user holds the handle, it leads and the player follows.
    if (!scrubbing_ && !scrubber_->isSliderDown()) {
        // Moving the handle to match the player must not look like a user's change to anything
        // connected to the slider.
        const QSignalBlocker block(scrubber_);
        // With no duration the handle rests at 0, which also avoids dividing by zero.
        scrubber_->setValue(duration > 0 ? int(std::lround(now / duration * 1000)) : 0);
    }
}

void PlayerViewController::layoutControls() {
    const int w = width() - 2 * kMargin;
    // In a view 360 wide, w is 344: the scrubber runs from 98 to 280 and the remaining time starts
    // at 284. The max calls keep widths from going negative in a narrow view.
    controls_->setGeometry(kMargin, height() - kBarHeight - kMargin, std::max(0, w), kBarHeight);
    const int labelWidth = 52;
    playPause_->setGeometry(4, 0, kBarHeight, kBarHeight);
    elapsed_->setGeometry(kBarHeight + 6, 0, labelWidth, kBarHeight);
    remaining_->setGeometry(std::max(0, w - labelWidth - 8), 0, labelWidth, kBarHeight);
    const int left = kBarHeight + 6 + labelWidth;
    scrubber_->setGeometry(left, 0, std::max(0, w - left - labelWidth - 12), kBarHeight);
}

void PlayerViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layer_->setGeometry(rect());
    // Done even while the bar is hidden, so it is in place when revealed.
    layoutControls();
}

void PlayerViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The layer on top is transparent unless given its own colour, so this one shows around the
    // fitted picture.
    painter.fillRect(rect(), background_);
}

}  // namespace vf::platform
