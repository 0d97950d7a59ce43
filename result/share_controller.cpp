/*
 * Plays the movie at shareurl in a looping preview and offers to mail it, save it, share it or
 * open it in another application. The constructor makes the fixed controls, and viewDidLoad makes
 * the player and the preview, so shareurl must be set before the view loads. Three buttons go
 * through commonsharemethod, which tells them apart by view tag; the fourth calls shareOnInstagram
 * directly. Handlers that may run after the screen has gone hold a QPointer to it. Alerts, the
 * share sheet and the editor are deleted here when this screen could not present them.
 */
#include "result/share_controller.h"
#include "platform/key_commands.h"
#include "platform/player/player_keys.h"
#include "result/screen_chrome.h"

#include "ads/ad_settings.h"
#include "ads/banner_view.h"
#include "ads/house_ads.h"
#include "platform/activity_view_controller.h"
#include "platform/alert_controller.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/desktop_applications.h"
#include "platform/log.h"
#include "platform/mail_composer.h"
#include "platform/photos/photo_library.h"
#include "platform/player/player_layer.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/view_tags.h"
#include "result/photo_library_save.h"

#include "media/playback/player.h"
#include "media/playback/player_item.h"

#include <QLabel>

namespace vf::result {

using platform::AlertAction;
using platform::AlertActionStyle;
using platform::AlertController;
using platform::Bundle;
using platform::Button;

namespace {


// A tag of 0 means the button is not tagged and cannot be found or dispatched by tag. The corner
// radius is half the 44 pixel height that layoutViews() gives these buttons, which makes their
// ends fully round.
Button* actionButton(QWidget* parent, const QString& title, const QString& name, int tag) {
    auto* b = new Button(parent);
    b->setObjectName(name);
    b->setTitle(title);
    b->setTitleColor(Qt::white);
    b->setBackgroundColor(kAccent);
    b->setCornerRadius(22);
    QFont f = Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 16);
    f.setWeight(QFont::DemiBold);
    b->setFont(f);
    if (tag) platform::setViewTag(b, tag);
    return b;
}

}  // namespace

ShareController::ShareController(QWidget* parent) : ViewController(parent) {
    setObjectName(QStringLiteral("ShareController"));
    paintPageWhite(this);

    backButton = makeBackButton(this);
    connect(backButton, &QAbstractButton::clicked, this, [this] { backbuttonaction(backButton); });

    sharelabel = makeTitleLabel(QStringLiteral("Share Video"), QStringLiteral("sharelabel"), this);

    mailButton = actionButton(this, QStringLiteral("Mail"), QStringLiteral("mailButton"), kMailTag);
    saveButton = actionButton(this, QStringLiteral("Save"), QStringLiteral("saveButton"), kSaveTag);
    shareSheetButton = actionButton(this, QStringLiteral("Share"), QStringLiteral("shareSheetButton"), kShareSheetTag);
    openInButton = actionButton(this, QStringLiteral("Open in\u2026"), QStringLiteral("openInButton"), 0);
    // The button is captured by value, so each connection hands its own sender to
    // commonsharemethod(). openInButton has no tag and is therefore connected on its own.
    for (Button* b : {mailButton, saveButton, shareSheetButton})
        connect(b, &QAbstractButton::clicked, this, [this, b] { commonsharemethod(b); });
    connect(openInButton, &QAbstractButton::clicked, this, [this] { shareOnInstagram(); });
}

// Stops playback even if something else still holds the player. The pointer is null when the
// screen is destroyed before viewDidLoad() has run.
ShareController::~ShareController() {
    if (moviePlayer1) moviePlayer1->pause();
}

