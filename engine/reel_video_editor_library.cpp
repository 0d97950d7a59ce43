// The engine's photo-library album, first-frame thumbnails and the movie picker.
#include "engine/engine_detail.h"
#include "engine/reel_toast.h"
#include "engine/reel_video_editor.h"
#include "media/image_generator.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/user_defaults.h"
#include "platform/view_controller.h"

namespace vf::engine {

namespace {

// What one find-or-create step did.
struct AlbumStep {
    std::optional<photos::Album> found;  // the album already there
    std::string createdIdentifier;       // or the one this step creates
};

// Looks the album up and, when missing, records its creation, inside a change block: the
// library runs blocks one at a time on its queue, so no other look-up of this app can create
// the same album between the look-up and the creation.
void findOrCreateAlbum(const photos::PhotoLibrary& library, photos::ChangeRequests& changes,
                       const std::string& title, AlbumStep& step) {
    step.found = library.fetchAlbum(title);
    if (!step.found) step.createdIdentifier = changes.createAlbum(title);
}

// The library reports on its own queue; the user defaults are the main thread's.
void noteAlbumCreated() {
    const auto write = [] { platform::UserDefaults::standard().setBool(true, kAlbumCreatedKey); };
    if (platform::isMainThread()) write();
    else platform::dispatchAsyncMain(write);
}

std::shared_ptr<photos::PhotoLibrary> libraryOrReport(const char* operation, QString* why) {
    auto library = platform::sharedPhotoLibrary(why);
    if (!library) platform::log("%@: the photo library is unavailable: %@", operation, *why);
    return library;
}

}  // namespace

void ReelVideoEditor::save(const QUrl& videoUrl, const QString& toAlbum, SaveHandler completionHandler) {
    QString why;
    std::shared_ptr<photos::PhotoLibrary> library = libraryOrReport("save", &why);
    if (!library) {
        platform::dispatchAsyncGlobal(platform::QueuePriority::Background, [completionHandler, why] {
            if (completionHandler)
                completionHandler(false,
                                  photos::Error{photos::Error::Code::LibraryUnavailable, why.toStdString()});
        });
        return;
    }
    // One change on the library's queue finds or makes the album and adds the movie, so two
    // saves never make two albums. Nothing here refers to this engine object: the save
    // completes after it is gone.
    const std::string file =
        videoUrl.isLocalFile() ? videoUrl.toLocalFile().toStdString() : videoUrl.toString().toStdString();
    library->saveVideo(file, toAlbum.toStdString(),
                       [completionHandler](photos::Result<photos::SavedVideo> saved) {
                           if (saved && saved.value().albumCreated) noteAlbumCreated();
                           if (!completionHandler) return;
                           if (saved) {
                               completionHandler(true, std::nullopt);
                           } else {
                               completionHandler(false, saved.error());
                           }
                       });
}

void ReelVideoEditor::getAlbum(const QString& title, AlbumHandler completionHandler) {
    QString why;
    std::shared_ptr<photos::PhotoLibrary> library = libraryOrReport("getAlbum", &why);
    if (!library) {
        platform::dispatchAsyncGlobal(platform::QueuePriority::Background, [completionHandler] {
            if (completionHandler) completionHandler(std::nullopt);
        });
        return;
    }
    auto step = std::make_shared<AlbumStep>();
    library->performChanges(
        [weak = std::weak_ptr(library), step, title = title.toStdString()](photos::ChangeRequests& changes) {
            if (auto open = weak.lock()) findOrCreateAlbum(*open, changes, title, *step);
        },
        [weak = std::weak_ptr(library), step, completionHandler](bool success, std::optional<photos::Error>) {
            std::optional<photos::Album> album = step->found;
            if (!album && success && !step->createdIdentifier.empty()) {
                noteAlbumCreated();
                if (auto open = weak.lock()) album = open->fetchAlbumWithIdentifier(step->createdIdentifier);
            }
            if (completionHandler) completionHandler(album);
        });
}

void ReelVideoEditor::createAlbum(const QString& title, AlbumHandler completionHandler) {
    QString why;
    std::shared_ptr<photos::PhotoLibrary> library = libraryOrReport("createAlbum", &why);
    if (!library) {
        platform::dispatchAsyncGlobal(platform::QueuePriority::Background, [completionHandler] {
            if (completionHandler) completionHandler(std::nullopt);
        });
        return;
    }
    auto created = std::make_shared<std::string>();
    library->performChanges([created, title = title.toStdString()](
                                photos::ChangeRequests& changes) { *created = changes.createAlbum(title); },
                            [weak = std::weak_ptr(library), created, completionHandler](
                                bool success, std::optional<photos::Error>) {
                                std::optional<photos::Album> album;
                                if (success) {
                                    noteAlbumCreated();
                                    if (auto open = weak.lock())
                                        album = open->fetchAlbumWithIdentifier(*created);
                                }
                                if (completionHandler) completionHandler(album);
                            });
}

QImage ReelVideoEditor::generateThumbnail(const QUrl& path) {
    media::ImageGenerator generator(media::Asset::assetWithURL(path));
    generator.setAppliesPreferredTrackTransform(true);
    media::MediaError error;
    QImage image = generator.copyImageAtTime(media::Time::make(0, 1), nullptr, &error);
    if (image.isNull()) {
        ReelToast::showNegativeMessage(QString::fromStdString(error.localizedDescription));
        return {};
    }
    return image;
}

void ReelVideoEditor::startMediaBrowser(platform::ViewController* delegate,
                                        platform::ImagePickerSourceType sourceType) {
    if (!delegate || !platform::ImagePickerController::isSourceTypeAvailable(sourceType)) return;
    auto* picker = new platform::ImagePickerController();
    picker->setSourceType(sourceType);
    picker->setMediaTypes({platform::kMediaTypeMovie});
    picker->setAllowsEditing(true);
    picker->setDelegate(dynamic_cast<platform::ImagePickerControllerDelegate*>(delegate));
    delegate->presentViewController(picker, true);
}

}  // namespace vf::engine
