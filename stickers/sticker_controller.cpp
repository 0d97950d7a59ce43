/*
 * Lets the user lay sticker pictures over a movie's still and, on Done, renders them into the
 * movie. A family button fills `stickerarray`, which feeds the grid; picking a cell there puts a
 * `StickerView` into a clear layer that covers the still exactly. Each sticker gets a rising tag,
 * listed in `stickerTags()`, and taps and handle hiding find it again by that tag. Done hides the
 * handles, snapshots the layer and starts one render, whose outcome comes back through
 * `burnInFinished` to the editor held in `parent_`. `updatedimage` must be in place before
 * `viewDidLoad`, which gives it to the picture view once.
 */
#include "stickers/sticker_controller.h"

#include "platform/key_commands.h"
#include "stickers/sticker_burn_in.h"

#include "VideoResources/CustomFlowLayout/custom_image_flow_layout.h"
#include "VideoResources/CustomFlowLayout/image_collection_view_cell.h"
#include "app/app_delegate.h"
#include "editor/kor_object_protocol.h"
#include "media/asset.h"
#include "media/orientation.h"
#include "media/render_runner.h"
#include "platform/alert_controller.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/image_view.h"
#include "platform/log.h"
#include "platform/progress_indicator.h"
#include "platform/render_progress.h"
#include "platform/screen.h"
#include "platform/sticker_view.h"
#include "platform/view_tags.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vf::stickers {

using platform::Bundle;
using platform::Button;

namespace {

const QColor kAccent = QColor::fromRgbF(178 / 255.0f, 2 / 255.0f, 142 / 255.0f, 1.0f);
constexpr int kTopButtonY = 22;
constexpr int kTopButtonHeight = 44;

// A family: its name prefix and how many pictures it has.
struct Family {
    // Joined directly to the picture's number, so any separator belongs to the prefix: "r_" gives
    // "r_1", while "l" gives "l1".
    const char* prefix;
    int count;
};
// Tags 1 to 5 of the family buttons.
constexpr Family kFamilies[] = {{"r_", 45}, {"l", 45}, {"ey_", 45}, {"e_", 45}, {"b_", 45}};
// The page the screen opens on: the first family with five more pictures.
constexpr Family kFirstPage{"r_", 50};

// Numbering starts at 1 and includes `count`: {"l", 45} gives "l1" to "l45".
QStringList names(const Family& family) {
    QStringList list;
    list.reserve(family.count);
    for (int i = 1; i <= family.count; ++i) list << QString::fromLatin1(family.prefix) + QString::number(i);
    return list;
}

Button* makeTextButton(QWidget* parent, const QString& title) {
    auto* b = new Button(parent);
    b->setTitle(title);
    b->setTitleColor(kAccent);
    QFont f = b->font();
    f.setPixelSize(17);
    b->setFont(f);
    return b;
}

}  // namespace

// Tag 0 stands for the opening page, which no button carries. Tags 1 to 5 index `kFamilies` from
// zero, so tag 3 gives "ey_1" to "ey_45"; any other tag gives an empty list.
QStringList StickerController::stickerNamesForTag(int tag) {
    if (tag == 0) return names(kFirstPage);
    if (tag < 1 || tag > int(std::size(kFamilies))) return {};
    return names(kFamilies[tag - 1]);
}

// Fits the picture into the box and centres it, keeping its aspect. In a view 375 wide and tall
// enough for a square box, a 1920x1080 movie becomes about 375x211, set some 82 points below the
// box's top. An empty `imageSize` returns the box itself, which `layoutViews` uses to place the
// family bar.
QRectF StickerController::workspaceFrame(QSizeF imageSize, QSizeF viewSize) {
    const double width = std::max(1.0, viewSize.width());
    // A square as wide as the view, unless the screen is too short to show the family bar and
    // a row of the grid below it.
    const double room = viewSize.height() - kWorkspaceTop - kCategoryBarHeight - kMinimumGridHeight;
    // `width` is at least 1, so the clamp's lower bound never exceeds its upper one, which
    // `std::clamp` requires. On a very short view `room` can be negative and the box is then 1
    // point high.
    const QRectF box(0, kWorkspaceTop, width, std::clamp(room, 1.0, width));
    if (imageSize.isEmpty()) return box;
    const QSizeF fitted = imageSize.scaled(box.size(), Qt::KeepAspectRatio);
    QRectF frame(QPointF(0, 0), fitted);
    frame.moveCenter(box.center());
    return frame;
}

