#include "result/rate_share_controller.h"
#include "platform/key_commands.h"
#include "platform/player/player_keys.h"
#include "result/screen_chrome.h"

#include "result/finished_movies.h"
#include "result/rating_panel.h"
#include "result/photo_library_save.h"

#include "platform/activity_view_controller.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/player/player_view_controller.h"
#include "platform/screen.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "platform/view_tags.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <chrono>

namespace vf::result {

using platform::Bundle;
using platform::Button;

namespace {

// The app's accent colour (titles of the home, trim and share screens).
constexpr int kMoreButtonTag = 800;
// The toast's timeline: it shows half a second after load, stays a second, then fades for three.
constexpr std::chrono::milliseconds kToastDelay{500};
constexpr int kToastHoldMs = 1000;
constexpr int kToastFadeMs = 3000;

}  // namespace

RateShareController::RateShareController(QWidget* parent) : ViewController(parent) {
    setObjectName(QStringLiteral("RateShareController"));
    paintPageWhite(this);

    backButton = makeBackButton(this);
    connect(backButton, &QAbstractButton::clicked, this, [this] { backClick(backButton); });

    titleLabel = makeTitleLabel(QStringLiteral("Share Video"), QStringLiteral("titleLabel"), this);

    playerView = new QWidget(this);
    playerView->setObjectName(QStringLiteral("playerView"));

    toastLbl = new QLabel(this);
    toastLbl->setObjectName(QStringLiteral("toastLbl"));
    toastLbl->setAlignment(Qt::AlignCenter);
    toastLbl->setWordWrap(true);
    toastLbl->setFont(Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 13));
    // Opaque dark grey under white text: readable over any picture and over the white screen.
    toastLbl->setStyleSheet(QStringLiteral("QLabel { background-color: rgb(38, 38, 40); color: white;"
                                           " border-radius: 10px; padding: 6px 12px; }"));
    // The toast only tells: taps go through it to what lies beneath (the rating panel's buttons,
    // Share), also while it is faded out but still raised over them.
    toastLbl->setAttribute(Qt::WA_TransparentForMouseEvents);
    toastOpacity_ = new QGraphicsOpacityEffect(toastLbl);
    toastOpacity_->setOpacity(0.0);  // invisible until its time
    toastLbl->setGraphicsEffect(toastOpacity_);

    shareButton = new Button(this);
    shareButton->setObjectName(QStringLiteral("shareButton"));
    shareButton->setTitle(QStringLiteral("Share"));
    shareButton->setTitleColor(Qt::white);
    shareButton->setBackgroundColor(kAccent);
    shareButton->setCornerRadius(24);
    QFont buttonFont = Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 17);
    buttonFont.setWeight(QFont::DemiBold);
    shareButton->setFont(buttonFont);
    connect(shareButton, &QAbstractButton::clicked, this, [this] { shareClick(shareButton); });

    moreContainer = new QWidget(this);
    moreContainer->setObjectName(QStringLiteral("moreContainer"));
    moreButton = new Button(moreContainer);
    moreButton->setObjectName(QStringLiteral("moreButton"));
    moreButton->setAccessibleName(QStringLiteral("More apps"));
    platform::setViewTag(moreButton, kMoreButtonTag);
    moreButton->setImage(Bundle::main().imageNamed(QStringLiteral("ic_more")), platform::ControlState::Normal);
    moreButton->setImage(Bundle::main().imageNamed(QStringLiteral("ic_more1")), platform::ControlState::Selected);
    moreButton->setToolTip(QStringLiteral("More apps"));
    connect(moreButton, &QAbstractButton::clicked, this, [this] { moreclick(moreButton); });
    moreContainer->setHidden(platform::moreAppsURL().isEmpty());

    askAgainButton = new Button(this);
    askAgainButton->setObjectName(QStringLiteral("askAgainButton"));
    askAgainButton->setTitle(QStringLiteral("Ask Again"));
    askAgainButton->setTitleColor(Qt::white);
    askAgainButton->setBackgroundColor(kAccent);
    askAgainButton->setCornerRadius(18);
    askAgainButton->setFont(buttonFont);
    askAgainButton->hide();
    connect(askAgainButton, &QAbstractButton::clicked, this, [this] { askAgainClick(askAgainButton); });

    avplayer = std::make_shared<playback::Player>();
    playerController = new platform::PlayerViewController;

    rateView = new RatingPanel(this);
    rateView->installEventFilter(this);
    // While the panel is up (or on its way), the screen's own controls stand above it.
    connect(rateView, &RatingPanel::placementChanged, this, [this] { layoutViews(); });
    toastLbl->raise();  // the save toast stays readable over the rating panel
}

