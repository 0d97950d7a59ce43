// The editor's colour filter panel: 17 thumbnails (the current movie's first frame through each
// colour filter). A tap renders the movie as it was when the panel opened through that filter
// into a preview file and plays it; taps never stack and never touch the current movie. Apply
// moves a completed preview onto Documents "Movie.m4v" and makes that the current movie (a new
// Undo step); Cancel drops the preview and plays the current movie again.
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <filesystem>
#include <system_error>
#include <utility>

#include "editor/edit_video_controller.h"
#include "editor/render/colour_filter_render.h"
#include "filters/effect_tables.h"
#include "media/asset.h"
#include "media/image_generator.h"
#include "platform/key_commands.h"
#include "platform/button.h"
#include "platform/crop_view.h"
#include "platform/image_view.h"
#include "platform/log.h"
#include "platform/progress_indicator.h"
#include "platform/view_tags.h"

namespace vf::editor {

namespace {
constexpr int kThumbnailWidth = 64;
constexpr int kThumbnailHeight = 80;
constexpr int kThumbnailGap = 10;
}  // namespace

void EditVideoController::buildColourFilterPanel() {
    connect(filterCancelButton, &QAbstractButton::clicked, this, [this] { filterdonebuttonaction(filterCancelButton); });
    connect(filterApplyButton, &QAbstractButton::clicked, this, [this] { doneFilterBtn(filterApplyButton); });
    colourButton = new platform::Button(this);
    colourButton->setObjectName(QStringLiteral("colourButton"));
    colourButton->setTitle(QStringLiteral("Colour"));
    colourButton->setTitleColor(QColor(0, 122, 255));
    colourButton->setBackgroundColor(QColor(255, 255, 255, 220));
    colourButton->setCornerRadius(8);
    QFont font = colourButton->font();
    font.setPixelSize(15);
    colourButton->setFont(font);
    connect(colourButton, &QAbstractButton::clicked, this, [this] { openFilterPanel(); });
}

void EditVideoController::openFilterPanel() {
    mainbuttontag = 4;
    closeOtherPanel(filterview);
    isapplytext = false;
    showratioview->setVisible(false);
    showgifview->setVisible(false);
    showtextview->setVisible(false);
    showfilterview->setVisible(false);
    playerview->setVisible(true);
    // Every tap of this opening renders this movie; nothing is chosen yet.
    filterPanelMovie = myurl;
    discardColourPreview();
    filterViewBottomConstraint.constant = 0;
    layoutPanels(kPanelAnimationMs);
    addFilterThumbnails();
}

void EditVideoController::addFilterThumbnails() {
    // Thumbnails of an earlier opening are replaced: the movie may have changed since.
    for (QWidget* old : filterscrollview->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    filterThumbnails.clear();
    int x = 0;
    for (int tag = filters::kFirstColourFilterTag; tag <= filters::kLastColourFilterTag; ++tag) {
        auto* thumb = new platform::ImageView(filterscrollview->contentView());
        thumb->setGeometry(x + kThumbnailGap, 8, kThumbnailWidth, kThumbnailHeight);
        thumb->setContentMode(platform::ContentMode::ScaleAspectFit);
        platform::setViewTag(thumb, tag);
        thumb->setProperty("vfFilterThumbnail", true);
        thumb->setToolTip(filters::colourFilterDescription(tag));
        // Image views let touches through; a thumbnail takes its taps.
        thumb->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        thumb->setCursor(Qt::PointingHandCursor);
        thumb->installEventFilter(this);
        platform::makePressable(thumb, QStringLiteral("Colour filter: %1").arg(filters::colourFilterDescription(tag)));
        thumb->show();
        filterThumbnails.append(thumb);
        x += kThumbnailWidth + kThumbnailGap;
    }
    filterscrollview->setContentSize(QSize(x + kThumbnailGap, filterscrollview->height()));
    filterscrollview->setShowsHorizontalScrollIndicator(false);

    // The first frame and its 17 filtered pictures are made on a worker; each picture is
    // handed to its thumbnail on the main thread, if the thumbnail is still there.
    const QUrl movie = myurl;
    const int generation = ++filterThumbnailGeneration_;
    QPointer<EditVideoController> self(this);
    QThreadPool::globalInstance()->start([movie, generation, self] {
        auto movieAsset = media::Asset::assetWithURL(movie);
        media::ImageGenerator generator(movieAsset);
        generator.setAppliesPreferredTrackTransform(true);
        QImage frame = generator.copyImageAtTime(media::Time::make(0, 1), nullptr, nullptr);
        if (frame.isNull()) return;
        frame = frame.scaled(QSize(kThumbnailWidth, kThumbnailHeight) * 2, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int tag = filters::kFirstColourFilterTag; tag <= filters::kLastColourFilterTag; ++tag) {
            QImage picture = colourFilteredImage(tag, frame);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, tag, picture = std::move(picture)] {
                    if (!self || self->filterThumbnailGeneration_ != generation) return;
                    for (platform::ImageView* thumb : self->filterThumbnails) {
                        if (thumb && platform::viewTag(thumb) == tag) thumb->setImage(picture);
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void EditVideoController::imgGesture1(QObject* sender) {
    auto* view = qobject_cast<QWidget*>(sender);
    tagval = view ? platform::viewTag(view) : 0;
    platform::log("%d", tagval);
    isFilter = true;
    applyFiltersToVideo(tagval);
}

void EditVideoController::applyFiltersToVideo(qint32 tag) {
    if (!isColourFilterTag(tag)) return;
    if (isProgressIndicatorShown()) return;  // one render at a time; the indicator covers the screen
    showProgressIndicator(QStringLiteral("Please Wait..."));
    if (auto* hud = platform::ProgressIndicator::indicatorFor(this)) hud->setMinSize(QSize());  // no minimum here
    // The preview is its own file: the current movie (maybe an earlier "Movie.m4v") is only
    // ever read here, and every tap filters the same movie, so filters never stack.
    const QString output = colourFilterPreviewPath();
    blurVideoUrl = QUrl::fromLocalFile(output);
    filterRenderCompleted = false;
    const QUrl source = filterPanelMovie.isEmpty() ? myurl : filterPanelMovie;
    QPointer<EditVideoController> self(this);
    filterJob = editor::applyFiltersToVideo(
        tag, source.toLocalFile(), output, [self](const media::RenderOutcome& outcome) {
            if (!self) return;
            self->filterJob.reset();
            if (!outcome.succeeded() || !QFile::exists(self->blurVideoUrl.toLocalFile())) {
                // Indicator down, the current movie plays on, one alert says why.
                self->commitColourWhenRendered_ = false;
                self->finishRender(false, QUrl(), QStringLiteral("Could not apply the filter"),
                                   outcome.succeeded() ? std::string() : outcome.message(), false);
                return;
            }
            self->filterRenderCompleted = true;
            self->hideProgressIndicator();
            self->showfilterview->setVisible(false);
            self->playerview->setVisible(true);
            if (std::exchange(self->commitColourWhenRendered_, false)) {
                self->commitColourPreview();
                return;
            }
            self->playerRefresh(self->blurVideoUrl);
        });
    trackRender(filterJob);
}

void EditVideoController::commitColourPreview() {
    const bool ready = isFilter && filterRenderCompleted;
    discardColourPreview();
    filterPanelMovie = QUrl();
    if (!ready) return;
    // Renamed over "Movie.m4v" whole: the history keeps its own link to any earlier movie of
    // that name, and the next preview writes elsewhere.
    const QString target = colourFilterOutputPath();
    std::error_code error;
    std::filesystem::rename(blurVideoUrl.toLocalFile().toStdString(), target.toStdString(), error);
    if (error) platform::log("Filter apply failed: %@", QString::fromStdString(error.message()));
    finishRender(!error, QUrl::fromLocalFile(target), QStringLiteral("Could not apply the filter"), error.message(),
                 true, [this] {
                     showfilterview->setVisible(false);
                     playerview->setVisible(true);
                 });
}

void EditVideoController::discardColourPreview() {
    isFilter = false;
    filterRenderCompleted = false;
    commitColourWhenRendered_ = false;
}

bool EditVideoController::applyColourChoiceAndLeave() {
    if (!isFilter || !isColourFilterTag(tagval)) return false;
    if (filterRenderCompleted) {
        // The preview is that render: committed as it is, not made twice.
        commitColourPreview();
        return true;
    }
    commitColourWhenRendered_ = true;
    applyFiltersToVideo(tagval);
    return true;
}

void EditVideoController::filterdonebuttonaction(QObject* sender) {
    (void)sender;
    closePanel(filterViewBottomConstraint, kPanelClosedConstant);
    playerview->setVisible(true);
    showfilterview->setVisible(false);
    // The preview goes; the current movie, untouched, plays again.
    const bool previewShown = filterRenderCompleted;
    discardColourPreview();
    filterPanelMovie = QUrl();
    if (previewShown) playerRefresh(myurl);
}

void EditVideoController::doneFilterBtn(QObject* sender) {
    (void)sender;
    closePanel(filterViewBottomConstraint, kPanelClosedConstant);
    if (isFilter && filterRenderCompleted) {
        commitColourPreview();
        return;
    }
    // Nothing rendered (or the render failed): the current movie stays.
    discardColourPreview();
    filterPanelMovie = QUrl();
    playerview->setVisible(true);
    showfilterview->setVisible(false);
}

}  // namespace vf::editor
