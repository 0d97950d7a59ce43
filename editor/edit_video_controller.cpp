#include "editor/edit_video_controller.h"
#include "editor/editor_keys.h"
#include "platform/key_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <utility>

#include "VideoResources/CustomFlowLayout/custom_image_flow_layout.h"
#include "app/app_delegate.h"
#include "editor/movie_history.h"
#include "editor/render/crop_export.h"
#include "editor/render/sound_renders.h"
#include "media/asset.h"
#include "media/export_session.h"
#include "media/image_generator.h"
#include "media/orientation.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/crop_view.h"
#include "platform/animated_image_view.h"
#include "platform/image_view.h"
#include "platform/log.h"
#include "platform/navigation_bar.h"
#include "platform/navigation_item.h"
#include "platform/player/player_layer.h"
#include "platform/player/player_view_controller.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"
#include "platform/progress_indicator.h"
#include "platform/render_progress.h"
#include "platform/property_list.h"
#include "platform/screen.h"
#include "platform/sticker_view.h"
#include "platform/storyboard.h"
#include "platform/view_tags.h"

namespace vf::editor {

namespace {

constexpr int kToolBarHeight = 70;
constexpr int kTrimmerHeight = 50;
constexpr int kPanelHeight = 150;
constexpr int kTextPanelHeight = 300;     // at most; a short screen gets a lower one
constexpr int kMinTextPanelHeight = 190;
constexpr double kTextPanelShare = 0.27;  // of the height above the tool bar
constexpr int kStageGap = 6;
constexpr int kPanelHeaderHeight = 44;
constexpr int kStripHeight = 96;
// The shortest window the trimmer's handles leave for playback.
constexpr double kShortestPlaybackWindow = 0.5;

// Runs `work` when `receiver`'s event loop next turns, unless the receiver is gone by then.
void later(QObject* receiver, int ms, std::function<void()> work) {
    QTimer::singleShot(ms, receiver, std::move(work));
}

platform::Button* makeTextButton(QWidget* parent, const QString& title, QColor color) {
    auto* b = new platform::Button(parent);
    b->setTitle(title);
    b->setTitleColor(color);
    QFont f = b->font();
    f.setPixelSize(17);
    b->setFont(f);
    return b;
}

// A panel: white, with a cancel and an apply button in its header and a strip below.
QWidget* makePanel(QWidget* parent, const QString& title, platform::Button** cancel, platform::Button** apply) {
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    if (cancel) {
        *cancel = makeTextButton(panel, QStringLiteral("Cancel"), QColor(0, 122, 255));
        (*cancel)->setGeometry(8, 0, 80, kPanelHeaderHeight);
    }
    if (apply) {
        *apply = makeTextButton(panel, QStringLiteral("Apply"), QColor(0, 122, 255));
        (*apply)->setObjectName(QStringLiteral("apply"));
    }
    auto* label = new QLabel(title, panel);
    label->setObjectName(QStringLiteral("panelTitle"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = platform::Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 15);
    label->setFont(f);
    return panel;
}

void layoutPanelHeader(QWidget* panel) {
    const int w = panel->width();
    if (auto* apply = panel->findChild<platform::Button*>(QStringLiteral("apply"), Qt::FindDirectChildrenOnly))
        apply->setGeometry(w - 88, 0, 80, kPanelHeaderHeight);
    if (auto* title = panel->findChild<QLabel*>(QStringLiteral("panelTitle"), Qt::FindDirectChildrenOnly))
        title->setGeometry(96, 0, std::max(0, w - 192), kPanelHeaderHeight);
}

}  // namespace

EditVideoController::EditVideoController(QWidget* parent) : ViewController(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    history_ = std::make_unique<MovieHistory>(
        platform::temporaryPath(QStringLiteral("EditHistory-%1-%2")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(quintptr(this), 0, 16)));
    buildViews();
}

EditVideoController::~EditVideoController() = default;

// ---------------------------------------------------------------------------------------------
// Views

void EditVideoController::buildViews() {
    navigationBar = new platform::NavigationBar(this);
    backButton = makeTextButton(this, QStringLiteral("\u2039 Back"), QColor(0, 122, 255));
    connect(backButton, &QAbstractButton::clicked, this, [this] { backBtn(backButton); });
    auto* right = new QWidget(this);
    undoButton = makeTextButton(right, QStringLiteral("Undo"), QColor(0, 122, 255));
    undoButton->setGeometry(0, 0, 60, 44);
    connect(undoButton, &QAbstractButton::clicked, this, [this] { undoAction(undoButton); });
    doneButton = makeTextButton(right, QStringLiteral("Done"), QColor(0, 122, 255));
    doneButton->setGeometry(60, 0, 60, 44);
    connect(doneButton, &QAbstractButton::clicked, this, [this] { donebuttonpress(doneButton); });
    right->setFixedSize(120, 44);
    navigationItem()->setLeftBarButtonItem(backButton);
    navigationItem()->setRightBarButtonItem(right);
    navigationItem()->setHidesBackButton(true);

    playerview = new QWidget(this);
    playerview->setObjectName(QStringLiteral("playerview"));
    playerview->installEventFilter(this);

    showratioview = new platform::CropView(this);
    showgifview = new QWidget(this);
    showgifimageview = new platform::ImageView(showgifview);
    showgifimageview->setContentMode(platform::ContentMode::ScaleToFill);
    showgifupperimageview = new platform::AnimatedImageView(showgifview);
    showgifupperimageview->setContentMode(platform::ContentMode::ScaleToFill);
    showfilterview = new QWidget(this);
    showtextview = new QWidget(this);
    mergetextview = new QWidget(showtextview);

    trimmerView = new platform::TrimmerView(this);

    editscrollview = new ScrollView(this);

    ratioview = makePanel(this, QStringLiteral("Ratio"), &ratioCancelButton, &ratioApplyButton);
    ratioscrollview = new ScrollView(ratioview);
    connect(ratioCancelButton, &QAbstractButton::clicked, this, [this] { ratiobackbutton(ratioCancelButton); });
    connect(ratioApplyButton, &QAbstractButton::clicked, this, [this] { ratioDoneBtn(ratioApplyButton); });

    gifview = makePanel(this, QStringLiteral("Magic"), &gifCancelButton, &gifApplyButton);
    gifscrollview = new ScrollView(gifview);
    connect(gifCancelButton, &QAbstractButton::clicked, this, [this] { gifdonebutton(gifCancelButton); });
    connect(gifApplyButton, &QAbstractButton::clicked, this, [this] { doneGifBtn(gifApplyButton); });

    filterview = makePanel(this, QStringLiteral("Filter"), &filterCancelButton, &filterApplyButton);
    filterscrollview = new ScrollView(filterview);
    buildColourFilterPanel();

    Stickertextview = makePanel(this, QStringLiteral("Text"), nullptr, nullptr);
    stickertextcollection =
        new platform::CollectionView(std::make_unique<videoresources::CustomImageFlowLayout>(), Stickertextview);
    buildTextPanel();

    playbackTimeCheckerTimer = nullptr;
    updateUndoButton();
}

int EditVideoController::panelHeight(const QWidget* panel) const {
    if (panel != Stickertextview) return kPanelHeight;
    // The text panel leaves the picture (and the caption being placed) room above it, under
    // the navigation bar and over the tool bar it stands on.
    return std::clamp(int(editscrollview->y() * kTextPanelShare), kMinTextPanelHeight, kTextPanelHeight);
}

QRect EditVideoController::panelFrame(QWidget* panel, const LayoutConstraint& constraint) const {
    // An open panel stands on the tool bar, which stays in reach: another tool can be opened
    // from under any panel (and closes it).
    const int h = panelHeight(panel);
    return QRect(0, int(std::lround(editscrollview->y() - h + constraint.constant)), width(), h);
}

void EditVideoController::layoutStage() {
    // The previews sit between the navigation bar and the trimmer, and above their panel when it
    // is open: each tool's preview always keeps the size it has beside its open panel, so what
    // the user frames or places in it keeps its place; the player gives way to any open panel.
    const int top = navigationBar->geometry().bottom() + 1;
    const int stageBottom = trimmerView->y() - kStageGap;
    const auto above = [&](int bottom) { return QRect(0, top, width(), std::max(0, std::min(stageBottom, bottom) - top)); };
    const std::pair<QWidget*, QWidget*> previews[] = {{showratioview, ratioview},
                                                      {showgifview, gifview},
                                                      {showfilterview, filterview},
                                                      {showtextview, Stickertextview}};
    int playerBottom = stageBottom;
    for (auto [preview, panel] : previews) {
        const int openTop = editscrollview->y() - panelHeight(panel) - kStageGap;
        preview->setGeometry(above(openTop));
        const LayoutConstraint& constraint = panel == ratioview   ? ratioViewBottomConstraint
                                             : panel == gifview   ? magicViewBottomConstraint
                                             : panel == filterview ? filterViewBottomConstraint
                                                                   : stickerTextViewBottomConstraint;
        if (constraint.constant <= 0) playerBottom = std::min(playerBottom, openTop);
    }
    playerview->setGeometry(above(playerBottom));
    if (stickerTextViewBottomConstraint.constant <= 0) captionPlacementPicture = pictureRectInPlayer();
    for (QWidget* child : playerview->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == playbutton) child->move(playerview->width() / 2 - 25, playerview->height() / 2 - 25);
        else if (!qobject_cast<platform::StickerView*>(child)) child->setGeometry(playerview->rect());
        // (A caption placed on the player keeps the frame the user gave it.)
    }
    colourButton->setGeometry(width() - 88, top + 8, 80, 32);  // colour filter panel
    colourButton->raise();
}

void EditVideoController::layoutViews() {
    const int w = width(), h = height();
    const int status = platform::Screen::mainScreen().statusBarHeight();
    const int bottomInset = h >= 812 ? 34 : 0;
    navigationBar->setGeometry(0, status, w, platform::NavigationBar::kHeight);
    navigationBar->showItem(navigationItem(), false);
    const int toolY = h - bottomInset - kToolBarHeight;
    editscrollview->setGeometry(0, toolY, w, kToolBarHeight);
    if (editscrollview->contentSize().isValid())
        editscrollview->setContentSize(QSize(editscrollview->contentSize().width(), kToolBarHeight));
    const int trimY = toolY - kTrimmerHeight - kStageGap;
    trimmerView->setGeometry(8, trimY, w - 16, kTrimmerHeight);
    layoutStage();
    for (QWidget* panel : {ratioview, gifview, filterview, Stickertextview}) layoutPanelHeader(panel);
    ratioscrollview->setGeometry(0, kPanelHeaderHeight + 4, w, kStripHeight);
    gifscrollview->setGeometry(0, kPanelHeaderHeight + 4, w, kStripHeight);
    filterscrollview->setGeometry(0, kPanelHeaderHeight + 4, w, kStripHeight);
    layoutTextViews();
    layoutPanels(0);
}

void EditVideoController::layoutPanels(int milliseconds, QEasingCurve::Type curve) {
    const std::pair<QWidget*, const LayoutConstraint*> panels[] = {{ratioview, &ratioViewBottomConstraint},
                                                                   {gifview, &magicViewBottomConstraint},
                                                                   {filterview, &filterViewBottomConstraint},
                                                                   {Stickertextview, &stickerTextViewBottomConstraint}};
    for (auto [panel, constraint] : panels) {
        panel->raise();
        const QRect target = panelFrame(panel, *constraint);
        if (panel == Stickertextview) layoutTextViews();  // its grid fills the panel's height
        // The constants say where each panel belongs: a slide still heading elsewhere (an
        // earlier layout's, or one that put the panel away) stops here.
        bool headingThere = false;
        for (auto* slide : panel->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly)) {
            if (slide->state() != QAbstractAnimation::Running) continue;
            if (slide->endValue().toRect() == target) headingThere = true;
            else slide->stop();
        }
        if (headingThere) continue;
        if (milliseconds <= 0 || !isVisible()) {
            panel->setGeometry(target);
            continue;
        }
        if (panel->geometry() == target) continue;
        auto* anim = new QPropertyAnimation(panel, "geometry", panel);
        anim->setDuration(milliseconds);
        anim->setEasingCurve(curve);
        anim->setEndValue(target);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The open panel stands above the others (one panel is open at a time; any still sliding
    // away goes underneath it).
    for (auto [panel, constraint] : panels)
        if (constraint->constant <= 0) panel->raise();
    layoutStage();
}

void EditVideoController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

void EditVideoController::updateUndoButton() {
    if (!undoButton) return;
    const bool can = history_ && history_->canUndo();
    undoButton->setEnabled(can);
    undoButton->setTitleColor(can ? QColor(0, 122, 255) : QColor(170, 170, 170));
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void EditVideoController::viewDidLoad() {
    ViewController::viewDidLoad();
    instrilaadsCall();
    playerview->setVisible(true);
    showgifview->setVisible(false);
    showfilterview->setVisible(false);
    showtextview->setVisible(false);
    showratioview->setVisible(false);

    myurl = QUrl();
    blurVideoUrl = QUrl();
    demoUrl = QUrl();
    navigationItem()->setTitle(QStringLiteral("Edit Video"));
    installEditorKeys(this);

    appdelegate = app::AppDelegate::shared();

    gifarray.clear();
    for (int i = 1; i <= 10; ++i) gifarray << QStringLiteral("th_%1.gif").arg(i);
    ratioarray = {QStringLiteral("Original"), QStringLiteral("1:1"), QStringLiteral("3:5"), QStringLiteral("4:5"),
                  QStringLiteral("9:16")};
    currentstickerTag = 1700;

    const QString plist = platform::Bundle::main().pathForResource(QStringLiteral("Birthday"), QStringLiteral("plist"));
    templatetextarray.clear();
    if (const auto root = platform::readPropertyList(plist)) {
        for (const QVariant& v : root->toMap().value(QStringLiteral("Value")).toList()) templatetextarray << v.toString();
    }
    stickertextarray.clear();
    for (int i = 1; i <= 30; ++i) stickertextarray << QStringLiteral("s_%1").arg(i);
    editarray = {QStringLiteral("ratio"), QStringLiteral("magic"), QStringLiteral("music"),
                 QStringLiteral("filter"), QStringLiteral("sticker"), QStringLiteral("trim")};
    editarray1 = {QStringLiteral("ratio1"), QStringLiteral("magic1"), QStringLiteral("music1"),
                  QStringLiteral("filter1"), QStringLiteral("sticker1"), QStringLiteral("trim1")};
    editlabelarray = {QStringLiteral("Ratio"), QStringLiteral("Magic"), QStringLiteral("Music"),
                      QStringLiteral("Filter"), QStringLiteral("Sticker"), QStringLiteral("Trim")};

    myurl = editurl;
    demoUrl = editurl;
    history_->record(myurl, demoUrl);
    updateUndoButton();

    buildToolBar();
    layoutViews();
    presentCurrentMovie();
}

void EditVideoController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    grabFirstFrame([this](const QImage& frame) { showratioview->setImage(frame); });
    // Back from a child screen with a panel still open, that panel's choice is still pending.
    mainbuttontag = openPanelTag();
}

void EditVideoController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (playerViewController && playerViewController->player()) playerViewController->player()->pause();
}

// ---------------------------------------------------------------------------------------------
// Tool bar

void EditVideoController::buildToolBar() {
    const platform::Bundle& bundle = platform::Bundle::main();
    const QFont labelFont = bundle.fontNamed(QStringLiteral("Poppins-Regular"), 13);
    int x = 0;
    for (int i = 0; i < 6; ++i) {
        auto* button = new platform::Button(editscrollview->contentView());
        button->setGeometry(x + 8, 4, 35, 35);
        button->setImage(bundle.imageNamed(editarray.value(i)), platform::ControlState::Normal);
        button->setImage(bundle.imageNamed(editarray1.value(i)), platform::ControlState::Selected);
        platform::setViewTag(button, i + 1);
        button->setAccessibleName(editlabelarray.value(i));
        connect(button, &QAbstractButton::clicked, this, [this, button] { applyeditbuttonaction(button); });

        auto* label = new QLabel(editscrollview->contentView());
        label->setGeometry(x, 50, 50, 16);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(pal);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(labelFont);
        label->setText(editlabelarray.value(i));
        // Text that does not fit is drawn smaller, as a label that adjusts its font to its width.
        QFont fitted = labelFont;
        while (fitted.pixelSize() > 8 && QFontMetrics(fitted).horizontalAdvance(label->text()) > label->width()) {
            fitted.setPixelSize(fitted.pixelSize() - 1);
        }
        label->setFont(fitted);
        x = int(x + 35 + 45);
    }
    addTextToolButton(x);
    x = int(x + 35 + 45);
    editscrollview->setContentSize(QSize(x, editscrollview->height() > 0 ? editscrollview->height() : kToolBarHeight));
    editscrollview->setShowsHorizontalScrollIndicator(false);
}

void EditVideoController::applyeditbuttonaction(QObject* sender) {
    auto* view = qobject_cast<QWidget*>(sender);
    mainbuttontag = view ? platform::viewTag(view) : 0;
    switch (mainbuttontag) {
    case 1: openRatioPanel(); break;
    case 2: openMagicPanel(); break;
    case 3:
        isapplytext = false;
        presentMusicPicker();
        break;
    case 4: presentEffectsEditor(); break;
    case 5:
        isapplytext = false;
        // The sticker screen is given the first frame: it follows as soon as the frame is there.
        if (stickerSegueWaiting_) break;
        stickerSegueWaiting_ = true;
        grabFirstFrame([this, sender](const QImage&) {
            stickerSegueWaiting_ = false;
            performSegueWithIdentifier(QStringLiteral("stickercontrol"), sender);
        });
        break;
    case 6:
        isapplytext = false;
        performSegueWithIdentifier(QStringLiteral("trimcontrol"), sender);
        break;
    case kTextToolTag: openTextPanel(); break;
    default: break;
    }
}

void EditVideoController::presentEffectsEditor() {
    platform::ViewController* effects =
        storyboard()->instantiateViewControllerWithIdentifier(QStringLiteral("VideoEditController"));
    if (!effects) return;
    effects->setProperty("delegate", QVariant::fromValue(static_cast<QObject*>(this)));
    effects->setProperty("videoURL", demoUrl);
    effects->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(effects, true);
    if (effects->presentingViewController() != this) delete effects;
}

void EditVideoController::prepareForSegue(platform::StoryboardSegue& segue, QObject* sender) {
    (void)sender;
    if (!segue.destination) return;
    if (segue.identifier == QLatin1String("trimcontrol")) {
        segue.destination->setProperty("trimurl", myurl);
        segue.destination->setProperty("parent", QVariant::fromValue(static_cast<QObject*>(this)));
    } else if (segue.identifier == QLatin1String("stickercontrol")) {
        segue.destination->setProperty("updatedimage", getImage);
        segue.destination->setProperty("updateurl", myurl);
        segue.destination->setProperty("parent", QVariant::fromValue(static_cast<QObject*>(this)));
    }
}

// ---------------------------------------------------------------------------------------------
// Panels

void EditVideoController::closeOtherPanel(const QWidget* keep) {
    // Each close below is the panel's own Cancel, which also says nothing is pending: the tool
    // being opened keeps the tag its tap gave.
    const qint32 tag = mainbuttontag;
    if (keep != ratioview && ratioViewBottomConstraint.constant <= 0) ratiobackbutton(nullptr);
    if (keep != gifview && magicViewBottomConstraint.constant <= 0) gifdonebutton(nullptr);
    if (keep != filterview && filterViewBottomConstraint.constant <= 0) filterdonebuttonaction(nullptr);
    if (keep != Stickertextview && stickerTextViewBottomConstraint.constant <= 0) putAwayTextPanel();
    mainbuttontag = tag;
}

qint32 EditVideoController::openPanelTag() const {
    if (ratioViewBottomConstraint.constant <= 0) return 1;
    if (magicViewBottomConstraint.constant <= 0) return 2;
    if (filterViewBottomConstraint.constant <= 0) return 4;
    if (stickerTextViewBottomConstraint.constant <= 0) return 6;
    return kNothingPendingTag;
}

void EditVideoController::openRatioPanel() {
    closeOtherPanel(ratioview);
    playerview->setVisible(false);
    showgifview->setVisible(false);
    showfilterview->setVisible(false);
    showtextview->setVisible(false);
    showratioview->setVisible(true);
    isapplytext = false;
    // Until the first frame arrives the crop view frames a blank picture of its size (from the
    // track), so the rectangle chosen meanwhile is already in the movie's pixels.
    if (getImageMovie_ != myurl) showratioview->setPictureSize(uprightPictureSize());
    grabFirstFrame([this](const QImage& frame) { showratioview->setImage(frame); });
    ratioViewBottomConstraint.constant = 0;
    layoutPanels(kPanelAnimationMs);
    addRatioButtons();
}

void EditVideoController::addRatioButtons() {
    int x = 0;
    for (int i = 0; i < ratioarray.size(); ++i) {
        auto* button = new platform::Button(ratioscrollview->contentView());
        button->setGeometry(x, 7, 80, 80);
        button->setTitle(ratioarray[i]);
        button->setTitleColor(Qt::black);
        button->setBackgroundColor(QColor(170, 170, 170));  // light grey
        platform::setViewTag(button, i + 1);
        platform::makeChoice(button);
        connect(button, &QAbstractButton::clicked, this, [this, button] { applyratioto(button); });
        button->show();
        x = int(x + 80 + 12);
    }
    ratioscrollview->setContentSize(QSize(x, ratioscrollview->height()));
    ratioscrollview->setShowsHorizontalScrollIndicator(false);
}

void EditVideoController::applyratioto(QObject* sender) {
    auto* view = qobject_cast<QWidget*>(sender);
    switch (view ? platform::viewTag(view) : 0) {
    case 1:
        // The whole picture, free of any shape an earlier ratio imposed.
        showratioview->setImage(getImage);
        showratioview->setCropAspectRatio(0);
        showratioview->setCropRect(showratioview->imageRect());
        break;
    case 2: showratioview->setCropAspectRatio(1.0); break;
    case 3: showratioview->setCropAspectRatio(double(0.6f)); break;
    case 4: showratioview->setCropAspectRatio(double(0.8f)); break;
    case 5: showratioview->reshapeCropRectToAspectRatio(9.0 / 16.0); break;  // a tall frame
    default: break;
    }
}

void EditVideoController::closePanel(LayoutConstraint& constraint, double constant) {
    constraint.constant = constant;
    layoutPanels(kPanelAnimationMs);
    // The panel's choice is applied or dropped: the general Done has nothing left to render.
    mainbuttontag = kNothingPendingTag;
}

void EditVideoController::ratiobackbutton(QObject* sender) {
    (void)sender;
    showratioview->setImage(getImage);
    closePanel(ratioViewBottomConstraint, kPanelClosedConstant);
    playerview->setVisible(true);
    showratioview->setVisible(false);
}

void EditVideoController::ratioDoneBtn(QObject* sender) {
    (void)sender;
    showProgressIndicator(QStringLiteral("Please Wait..."));
    closePanel(ratioViewBottomConstraint, kPanelClosedConstant);
    startCropRender(false);
}

bool EditVideoController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* view = qobject_cast<QWidget*>(watched);
        if (view && view->property("vfGifThumbnail").toBool()) {
            gifThumbnailTapped(platform::viewTag(view));
            return true;
        }
        if (view && view->property("vfFilterThumbnail").toBool()) {
            imgGesture1(view);
            return true;
        }
        if (watched == playerview || (playerViewController && watched == playerViewController->playerLayer())) {
            tapOnVideoLayer(playerview);
            return true;  // one tap, one toggle: the player view does not see it again
        }
    }
    return ViewController::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Player