// The order matters: applyadd() decides whether there is a banner, and the closing layoutViews()
// needs both that answer and the finished preview to choose where the preview starts.
void ShareController::viewDidLoad() {
    ViewController::viewDidLoad();
    platform::addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"),
                            [this] { platform::pressControl(backButton); });
    // The player does not exist yet at this point, so the keys get a function that looks it up
    // rather than the pointer itself.
    platform::addPlayerKeys(this, [this] { return moviePlayer1; });
    instrilaadsCall();
    applyadd();

    // The square frame of the preview; layoutViews() places it.
    shareview = new QWidget(this);
    shareview->setObjectName(QStringLiteral("shareview"));
    shareview->setGeometry(0, kShareViewTop, width(), width());
    shareview->show();

    playerItem1 = playback::PlayerItem::playerItemWithURL(shareurl);
    moviePlayer1 = playback::Player::playerWithPlayerItem(playerItem1);
    avPlayerLayer1 = platform::PlayerLayer::playerLayerWithPlayer(moviePlayer1, shareview);
    avPlayerLayer1->setObjectName(QStringLiteral("avPlayerLayer1"));
    avPlayerLayer1->setBackgroundColor(QColor(20, 20, 22));
    avPlayerLayer1->setGeometry(20, 20, shareview->width() - 40, shareview->height() - 40);
    avPlayerLayer1->show();

    moviePlayer1->seekToTime(media::Time::zero());
    // Playing on at the end: the end's seek to zero starts the movie again with no pause.
    moviePlayer1->setActionAtItemEnd(playback::ActionAtItemEnd::None);
    // Only this screen's item: a screen underneath plays items of its own.
    endObserver_ = playback::observePlayerItemDidPlayToEndTime(
        this, playerItem1.get(), [this](playback::PlayerItem* item) { playerItemDidReachEnd(item); });

    auto* play = new Button(this);
    play->setObjectName(QStringLiteral("playButton"));
    play->setAccessibleName(QStringLiteral("Play or pause"));
    play->setProperty("vfNotAToggle", true);
    play->setGeometry(0, 0, kPlayButtonSide, kPlayButtonSide);
    play->move(shareview->geometry().center() - QPoint(kPlayButtonSide / 2, kPlayButtonSide / 2));
    platform::setViewTag(play, kPlayButtonTag);
    // The picture shows what a press will do: the normal state means the movie is playing and
    // offers Pause, the selected state means it is paused and offers Play.
    play->setImage(Bundle::main().imageNamed(QStringLiteral("Pause")), platform::ControlState::Normal);
    play->setImage(Bundle::main().imageNamed(QStringLiteral("Play")), platform::ControlState::Selected);
    connect(play, &QAbstractButton::clicked, this, [this, play] { playVideoClicked(play); });
    play->setSelected(false);
    play->show();
    // The button is a sibling of the preview, not its child, so it has to be stacked above it to
    // be seen and pressed.
    play->raise();

    moviePlayer1->play();
    layoutViews();
}

// Rewinds the item that reached its end and leaves the player's rate alone, so the play button's
// state still fits without being touched.
void ShareController::playerItemDidReachEnd(playback::PlayerItem* item) {
    if (item) item->seekToTime(media::Time::zero());
}

// Finds the button by its tag and ignores the sender. The selected state is flipped first and then
// decides what the player does: a first press selects the button and pauses, a second one clears
// it and plays.
void ShareController::playVideoClicked(QObject* sender) {
    (void)sender;
    auto* play = qobject_cast<Button*>(platform::viewWithTag(this, kPlayButtonTag));
    if (!play || !moviePlayer1) return;
    play->setSelected(!play->isSelected());
    if (play->isSelected()) {
        moviePlayer1->pause();
    } else {
        moviePlayer1->play();
    }
}

// Dispatches on the sender's view tag, which must match one given in the constructor. A sender
// that is null or not a widget counts as tag 0 and falls through to doing nothing.
void ShareController::commonsharemethod(QObject* sender) {
    const auto* view = qobject_cast<const QWidget*>(sender);
    switch (view ? platform::viewTag(view) : 0) {
    case kMailTag:
        mailMovie();
        break;
    case kSaveTag:
        saveMovie();
        break;
    case kShareSheetTag:
        presentShareSheet();
        break;
    default:
        break;
    }
}

// The draft attaches the movie by file path, so a URL that is not a local file ends here with no
// mail.
void ShareController::mailMovie() {
    if (!shareurl.isLocalFile()) return;
    platform::MailDraft draft;
    draft.subject = QStringLiteral("My Video");
    draft.body = QStringLiteral("Video is attached");
    draft.attachments = {shareurl.toLocalFile()};
    QPointer<ShareController> self(this);
    // No composer that takes the mail: the button does nothing (the reason is logged).
    platform::composeMail(draft, [self](bool accepted, const QString&) {
        if (!self || !accepted) return;
        auto* alert = AlertController::alertControllerWithTitle(QStringLiteral("Mail"), kMailHandedText);
        alert->addAction(AlertAction{QStringLiteral("Ok"), AlertActionStyle::Default, nullptr});
        self->presentAlert(alert);
    });
}

void ShareController::saveMovie() {
    QPointer<ShareController> self(this);
    saveMovieToPhotoLibrary(shareurl, [self](const std::optional<photos::Error>& error) {
        if (self) self->saveFinished(error);
    });
}