StickerController::StickerController(QWidget* parent) : ViewController(parent) {
    setObjectName(QStringLiteral("StickerController"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    backButton = makeTextButton(this, QStringLiteral("Back"));
    backButton->setObjectName(QStringLiteral("backButton"));
    connect(backButton, &QAbstractButton::clicked, this, [this] { backbuttonaction(backButton); });
    doneButton = makeTextButton(this, QStringLiteral("Done"));
    doneButton->setObjectName(QStringLiteral("doneButton"));
    QFont bold = doneButton->font();
    bold.setWeight(QFont::DemiBold);
    doneButton->setFont(bold);
    connect(doneButton, &QAbstractButton::clicked, this, [this] { editdonebuttonaction(doneButton); });

    auto* title = new QLabel(QStringLiteral("Stickers"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 18));
    QPalette titlePal = title->palette();
    titlePal.setColor(QPalette::WindowText, kAccent);
    title->setPalette(titlePal);

    stickCatView = new QWidget(this);
    stickCatView->setObjectName(QStringLiteral("stickCatView"));
    stickCatView->setAutoFillBackground(true);
    QPalette barPal = stickCatView->palette();
    barPal.setColor(QPalette::Window, Qt::white);
    stickCatView->setPalette(barPal);
    // Same order as `kFamilies`: a button's tag picks both its icon here and the family it opens.
    const QStringList firstPictures = {QStringLiteral("r_1"), QStringLiteral("l1"), QStringLiteral("ey_1"),
                                       QStringLiteral("e_1"), QStringLiteral("b_1")};
    // The tag does two jobs later: `commonstickerbutton` reads the family from it and
    // `layoutViews` the button's place in the bar.
    for (int tag = 1; tag <= 5; ++tag) {
        auto* button = new Button(stickCatView);
        button->setImage(Bundle::main().imageNamed(firstPictures[tag - 1]));
        button->setCornerRadius(8);
        platform::setViewTag(button, tag);
        button->setAccessibleName(QStringLiteral("Sticker set %1").arg(tag));
        connect(button, &QAbstractButton::clicked, this, [this, button] { commonstickerbutton(button); });
    }

    mycollectionview =
        new platform::CollectionView(std::make_unique<videoresources::CustomImageFlowLayout>(), this);
    mycollectionview->setObjectName(QStringLiteral("mycollectionview"));
    // `cellForItemAtIndexPath` casts the dequeued cell to this type without a check, so the
    // factory and that cast must change together.
    mycollectionview->registerCell(QString::fromLatin1(videoresources::kImageCellReuseIdentifier),
                                   [] { return new videoresources::ImageCollectionViewCell; });
    mycollectionview->setDataSource(this);
    mycollectionview->setDelegate(this);
}

StickerController::~StickerController() {
    // The grid asks its data source while it goes; it must not find this screen half gone.
    if (mycollectionview) {
        // The grid is a child widget, deleted in the QWidget base destructor, when this class's
        // own members are already destroyed.
        mycollectionview->setDataSource(nullptr);
        mycollectionview->setDelegate(nullptr);
    }
}

// Until `viewDidLoad` has fetched the app delegate, or if there is none, the screen uses its own
// list. The delegate's list does not belong to this screen, so a tag in it need not match a
// sticker here; the loops over it skip tags they cannot find.
QList<qint32>& StickerController::stickerTags() { return appdelegate ? appdelegate->stickertagarray : ownTags_; }

void StickerController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The shortcuts press the buttons instead of calling the actions, so keys and clicks take the
    // same path.
    platform::addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"),
                            [this] { platform::pressControl(backButton); });
    platform::addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_Return), QStringLiteral("Done"),
                            [this] { platform::pressControl(doneButton); });
    // The focused sticker takes these itself.
    platform::addKeyHelp(this, QStringLiteral("Arrows"), QStringLiteral("Move the focused sticker (Shift: faster)"));
    platform::addKeyHelp(this, QStringLiteral("Delete"), QStringLiteral("Remove the focused sticker"));
    platform::addKeyHelp(this, QStringLiteral("Ctrl+plus / Ctrl+minus"), QStringLiteral("Make it larger / smaller"));
    platform::addKeyHelp(this, QStringLiteral("Ctrl+[ / Ctrl+]"), QStringLiteral("Turn it left / right"));
    appdelegate = app::AppDelegate::shared();
    // The grid's layout is the three-column one (given when the grid was made).
    currentstickerTag = kFirstStickerTag;

    // The family bar's shadow: 3 points down, soft, grey.
    auto* shadow = new QGraphicsDropShadowEffect(stickCatView);
    shadow->setOffset(0, 3);
    shadow->setBlurRadius(4);
    shadow->setColor(Qt::gray);
    stickCatView->setGraphicsEffect(shadow);

    // The order matters: `layoutViews` stops after the top row while there is no `updateview`, and
    // the grid must have its names before it reloads.
    buildWorkspace();
    stickerarray = stickerNamesForTag(0);
    layoutViews();
    mycollectionview->reloadData();
}

