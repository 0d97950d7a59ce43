/*
 * Drives a video effects screen: a worker opens the movie, the main thread shows it paused, and
 * taps on the effect strip swap in players that filter each frame. The view tag ties the parts
 * together, since a strip button's tag is its index into the filter tables and a bar button's tag
 * selects Back or Apply. Worker jobs and render callbacks hold the screen through a QPointer and
 * test it before use, because the screen may be gone by then. The movie can finish opening before
 * or after the screen appears, so movieOpen_ and onScreen_ together decide which of the two events
 * shows it.
 */
#include "effects/video_edit_controller.h"

#include "platform/key_commands.h"
#include "platform/player/player_keys.h"
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "editor/kor_object_protocol.h"
#include "effects/live_preview.h"
#include "engine/reel_toast.h"
#include "engine/reel_video_editor.h"
#include "filters/effect_tables.h"
#include "media/asset.h"
#include "media/orientation.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"
#include "platform/alert_controller.h"
#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/navigation_bar.h"
#include "platform/navigation_item.h"
#include "platform/player/player_layer.h"
#include "platform/player/player_view_controller.h"
#include "platform/drag_scrolling.h"
#include "platform/progress_indicator.h"
#include "platform/render_progress.h"
#include "platform/screen.h"
#include "platform/view_tags.h"

namespace vf::effects {

namespace {

const QColor kBarBlue(0, 122, 255);
constexpr int kCornerRadius = 5;
// Equals kButtonHeight in the header; the strip does not scroll vertically by design of its hidden
// bar, so a lower value here would cut off the name labels at the bottom of the buttons.
constexpr int kStripHeight = 100;
constexpr int kPlayButtonSize = 50;
constexpr int kStripGap = 12;

// The tag matters as much as the title: buttonClickAction receives both bar buttons and tells them
// apart by it alone.
platform::Button* makeBarButton(QWidget* parent, const QString& title, int tag) {
    auto* b = new platform::Button(parent);
    b->setTitle(title);
    b->setTitleColor(kBarBlue);
    QFont f = b->font();
    f.setPixelSize(17);
    b->setFont(f);
    b->resize(80, platform::NavigationBar::kHeight);
    platform::setViewTag(b, tag);
    return b;
}

// The largest pixel size up to `largest` at which `text` fits `width` on one line.
int fittingPixelSize(const QFont& base, const QString& text, int width, int largest) {
    QFont f = base;
    // Tries sizes downwards one pixel at a time and stops at the first that fits. With largest =
    // 13 it measures 13 to 7; 6 is returned unmeasured, so a very long text can still be wider
    // than the width.
    for (int size = largest; size > 6; --size) {
        f.setPixelSize(size);
        if (QFontMetrics(f).horizontalAdvance(text) <= width) return size;
    }
    return 6;
}

// Does no range check: the index must lie in 0 to kEffectCount - 1, which callers ensure before
// they get here.
QString filterNameAt(int index) { return QLatin1String(filters::CIFilterNames[static_cast<size_t>(index)]); }

// The movie's pictures as they are shown (turned upright), or empty without a picture track.
QSize uprightSize(const media::Asset& asset) {
    // Only the first video track counts. The empty size is also how the opening worker recognises
    // a movie without pictures.
    const auto tracks = asset.tracksWithMediaType(media::MediaType::Video);
    if (tracks.empty()) return {};
    return media::uprightFrame(tracks.front()).size;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Effect button

EffectButton::EffectButton(QWidget* parent) : platform::Button(parent) {
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint its white Window colour, and the thumbnail would show
    // through behind the name.
    label_->setAutoFillBackground(true);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor::fromRgbF(0, 0, 0, 0.8f));
    label_->setPalette(pal);
    // The label covers the lower part of the button, so it lets mouse events through; otherwise a
    // tap on the name would not press the button.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EffectButton::setBackgroundImage(const QImage& image) {
    background_ = image;
    update();
}

void EffectButton::setBorderColor(const QColor& color) {
    borderColor_ = color;
    update();
}

void EffectButton::setBorderWidth(int width) {
    borderWidth_ = width;
    update();
}

// Paints the whole button itself, back to front: grey base, thumbnail, glow, then frame. The base
// class paint is not called.
void EffectButton::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.setClipPath(clip);
    // This grey is what the user sees until makeThumbnails delivers the picture for this button.
    p.fillRect(rect(), QColor(230, 230, 230));
    if (!background_.isNull()) p.drawImage(QRectF(rect()), background_);
    if (isDown()) {  // the touch glow
        QRadialGradient glow(QPointF(rect().center()), width() / 2.0);
        glow.setColorAt(0, QColor(255, 255, 255, 200));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(rect(), glow);
    }
    // Both tests matter: a new button has width 0, while a deselected one keeps width 1 and is
    // merely transparent.
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        p.setClipping(false);
        QPen pen(borderColor_, borderWidth_);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle shrinks by half the pen width to keep the
        // frame inside the button. With width 1 on an 80 x 100 button the path runs from 0.5 to
        // 79.5 across, and the stroke covers 0 to 80.
        const qreal half = borderWidth_ / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kCornerRadius, kCornerRadius);
    }
}

