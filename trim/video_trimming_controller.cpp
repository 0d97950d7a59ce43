/*
 * Runs a screen on which the user picks a time window of a movie, previews it and has that window
 * written to a temporary QuickTime file. The trimmer strip reports each window through the
 * delegate callback, which stores startTime and stopTime, and the preview, the label and the
 * export all work from those values. viewDidLoad needs trimurl to be set beforehand, because it
 * loads the movie from it. Done starts the export and closes the screen without waiting for it, so
 * a shared Handoff outlives the screen and passes the movie, or the reason for a failure, to the
 * parent once both have ended.
 */
#include "trim/video_trimming_controller.h"

#include "platform/key_commands.h"
#include "editor/kor_object_protocol.h"
#include "media/asset.h"
#include "media/export_session.h"
#include "media/render_runner.h"
#include "media/stream_copy.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/progress_indicator.h"
#include "platform/render_progress.h"
#include "platform/screen.h"
#include "platform/view_tags.h"
#include "platform/window.h"

#include "media/playback/player_item.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <optional>

namespace vf::trim {

using platform::Bundle;
using platform::Button;

namespace {

const QColor kAccent = QColor::fromRgbF(178 / 255.0f, 2 / 255.0f, 142 / 255.0f, 1.0f);
constexpr int kPlayButtonTag = 10;

// A failed trim is told to the user over the editor (or whatever screen is on top).
void tellTrimFailed(QObject* editor, const QString& why) {
    // The alert goes on the topmost screen presented over the editor. If the editor is gone or is
    // not a view controller, the key window's top screen is used instead.
    platform::ViewController* over = nullptr;
    if (auto* screen = qobject_cast<platform::ViewController*>(editor)) over = screen->topPresentedViewController();
    if (!over) {
        platform::Window* window = platform::Window::keyWindow();
        over = window ? window->topViewController() : nullptr;
    }
    // With no screen to use, or one that is already presenting something, the failure is dropped
    // without an alert.
    if (!over || over->presentedViewController()) return;
    auto* alert = platform::AlertController::alertControllerWithTitle(QStringLiteral("Trim Failed"), why);
    alert->addAction({QStringLiteral("OK"), platform::AlertActionStyle::Default, {}});
    over->presentViewController(alert, true);
    // If the presentation did not take, the alert is deleted here rather than left behind.
    if (alert->presentingViewController() != over) delete alert;
}

// What the export gives goes to the editor once both have happened: the export ended and the
// screen finished closing.
struct Handoff {
    // A weak pointer, because the editor may be destroyed while the export still runs. It then
    // reads as null, and geturl is not called.
    QPointer<QObject> parent;
    QPointer<platform::ProgressIndicator> indicator;  // over the editor while the trim is written
    // The two flags may be set in either order, and the later one triggers delivery. They are
    // plain bools without a lock, so both callbacks have to arrive on the same thread.
    bool closed = false;
    bool ended = false;
    std::optional<QUrl> result;      // the trimmed movie
    std::optional<QString> failure;  // or why there is none

    void deliverIfReady() {
        if (!closed || !ended) return;
        // Clearing the flag makes a further call return at the guard above, so the editor receives
        // the movie or the alert at most once.
        ended = false;  // once
        if (result) {
            if (auto* editor = qobject_cast<editor::KorObjectProtocol*>(parent.data())) editor->geturl(*result);
        } else if (failure) {
            tellTrimFailed(parent, *failure);
        }
    }
};

}  // namespace

// Creates the widgets that exist for the screen's whole life. The play button is not among them:
// playitemurl makes it later, so playbutton may still be null in code that runs before that.
VideoTrimmingcontroller::VideoTrimmingcontroller(QWidget* parent) : ViewController(parent) {
    setObjectName(QStringLiteral("VideoTrimmingcontroller"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    croplabel = new QLabel(QStringLiteral("Trim Video"), this);
    croplabel->setObjectName(QStringLiteral("croplabel"));
    croplabel->setAlignment(Qt::AlignCenter);
    croplabel->setFont(Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 18));

    backButton = new Button(this);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setTitle(QStringLiteral("Back"));
    backButton->setTitleColor(kAccent);
    connect(backButton, &QAbstractButton::clicked, this, [this] { editbackbuttonaction(backButton); });

    doneButton = new Button(this);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    doneButton->setTitle(QStringLiteral("Done"));
    doneButton->setTitleColor(kAccent);
    QFont bold = doneButton->font();
    bold.setWeight(QFont::DemiBold);
    doneButton->setFont(bold);
    connect(doneButton, &QAbstractButton::clicked, this, [this] { editdonebuttonction(doneButton); });

    playerview = new platform::TimeWindowPlayerView(this);
    playerview->setObjectName(QStringLiteral("playerview"));
    // A click on the preview plays or pauses it, as the play button does (the button is hidden
    // while the preview plays).
    playerview->installEventFilter(this);

    trimmerView = new platform::TrimmerView(this);
    trimmerView->setObjectName(QStringLiteral("trimmerView"));

    windowTimesLabel = new QLabel(this);
    windowTimesLabel->setObjectName(QStringLiteral("windowTimesLabel"));
    windowTimesLabel->setAlignment(Qt::AlignCenter);
    windowTimesLabel->setFont(Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 13));
}

VideoTrimmingcontroller::~VideoTrimmingcontroller() = default;

// The order matters: tempVideoPath must be set before Done can use it, layoutViews gives the strip
// its frame before the movie is loaded into it, and addlayout comes last so that its special frame
// replaces the general one.
void VideoTrimmingcontroller::viewDidLoad() {
    ViewController::viewDidLoad();
    platform::addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"),
                            [this] { platform::pressControl(backButton); });
    platform::addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_Return), QStringLiteral("Done"),
                            [this] { platform::pressControl(doneButton); });
    // The lambda reads playbutton when the key is pressed, so it can be registered here before the
    // button exists.
    platform::addKeyCommand(this, QKeySequence(Qt::Key_Space), QStringLiteral("Play or pause"),
                            [this] { platform::pressControl(playbutton); });
    platform::addKeyHelp(this, QStringLiteral("Arrows"), QStringLiteral("Move the focused trim handle a frame (Shift: a second)"));
    QPalette labelPal = croplabel->palette();
    labelPal.setColor(QPalette::WindowText, kAccent);
    croplabel->setPalette(labelPal);
    tempVideoPath = platform::temporaryPath(QStringLiteral("tmpMov.mov"));
    layoutViews();
    playitemurl(trimurl);
    addlayout();
}

