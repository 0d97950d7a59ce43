// The editor's Magic tool: the strip of GIF thumbnails, the still preview with the chosen GIF
// playing over it, apply and cancel, and the GIF overlay render.
#include <QPalette>
#include <QPointer>

#include "editor/edit_video_controller.h"
#include "editor/render/gif_overlay.h"
#include "media/animated_image.h"
#include "media/render_runner.h"
#include "platform/key_commands.h"
#include "platform/animated_image_view.h"
#include "platform/button.h"
#include "platform/crop_view.h"
#include "platform/bundle.h"
#include "platform/image_view.h"
#include "platform/log.h"
#include "platform/view_tags.h"

namespace vf::editor {

namespace {

// The preview's GIF over the still frame.
constexpr qreal kPreviewGifAlpha = 0.5;

// `size` fitted inside `bounds`, centred, aspect kept.
QRect fittedRect(QSize size, const QRect& bounds) {
    if (size.isEmpty()) return bounds;
    const QSizeF fitted = QSizeF(size).scaled(QSizeF(bounds.size()), Qt::KeepAspectRatio);
    return QRectF(QPointF(bounds.x() + (bounds.width() - fitted.width()) / 2,
                          bounds.y() + (bounds.height() - fitted.height()) / 2),
                  fitted)
        .toRect();
}

}  // namespace

void EditVideoController::openMagicPanel() {
    closeOtherPanel(gifview);
    isapplytext = false;
    // A choice belongs to one opening: one left from a cancelled opening is not rendered.
    isMagic = false;
    playerview->setVisible(false);
    showfilterview->setVisible(false);
    showtextview->setVisible(false);
    showratioview->setVisible(false);
    showgifview->setVisible(true);
    // The still's place comes from the track; the still itself when its grab arrives.
    showgifimageview->setGeometry(fittedRect(uprightPictureSize(), showgifview->rect()));
    grabFirstFrame([this](const QImage& frame) { showgifimageview->setImage(frame); });
    // An earlier render's end hid the still; the panel shows it again.
    showgifimageview->setVisible(true);
    magicViewBottomConstraint.constant = 0;
    layoutPanels(kPanelAnimationMs);
    addGifThumbnails();
}

void EditVideoController::addGifThumbnails() {
    const platform::Bundle& bundle = platform::Bundle::main();
    int x = 0;
    for (int i = 0; i < gifarray.size(); ++i) {
        auto* thumb = new platform::ImageView(gifscrollview->contentView());
        thumb->setGeometry(x, 10, 50, 70);
        thumb->setContentMode(platform::ContentMode::ScaleAspectFit);
        thumb->setImage(bundle.imageNamed(gifarray[i]));
        platform::setViewTag(thumb, i + 1);
        // Image views let touches through; a thumbnail takes its taps.
        thumb->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        thumb->installEventFilter(this);  // a tap (release) chooses the GIF: see eventFilter
        thumb->setProperty("vfGifThumbnail", true);
        thumb->setCursor(Qt::PointingHandCursor);
        platform::makePressable(thumb, QStringLiteral("Animation %1").arg(i + 1));
        thumb->show();
        x = int(x + 50 + 12);
    }
    gifscrollview->setContentSize(QSize(x, gifscrollview->height()));
    gifscrollview->setShowsHorizontalScrollIndicator(false);
}

void EditVideoController::gifThumbnailTapped(int number) {
    playerview->setVisible(false);
    tagval = number;
    gifNumber = number;
    mainbuttontag = 2;
    isMagic = true;

    const QRect frame = fittedRect(uprightPictureSize(), showgifview->rect());
    grabFirstFrame([this](const QImage& still) { showgifimageview->setImage(still); });
    showgifimageview->setGeometry(frame);
    showgifimageview->setVisible(true);

    media::MediaError error;
    const QString path = gifResourcePath(number);
    auto gif = path.isEmpty() ? nullptr : media::AnimatedImage::load(path.toStdString(), &error);
    if (!gif) platform::log("GIF %@ can't be read: %@", number, error.localizedDescription);
    showgifupperimageview->setAnimatedImage(gif);
    showgifupperimageview->setGeometry(frame);
    showgifupperimageview->setAlpha(kPreviewGifAlpha);
    showgifupperimageview->setVisible(true);
    showgifupperimageview->raise();

    showgifimageview->setAutoFillBackground(true);
    QPalette pal = showgifimageview->palette();
    pal.setColor(QPalette::Window, Qt::white);
    showgifimageview->setPalette(pal);
}

void EditVideoController::gifdonebutton(QObject* sender) {
    (void)sender;
    closePanel(magicViewBottomConstraint, kPanelClosedConstant);
    showgifview->setVisible(false);
    playerview->setVisible(true);
    // The player was only hidden behind the still: a new one (a 4K movie opened again on this
    // thread) only where it no longer shows the current movie.
    if (!playerShowsCurrentMovie()) playerRefresh(myurl);
}

void EditVideoController::doneGifBtn(QObject* sender) {
    (void)sender;
    if (!isMagic) {
        // Nothing chosen: the panel closes and the movie plays again, in view.
        closePanel(magicViewBottomConstraint, kPanelClosedConstant);
        showgifview->setVisible(false);
        playerview->setVisible(true);
        playerRefresh(myurl);
        return;
    }
    closePanel(magicViewBottomConstraint, kPanelClosedConstant);
    showProgressIndicator(QStringLiteral("Please Wait"));
    playerview->setVisible(false);
    mixVideoAsset(myurl);
    isMagic = false;
}

void EditVideoController::mixVideoAsset(const QUrl& source) {
    // The player stops while the render reads the movie.
    for (QWidget* child : playerview->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == playbutton) playbutton = nullptr;
        child->hide();
        child->deleteLater();
    }
    const QString gif = gifResourcePath(gifNumber);
    const QString output = gifOverlayOutputPath(myurl);
    myPathDocs = output;
    fileUrl = gif.isEmpty() ? QUrl() : QUrl::fromLocalFile(gif);
    if (gif.isEmpty() || output.isEmpty()) {
        const std::string why = gif.isEmpty() ? "The GIF can't be found." : "The Documents folder can't be written.";
        platform::log("Export failed: %@", why);
        const auto code = gif.isEmpty() ? media::MediaErrorCode::FileNotFound : media::MediaErrorCode::CannotWrite;
        exportDidFinish1(media::RenderOutcome::failed(media::MediaError{code, why}));
        return;
    }
    QPointer<EditVideoController> self(this);
    exporter = editor::mixVideoAsset(source, gif, output, [self](const media::RenderOutcome& outcome) {
        if (self) self->exportDidFinish1(outcome);
    });
    trackRender(exporter);
}

void EditVideoController::exportDidFinish1(const media::RenderOutcome& outcome) {
    exporter.reset();
    showgifview->setVisible(false);
    showratioview->setVisible(false);
    showgifimageview->setVisible(false);
    playerview->setVisible(true);
    // Success: the overlaid movie becomes the current and the effects start movie and plays.
    // Failure: the current movie stays and plays again, and an alert says why.
    finishRender(outcome.succeeded(), QUrl::fromLocalFile(QString::fromStdString(outcome.outputPath)),
                 QStringLiteral("Could not add the GIF"), outcome.message(), true);
}

}  // namespace vf::editor