// ---------------------------------------------------------------------------------------------
// Effect strip

EffectStrip::EffectStrip(QWidget* parent) : QScrollArea(parent) {
    platform::enableDragScrolling(this);
    setFocusPolicy(Qt::NoFocus);  // its buttons are the Tab stops
}

void EffectStrip::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // A sideways delta wins; otherwise the vertical one is used, so an ordinary wheel also scrolls
    // the strip.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    // One usual wheel notch is 120 units and moves the strip 60 pixels; a positive delta moves
    // towards the first effect. The scroll bar clamps the value at both ends, and being hidden
    // does not stop it from scrolling.
    bar->setValue(bar->value() - step / 2);
    // Accepting the event keeps it from travelling on to the parent widget.
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Screen

VideoEditController::VideoEditController(QWidget* parent) : ViewController(parent) {
    setObjectName(QStringLiteral("VideoEditController"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    navigationBar = new platform::NavigationBar(this);
    backButton = makeBarButton(this, QStringLiteral("\u2039 Back"), kBackTag);
    connect(backButton, &QAbstractButton::clicked, this, [this] { buttonClickAction(backButton); });
    applyButton = makeBarButton(this, QStringLiteral("Apply"), kApplyTag);
    QFont bold = applyButton->font();
    bold.setWeight(QFont::DemiBold);
    applyButton->setFont(bold);
    connect(applyButton, &QAbstractButton::clicked, this, [this] { buttonClickAction(applyButton); });
    navigationItem()->setTitle(QStringLiteral("Effects"));
    navigationItem()->setLeftBarButtonItem(backButton);
    navigationItem()->setRightBarButtonItem(applyButton);
    navigationItem()->setHidesBackButton(true);

    playerView = new QWidget(this);
    playerView->setObjectName(QStringLiteral("playerView"));
    // The filter goes on the view, the player controller and its layer, because these lie over one
    // another and the release is delivered to whichever is under the pointer.
    playerView->installEventFilter(this);  // a tap on the player plays or pauses
    playerController = new platform::PlayerViewController(playerView);
    playerController->setObjectName(QStringLiteral("playerController"));
    playerController->setShowsPlaybackControls(false);
    playerController->installEventFilter(this);
    playerController->playerLayer()->installEventFilter(this);

    // A child of the screen, not of playerView, so layoutViews has to position it in screen
    // coordinates and raise it above the player.
    playButton = new platform::Button(this);
    playButton->setObjectName(QStringLiteral("playButton"));
    playButton->setAccessibleName(QStringLiteral("Play or pause"));
    playButton->setProperty("vfNotAToggle", true);
    playButton->setImage(platform::Bundle::main().imageNamed(QStringLiteral("Play")), platform::ControlState::Normal);
    playButton->setImage(platform::Bundle::main().imageNamed(QStringLiteral("Pause")), platform::ControlState::Selected);
    playButton->resize(kPlayButtonSize, kPlayButtonSize);
    connect(playButton, &QAbstractButton::clicked, this, [this] { playAction(playButton); });

    effectScrollView = new EffectStrip(this);
    effectScrollView->setObjectName(QStringLiteral("effectScrollView"));
    effectScrollView->setFrameShape(QFrame::NoFrame);
    effectScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    effectScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size EffectLoadScrollView gives it. That width, larger than the
    // viewport, is what makes the strip scrollable.
    effectScrollView->setWidgetResizable(false);
    // Created without a parent because setWidget hands ownership to the scroll area.
    effectContent_ = new QWidget;
    effectContent_->setObjectName(QStringLiteral("effectContentView"));
    effectScrollView->setWidget(effectContent_);
}

VideoEditController::~VideoEditController() {
    // QObject would drop connections only in its own destructor, after this class's members are
    // destroyed. Cutting them first keeps a late player signal from reaching those members. A
    // connection that was never made is harmless to disconnect.
    disconnect(endObserver_);
    disconnect(statusObserver_);
}

EffectButton* VideoEditController::effectButton(int tag) const {
    for (auto* b : effectContent_->findChildren<EffectButton*>(Qt::FindDirectChildrenOnly))
        if (platform::viewTag(b) == tag) return b;
    // No button carries the tag; callers must check for null.
    return nullptr;
}

// Works from the outer edges inwards: bar at the top, strip at the bottom, and the player takes
// what is left between them.
void VideoEditController::layoutViews() {
    const int w = width(), h = height();
    const int status = platform::Screen::mainScreen().statusBarHeight();
    const int bottomInset = h >= 812 ? 34 : 0;
    navigationBar->setGeometry(0, status, w, platform::NavigationBar::kHeight);
    navigationBar->showItem(navigationItem(), false);
    const int top = status + platform::NavigationBar::kHeight;
    // For h = 812 this gives 812 - 34 - 12 - 100 = 666; for h = 667 there is no inset and it gives
    // 555.
    const int stripY = h - bottomInset - kStripGap - kStripHeight;
    effectScrollView->setGeometry(0, stripY, w, kStripHeight);
    // The height is held at zero or more, since in a very short window the strip would start above
    // the bar's lower edge.
    playerView->setGeometry(0, top, w, std::max(0, stripY - kStripGap - top));
    playerController->setGeometry(playerView->rect());
    // Centres the button over the player; playerView's own offset is added because both are placed
    // in the screen's coordinates.
    playButton->move(playerView->x() + (playerView->width() - kPlayButtonSize) / 2,
                     playerView->y() + (playerView->height() - kPlayButtonSize) / 2);
    playButton->raise();
}

void VideoEditController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

void VideoEditController::viewDidLoad() {
    ViewController::viewDidLoad();
    platform::addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"),
                            [this] { platform::pressControl(backButton); });
    platform::addPlayerKeys(this, [this] { return playerController; });
    EffectLoadScrollView();
    // Selects the first effect up front, so Apply has a valid filter name even if no button was
    // ever tapped.
    strSelectedEffect = filterNameAt(0);
    // The movie the previews read. Opening it reads and probes the file, which can take a while
    // for a large or slow one: a worker does it, and the screen shows it once it is open; what
    // is wrong with it is told when the screen is on screen.
    QPointer<VideoEditController> self(this);
    // Copied so that the worker reads its own value and does not touch the screen object, which
    // belongs to the main thread.
    const QUrl url = videoURL;
    platform::dispatchAsyncGlobal(platform::QueuePriority::High, [self, url] {
        std::shared_ptr<media::Asset> asset = media::Asset::assetWithURL(url);
        QString problem;
        if (url.isEmpty() || !url.isLocalFile()) {
            problem = QStringLiteral("No movie was given to the effects editor.");
        } else if (!asset || !asset->isReadable()) {
            // Falls back to the general text when there is no asset or its error has no
            // description. The problem must not stay empty here, because an empty one means the
            // movie is playable.
            problem = asset ? QString::fromStdString(asset->error().localizedDescription) : QString();
            if (problem.isEmpty()) problem = QStringLiteral("The movie cannot be read.");
        } else if (uprightSize(*asset).isEmpty()) {
            problem = QStringLiteral("The movie has no pictures to show.");
        }
        // Returns to the main thread before self is tested, so the screen cannot be destroyed
        // between the test and the call.
        platform::dispatchAsyncMain([self, asset, problem] {
            if (self) self->movieDidOpen(asset, problem);
        });
    });
    layoutViews();
}

void VideoEditController::movieDidOpen(std::shared_ptr<media::Asset> asset, const QString& problem) {
    movieOpen_ = true;
    movieProblem_ = problem;
    // From here on a null videoAsset means "not playable": addVideoPlayer then shows an empty
    // player and ApplyFilterOnComposition does nothing.
    videoAsset = problem.isEmpty() ? std::move(asset) : nullptr;
    if (!problem.isEmpty()) platform::log("Effects editor cannot play %@: %@", videoURL.toString(), problem);
    // If the screen has not appeared yet, nothing is shown now; viewWillAppear finds movieOpen_
    // set and does it instead.
    if (onScreen_) {
        showMoviePaused();
        tellMovieProblem();
    }
    emit movieOpened();
}

void VideoEditController::showMoviePaused() {
    // addVideoPlayer starts playback, which is why the pause follows directly.
    addVideoPlayer(videoURL, playerView);
    // The first picture, paused.
    if (avplayer) avplayer->pause();
    // Called explicitly because an empty player has no status signal connected, so nothing else
    // would hide the button.
    refreshPlayButton();
}

void VideoEditController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    onScreen_ = true;
    // While the worker is still opening the movie this is skipped, and movieDidOpen catches up.
    if (movieOpen_) showMoviePaused();
}