// Runs for success and failure alike; an empty error means the movie was saved. The text shown is
// also kept in saveOutcome_.
void ShareController::saveFinished(const std::optional<photos::Error>& error) {
    saveOutcome_ = error ? toastTextForSave(error) : kShareSavedText;
    auto* alert = AlertController::alertControllerWithTitle(QString(), saveOutcome_);
    QPointer<ShareController> self(this);
    // The interstitial waits until the user has pressed OK, so it does not cover the outcome. It
    // is skipped when no ad has been delivered or the ad has no delegate to report its dismissal
    // to.
    alert->addAction(AlertAction{QStringLiteral("OK"), AlertActionStyle::Default, [self](const AlertAction&) {
                                     if (!self) return;
                                     if (self->interstitial && self->interstitial->fullScreenContentDelegate())
                                         self->interstitial->presentFromRootViewController(self);
                                 }});
    presentAlert(alert);
}

// Whether the sheet was taken is learned by reading its presenter back after the call. If that is
// not this screen, the sheet still belongs to this method and is deleted.
void ShareController::presentShareSheet() {
    auto* sheet = new platform::ActivityViewController({shareurl, QUrl()});
    sheet->setProperty("subject", QStringLiteral("My Video"));
    presentViewController(sheet, true);
    if (sheet->presentingViewController() != this) delete sheet;  // this screen was busy
}

// Builds one of two menus: a plain notice when no application is found for the file, otherwise an
// action sheet with one entry per application and a Cancel. A movie that is not a local file is
// looked up with an empty path.
void ShareController::shareOnInstagram() {
    const QString file = shareurl.isLocalFile() ? shareurl.toLocalFile() : QString();
    const QList<platform::DesktopApplication> apps = platform::applicationsForFile(file);
    AlertController* menu = nullptr;
    if (apps.isEmpty()) {
        menu = AlertController::alertControllerWithTitle(QStringLiteral("Open in"), kNoOpenInApplicationText);
        menu->addAction(AlertAction{QStringLiteral("OK"), AlertActionStyle::Default, nullptr});
    } else {
        menu = AlertController::alertControllerWithTitle(QStringLiteral("Open in"), QString(),
                                                         platform::AlertControllerStyle::ActionSheet);
        QPointer<ShareController> self(this);
        for (const platform::DesktopApplication& app : apps) {
            // The id and path are copied into the handler because the list of applications is
            // local and is gone by the time an entry is chosen.
            menu->addAction(AlertAction{app.name, AlertActionStyle::Default, [self, id = app.id, file](const AlertAction&) {
                                            QString why;
                                            if (platform::launchApplication(id, file, &why)) return;
                                            platform::log("Could not open the movie in %@: %@", id, why);
                                            // Launching and logging do not need the screen; only
                                            // the failure alert does, so its existence is checked
                                            // this late.
                                            if (!self) return;
                                            auto* failed = AlertController::alertControllerWithTitle(
                                                QStringLiteral("The movie could not be opened"), why);
                                            failed->addAction(AlertAction{QStringLiteral("OK"), AlertActionStyle::Default, nullptr});
                                            self->presentAlert(failed);
                                        }});
        }
        menu->addAction(AlertAction{QStringLiteral("Cancel"), AlertActionStyle::Cancel, nullptr});
    }
    openInMenu_ = menu;
    presentAlert(menu);
}

// Leaving takes a confirmation: only Yes dismisses the screen, and No has no handler. The Escape
// key comes the same way, since it presses backButton.
void ShareController::backbuttonaction(QObject* sender) {
    (void)sender;
    auto* alert = AlertController::alertControllerWithTitle(QStringLiteral("Warning!"),
                                                            QStringLiteral("All creation will be lost"));
    QPointer<ShareController> self(this);
    alert->addAction(AlertAction{QStringLiteral("Yes"), AlertActionStyle::Default, [self](const AlertAction&) {
                                     if (self) self->dismissViewControllerAnimated(true);
                                 }});
    alert->addAction(AlertAction{QStringLiteral("No"), AlertActionStyle::Default, nullptr});
    presentAlert(alert);
}

// Takes over the alert: it is either presented by this screen or deleted before the call returns.
// Callers must therefore add their actions first and not use the alert afterwards.
void ShareController::presentAlert(AlertController* alert) {
    presentViewController(alert, true);
    if (alert->presentingViewController() != this) delete alert;  // this screen was busy
}

// Until the callback runs, interstitial stays empty and saveFinished() shows no ad. Making this
// screen the delegate is what leads from the ad's dismissal to adDidDismissFullScreenContent().
void ShareController::instrilaadsCall() {
    ads::loadInterstitialFor(this, [this](std::shared_ptr<ads::InterstitialAd> ad) {
        interstitial = std::move(ad);
        interstitial->setFullScreenContentDelegate(this);
    });
}