void EditVideoController::playerRefresh(const QUrl& url) {
    for (QWidget* child : playerview->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == playbutton) continue;  // the play button stays with the player view
        child->hide();
        child->deleteLater();
    }
    auto* player = new platform::PlayerViewController(playerview);
    playerViewController = player;
    player->setPlayer(playback::Player::playerWithURL(url));
    player->setPlaybackWindow(startTime, stopTime);  // the trimmer's handles
    player->setGeometry(playerview->rect());
    player->setBackgroundColor(Qt::white);
    player->setShowsPlaybackControls(true);
    // A tap on the picture plays and pauses; the play button and the trimmer's marker follow
    // the player however it was started or stopped.
    player->playerLayer()->installEventFilter(this);
    if (const auto& p = player->player())
        connect(p.get(), &playback::Player::rateChanged, this, [this] { showPlaybackState(); });
    player->player()->play();
    player->show();
    ensurePlayButton();
    showPlaybackState();
}

void EditVideoController::grabFirstFrame(std::function<void(const QImage&)> shown) {
    if (getImageMovie_ == myurl && !myurl.isEmpty()) {
        if (shown) shown(getImage);
        return;
    }
    if (shown) frameGrabWaiting_.push_back(std::move(shown));
    if (frameGrabRunning_) return;
    frameGrabRunning_ = true;
    const QUrl movie = myurl;
    const int generation = frameGrabGeneration_;
    QPointer<EditVideoController> self(this);
    QThreadPool::globalInstance()->start([movie, generation, self] {
        media::ImageGenerator generator(media::Asset::assetWithURL(movie));
        generator.setAppliesPreferredTrackTransform(true);
        QImage frame = generator.copyImageAtTime(media::Time::make(0, 1), nullptr, nullptr);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [movie, generation, self, frame = std::move(frame)] {
                if (!self || self->frameGrabGeneration_ != generation) return;  // a newer movie's grab runs
                self->frameGrabRunning_ = false;
                self->getImage = frame;
                self->getImageMovie_ = movie;
                for (auto& waiting : std::exchange(self->frameGrabWaiting_, {})) {
                    if (self) waiting(frame);
                }
            },
            Qt::QueuedConnection);
    });
}