// Nests three views: the frame, the still inside it and the sticker layer inside that. Done
// snapshots the innermost one, so the still itself is not burnt into the movie.
void StickerController::buildWorkspace() {
    updateview = new QWidget(this);
    updateview->setObjectName(QStringLiteral("updateview"));
    updateimaeview = new platform::ImageView(updateview);
    updateimaeview->setObjectName(QStringLiteral("updateimaeview"));
    updateimaeview->setImage(updatedimage);
    stickerviewcontainerview = new QWidget(updateimaeview);
    stickerviewcontainerview->setObjectName(QStringLiteral("stickerviewcontainerview"));
    // A clear background: only the stickers draw, so its snapshot is transparent elsewhere.
    stickerviewcontainerview->setAutoFillBackground(false);
    // Sent to the back because it is created after the bar and the grid and would otherwise be
    // stacked above them.
    updateview->lower();
    updateview->show();
}

// Runs from `viewDidLoad` and again on each resize once the view is loaded. A view that has no
// size yet is laid out for the main screen's size.
void StickerController::layoutViews() {
    const QSizeF viewSize = width() > 0 && height() > 0 ? QSizeF(size()) : QSizeF(platform::Screen::mainScreen().size());
    const int w = int(viewSize.width()), h = int(viewSize.height());
    backButton->setGeometry(8, kTopButtonY, 72, kTopButtonHeight);
    doneButton->setGeometry(w - 80, kTopButtonY, 72, kTopButtonHeight);
    if (auto* title = findChild<QLabel*>(QStringLiteral("titleLabel"), Qt::FindDirectChildrenOnly))
        title->setGeometry(80, kTopButtonY, std::max(0, w - 160), kTopButtonHeight);
    if (!updateview) return;

    QSizeF frameSize = updatedimage.size();
    if (frameSize.isEmpty() && updateurl.isLocalFile()) {
        // No still came with the movie: its upright picture size gives the aspect.
        auto movie = media::Asset::assetWithURL(updateurl);
        // If the movie cannot be read or has no video track, `frameSize` stays empty and the
        // workspace takes the whole box.
        if (movie && movie->isReadable()) {
            const auto tracks = movie->tracksWithMediaType(media::MediaType::Video);
            if (!tracks.empty())
                frameSize = media::uprightFrame(tracks.front()).size;
        }
    }
    const QRectF frame = workspaceFrame(frameSize, viewSize);
    updateview->setGeometry(qRound(frame.x()), qRound(frame.y()), std::max(1, qRound(frame.width())),
                            std::max(1, qRound(frame.height())));
    updateimaeview->setGeometry(updateview->rect());
    // The layer must cover the picture exactly: the burn-in stretches its snapshot over the full
    // movie frame, so any margin or offset here would shift the stickers in the result.
    stickerviewcontainerview->setGeometry(updateimaeview->rect());

    // Measured with an empty size to get the full box, so the bar and the grid stay put whatever
    // the movie's aspect.
    const QRectF box = workspaceFrame(QSizeF(), viewSize);
    const int barY = int(std::lround(box.bottom()));
    stickCatView->setGeometry(0, barY, w, kCategoryBarHeight);
    const int side = kCategoryBarHeight - 8;
    const auto buttons = stickCatView->findChildren<Button*>(Qt::FindDirectChildrenOnly);
    const double step = double(w) / std::max<qsizetype>(1, buttons.size());
    for (Button* b : buttons) {
        const int index = platform::viewTag(b) - 1;
        // Each button is centred in an equal share of the bar. With 5 buttons on a width of 375, a
        // share is 75 points, and the button with tag 3 (index 2) is centred at 187.5.
        b->setGeometry(int(std::lround(step * index + (step - side) / 2)), 4, side, side);
    }
    stickCatView->raise();
    const int gridY = barY + kCategoryBarHeight + 4;
    mycollectionview->setGeometry(0, gridY, w, std::max(0, h - gridY));
}

