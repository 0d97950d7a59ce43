#pragma once
// Saving a finished movie into the app's photo library as a new video, through the library's
// own change request (the library takes its own copy), asking for access when it has not been
// decided. Shared by the result screen and the share screen, which both tell the user what the
// save really did.
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vf::photos {
struct Error;
}

namespace vf::result {

// The AccessDenied error's description when the user answered "Don't Allow" (now or earlier):
// the result screen then offers to ask again.
inline constexpr const char* kRefusedAccess = "photo library access is denied";

using SaveCompletion = std::function<void(const std::optional<photos::Error>&)>;

// Saves `movie` as a new video of the shared photo library. `completion` runs on the main
// thread with the error, or nothing when the movie was saved (a refused access is the
// AccessDenied error). Errors are logged.
void saveMovieToPhotoLibrary(const QUrl& movie, SaveCompletion completion);

// The user's words for a finished save: kSavedToastText, or "Video not saved: " and why.
QString toastTextForSave(const std::optional<photos::Error>& error);

}  // namespace vf::result