QSize EditVideoController::uprightPictureSize() const {
    std::shared_ptr<media::Asset> movie = asset;
    if (!movie || QUrl::fromLocalFile(QString::fromStdString(movie->location())) != myurl)
        movie = media::Asset::assetWithURL(myurl);
    if (!movie || !movie->isReadable()) return {};
    const auto tracks = movie->tracksWithMediaType(media::MediaType::Video);
    return tracks.empty() ? QSize() : media::uprightFrame(tracks.front()).size;
}

QImage EditVideoController::firstFrameGrab() const {
    auto movie = media::Asset::assetWithURL(myurl);
    media::ImageGenerator generator(movie);
    generator.setAppliesPreferredTrackTransform(true);
    return generator.copyImageAtTime(media::Time::make(0, 1), nullptr, nullptr);
}

void EditVideoController::setUpTrimmer(const QUrl& url) {
    asset = media::Asset::assetWithURL(url);
    trimmerView->setThemeColor(Qt::lightGray);
    trimmerView->setAsset(asset);
    trimmerView->setShowsRulerView(true);
    trimmerView->setRulerLabelInterval(10);
    trimmerView->setTrackerColor(Qt::transparent);
    trimmerView->setThumbWidth(15);
    trimmerView->setDelegate(this);
    // The handles bound what the player plays: at first the whole movie, down to half a second.
    const double duration = asset ? asset->duration().seconds() : 0.0;
    trimmerView->setMaxLength(std::isfinite(duration) && duration > 0 ? duration : 0.0);
    trimmerView->setMinLength(kShortestPlaybackWindow);
    trimmerView->setShowsWindowTimes(true);
    // Rebuilt on the new movie; its thumbnails are made on a worker and drawn as they come.
    trimmerView->resetSubviews();
}

