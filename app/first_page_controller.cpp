#include "app/first_page_controller.h"

#include "app/sample_movie_controller.h"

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

#include <QGraphicsDropShadowEffect>

namespace vf::app {

using platform::Bundle;
using platform::Button;
using platform::ControlState;

namespace {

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

FirstPageController::FirstPageController(QWidget* parent) : ViewController(parent) {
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
    playSampleButton = new Button(this);
    playSampleButton->setObjectName(QStringLiteral("playSampleButton"));
    playSampleButton->setToolTip(QStringLiteral("Play the sample movie"));
    playSampleButton->setCursor(Qt::PointingHandCursor);
    connect(playSampleButton, &QAbstractButton::clicked, this, [this] { playSampleAction(playSampleButton); });
}

void FirstPageController::viewDidLoad() {
    ViewController::viewDidLoad();
    navigationItem()->setTitle(QStringLiteral("Video Filters"));
    if (platform::NavigationController* nav = navigationController()) {
        // Only the colour: the title keeps the bar's default font.
        nav->navigationBar()->setTitleTextAttributes({kAccentColor, std::nullopt});
    }
    const bool tall = platform::Screen::mainScreen().bounds().height() >= 812;
    homeBg->setImage(Bundle::main().imageNamed(tall ? QStringLiteral("homeBgX") : QStringLiteral("homeBg")));
    layoutViews();
}

void FirstPageController::viewWillAppear(bool animated) {
    (void)animated;
    ViewController::viewWillAppear(true);
    probtn->setImage(Bundle::main().imageNamed(QStringLiteral("ic_more")), ControlState::Normal);
    probtn->setImage(Bundle::main().imageNamed(QStringLiteral("ic_more1")), ControlState::Highlighted);
    // The more-apps button shows only once there is an address for it to open.
    const bool hasAddress = !platform::moreAppsURL().isEmpty();
    navigationItem()->setRightBarButtonItem(hasAddress ? probtn : nullptr);
    if (!hasAddress) probtn->hide();
}

void FirstPageController::videoEditAction(QObject* sender) {
    (void)sender;
    auto* picker = new platform::ImagePickerController;
    picker->setSourceType(platform::ImagePickerSourceType::PhotoLibrary);
    picker->setMediaTypes({platform::kMediaTypeMovie});
    picker->setDelegate(this);
    picker->setEditing(false);
    picker->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(picker, true);
    if (picker->presentingViewController() != this) delete picker;  // this screen was busy
}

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

void FirstPageController::imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController* picker,
                                                                             const QVariantMap& info) {
    myurl = info.value(platform::kImagePickerMediaURL).toUrl();
    picker->dismissViewControllerAnimated(true, [this] { presentEditor(); });
}

void FirstPageController::presentEditor() {
    platform::ViewController* editor =
        storyboard()->instantiateViewControllerWithIdentifier(QStringLiteral("EditVideoController"));
    if (!editor) return;
    editor->setProperty("editurl", myurl);
    editor->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(editor, true, [] {});
    if (editor->presentingViewController() != this) delete editor;
}

void FirstPageController::prepareForSegue(platform::StoryboardSegue& segue, QObject* sender) {
    ViewController::prepareForSegue(segue, sender);
    if (segue.identifier == QStringLiteral("editcontrol") && segue.destination)
        segue.destination->setProperty("editurl", myurl);
}

void FirstPageController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

void FirstPageController::layoutViews() {
    homeBg->setGeometry(rect());
    // The two buttons sit in the open lower part of the background, above its waves.
    const int w = qMin(width() - 64, 300);
    const int h = 54;
    const int x = (width() - w) / 2;
    // A short screen brings them closer to the bottom, clear of the cards above.
    const int bottomMargin = int(height() * 0.16 * qMin(1.0, height() / 600.0));
    cameraButton->setGeometry(x, height() - bottomMargin - h, w, h);
    galleryButton->setGeometry(x, cameraButton->y() - 16 - h, w, h);
    // The play badge is part of the background picture: the button follows where the picture,
    // filling the view, puts it.
    const QImage bg = homeBg->image();
    if (!bg.isNull() && width() > 0 && height() > 0) {
        const QSizeF picture = bg.deviceIndependentSize();
        const double scale = qMax(width() / picture.width(), height() / picture.height());
        const QPointF offset((width() - picture.width() * scale) / 2, (height() - picture.height() * scale) / 2);
        const QPointF centre = offset + QPointF(picture.width() * kBadgeCentre.x(), picture.height() * kBadgeCentre.y()) * scale;
        const double radius = picture.width() * kBadgeRadius * scale;
        playSampleButton->setGeometry(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)).toRect());
    }
    playSampleButton->raise();
}

}  // namespace vf::app
