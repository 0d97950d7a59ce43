// The editor's Music tool: the music picker, and the audio merge that puts the picked song
// under the current movie's picture in Documents "FinalVideo.mov", which then becomes the
// current movie and the effects start movie.
#include "editor/edit_video_controller.h"

#include <QPointer>

#include "editor/render/sound_renders.h"
#include "media/asset.h"
#include "platform/alert_controller.h"
#include "platform/log.h"

namespace vf::editor {

namespace {

// True when `url` opens as a movie with a picture.
bool isLoadableMovie(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    auto movie = media::Asset::assetWithURL(url);
    return movie && movie->isReadable() && !movie->tracksWithMediaType(media::MediaType::Video).empty();
}

}  // namespace

void EditVideoController::presentMusicPicker() {
    auto* picker = new platform::MediaPickerController(platform::MediaType::Music);
    picker->setDelegate(this);
    picker->setAllowsPickingMultipleItems(false);
    picker->setPrompt(QStringLiteral("Select any song from the list"));
    presentViewController(picker, true);
}

void EditVideoController::mediaPickerDidPickMediaItems(platform::MediaPickerController* picker,
                                                       const std::vector<platform::MediaItem>& items) {
    (void)picker;
    if (items.empty()) {
        dismissViewControllerAnimated(true);
        return;
    }
    selectmusicurl = items.front().assetURL;
    // The merge starts once the picker has gone, so that whatever it ends with (an alert
    // included) is shown on this screen rather than refused while the picker is leaving.
    QPointer<EditVideoController> self(this);
    dismissViewControllerAnimated(true, [self] {
        if (!self) return;
        if (!isLoadableMovie(self->myurl)) {
            // Nothing to put the song under: say so, and start nothing.
            platform::log("Export failed: %@", QStringLiteral("no movie to add the song to"));
            self->presentLoadVideoAssetAlert();
            return;
        }
        self->showProgressIndicator(QStringLiteral("Please Wait..."));
        self->mergeAudio(self->selectmusicurl, self->myurl);
    });
}

void EditVideoController::mediaPickerDidCancel(platform::MediaPickerController* picker) {
    (void)picker;
    dismissViewControllerAnimated(true);
}

void EditVideoController::mergeAudio(const QUrl& soundURL, const QUrl& videoURL) {
    // The merge shows its own indicator: no label, the minimum size.
    hideProgressIndicator();
    showProgressIndicator(QString());
    QPointer<EditVideoController> self(this);
    trackRender(editor::mergeAudio(soundURL, videoURL, finalVideoPath(), [self](const media::RenderOutcome& outcome) {
        if (!self) return;
        self->finishRender(outcome.succeeded(), QUrl::fromLocalFile(QString::fromStdString(outcome.outputPath)),
                           QStringLiteral("Could not add the song"), outcome.message(), true, [self] {
                               if (!self) return;
                               // A caption left unapplied stood over the old movie: it goes.
                               self->removePlacedCaptions();
                               self->showtextview->setVisible(false);
                               self->playerview->setVisible(true);
                           });
    }));
}

void EditVideoController::presentLoadVideoAssetAlert() {
    auto* alert = platform::AlertController::alertControllerWithTitle(QStringLiteral("Error"),
                                                                      QStringLiteral("Please Load a Video Asset First"));
    alert->addAction(platform::AlertAction{QStringLiteral("OK"), platform::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
    if (alert->presentingViewController() != this) delete alert;
}

}  // namespace vf::editor
