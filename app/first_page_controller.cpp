/*
 * Runs the home screen and brings a movie from several sources to the editor. A pick or recording
 * goes straight to presentEditor, while a dropped file or one chosen with the Open key is imported
 * first and then passes through openMovie, which probes it and may ask the user. On these paths
 * myurl holds the chosen movie and must be set before presentEditor reads it. Each screen or alert
 * made here is presented and then checked: if the presenter did not take it, it is deleted on the
 * spot.
 */
#include "app/first_page_controller.h"

#include "app/sample_movie_controller.h"

#include "platform/key_commands.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/image_view.h"
#include "platform/navigation_bar.h"
#include "platform/navigation_controller.h"
#include "platform/navigation_item.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"

#include "platform/alert_controller.h"
#include "platform/log.h"
#include "platform/photos/movie_probe.h"
#include "platform/picker/movie_import.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>

namespace vf::app {

using platform::Bundle;
using platform::Button;
using platform::ControlState;

namespace {

// The corner radius of 27 is half the height of 54 that layoutViews gives these buttons, so their
// ends are full half circles; change the two together. The button takes ownership of the shadow
// effect.
Button* bigButton(QWidget* parent, const QString& title, const QColor& fill, const QColor& text) {
    auto* b = new Button(parent);
    b->setTitle(title);
    b->setTitleColor(text);
    b->setBackgroundColor(fill);
    b->setCornerRadius(27);
    QFont f = Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 18);
    f.setWeight(QFont::DemiBold);
    b->setFont(f);
    auto* shadow = new QGraphicsDropShadowEffect(b);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(120, 0, 90, 70));
    b->setGraphicsEffect(shadow);
    return b;
}

// Where the background pictures ("homeBg", "homeBgX") paint the play badge on the front card:
// its centre as a fraction of the picture's size and its radius as a fraction of its width.
constexpr QPointF kBadgeCentre(0.5, 0.34);
constexpr double kBadgeRadius = 0.08;

}  // namespace

// All the views except the drop hint are created here rather than in viewDidLoad, because
// resizeEvent calls layoutViews, which uses them without null checks.
FirstPageController::FirstPageController(QWidget* parent) : ViewController(parent) {
    setAcceptDrops(true);  // a movie file dropped here is imported and edited
    homeBg = new platform::ImageView(this);
    homeBg->setContentMode(platform::ContentMode::ScaleAspectFill);
    probtn = new Button;  // shown in the navigation bar
    probtn->setFixedSize(30, 30);
    probtn->setObjectName(QStringLiteral("probtn"));
    galleryButton = bigButton(this, QStringLiteral("Gallery"), kAccentColor, Qt::white);
    galleryButton->setObjectName(QStringLiteral("galleryButton"));
    cameraButton = bigButton(this, QStringLiteral("Camera"), Qt::white, kAccentColor);
    cameraButton->setObjectName(QStringLiteral("cameraButton"));
    connect(galleryButton, &QAbstractButton::clicked, this, [this] { videoEditAction(galleryButton); });
    connect(cameraButton, &QAbstractButton::clicked, this, [this] { captureBtnaction(cameraButton); });
    connect(probtn, &QAbstractButton::clicked, this, [this] { probtnaction(probtn); });
    myVideosButton = new Button(this);
    myVideosButton->setObjectName(QStringLiteral("myVideosButton"));
    myVideosButton->setTitle(QStringLiteral("My Videos"));
    myVideosButton->setTitleColor(kAccentColor);
    QFont myVideosFont = Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 16);
    myVideosFont.setWeight(QFont::DemiBold);
    myVideosFont.setUnderline(true);
    myVideosButton->setFont(myVideosFont);
    connect(myVideosButton, &QAbstractButton::clicked, this, [this] { myVideosAction(myVideosButton); });
    playSampleButton = new Button(this);
    playSampleButton->setObjectName(QStringLiteral("playSampleButton"));
    playSampleButton->setToolTip(QStringLiteral("Play the sample movie"));
    playSampleButton->setCursor(Qt::PointingHandCursor);
    connect(playSampleButton, &QAbstractButton::clicked, this, [this] { playSampleAction(playSampleButton); });
    probtn->setAccessibleName(QStringLiteral("More apps"));
    playSampleButton->setAccessibleName(QStringLiteral("Play the sample movie"));
    // An empty name from the chooser starts no import.
    platform::addKeyCommand(this, QKeySequence::Open, QStringLiteral("Import a movie from disk and edit it"), [this] {
        const QString file = platform::chooseMovieFile(this);
        if (!file.isEmpty()) importAndOpen(file);
    });
}