void StickerController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    // A resize can arrive before the view is loaded; `viewDidLoad` does its own layout, so nothing
    // is lost by skipping it.
    if (isViewLoaded()) layoutViews();
}

// ---------------------------------------------------------------------------------------------
// Catalogue

void StickerController::commonstickerbutton(QObject* sender) {
    auto* view = qobject_cast<QWidget*>(sender);
    const int tag = view ? platform::viewTag(view) : 0;
    // A sender that is not a widget counts as tag 0 and is turned away here, so a tap cannot bring
    // back the opening page.
    if (tag < 1 || tag > 5) return;
    stickerarray = stickerNamesForTag(tag);
    for (Button* b : stickCatView->findChildren<Button*>(Qt::FindDirectChildrenOnly))
        b->setBackgroundColor(b == view ? QColor(230, 230, 230) : QColor(Qt::transparent));
    mycollectionview->reloadData();
}

int StickerController::numberOfItemsInSection(platform::CollectionView* view, int section) {
    (void)view;
    (void)section;
    // The count is read live from `stickerarray`, so every change to that list has to be followed
    // by `reloadData`.
    return int(stickerarray.size());
}

platform::CollectionViewCell* StickerController::cellForItemAtIndexPath(platform::CollectionView* view, int item) {
    auto* cell = static_cast<videoresources::ImageCollectionViewCell*>(
        view->dequeueReusableCellWithReuseIdentifier(QString::fromLatin1(videoresources::kImageCellReuseIdentifier), item));
    if (!cell) return nullptr;
    cell->setAutoFillBackground(false);
    // `value()` gives an empty name for an index past the end, where `operator[]` would be out of
    // bounds. Dequeued cells may be reused, so the picture and accessible name are set anew each
    // time.
    cell->imageView()->setImage(Bundle::main().imageNamed(stickerarray.value(item)));
    cell->setAccessibleName(QStringLiteral("Sticker %1").arg(item + 1));
    return cell;
}

// ---------------------------------------------------------------------------------------------
// Stickers