// Meant for one call per screen, as each call creates another play button and registers another
// end-of-play observer.
void VideoTrimmingcontroller::playitemurl(const QUrl& url) {
    asset = media::Asset::assetWithURL(url);

    trimmerView->setThemeColor(Qt::lightGray);
    trimmerView->setAsset(asset);
    trimmerView->setShowsRulerView(false);
    // The delegate has to be in place before resetSubviews, whose immediate report gives startTime
    // and stopTime their first values. Without it, Done could export a window that was never set.
    trimmerView->setDelegate(this);
    trimmerView->setThumbWidth(15);
    trimmerView->resetSubviews();  // reports the first window at once

    playerview->setVideoAsset(asset);

    playbutton = new Button(playerview);
    playbutton->setObjectName(QStringLiteral("playbutton"));
    playbutton->setAccessibleName(QStringLiteral("Play or pause"));
    playbutton->setProperty("vfNotAToggle", true);
    playbutton->resize(40, 40);
    // Centring uses the button's own size, so it follows the resize to 40 by 40.
    centrePlayButton();
    playbutton->setImage(Bundle::main().imageNamed(QStringLiteral("Play")), platform::ControlState::Normal);
    playbutton->setImage(Bundle::main().imageNamed(QStringLiteral("Pause")), platform::ControlState::Selected);
    platform::setViewTag(playbutton, kPlayButtonTag);
    playbutton->setHidden(false);
    connect(playbutton, &QAbstractButton::clicked, this, [this] { tapOnVideoLayer(playbutton); });

    // Any item that plays to its end.
    playback::observePlayerItemDidPlayToEndTime(this, nullptr, [this](playback::PlayerItem*) { playerItemDidReachEnd(); });
}

// On a screen exactly 812 high the strip gets a full-width frame at y = 812 - 80 = 732, 50 high.
// Other screens keep the frame from layoutViews.
void VideoTrimmingcontroller::addlayout() {
    const QRectF bounds = platform::Screen::mainScreen().bounds();
    if (bounds.height() != 812) return;
    trimmerView->setGeometry(0, int(bounds.height()) - 80, int(bounds.width()), 50);
    trimmerView->setAutoFillBackground(true);
    QPalette pal = trimmerView->palette();
    pal.setColor(QPalette::Window, Qt::lightGray);
    trimmerView->setPalette(pal);
    // Stops layoutViews from moving the strip back on the next resize. The label and the player
    // are still placed from the strip's position.
    fixedTrimmerFrame_ = true;
}

void VideoTrimmingcontroller::tapOnVideoLayer(QObject* sender) {
    (void)sender;
    if (!playbutton) return;
    // The image on the button serves as the play state: Play means paused. Every change of state
    // must therefore set the image too, or the next tap would do the opposite.
    const bool paused = playbutton->currentImage() == Bundle::main().imageNamed(QStringLiteral("Play"));
    if (paused) {
        playerview->play();
        playbutton->setImage(Bundle::main().imageNamed(QStringLiteral("Pause")), platform::ControlState::Normal);
        playbutton->setHidden(true);
    } else {
        playerview->pause();
        playbutton->setImage(Bundle::main().imageNamed(QStringLiteral("Play")), platform::ControlState::Normal);
        // Pausing sends the strip back to the start of the window rather than leaving it where
        // playback stopped.
        trimmerView->seekToTime(startTime);
        playbutton->setHidden(false);
    }
}