void EditVideoController::presentCurrentMovie() {
    // A new current movie (or the same name written anew): its first frame is grabbed afresh,
    // ahead of the tools that show it.
    ++frameGrabGeneration_;
    frameGrabRunning_ = false;
    frameGrabWaiting_.clear();
    getImageMovie_ = QUrl();
    playitemurl(myurl);
    playerRefresh(myurl);
    grabFirstFrame();
}

void EditVideoController::playitemurl(const QUrl& url) {
    playerview->setVisible(true);
    showratioview->setVisible(false);
    myurl = url;
    setUpTrimmer(url);
    ensurePlayButton();

    QObject::disconnect(endObserver_);
    endObserver_ = playback::observePlayerItemDidPlayToEndTime(this, nullptr,
                                                               [this](playback::PlayerItem*) { playerItemDidReachEnd(); });
}

void EditVideoController::ensurePlayButton() {
    if (!playbutton) {
        playbutton = new platform::Button(playerview);
        platform::setViewTag(playbutton, 10);
        const platform::Bundle& bundle = platform::Bundle::main();
        playbutton->setImage(bundle.imageNamed(QStringLiteral("Play")), platform::ControlState::Normal);
        playbutton->setImage(bundle.imageNamed(QStringLiteral("Pause")), platform::ControlState::Selected);
        connect(playbutton, &QAbstractButton::clicked, this, [this] { tapOnVideoLayer(playbutton); });
        playbutton->setAccessibleName(QStringLiteral("Play or pause"));
        playbutton->setProperty("vfNotAToggle", true);
    }
    playbutton->setGeometry(playerview->width() / 2 - 25, playerview->height() / 2 - 25, 50, 50);
    playbutton->raise();
}