void FirstPageController::viewDidLoad() {
    ViewController::viewDidLoad();
    navigationItem()->setTitle(QStringLiteral("Video Filters"));
    if (platform::NavigationController* nav = navigationController()) {
        // Only the colour: the title keeps the bar's default font.
        nav->navigationBar()->setTitleTextAttributes({kAccentColor, std::nullopt});
    }
    // Picked once, when the view loads: a height of 812 or more gets "homeBgX", 811 gets "homeBg".
    // Later resizing scales the chosen picture but does not switch it.
    const bool tall = platform::Screen::mainScreen().bounds().height() >= 812;
    homeBg->setImage(Bundle::main().imageNamed(tall ? QStringLiteral("homeBgX") : QStringLiteral("homeBg")));
    // Needed again after the picture is set, since the play badge button cannot be placed while
    // the image is null.
    layoutViews();
}

void FirstPageController::viewWillAppear(bool animated) {
    (void)animated;
    ViewController::viewWillAppear(true);
    probtn->setImage(Bundle::main().imageNamed(QStringLiteral("ic_more")), ControlState::Normal);
    probtn->setImage(Bundle::main().imageNamed(QStringLiteral("ic_more1")), ControlState::Highlighted);
    // The more-apps button shows only once there is an address for it to open.
    const bool hasAddress = !platform::moreAppsURL().isEmpty();
    // Checked at each appearance, so a change in the address shows the next time this screen
    // appears.
    navigationItem()->setRightBarButtonItem(hasAddress ? probtn : nullptr);
    if (!hasAddress) probtn->hide();
}

// Returns as soon as the picker is presented. The chosen movie arrives later through the delegate
// call imagePickerControllerDidFinishPickingMediaWithInfo.
void FirstPageController::videoEditAction(QObject* sender) {
    (void)sender;
    auto* picker = new platform::ImagePickerController;
    picker->setSourceType(platform::ImagePickerSourceType::PhotoLibrary);
    picker->setMediaTypes({platform::kMediaTypeMovie});
    picker->setDelegate(this);
    picker->setEditing(false);
    picker->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(picker, true);
    // Has to follow the present call: only then does the picker's presenter tell whether it was
    // taken. A refused picker has no other owner here and would leak.
    if (picker->presentingViewController() != this) delete picker;  // this screen was busy
}

// Without a camera the button does nothing and shows no message. Otherwise the recording comes
// back through the same delegate call as a gallery pick.
void FirstPageController::captureBtnaction(QObject* sender) {
    (void)sender;
    if (!platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera)) return;
    auto* picker = new platform::ImagePickerController;
    picker->setDelegate(this);
    picker->setAllowsEditing(false);
    picker->setVideoQuality(platform::ImagePickerQuality::High);
    picker->setSourceType(platform::ImagePickerSourceType::Camera);
    picker->setMediaTypes({platform::kMediaTypeMovie});
    picker->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(picker, true);
    if (picker->presentingViewController() != this) delete picker;
}

void FirstPageController::probtnaction(QObject* sender) {
    (void)sender;
    platform::openURL(platform::moreAppsURL());  // failures are not reported
}

void FirstPageController::playSampleAction(QObject* sender) {
    (void)sender;
    auto* player = new SampleMovieController;
    presentViewController(player, true);
    if (player->presentingViewController() != this) delete player;  // this screen was busy
}

void FirstPageController::myVideosAction(QObject* sender) {
    (void)sender;
    platform::ViewController* list =
        storyboard()->instantiateViewControllerWithIdentifier(QStringLiteral("MyVideosController"));
    // A storyboard that yields no such screen leaves the home screen as it is.
    if (!list) return;
    list->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(list, true, [] {});
    if (list->presentingViewController() != this) delete list;
}

// The editor is presented from the dismissal's completion, not right after the call, because this
// screen cannot present another one while the picker is still over it. The picked movie is not
// probed here, unlike in openMovie.
void FirstPageController::imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController* picker,
                                                                             const QVariantMap& info) {
    myurl = info.value(platform::kImagePickerMediaURL).toUrl();
    picker->dismissViewControllerAnimated(true, [this] { presentEditor(); });
}