void StickerController::didSelectItemAtIndexPath(platform::CollectionView* view, int item) {
    (void)view;
    // Guards both the index, since `stickerarray[item]` below is unchecked, and the layer, which
    // does not exist before `buildWorkspace`.
    if (item < 0 || item >= stickerarray.size() || !stickerviewcontainerview) return;
    const QImage picture = Bundle::main().imageNamed(stickerarray[item]);

    auto* imageView = new platform::ImageView;
    imageView->setImage(picture);
    imageView->resize(picture.size());
    stickerimageview = imageView;

    // In the layer's coordinates. Every sticker starts with this same frame whatever its picture's
    // size, so a new one covers an earlier one that has not been moved.
    const QRectF frame(kStickerOrigin, kStickerOrigin, kStickerSide, kStickerSide);
    auto* content = new QWidget;
    content->setGeometry(frame.toRect());
    content->setAutoFillBackground(false);
    imageView->setParent(content);

    auto* sticker = new platform::StickerView(frame);
    userResizableView1 = sticker;
    sticker->setContentView(content);
    sticker->setPreventsPositionOutsideSuperview(false);
    sticker->setTranslucencySticker(false);
    sticker->showEditingHandles();
    sticker->setParent(stickerviewcontainerview);
    // `setParent` hides a widget in Qt, so `show` has to come after it.
    sticker->show();

    // Touches reach the stickers through the picture view (which ignores them otherwise); the
    // layer cuts off whatever is dragged past its edges.
    updateimaeview->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    stickerviewcontainerview->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    // The sticker and its picture view share one tag. The tap handlers cast what they look up to
    // `StickerView`, so the picture view would not be taken for a sticker.
    const qint32 tag = currentstickerTag;
    platform::setViewTag(sticker, tag);
    platform::setViewTag(imageView, tag);
    stickerTags().append(tag);
    ++currentstickerTag;

    // The callbacks are stored in the sticker they capture, so the raw pointer is not kept beyond
    // the sticker's own life.
    sticker->onDoubleTap = [this, sticker] { getImageTag(sticker); };
    sticker->onSingleTap = [this, sticker] { getImageTag1(sticker); };

    // Every sticker's handles off, and the stack in registry order: the new one on top.
    for (const qint32 t : std::as_const(stickerTags())) {
        // The new tag is already in the list, so the fresh sticker loses the handles shown above
        // as well; a single tap brings them back.
        auto* placed = qobject_cast<platform::StickerView*>(platform::viewWithTag(this, t));
        if (!placed) continue;
        placed->hideEditingHandles();
        if (placed->parentWidget() == stickerviewcontainerview) placed->raise();
    }
}

// Double tap: makes the sticker current, hides its handles and brings it to the front. That order
// lasts until the next sticker is added, which restacks them all by the tag list.
void StickerController::getImageTag(QObject* sender) {
    auto* tapped = qobject_cast<QWidget*>(sender);
    if (!tapped) return;
    auto* sticker = qobject_cast<platform::StickerView*>(platform::viewWithTag(this, platform::viewTag(tapped)));
    if (!sticker) return;
    userResizableView1 = sticker;
    sticker->hideEditingHandles();
    sticker->raise();
}

// Single tap: makes the sticker current and shows its handles, apart from the custom one. Its
// place in the stack and the other stickers' handles are left alone.
void StickerController::getImageTag1(QObject* sender) {
    auto* tapped = qobject_cast<QWidget*>(sender);
    if (!tapped) return;
    auto* sticker = qobject_cast<platform::StickerView*>(platform::viewWithTag(this, platform::viewTag(tapped)));
    if (!sticker) return;
    userResizableView1 = sticker;
    sticker->showEditingHandles();
    sticker->hideCustomHandle();
}

// Goes by the layer's child widgets, not by tags, so it also finds stickers missing from the tag
// list. Qt moves a raised child to the end of that list, so the result runs from back to front.
QList<platform::StickerView*> StickerController::stickers() const {
    QList<platform::StickerView*> list;
    if (!stickerviewcontainerview) return list;
    for (QObject* child : stickerviewcontainerview->children())
        if (auto* sticker = qobject_cast<platform::StickerView*>(child)) list << sticker;
    return list;
}

void StickerController::hideAllHandles() {
    for (const qint32 t : std::as_const(stickerTags())) {
        if (auto* sticker = qobject_cast<platform::StickerView*>(platform::viewWithTag(this, t)))
            sticker->hideEditingHandles();
    }
    // A handle must never reach the movie, even on a sticker the lookup did not find.
    for (platform::StickerView* sticker : stickers()) sticker->hideEditingHandles();
}