bool EditVideoController::playerShowsCurrentMovie() const {
    if (!playerViewController || !playerViewController->player() || !playerViewController->player()->currentItem())
        return false;
    const auto& shown = playerViewController->player()->currentItem()->asset();
    return shown && QUrl::fromLocalFile(QString::fromStdString(shown->location())) == myurl;
}

bool EditVideoController::isPlaying() const {
    return playerViewController && playerViewController->player() && playerViewController->player()->rate() != 0;
}

void EditVideoController::showPlaybackState() {
    if (!playbutton) return;
    const bool playing = isPlaying();
    const platform::Bundle& bundle = platform::Bundle::main();
    playbutton->setImage(bundle.imageNamed(playing ? QStringLiteral("Pause") : QStringLiteral("Play")),
                         platform::ControlState::Normal);
    playbutton->setVisible(!playing);
    if (!playing) {
        if (playbackTimeCheckerTimer) {
            playbackTimeCheckerTimer->stop();
            playbackTimeCheckerTimer->deleteLater();
            playbackTimeCheckerTimer = nullptr;
        }
        return;
    }
    if (playbackTimeCheckerTimer) return;
    playbackTimeCheckerTimer = new QTimer(this);
    playbackTimeCheckerTimer->setInterval(100);
    connect(playbackTimeCheckerTimer, &QTimer::timeout, this, [this] {
        // Each tick moves the trimmer's seek marker to where the player is.
        if (playerViewController && playerViewController->player())
            trimmerView->seekToTime(playerViewController->player()->currentTime().seconds());
    });
    playbackTimeCheckerTimer->start();
}

