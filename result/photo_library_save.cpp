/*
 * Runs a save as a chain of asynchronous steps and turns its result into words for the user.
 * Checks that need no waiting come first, then the access answer, then the change request, and
 * each way out goes through one shared closure that logs an error and calls the completion.
 * Failures are told apart by code and exact description text, so the strings set while saving are
 * the ones the toast text is later chosen by.
 */
#include "result/photo_library_save.h"

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/shared_photo_library.h"
#include "result/rate_share_controller.h"

#include <filesystem>
#include <memory>

namespace vf::result {

namespace {

// The access question went away without an answer (nothing was recorded; the next save asks again).
constexpr const char* kUnansweredAccess = "the question about access to Photos was not answered.";

}  // namespace

// The order of the tests matters: the two AccessDenied cases recognised by their description come
// before the general one, which would otherwise swallow them. A description that is empty or only
// spaces gets a stock reason, so the message never ends at the colon.
QString toastTextForSave(const std::optional<photos::Error>& error) {
    if (!error) return kSavedToastText;
    if (error->code == photos::Error::Code::AccessDenied && error->description == kUnansweredAccess)
        return QStringLiteral("Video not saved: %1").arg(QString::fromUtf8(kUnansweredAccess));
    if (error->code == photos::Error::Code::AccessDenied && error->description == kRefusedAccess)
        return QStringLiteral("Video not saved: you chose not to let the app add videos to Photos.");
    if (error->code == photos::Error::Code::AccessDenied)
        return QStringLiteral("Video not saved: adding videos to Photos is not allowed on this computer.");
    QString why = QString::fromStdString(error->description).trimmed();
    if (why.isEmpty()) why = QStringLiteral("the photo library could not store it.");
    return QStringLiteral("Video not saved: %1").arg(why);
}

void saveMovieToPhotoLibrary(const QUrl& videoUrl, SaveCompletion completion) {
    // Copied into each callback, so the caller's completion stays alive until the last step has
    // run; an empty completion is allowed. The early failures below call it directly, before this
    // function returns.
    auto finish = [completion](std::optional<photos::Error> error) {
        if (error) platform::log("%@", error->description);
        if (completion) completion(error);
    };
    if (!videoUrl.isLocalFile()) {
        finish(photos::Error{photos::Error::Code::FileNotFound, "there is no movie to save."});
        return;
    }
    QString problem;
    std::shared_ptr<photos::PhotoLibrary> library = platform::sharedPhotoLibrary(&problem);
    if (!library) {
        finish(photos::Error{photos::Error::Code::LibraryUnavailable, problem.toStdString()});
        return;
    }
    const std::filesystem::path file = videoUrl.toLocalFile().toStdString();
    // Every library callback arrives on its worker thread; the rest happens on the main thread.
    // The library is held only weakly there, so closing it never waits for itself.
    std::weak_ptr<photos::PhotoLibrary> weak = library;
    library->requestAuthorization([weak, file, finish](photos::AuthorizationStatus status) {
        if (status == photos::AuthorizationStatus::NotDetermined) {  // the question went unanswered
            platform::dispatchAsyncMain([finish] {
                finish(photos::Error{photos::Error::Code::AccessDenied, kUnansweredAccess});
            });
            return;
        }
        // Limited access is enough to go on. Denied must carry exactly kRefusedAccess, since the
        // toast text and the Ask Again button both depend on that string; another status is
        // reported by its name.
        if (status != photos::AuthorizationStatus::Authorized && status != photos::AuthorizationStatus::Limited) {
            platform::dispatchAsyncMain([finish, status] {
                finish(photos::Error{photos::Error::Code::AccessDenied,
                                     status == photos::AuthorizationStatus::Denied
                                         ? std::string(kRefusedAccess)
                                         : std::string("photo library access is ") + photos::toString(status)});
            });
            return;
        }
        // The lock keeps the library alive while the change is being handed over; if it is already
        // gone, the save ends with an error instead of silence.
        std::shared_ptr<photos::PhotoLibrary> opened = weak.lock();
        if (!opened) {
            platform::dispatchAsyncMain([finish] {
                finish(photos::Error{photos::Error::Code::LibraryUnavailable, "the photo library was closed."});
            });
            return;
        }
        opened->performChanges([file](photos::ChangeRequests& changes) { changes.createVideoAsset(file); },
                                [finish](bool, std::optional<photos::Error> error) {
                                    platform::dispatchAsyncMain([finish, error] { finish(error); });
                                });
    });
}

}  // namespace vf::result