void VideoEditController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    tellMovieProblem();
}

void VideoEditController::tellMovieProblem() {
    // Called both when the movie opens and when the screen has appeared. Leaving early while the
    // screen is still being presented does not set problemShown_, so the call from viewDidAppear
    // can still show the alert; once set, the flag prevents a second one.
    if (!movieOpen_ || movieProblem_.isEmpty() || problemShown_ || presentedViewController() || isBeingPresented()) return;
    problemShown_ = true;
    auto* alert = platform::AlertController::alertControllerWithTitle(QStringLiteral("Cannot Open Movie"), movieProblem_);
    alert->addAction(platform::AlertAction{QStringLiteral("OK"), platform::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
    // If the presentation did not take place, the alert is not attached to this screen and is
    // deleted here.
    if (alert->presentingViewController() != this) delete alert;
}

void VideoEditController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Cleared so that a movie that finishes opening after this point does not start a player on a
    // hidden screen.
    onScreen_ = false;
    if (avplayer && avplayer->timeControlStatus() == playback::TimeControlStatus::Playing) avplayer->pause();
    // The next viewWillAppear builds a new player, and showPlayer observes its end again.
    disconnect(endObserver_);
}

// ---------------------------------------------------------------------------------------------
// Player

void VideoEditController::addVideoPlayer(const QUrl& videoUrl, QWidget* to) {
    playerController->setBackgroundColor(Qt::white);
    playerController->setParent(to);
    playerController->setGeometry(to->rect());
    // Qt hides a widget when its parent changes, so it has to be shown again after setParent.
    playerController->show();
    if (!videoAsset) {  // nothing to play: the player stays empty
        showPlayer(nullptr);
        return;
    }
    showPlayer(playback::Player::playerWithURL(videoUrl));
    avplayer->play();
}

// Both the plain and the filtered preview change players here. The old player is paused and its
// observers cut before the new one is stored, so no signal from the old one acts on the new. Null
// is allowed and leaves the view empty.
void VideoEditController::showPlayer(std::shared_ptr<playback::Player> player) {
    if (avplayer) avplayer->pause();
    disconnect(endObserver_);
    disconnect(statusObserver_);
    avplayer = std::move(player);
    playerController->setPlayer(avplayer);
    if (!avplayer) return;
    // Only this screen's own item: another player's end must not rewind this preview.
    endObserver_ = playback::observePlayerItemDidPlayToEndTime(this, avplayer->currentItem().get(),
                                                               [this](playback::PlayerItem*) { didPlayerReachedAtEnd(); });
    // Keeps the play button in step with the player, whether the change came from a tap, the end
    // of the movie or code.
    statusObserver_ = connect(avplayer.get(), &playback::Player::timeControlStatusChanged, this,
                              &VideoEditController::refreshPlayButton);
}

void VideoEditController::refreshPlayButton() {
    // Waiting counts as playing, so the button does not flash up while the player is getting
    // ready.
    const bool playing = avplayer && avplayer->timeControlStatus() != playback::TimeControlStatus::Paused;
    playButton->setSelected(playing);
    // Visible only with a paused player; during playback a tap on the picture takes over.
    playButton->setVisible(!playing && avplayer);
}

void VideoEditController::togglePlayback() {
    if (!avplayer) return;
    // A tap while the player is waiting is ignored, as it is neither paused nor running yet.
    switch (avplayer->timeControlStatus()) {
    case playback::TimeControlStatus::Playing: avplayer->pause(); break;
    case playback::TimeControlStatus::Paused: avplayer->play(); break;
    case playback::TimeControlStatus::WaitingToPlayAtSpecifiedRate: break;
    }
}

void VideoEditController::playAction(QObject* sender) {
    (void)sender;
    togglePlayback();
}

void VideoEditController::TaponPlayView(QObject* sender) {
    (void)sender;
    togglePlayback();
}

bool VideoEditController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == playerView || watched == playerController || watched == static_cast<QObject*>(playerController->playerLayer()))) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            TaponPlayView(playerView);
            // Ends the release here, so it does not go on to a parent that is filtered too, where
            // one tap would toggle twice.
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void VideoEditController::didPlayerReachedAtEnd() {
    if (!avplayer) return;
    // Stops and then rewinds, so the next tap plays from the beginning instead of resuming at the
    // end.
    avplayer->pause();
    avplayer->seekToTime(media::Time::makeWithSeconds(0, 1));
}