RateShareController::~RateShareController() {
    // A player never embedded belongs to nobody else.
    if (playerController && !playerController->parent()) delete playerController;
}

void RateShareController::viewDidLoad() {
    ViewController::viewDidLoad();
    platform::addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"),
                            [this] { platform::pressControl(backButton); });
    platform::addPlayerKeys(this, [this] { return playerController; });
    rateView->screenDidLoad();  // hidden; asks the rating switch when the network is reachable
    // The finished movie is kept in My Videos under a name of its own; that file is what this
    // screen saves, plays and shares (the editor's files change with its next render and go
    // when it closes).
    sharevideoURL = keepFinishedMovie(sharevideoURL);
    // The save runs once per presentation; the toast reports what it did.
    QPointer<RateShareController> self(this);
    saveVideoToAlbum(sharevideoURL, [self](const std::optional<photos::Error>& error) {
        if (self) self->saveFinished(error);
    });
    addVideoPlayer(sharevideoURL, playerView);
    platform::dispatchAfterMain(kToastDelay, [self] {
        if (!self) return;
        self->toastTimeReached_ = true;
        if (self->outcomeText_.isEmpty()) {
            self->showToast(kSavingToastText, false);  // stays until the save has finished
        } else {
            self->showToast(self->outcomeText_, !self->askAgainButton->isVisible());
        }
    });
    layoutViews();
}

void RateShareController::saveFinished(const std::optional<photos::Error>& error) {
    outcomeText_ = toastTextForSave(error);
    // A refusal is the user's own answer: offer to ask again, and keep the message up until then.
    const bool refused = error && error->code == photos::Error::Code::AccessDenied && error->description == kRefusedAccess;
    askAgainButton->setVisible(refused);
    if (toastTimeReached_) showToast(outcomeText_, !refused);
}

void RateShareController::askAgainClick(QObject* sender) {
    (void)sender;
    askAgainButton->hide();
    if (auto library = platform::sharedPhotoLibrary()) library->setAuthorizationStatus(photos::AuthorizationStatus::NotDetermined);
    outcomeText_.clear();
    showToast(kSavingToastText, false);
    QPointer<RateShareController> self(this);
    saveVideoToAlbum(sharevideoURL, [self](const std::optional<photos::Error>& error) {
        if (self) self->saveFinished(error);
    });
}