void EditVideoController::trimmerViewDidChangeLeftPositionRightPosition(platform::TrimmerView* trimmer, double left,
                                                                        double right) {
    (void)trimmer;
    startTime = left;
    stopTime = right;
    if (playerViewController) playerViewController->setPlaybackWindow(startTime, stopTime);
}

void EditVideoController::playerItemDidReachEnd() {
    if (!playbutton) return;
    playbutton->setVisible(true);
    playbutton->setImage(platform::Bundle::main().imageNamed(QStringLiteral("Play")), platform::ControlState::Normal);
}

void EditVideoController::tapOnVideoLayer(QObject* sender) {
    (void)sender;
    if (!playbutton || !playerViewController || !playerViewController->player()) return;
    if (playbutton->image(platform::ControlState::Normal) == platform::Bundle::main().imageNamed(QStringLiteral("Play"))) {
        trimmerView->seekToTime(startTime);
        playerViewController->player()->play();  // the button hides and the timer starts
    } else {
        playerViewController->player()->pause();  // the button shows "Play" and the timer stops
    }
    showPlaybackState();
}

// ---------------------------------------------------------------------------------------------
// Child screens

void EditVideoController::geturl(const QUrl& url) {
    showtextview->setVisible(false);
    showratioview->setVisible(false);
    showgifview->setVisible(false);
    showfilterview->setVisible(false);
    playerview->setVisible(true);
    // A trim or a sticker is kept by the effects editor's next visit too.
    adoptRenderedMovie(url, true);
}