// ---------------------------------------------------------------------------------------------
// Effect strip

void VideoEditController::EffectLoadScrollView() {
    QPalette clear = effectScrollView->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    effectScrollView->setPalette(clear);
    effectScrollView->viewport()->setAutoFillBackground(false);
    effectContent_->setAutoFillBackground(false);
    for (int i = 0; i < filters::kEffectCount; ++i) {
        auto* button = new EffectButton(effectContent_);
        // Button 0 spans 5 to 85 and button 1 starts at 95, leaving 10 pixels between them.
        button->setGeometry(5 + kButtonStep * i, 0, kButtonWidth, kButtonHeight);
        // The index becomes the tag, and later leads back to the filter name, the thumbnail and
        // the preview.
        platform::setViewTag(button, i);
        connect(button, &QAbstractButton::clicked, this, [this, button] { EffcetbuttonAction(button); });
        QLabel* label = button->label();
        label->setGeometry(0, kButtonHeight - kLabelHeight, kButtonWidth, kLabelHeight);
        const QString text = QLatin1String(filters::filterNames[static_cast<size_t>(i)]);
        label->setText(text);
        QFont font = label->font();
        // Leaves 2 pixels free on each side: names must fit 76 pixels, starting from size 13.
        font.setPixelSize(fittingPixelSize(font, text, kButtonWidth - 4, 13));
        label->setFont(font);
        button->show();
    }
    // With 21 effects this is 21 * 90 = 1890 wide; the last button ends at 5 + 1800 + 80 = 1885,
    // so the right margin equals the left.
    effectContent_->resize(filters::kEffectCount * kButtonStep, kButtonHeight);
    makeThumbnails();
}