// An ad that was merely closed leaves the user on this screen; only a tap on its action goes on to
// the editor.
void ShareController::adDidDismissFullScreenContent(ads::InterstitialAd& ad) {
    if (ad.wasActionTapped()) openEditorWithMovie();
}

// Reached from the interstitial and from the banner. Without a storyboard, or when it yields no
// editor, nothing happens.
void ShareController::openEditorWithMovie() {
    platform::ViewController* editor =
        storyboard() ? storyboard()->instantiateViewControllerWithIdentifier(QStringLiteral("EditVideoController")) : nullptr;
    if (!editor) return;
    // The movie is passed as a property by name, so the editor's class need not be known here. It
    // is set before presenting so that the editor already has it when it appears.
    editor->setProperty("editurl", shareurl);
    editor->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(editor, true);
    if (editor->presentingViewController() != this) delete editor;  // this screen was busy
}

// A screen 480 high gets no banner, and bannerView then stays null, which layoutViews() reads as
// leave to start the preview right under the title. A height of 812 puts the banner at 86, other
// heights at 65.
void ShareController::applyadd() {
    const QSize screen = platform::Screen::mainScreen().size();
    if (screen.height() != 480) {
        const int y = screen.height() == 812 ? 86 : 65;
        bannerView = new ads::BannerView(QRect(0, y, screen.width(), ads::kBannerHeight));
    }
    if (!bannerView) return;
    bannerView->setParent(this);
    bannerView->show();
    bannerView->setAdUnitID(ads::bannerAdUnitID());
    bannerView->setRootViewController(this);
    connect(bannerView, &ads::BannerView::actionTapped, this, [this] { openEditorWithMovie(); });
    bannerView->loadRequest(ads::Request::request());
}

void ShareController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

// Also runs from resizeEvent(), possibly before viewDidLoad(), so the preview and the banner are
// checked for null while the constructor's controls are not.
void ShareController::layoutViews() {
    const int w = width(), h = height();
    const int top = platform::Screen::mainScreen().statusBarHeight();
    backButton->setGeometry(8, top, 72, 40);
    // Keeps 80 free on both sides, the back button's 8 + 72 and the same again on the right, so
    // the title stays centred: at width 320 it runs from 80 to 240.
    sharelabel->setGeometry(80, top, qMax(0, w - 160), 40);
    // Two rows of two actions under the preview. The preview is a square as wide as the screen,
    // under the banner; where the screen is too short for both (320 x 480, which has no banner)
    // it starts under the title and shrinks, so that the actions always lie below it, whole.
    const int gap = 12;
    const int margin = 16;
    const int buttonWidth = qMax(0, (w - 2 * 24 - gap) / 2);
    const int buttonHeight = 44;
    const int rowsHeight = 2 * buttonHeight + gap;
    const int previewTop = bannerView ? kShareViewTop : top + 40 + 8;
    // The side is the height left over, limited to between 0 and the screen width. For 320 x 480
    // with no banner and a status bar of 20, previewTop is 68 and the side is 480 - 16 - 100 - 16
    // - 68 = 280. The rows then start at 364 and end at 464, which leaves the margin of 16 below
    // them.
    const int side = qBound(0, h - margin - rowsHeight - margin - previewTop, w);
    if (shareview) {
        shareview->setGeometry((w - side) / 2, previewTop, side, side);
        // The movie sits 20 inside the frame all round, so a side of 280 gives 240; the lower
        // limit stops a side under 40 from giving a negative size.
        avPlayerLayer1->setGeometry(20, 20, qMax(0, side - 40), qMax(0, side - 40));
        // viewDidLoad() keeps no member for the play button, so it is found by tag and centred
        // again on the moved preview.
        if (QWidget* play = platform::viewWithTag(this, kPlayButtonTag))
            play->move(shareview->geometry().center() - QPoint(kPlayButtonSide / 2, kPlayButtonSide / 2));
    }
    // The preview and play button are created after the banner and would otherwise lie above it
    // where they overlap.
    if (bannerView) bannerView->raise();
    const int rowsTop = previewTop + side + margin;
    // The two columns share the width left after margins of 24 and the gap: at width 320 the
    // buttons are 130 wide and start at 24 and 166.
    mailButton->setGeometry(24, rowsTop, buttonWidth, buttonHeight);
    saveButton->setGeometry(24 + buttonWidth + gap, rowsTop, buttonWidth, buttonHeight);
    shareSheetButton->setGeometry(24, rowsTop + buttonHeight + gap, buttonWidth, buttonHeight);
    openInButton->setGeometry(24 + buttonWidth + gap, rowsTop + buttonHeight + gap, buttonWidth, buttonHeight);
}

}  // namespace vf::result