void EditVideoController::didfinishObjectViewController(platform::ViewController* controller) {
    (void)controller;
    dismissViewControllerAnimated(true, [] {});
}

void EditVideoController::getimage(const QImage& image) { (void)image; }

// The effects editor's own result is the one movie its next visit does not start from: effects
// replace each other instead of piling up.
void EditVideoController::messageDataWithData(const QUrl& url) { adoptRenderedMovie(url, false); }

// ---------------------------------------------------------------------------------------------
// Finishing

void EditVideoController::backBtn(QObject* sender) {
    (void)sender;
    // Nothing changed yet: nothing to lose.
    if (!history_->canUndo()) {
        dismissViewControllerAnimated(true);
        return;
    }
    // The session's edits go with the editor: that is the user's choice.
    auto* alert = platform::AlertController::alertControllerWithTitle(
        QStringLiteral("Discard Edits?"), QStringLiteral("Going back throws away the edits made to this movie."));
    alert->addAction({QStringLiteral("Keep Editing"), platform::AlertActionStyle::Cancel, {}});
    QPointer<EditVideoController> self(this);
    alert->addAction({QStringLiteral("Discard"), platform::AlertActionStyle::Destructive,
                      [self](const platform::AlertAction&) {
                          if (self) self->dismissViewControllerAnimated(true);
                      }});
    presentViewController(alert, true);
    if (alert->presentingViewController() != this) delete alert;
}

void EditVideoController::doneBtn(QObject* sender) {
    (void)sender;
    handOffToResultScreen();
}

void EditVideoController::anotherdonebuttonpress(QObject* sender) {
    (void)sender;
    handOffToResultScreen();
}

// Every way to the result screen passes here (a full-screen ad, when there is one, belongs here).
void EditVideoController::handOffToResultScreen() {
    // A delegate on the ad is the sign that it has loaded; the result screen then follows the
    // ad's one report (dismissed or failed to show).
    if (interstitial && interstitial->fullScreenContentDelegate()) {
        interstitial->presentFromRootViewController(this);
        return;
    }
    presentResultScreen();
}

void EditVideoController::instrilaadsCall() {
    ads::loadInterstitialFor(this, [this](std::shared_ptr<ads::InterstitialAd> ad) {
        interstitial = std::move(ad);
        interstitial->setFullScreenContentDelegate(this);
    });
}

void EditVideoController::adDidDismissFullScreenContent(ads::InterstitialAd& ad) {
    // "Try it now": the tool the ad shows, on the current movie, instead of the result screen.
    if (ad.wasActionTapped()) {
        const int tool = int(editarray.indexOf(ads::advertisedTool(ad.houseAd()))) + 1;
        if (auto* button = qobject_cast<platform::Button*>(platform::viewWithTag(editscrollview->contentView(), tool))) {
            applyeditbuttonaction(button);
            return;
        }
    }
    presentResultScreen();
}

void EditVideoController::adDidFailToPresentFullScreenContentWithError(ads::InterstitialAd& ad,
                                                                      const ads::AdError& error) {
    (void)ad;
    platform::log("Ad did fail to present full screen content: %@", error.localizedDescription);
    presentResultScreen();
}

void EditVideoController::presentResultScreen() {
    platform::ViewController* result =
        storyboard()->instantiateViewControllerWithIdentifier(QStringLiteral("RateShareController"));
    if (!result) return;
    result->setProperty("sharevideoURL", myurl);
    result->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(result, true, [] {});
    if (result->presentingViewController() != this) delete result;
}

void EditVideoController::donebuttonpress(QObject* sender) {
    (void)sender;
    // A render under way covers the screen, and ends on its own.
    if (isProgressIndicatorShown()) return;
    // Every panel is put away for good: its constant closes now, so no later layout brings it
    // back; after a second the panels ease below the screen over a second and a half.
    ratioViewBottomConstraint.constant = kPanelClosedConstant;
    magicViewBottomConstraint.constant = kPanelClosedConstant;
    filterViewBottomConstraint.constant = kPanelClosedConstant;
    stickerTextViewBottomConstraint.constant = kTextPanelClosedConstant;
    later(this, 1000, [this] { layoutPanels(1500, QEasingCurve::InQuad); });

    // A choice still waiting in its panel renders once, and its success leaves (finishRender).
    leaveWhenRenderEnds = true;
    switch (mainbuttontag) {
    case 1:
        showProgressIndicator(QStringLiteral("Please Wait"));
        startCropRender(true);
        break;
    case 4:
        if (!applyColourChoiceAndLeave()) {
            // No filter chosen: nothing renders and the editor stays; Done again leaves.
            mainbuttontag = kNothingPendingTag;
        }
        break;
    case 2:
        // The GIF chosen in the open panel; with none chosen there is nothing to render.
        if (!isMagic || gifNumber < 1 || gifNumber > 10) {
            platform::log("No GIF chosen: nothing to render");
            handOffToResultScreen();
            break;
        }
        isMagic = false;
        showProgressIndicator(QStringLiteral("Please Wait"));
        mixVideoAsset(myurl);
        if (exporter) showgifview->setVisible(true);
        break;
    case 6:
        // The caption burn-in; with no caption placed there is nothing to render.
        if (!startCaptionBurnIn()) handOffToResultScreen();
        break;
    default:
        // 3, 5, 10 and every other value hand off at once.
        handOffToResultScreen();
        break;
    }
    // Whatever started no render (an alert instead, or nothing) leaves nothing to wait for.
    if (!isProgressIndicatorShown()) leaveWhenRenderEnds = false;
}