// Expects myurl to be set and nothing to be presented over this screen; callers dismiss first and
// call this from the completion.
void FirstPageController::presentEditor() {
    platform::ViewController* editor =
        storyboard()->instantiateViewControllerWithIdentifier(QStringLiteral("EditVideoController"));
    if (!editor) return;
    // Set before presenting, so the editor has its movie by the time it is shown. The same
    // property is what isEditorShown later looks for.
    editor->setProperty("editurl", myurl);
    editor->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(editor, true, [] {});
    if (editor->presentingViewController() != this) delete editor;
}

// The probe comes before anything is dismissed or myurl is changed, so an unreadable file costs
// the user a message and leaves the open screens and their edits alone.
void FirstPageController::openMovie(const QUrl& movie) {
    const QString path = movie.toLocalFile();
    const photos::ProbeOutcome probe = photos::probeMovie(path.toStdString());
    if (!probe.facts) {
        platform::log("Can't open %@: %@", path, QString::fromStdString(probe.problem));
        showMovieProblem(QStringLiteral("Can't Open Movie"),
                         QStringLiteral("%1 is not a movie Video Filters can read: %2.")
                             .arg(QFileInfo(path).fileName(), QString::fromStdString(probe.problem)));
        return;
    }
    // With no editor open there are no edits to lose, so a picker, the sample player or the movie
    // list is closed without asking.
    if (!isEditorShown()) {
        myurl = movie;
        replaceShownScreensWithEditor();
        return;
    }
    // An editor is open: its edits go when it makes way, so that is the user's choice.
    auto* alert = platform::AlertController::alertControllerWithTitle(
        QStringLiteral("Open Another Movie?"),
        QStringLiteral("%1 replaces the movie being edited, and its edits are lost.")
            .arg(QFileInfo(path).fileName()));
    // Has no handler: myurl changes only in the "Open" handler below, so after this choice it
    // still names the earlier movie.
    alert->addAction({QStringLiteral("Keep Editing"), platform::AlertActionStyle::Cancel, {}});
    // The handler runs after openMovie has returned, so it captures its own copy of the movie
    // rather than a reference.
    alert->addAction({QStringLiteral("Open"), platform::AlertActionStyle::Destructive,
                      [this, movie](const platform::AlertAction&) {
                          myurl = movie;
                          replaceShownScreensWithEditor();
                      }});
    // Not null here, because isEditorShown found a screen in this chain. The alert goes on the
    // topmost screen, as the ones below it are already presenting something.
    platform::ViewController* top = presentedViewController()->topPresentedViewController();
    top->presentViewController(alert, true);
    if (alert->presentingViewController() != top) delete alert;
}

// Only one editor: whatever is shown over this screen (a picker, an editor with another movie)
// makes way first.
void FirstPageController::replaceShownScreensWithEditor() {
    if (presentedViewController()) {
        // Not animated, and the editor waits for the completion: presenting it while the old
        // screen is still up would be refused and the new editor deleted.
        dismissViewControllerAnimated(false, [this] { presentEditor(); });
    } else {
        presentEditor();
    }
}

// An editing screen carries the movie it edits as "editurl".
bool FirstPageController::isEditorShown() const {
    // Walks the whole chain, not just the first screen, so an editor is found even when it has
    // another screen over it. With home, editor and an alert on top, the first step already
    // returns true.
    for (platform::ViewController* shown = presentedViewController(); shown; shown = shown->presentedViewController()) {
        if (shown->property("editurl").isValid()) return true;
    }
    return false;
}

// The outcome arrives in the callback. On success the URL passed on is that of the library's
// asset, not of the file given, and openMovie still applies its probe and its question about an
// open editor.
void FirstPageController::importAndOpen(const QString& file) {
    platform::importMovieFile(file, this, [this](const photos::Result<photos::Asset>& imported) {
        if (!imported) {
            const QString why = QString::fromStdString(imported.error().description);
            platform::log("Import failed: %@", why);
            showMovieProblem(QStringLiteral("Import Failed"), why);
            return;
        }
        openMovie(QUrl::fromLocalFile(QString::fromStdString(imported.value().fileURL.string())));
    });
}

// Used for both probe and import failures, which can come up while other screens are open.
void FirstPageController::showMovieProblem(const QString& title, const QString& why) {
    auto* alert = platform::AlertController::alertControllerWithTitle(title, why);
    alert->addAction({QStringLiteral("OK"), platform::AlertActionStyle::Cancel, {}});
    // Over this screen, or over whatever is shown on it.
    platform::ViewController* top = presentedViewController() ? presentedViewController()->topPresentedViewController() : this;
    top->presentViewController(alert, true);
    if (alert->presentingViewController() != top) delete alert;
}