// Receives the window in seconds, first from resetSubviews and later whenever the strip reports a
// change. For left 2.0 and right 5.5 the label shows a length of 3.5 seconds, and a right edge
// below the left one shows as zero.
void VideoTrimmingcontroller::trimmerViewDidChangeLeftPositionRightPosition(platform::TrimmerView* trimmer,
                                                                            double left, double right) {
    (void)trimmer;
    startTime = left;
    stopTime = right;
    playerview->refreshTimePeriod(left, right);
    windowTimesLabel->setText(QStringLiteral("Start %1   End %2   Length %3")
                                  .arg(platform::TrimmerView::formatWindowTime(left),
                                       platform::TrimmerView::formatWindowTime(right),
                                       platform::TrimmerView::formatWindowTime(std::max(0.0, right - left))));
}

// Sets the window on the player again and returns the button to Play, so that the next tap counts
// as a start and not as a pause.
void VideoTrimmingcontroller::playerItemDidReachEnd() {
    playerview->refreshTimePeriod(startTime, stopTime);
    if (!playbutton) return;
    playbutton->setHidden(false);
    playbutton->setImage(Bundle::main().imageNamed(QStringLiteral("Play")), platform::ControlState::Normal);
}

void VideoTrimmingcontroller::editbackbuttonaction(QObject* sender) {
    (void)sender;
    dismissViewControllerAnimated(true);
}

void VideoTrimmingcontroller::editdonebuttonction(QObject* sender) {
    (void)sender;
    // The file is replaced only once the new trim is complete, so a trim of "tmpMov.mov"
    // itself reads its source to the end and a failed trim keeps the editor's movie. An older
    // trim that is not the source goes first.
    const bool sourceIsOutput =
        trimurl.isLocalFile() && QFileInfo(trimurl.toLocalFile()).absoluteFilePath() == QFileInfo(tempVideoPath).absoluteFilePath();
    if (!sourceIsOutput) deleteTempFile();

    // Both the export callback and the dismissal callback hold this shared object, so it lives
    // until the later of them is released, even if the screen is destroyed first.
    auto handoff = std::make_shared<Handoff>();
    handoff->parent = parent_;
    const std::vector<media::ExportPreset> presets =
        asset ? media::ExportSession::exportPresetsCompatibleWithAsset(*asset) : std::vector<media::ExportPreset>{};
    // MediumQuality merely decides whether an export starts; the recipe itself begins as
    // Passthrough. A null asset gives an empty list, so the asset can be dereferenced inside this
    // block.
    if (std::find(presets.begin(), presets.end(), media::ExportPreset::MediumQuality) != presets.end()) {
        media::RenderRecipe recipe;
        recipe.asset = asset;
        recipe.preset = media::ExportPreset::Passthrough;
        recipe.outputPath = tempVideoPath.toStdString();
        recipe.fileType = media::FileType::QuickTimeMovie;
        // A codec the movie file cannot hold is re-encoded at the highest quality instead.
        const std::vector<std::string> refused = media::codecsThatCannotBeCopied(*asset, recipe.fileType);
        if (!refused.empty()) {
            QStringList names;
            for (const std::string& name : refused) names << QString::fromStdString(name);
            platform::log("Passthrough cannot copy %@ into a QuickTime movie: re-encoding with HighestQuality",
                          names.join(QStringLiteral(", ")));
            recipe.preset = media::ExportPreset::HighestQuality;
        }
        const int32_t timescale = asset->duration().timescale;
        // The second argument is a length, not an end time. With a window of 2.0 to 5.5 seconds
        // and a timescale of 600, the range starts at 1200/600 and lasts 2100/600.
        recipe.timeRange = media::TimeRange::make(media::Time::makeWithSeconds(startTime, timescale),
                                                  media::Time::makeWithSeconds(stopTime - startTime, timescale));
        // The callback gets its own copy of the path, because the screen that owns tempVideoPath
        // may be gone when the export ends.
        const QString output = tempVideoPath;
        exportSession = media::RenderRunner::shared().run(std::move(recipe), [handoff, output](const media::RenderOutcome& outcome) {
            if (handoff->indicator) handoff->indicator->hideAnimated(true);
            switch (outcome.status) {
            case media::ExportStatus::Cancelled:
                platform::log("Export canceled");
                // Returning before ended is set keeps deliverIfReady blocked for good, so neither
                // geturl nor the failure alert follows.
                return;
            case media::ExportStatus::Failed: {
                const QString why = QString::fromStdString(outcome.error ? outcome.error->localizedDescription : outcome.message());
                platform::log("Export failed: %@", why);
                handoff->failure = QString::fromStdString(outcome.message());
                break;
            }
            // Every status other than Cancelled and Failed lands here and hands on the output
            // file.
            default:
                platform::log("NONE");
                handoff->result = QUrl::fromLocalFile(output);
                break;
            }
            // Set after the result or failure has been stored, since delivery reads them as soon
            // as both flags are true.
            handoff->ended = true;
            handoff->deliverIfReady();
        });
        // This screen goes at once; the editor beneath shows how far the trim is, with Cancel
        // (a cancelled trim hands nothing back, so the editor keeps its movie).
        if (auto* host = qobject_cast<QWidget*>(parent_.data()); host && !exportSession->isFinished()) {
            handoff->indicator = platform::ProgressIndicator::showAddedTo(host, true);
            handoff->indicator->setLabelText(platform::localizedString(QStringLiteral("Please Wait")));
            handoff->indicator->setMinSize({150, 100});
            platform::bindRenderJob(handoff->indicator, exportSession);
        }
    }
    // If the export ended first, this completion makes the delivery; otherwise the export callback
    // does. Waiting for the close means that a failure alert is not presented while this screen is
    // still going away.
    dismissViewControllerAnimated(true, [handoff] {
        handoff->closed = true;
        handoff->deliverIfReady();
    });
}