void VideoEditController::makeThumbnails() {
    // The sample picture (read once, on the worker) through each effect: the screen opens at
    // once and each thumbnail lands on its button when it is ready.
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    // Renders in device pixels to stay sharp: a ratio of 2 gives 160 x 200.
    const QSize pixels = (QSizeF(kButtonWidth, kButtonHeight) * ratio).toSize();
    QPointer<VideoEditController> self(this);
    for (int i = 0; i < filters::kEffectCount; ++i) {
        const QString name = filterNameAt(i);
        // Each effect is a job of its own, so thumbnails may arrive in any order; the captured
        // index finds the right button.
        platform::dispatchAsyncGlobal(platform::QueuePriority::High, [self, pixels, name, i] {
            // The screen is only looked at on the main thread, where it may have gone meanwhile.
            const QImage model = platform::Bundle::main().imageNamed(QStringLiteral("model"));
            QImage thumbnail = effectThumbnail(name, model, pixels);
            platform::dispatchAsyncMain([self, thumbnail = std::move(thumbnail), i] {
                if (!self) return;
                if (EffectButton* button = self->effectButton(i)) button->setBackgroundImage(thumbnail);
                // Counted on the main thread only, so no lock is needed. The count rises even if
                // no button was found, so the signal does not depend on that.
                if (++self->thumbnailsShown_ == filters::kEffectCount) emit self->thumbnailsReady();
            });
        });
    }
}