// The label is made on the first call and reused. Its geometry is set on every call, so it fits
// the current size: a 400 by 800 screen gives a hint of 360 by 760 at (20, 20).
void FirstPageController::showDropHint(bool shown) {
    if (!dropHint_) {
        dropHint_ = new QLabel(QStringLiteral("Drop the movie here to edit it"), this);
        dropHint_->setObjectName(QStringLiteral("dropHint"));
        dropHint_->setAlignment(Qt::AlignCenter);
        dropHint_->setWordWrap(true);
        // The hint covers nearly the whole screen, so it must not catch the pointer in place of
        // the widgets under it.
        dropHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 20);
        f.setWeight(QFont::DemiBold);
        dropHint_->setFont(f);
        dropHint_->setStyleSheet(QStringLiteral("color: rgb(178, 2, 142); background: rgba(255, 255, 255, 215);"
                                                "border: 3px dashed rgb(178, 2, 142); border-radius: 24px;"));
    }
    dropHint_->setGeometry(rect().adjusted(20, 20, -20, -20));
    dropHint_->setVisible(shown);
    if (shown) dropHint_->raise();
}

// A drag without usable files is left unaccepted, so Qt sends this screen no move or drop for it
// and the hint stays away.
void FirstPageController::dragEnterEvent(QDragEnterEvent* event) {
    if (platform::draggedFiles(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    showDropHint(true);
}

void FirstPageController::dragLeaveEvent(QDragLeaveEvent* event) {
    ViewController::dragLeaveEvent(event);
    showDropHint(false);
}

void FirstPageController::dragMoveEvent(QDragMoveEvent* event) {
    if (!platform::draggedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FirstPageController::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the hint has to be hidden here, even when no file
    // turns out to be usable.
    showDropHint(false);
    const QStringList files = platform::draggedFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    importAndOpen(files.first());  // one movie is edited at a time: the first one dropped
}

// Gives the destination of "editcontrol" the same input that presentEditor sets by hand. Other
// transitions pass through with only the base class's handling.
void FirstPageController::prepareForSegue(platform::StoryboardSegue& segue, QObject* sender) {
    ViewController::prepareForSegue(segue, sender);
    if (segue.identifier == QStringLiteral("editcontrol") && segue.destination)
        segue.destination->setProperty("editurl", myurl);
}

void FirstPageController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

// Places everything by hand from the current size. For a 360 by 640 view the buttons are 296 wide
// at x 32, the bottom margin is 102, and the tops are 484 for Camera, 414 for Gallery and 547 for
// My Videos.
void FirstPageController::layoutViews() {
    homeBg->setGeometry(rect());
    // The two buttons sit in the open lower part of the background, above its waves.
    const int w = qMin(width() - 64, 300);
    const int h = 54;
    const int x = (width() - w) / 2;
    // A short screen brings them closer to the bottom, clear of the cards above.
    const int bottomMargin = int(height() * 0.16 * qMin(1.0, height() / 600.0));
    // Below a height of 600 the margin shrinks faster than the height: at 400 it is 42, where a
    // plain 16 percent would give 64. Camera is placed first because the next two are positioned
    // from it.
    cameraButton->setGeometry(x, height() - bottomMargin - h, w, h);
    galleryButton->setGeometry(x, cameraButton->y() - 16 - h, w, h);
    myVideosButton->setGeometry(x, cameraButton->geometry().bottom() + 10, w, 36);
    // The play badge is part of the background picture: the button follows where the picture,
    // filling the view, puts it.
    const QImage bg = homeBg->image();
    // The image is null until viewDidLoad sets it, and dividing by its size would then fail.
    if (!bg.isNull() && width() > 0 && height() > 0) {
        const QSizeF picture = bg.deviceIndependentSize();
        // The larger ratio makes the picture cover the view, as ScaleAspectFill does, and the
        // overflow is split evenly. A 400 by 800 picture in a 360 by 640 view scales by 0.9 to 360
        // by 720, giving an offset of (0, -40), a badge centre of (180, 204.8) and a radius of
        // 28.8. A different content mode would need different arithmetic here.
        const double scale = qMax(width() / picture.width(), height() / picture.height());
        const QPointF offset((width() - picture.width() * scale) / 2, (height() - picture.height() * scale) / 2);
        const QPointF centre = offset + QPointF(picture.width() * kBadgeCentre.x(), picture.height() * kBadgeCentre.y()) * scale;
        const double radius = picture.width() * kBadgeRadius * scale;
        playSampleButton->setGeometry(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)).toRect());
    }
    playSampleButton->raise();
}

}  // namespace vf::app