void RateShareController::showToast(const QString& text, bool fades) {
    if (toastFade_) {
        toastFade_->stop();
        delete toastFade_;
        toastFade_ = nullptr;
    }
    toastLbl->setText(text);
    platform::announce(toastLbl, text);
    toastOpacity_->setOpacity(1.0);
    layoutViews();
    toastLbl->raise();
    if (!fades) return;
    toastFade_ = new QSequentialAnimationGroup(this);
    toastFade_->addPause(kToastHoldMs);
    auto* fade = new QPropertyAnimation(toastOpacity_, "opacity");
    fade->setDuration(kToastFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    toastFade_->addAnimation(fade);
    // Faded away, the toast gives its room back (to the player, beside a rating panel).
    connect(toastFade_, &QAbstractAnimation::finished, this, [this] { layoutViews(); });
    toastFade_->start();
}

qreal RateShareController::toastAlpha() const { return toastOpacity_->opacity(); }

void RateShareController::saveVideoToAlbum(const QUrl& videoUrl,
                                           std::function<void(const std::optional<photos::Error>&)> completion) {
    saveMovieToPhotoLibrary(videoUrl, std::move(completion));
}

void RateShareController::addVideoPlayer(const QUrl& videoUrl, QWidget* container) {
    avplayer = playback::Player::playerWithURL(videoUrl);
    playerController->setPlayer(avplayer);
    playerController->setParent(container);
    playerController->setGeometry(container->rect());
    playerController->setBackgroundColor(Qt::white);
    playerController->setShowsPlaybackControls(true);
    playerController->show();
    playerController->loadViewIfNeeded();
    avplayer->play();
}

void RateShareController::viewWillAppear(bool animated) {
    (void)animated;
    ViewController::viewWillAppear(true);
    moreBtnHorizontalConstraint = 0;
    moreContainer->setVisible(!platform::moreAppsURL().isEmpty());
    layoutViews();
}

void RateShareController::viewWillDisappear(bool animated) {
    (void)animated;
    ViewController::viewWillDisappear(true);
    if (avplayer && avplayer->timeControlStatus() == playback::TimeControlStatus::Playing) avplayer->pause();
}

void RateShareController::backClick(QObject* sender) {
    (void)sender;
    dismissViewControllerAnimated(true);
}

void RateShareController::shareClick(QObject* sender) {
    (void)sender;
    auto* sheet = new platform::ActivityViewController({sharevideoURL});
    presentViewController(sheet, true);
    if (sheet->presentingViewController() != this) delete sheet;  // this screen was busy
}

platform::ActivityViewController* RateShareController::activeShareSheet() const {
    return qobject_cast<platform::ActivityViewController*>(presentedViewController());
}

void RateShareController::moreclick(QObject* sender) {
    if (auto* more = qobject_cast<Button*>(platform::viewWithTag(moreContainer, kMoreButtonTag)))
        more->setSelected(false);
    auto* button = qobject_cast<Button*>(sender);
    if (button) button->setSelected(true);
    const auto* view = qobject_cast<const QWidget*>(sender);
    if (view && platform::viewTag(view) == kMoreButtonTag) {
        const QUrl page = platform::moreAppsURL();
        if (page.isValid() && !page.isEmpty()) platform::openURL(page);  // the outcome is not reported
    }
}

void RateShareController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

bool RateShareController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rateView &&
        (event->type() == QEvent::Move || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        layoutViews();
    return ViewController::eventFilter(watched, event);
}

void RateShareController::layoutViews() {
    // From the bottom up: the more-apps row, Share, the toast (and Ask Again); the player takes
    // what is left below the title, so every size of window shows all of them.
    const int w = width(), h = height();
    const int top = platform::Screen::mainScreen().statusBarHeight();
    const int bottomInset = h >= 812 ? 34 : 8;
    const int gap = h >= 600 ? 12 : 8;
    backButton->setGeometry(8, top, 72, 44);
    titleLabel->setGeometry(80, top, qMax(0, w - 160), 44);
    int bottom = h - bottomInset;
    const bool panelUp = rateView && rateView->takesRoom();
    if (panelUp) bottom = qMin(bottom, rateView->restingFrameInScreen().top() - gap);
    // Beside the panel on a short screen, the more-apps button shares Share's row.
    const bool moreBesideShare = panelUp && h < 600 && !moreContainer->isHidden();
    if (!moreContainer->isHidden() && !moreBesideShare) {
        moreContainer->setGeometry(0, bottom - 44, w, 44);
        moreButton->setGeometry(w / 2 - 22 + moreBtnHorizontalConstraint, 0, 44, 44);
        bottom = moreContainer->y() - gap / 2;
    }
    int shareWidth = qMin(w - 64, 260);
    if (moreBesideShare) {
        shareWidth = qMin(w - 64 - 52, 260);
        const int rowWidth = shareWidth + 8 + 44;
        moreContainer->setGeometry((w - rowWidth) / 2 + shareWidth + 8, bottom - 46, 44, 44);
        moreButton->setGeometry(0, 0, 44, 44);
        shareButton->setGeometry((w - rowWidth) / 2, bottom - 48, shareWidth, 48);
    } else {
        shareButton->setGeometry((w - shareWidth) / 2, bottom - 48, shareWidth, 48);
    }
    bottom = shareButton->y() - gap;
    if (!askAgainButton->isHidden()) {
        const int askWidth = qMin(w - 64, 200);
        askAgainButton->setGeometry((w - askWidth) / 2, bottom - 36, askWidth, 36);
        bottom = askAgainButton->y() - gap / 2;
    }
    const int toastWidth = qMax(0, w - 32);
    toastLbl->ensurePolished();  // its style sheet's padding counts in its height
    const int toastHeight = qMax(36, toastLbl->heightForWidth(toastWidth));
    toastLbl->setGeometry(16, bottom - toastHeight, toastWidth, toastHeight);
    // A toast that has faded away leaves its room to the player while the panel is up.
    const bool toastGone = panelUp && toastOpacity_ && toastOpacity_->opacity() <= 0.0 && askAgainButton->isHidden();
    if (!toastGone) bottom = toastLbl->y();
    toastLbl->setVisible(!toastGone);  // and takes no tap meant for the player under it
    const int playerTop = top + 44 + gap;
    int playerBottom = bottom - gap;
    // While the rating panel is in sight, the movie and its playback controls stay above it.
    if (rateView && !rateView->isHidden() && rateView->y() < h) playerBottom = qMin(playerBottom, rateView->y() - gap);
    const int side = qMax(0, qMin(w, playerBottom - playerTop));
    playerView->setGeometry((w - side) / 2, playerTop, side, side);
    if (playerController && playerController->parent() == playerView) playerController->setGeometry(playerView->rect());
}

}  // namespace vf::result