// ---------------------------------------------------------------------------------------------
// Back and Done

void StickerController::backbuttonaction(QObject* sender) {
    (void)sender;
    dismissViewControllerAnimated(true);
}

void StickerController::showProgressIndicator() {
    // Clears any earlier indicator first, so repeated calls do not stack them.
    hideProgressIndicator();
    auto* hud = platform::ProgressIndicator::showAddedTo(this, true);
    if (!hud) return;
    hud->setLabelText(platform::localizedString(QStringLiteral("Please Wait...")));
    hud->setLabelColor(Qt::black);
}

void StickerController::hideProgressIndicator() {
    // Repeats until `hideFor` returns false, so several indicators on this screen are all taken
    // down.
    while (platform::ProgressIndicator::hideFor(this, true)) {
    }
}

void StickerController::editdonebuttonaction(QObject* sender) {
    (void)sender;
    if (exportSession && !exportSession->isFinished()) return;  // one burn-in at a time
    // Must come before the snapshot, which records whatever the layer is showing at that moment.
    hideAllHandles();
    saveimage = platform::takeSnapshotOfView(stickerviewcontainerview);
    showProgressIndicator();
    // The render can outlast this screen; the guarded pointer turns null when the screen is
    // deleted, and both callbacks test it before use.
    QPointer<StickerController> self(this);
    // The sound extraction, then the picture with that sound under it, as one render;
    // "FinalVideo.mov" is replaced only when the whole render has succeeded.
    exportSession = burnInStickers(updateurl, saveimage, editor::finalVideoPath(), editor::finalAudioPath(),
                                   [self](const media::RenderOutcome& outcome) {
                                       if (!self) return;
                                       self->burnInFinished(outcome.succeeded(),
                                                            QString::fromStdString(outcome.outputPath),
                                                            QString::fromStdString(outcome.message()));
                                   });
    // Cleared for each run before the cancel callback is bound. That callback just sets the flag;
    // the outcome still arrives through `burnInFinished`, which uses the flag to tell a cancel
    // from a failure.
    cancelledByUser_ = false;
    platform::bindRenderJob(platform::ProgressIndicator::indicatorFor(this), exportSession, [self] {
        if (self) self->cancelledByUser_ = true;
    });
}

void StickerController::burnInFinished(bool success, const QString& output, const QString& why) {
    hideProgressIndicator();
    // Dropping the finished job lets the next Done start a new render.
    exportSession.reset();
    // Tested before `success`, so a cancelled run ends here however it turned out. The exchange
    // also resets the flag for the next run.
    if (std::exchange(cancelledByUser_, false)) return;  // cancelled: the stickers stay, nothing to explain
    if (!success) {
        // The stickers stay where they are, so the user can try Done again or go Back.
        platform::log("Export failed: %@", why);
        auto* alert = platform::AlertController::alertControllerWithTitle(QStringLiteral("Error"), why);
        alert->addAction(platform::AlertAction{QStringLiteral("OK"), platform::AlertActionStyle::Default, {}});
        presentViewController(alert, true);
        // If presenting did not take, the alert has no presenter to dismiss it later, so it is
        // deleted here.
        if (alert->presentingViewController() != this) delete alert;
        return;
    }
    getmainurl = QUrl::fromLocalFile(output);
    auto* editor = qobject_cast<editor::KorObjectProtocol*>(parent_.data());
    // With no editor to receive the movie, the screen closes itself; otherwise closing is left to
    // the editor.
    if (!editor) {
        platform::log("No editor to take the new movie %@", getmainurl);
        dismissViewControllerAnimated(true);
        return;
    }
    // The editor gets the movie's URL before it is told the screen has finished, so the new movie
    // is known to it when it closes this screen.
    editor->geturl(getmainurl);
    editor->didfinishObjectViewController(this);  // may close this screen: nothing after it
}

}  // namespace vf::stickers