void EditVideoController::undoAction(QObject* sender) {
    (void)sender;
    if (!history_->canUndo() || isProgressIndicatorShown()) return;
    const MovieHistory::State state = history_->undo();
    myurl = state.myurl;
    demoUrl = state.demoUrl;
    showratioview->setVisible(false);
    showgifview->setVisible(false);
    showfilterview->setVisible(false);
    showtextview->setVisible(false);
    playerview->setVisible(true);
    // An open colour panel starts again from the movie Undo brought back.
    if (filterViewBottomConstraint.constant == 0) {
        discardColourPreview();
        filterPanelMovie = myurl;
    }
    presentCurrentMovie();
    updateUndoButton();
}

// ---------------------------------------------------------------------------------------------
// Renders

void EditVideoController::showProgressIndicator(const QString& key) {
    auto* hud = platform::ProgressIndicator::showAddedTo(this, true);
    if (!hud) return;
    hud->setLabelText(platform::localizedString(key));
    hud->setLabelColor(Qt::black);
    hud->setMinSize(kIndicatorMinSize);
}

void EditVideoController::trackRender(const std::shared_ptr<media::RenderJob>& job) {
    renderCancelledByUser_ = false;
    QPointer<EditVideoController> self(this);
    platform::bindRenderJob(platform::ProgressIndicator::indicatorFor(this), job, [self] {
        if (self) self->renderCancelledByUser_ = true;
    });
}

void EditVideoController::hideProgressIndicator() {
    while (platform::ProgressIndicator::hideFor(this, true)) {
    }
}

bool EditVideoController::isProgressIndicatorShown() const {
    return platform::ProgressIndicator::indicatorFor(const_cast<EditVideoController*>(this)) != nullptr;
}

void EditVideoController::adoptRenderedMovie(const QUrl& url, bool alsoEffectsStart) {
    myurl = url;
    if (alsoEffectsStart) demoUrl = url;
    history_->record(myurl, demoUrl);
    updateUndoButton();
    // Whatever a panel had waiting was made for the movie before.
    mainbuttontag = kNothingPendingTag;
    presentCurrentMovie();
}

void EditVideoController::finishRender(bool success, const QUrl& output, const QString& what,
                                       const std::string& reason, bool alsoEffectsStart,
                                       const std::function<void()>& then) {
    hideProgressIndicator();
    const bool leave = std::exchange(leaveWhenRenderEnds, false);
    const bool cancelled = std::exchange(renderCancelledByUser_, false);
    if (success && !cancelled && output.isLocalFile() && QFile::exists(output.toLocalFile())) {
        adoptRenderedMovie(output, alsoEffectsStart);
        if (then) then();
        if (leave) handOffToResultScreen();
        return;
    }
    // The current movie stays. Should its file have gone with the failed render, the copy kept
    // for Undo stands in for it.
    if (myurl.isLocalFile() && !QFile::exists(myurl.toLocalFile())) myurl = history_->currentKept();
    if (demoUrl.isLocalFile() && !QFile::exists(demoUrl.toLocalFile())) demoUrl = myurl;
    playerview->setVisible(true);
    showratioview->setVisible(false);
    playerRefresh(myurl);
    if (cancelled) return;  // the user's own choice: nothing to explain
    const QString message = reason.empty() ? QStringLiteral("The movie could not be made.")
                                           : QString::fromStdString(reason);
    auto* alert = platform::AlertController::alertControllerWithTitle(what, message);
    alert->addAction(platform::AlertAction{QStringLiteral("OK"), platform::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
    if (alert->presentingViewController() != this) delete alert;
}

void EditVideoController::startCropRender(bool handOffWhenDone) {
    auto source = media::Asset::assetWithURL(myurl);
    const QUrl output = QUrl::fromLocalFile(platform::documentsDirectory() + QStringLiteral("/croppedvideo1.mp4"));
    auto session = media::ExportSession::create(source, media::ExportPreset::HighestQuality);
    const QRectF rect = showratioview->zoomedCropRect();
    const media::TimeRange range = media::TimeRange::make(media::Time::zero(), source->duration());
    QPointer<EditVideoController> self(this);
    exporter = applyCropToVideoWithAsset(
        source, rect, range, output, session,
        [self, handOffWhenDone](bool success, std::optional<media::MediaError> error, QUrl url) {
            // (The general Done's crop leaves for the result screen through finishRender.)
            if (!self) return;
            self->exporter.reset();
            if (success) {
                self->playerview->setVisible(true);
                self->showratioview->setVisible(false);
                if (handOffWhenDone) platform::log("IT WORKED");
            } else {
                platform::log("IF FAILED");
            }
            self->finishRender(success, url, QStringLiteral("Could not crop the movie"),
                               error ? error->localizedDescription : std::string(), true, [self] {
                                   if (!self) return;
                                   // The crop view shows the new movie, so a second apply frames it.
                                   self->grabFirstFrame([self](const QImage& frame) {
                                       if (self) self->showratioview->setImage(frame);
                                   });
                               });
        });
    trackRender(exporter);
}

}  // namespace vf::editor