void VideoEditController::EffcetbuttonAction(QObject* sender) {
    auto* tapped = qobject_cast<EffectButton*>(sender);
    if (!tapped) return;
    // Clears the frame on every button first, so at most one stays marked. The width of 1 set here
    // also serves the tapped button, which then needs only its colour.
    for (auto* b : effectContent_->findChildren<EffectButton*>(Qt::FindDirectChildrenOnly)) {
        b->setBorderColor(Qt::transparent);
        b->setBorderWidth(1);
    }
    tapped->setBorderColor(Qt::black);
    const int tag = platform::viewTag(tapped);
    if (tag < 0 || tag >= filters::kEffectCount) return;
    // Stored before the preview is attempted, so Apply uses this choice even when there is no
    // movie to preview yet.
    strSelectedEffect = filterNameAt(tag);
    ApplyFilterOnComposition(tag);
}

void VideoEditController::ApplyFilterOnComposition(int index) {
    if (index < 0 || index >= filters::kEffectCount || !videoAsset) return;
    // A new item and player per tap make playback start at the beginning, while the asset opened
    // earlier is reused.
    auto item = playback::PlayerItem::playerItemWithAsset(videoAsset);
    item->setFrameFilter(makePreviewFilter(filterNameAt(index), uprightSize(*videoAsset)));
    showPlayer(playback::Player::playerWithPlayerItem(item));
    avplayer->play();
}

// ---------------------------------------------------------------------------------------------
// Back and Apply

void VideoEditController::statusFunction(const QString& status) {
    auto* hud = platform::ProgressIndicator::showAddedTo(this, true);
    if (!hud) return;
    hud->setStyle(platform::ProgressIndicatorStyle::Dark);
    hud->setAnimationType(platform::ProgressIndicatorAnimation::FlatRing);
    hud->setMaskType(platform::ProgressIndicatorMask::Gradient);
    hud->setLabelText(status);
}

void VideoEditController::buttonClickAction(QObject* sender) {
    auto* view = qobject_cast<QWidget*>(sender);
    // A sender that is not a widget gets 0, which matches neither button, and the call does
    // nothing.
    const int tag = view ? platform::viewTag(view) : 0;
    if (tag == kBackTag) {
        dismissViewControllerAnimated(true);
        return;
    }
    if (tag != kApplyTag) return;
    // The indicator doubles as the busy flag, so a second Apply cannot start a parallel render.
    if (platform::ProgressIndicator::indicatorFor(this)) return;  // a render is running
    // Must come before the render starts: bindRenderJob below looks up this indicator.
    statusFunction(QStringLiteral("Processing..."));
    if (avplayer) avplayer->pause();
    QPointer<VideoEditController> self(this);
    // Reset for each render, otherwise an earlier cancel could silence the error of this one.
    cancelledByUser_ = false;
    const std::shared_ptr<media::RenderJob> job = engine::ReelVideoEditor().addfiltertoVideo(
        strSelectedEffect, videoURL,
        [self](const QUrl& output) {
            if (!self) return;
            // Repeats until the call returns false, so that stacked indicators are taken down too.
            while (platform::ProgressIndicator::hideFor(self, true)) {
            }
            // The editor gets the movie once this screen has gone.
            QPointer<QObject> delegate = self->delegate_;
            self->dismissViewControllerAnimated(true, [delegate, output] {
                if (auto* receiver = qobject_cast<editor::SenderViewControllerDelegate*>(delegate.data()))
                    receiver->messageDataWithData(output);
            });
        },
        [self](const std::optional<QString>& message) {
            if (!self) return;
            while (platform::ProgressIndicator::hideFor(self, true)) {
            }
            // Reads and clears the flag in one step, so it applies to this render only.
            if (std::exchange(self->cancelledByUser_, false)) return;  // the user's own choice: no toast
            // A missing or blank message is replaced, so the toast is never empty.
            const QString text = message && !message->trimmed().isEmpty()
                                     ? *message
                                     : QStringLiteral("The effect could not be applied to this movie.");
            platform::log("Effect render failed: %@", text);
            engine::ReelToast::showNegativeMessage(text);
        });
    // Ties the job to the indicator. The callback only records the cancel; the indicator comes
    // down in the failure handler above.
    platform::bindRenderJob(platform::ProgressIndicator::indicatorFor(this), job, [self] {
        if (self) self->cancelledByUser_ = true;
    });
}

}  // namespace vf::effects