// Finding no file is a normal case, as before a first trim. A failed removal is logged and does
// not stop the export.
void VideoTrimmingcontroller::deleteTempFile() {
    const QUrl url = QUrl::fromLocalFile(tempVideoPath);
    const QString path = url.toLocalFile();
    if (QFileInfo::exists(path)) {
        QFile file(path);
        const bool removed = file.remove();
        platform::log("file deleted");
        if (!removed) platform::log("file remove error, %@", file.errorString());
    } else {
        platform::log("no file by that name");
    }
}

bool VideoTrimmingcontroller::eventFilter(QObject* watched, QEvent* event) {
    if (watched == playerview && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The mouse position and the button's geometry are both in the player view's coordinates,
        // so they can be compared directly.
        if (mouse->button() == Qt::LeftButton && (!playbutton || !playbutton->geometry().contains(mouse->position().toPoint()))) {
            tapOnVideoLayer(playerview);
            // Returning true consumes the release, so the player view does not handle it as well.
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

// May run before viewDidLoad. That works because the constructor has already made the widgets
// layoutViews touches, and centrePlayButton checks for a missing button.
void VideoTrimmingcontroller::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

// Works from the bottom up: the label is placed from the strip and the player from the label, so
// the strip has to be set first. With width 375, height 667 and a status bar of 20, the strip is
// at 591, the label at 567, and the player is 375 square at y 76.
void VideoTrimmingcontroller::layoutViews() {
    const int w = width();
    const int top = platform::Screen::mainScreen().statusBarHeight();
    backButton->setGeometry(8, top, 72, 44);
    doneButton->setGeometry(w - 80, top, 72, 44);
    // Each button takes 80 from its side, 72 wide plus a margin of 8, and the title gets the rest.
    // The lower bound of zero avoids a negative width on a very narrow view.
    croplabel->setGeometry(80, top, qMax(0, w - 160), 44);
    // The trimmer keeps to the bottom; the square player takes the room above it, as wide as
    // the screen where there is height enough.
    if (!fixedTrimmerFrame_) trimmerView->setGeometry(10, height() - 16 - 60, qMax(0, w - 20), 60);
    // The window's times stand just above the strip whose handles they follow.
    constexpr int kTimesHeight = 20;
    windowTimesLabel->setGeometry(8, trimmerView->y() - 4 - kTimesHeight, qMax(0, w - 16), kTimesHeight);
    const int playerTop = top + 56;
    // Height is the limit on short screens. At 375 by 480 with a status bar of 20, the label is at
    // 380, which leaves 380 - 8 - 76 = 296, and the square is centred at x = 39.
    const int side = qMax(0, qMin(w, windowTimesLabel->y() - 8 - playerTop));
    playerview->setGeometry((w - side) / 2, playerTop, side, side);
    centrePlayButton();
}

void VideoTrimmingcontroller::centrePlayButton() {
    // The button is the player view's own child: its centre is in the player view's coordinates,
    // where the picture is fitted about the middle.
    if (!playbutton) return;
    const QRect r = playerview->rect();
    // In a player view 375 wide, the 40-wide button lands at (375 - 40) / 2 = 167 by integer
    // division.
    playbutton->move(r.x() + (r.width() - playbutton->width()) / 2, r.y() + (r.height() - playbutton->height()) / 2);
}

}  // namespace vf::trim
