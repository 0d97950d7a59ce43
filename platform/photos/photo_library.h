#pragma once
// The local photo library: movies kept in a library folder and catalogued in SQLite, with
// albums and the user's decision about the app's access to the library.
//
//   auto opened = vf::photos::PhotoLibrary::open();          // $XDG_DATA_HOME/videofilters/Library
//   if (!opened) { show(opened.error().description); return; }
//   auto& library = *opened.value();
//
//   for (const auto& movie : library.fetchMovies()) ...       // newest first; movie.fileURL
//
//   library.requestAuthorization([&](vf::photos::AuthorizationStatus status) {
//       // runs on a worker thread: hop to the main thread before touching the UI
//   });
//
//   std::string newId;
//   library.performChanges(
//       [&](vf::photos::ChangeRequests& changes) { newId = changes.createVideoAsset(movieFile); },
//       [](bool success, std::optional<vf::photos::Error> error) {
//           // runs on a worker thread, after the block's changes landed (or none did)
//       });
//
// Threads: every method may be called from any thread. Completions and authorization
// handlers run on the library's own worker thread, one at a time, in the order requested.
// Destroying the library waits for queued work (and its completions) to finish.
#include "platform/photos/change_requests.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vf::photos {

struct Error {
    enum class Code {
        AccessDenied,        // the app may not change the library (authorization status)
        NotAMovie,           // the file is not a movie with a video track
        FileNotFound,        // a source file does not exist or cannot be read
        NotFound,            // an asset or album identifier names nothing in the library
        Storage,             // the catalogue or the library folder could not be written
        LibraryUnavailable,  // the library folder cannot be opened at all
    };
    Code code;
    std::string description;  // readable, for the log or an alert
};

// A value or the Error explaining why there is none.
template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}           // NOLINT(google-explicit-constructor)
    Result(Error error) : error_(std::move(error)) {}       // NOLINT(google-explicit-constructor)
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    const Error& error() const { return error_; }

private:
    std::optional<T> value_;
    Error error_{Error::Code::Storage, {}};
};

// The user's decision about the app's access, with the platform's numbering.
enum class AuthorizationStatus {
    NotDetermined = 0,  // never asked
    Restricted = 1,     // access is blocked by the device's owner; the user cannot change it
    Denied = 2,         // the user answered "Don't Allow"
    Authorized = 3,     // the user answered "Allow"
    Limited = 4,        // the user allowed a selection only; adding new assets still works
};
const char* toString(AuthorizationStatus status);

enum class MediaType { Image = 1, Video = 2, Audio = 3 };

struct Asset {
    std::string localIdentifier;                        // UUID text
    MediaType mediaType = MediaType::Video;
    std::filesystem::path fileURL;                       // absolute path of the file in the library
    double duration = 0.0;                               // seconds
    int pixelWidth = 0;                                  // as displayed: a portrait movie is
    int pixelHeight = 0;                                 //   narrower than it is tall
    std::chrono::system_clock::time_point creationDate;  // when it entered the library
};

struct Album {
    std::string localIdentifier;
    std::string title;
};

using ChangeBlock = std::function<void(ChangeRequests&)>;
using ChangeCompletion = std::function<void(bool success, std::optional<Error> error)>;
using AuthorizationHandler = std::function<void(AuthorizationStatus)>;

// Asks the user whether the app may use the photo library. It is called on the thread that
// called requestAuthorization and must not block: show an "Allow" / "Don't Allow" alert and
// call `answer` exactly once, from any thread, when the user has chosen. Should `answer` be
// dropped without being called, the request counts as "Don't Allow".
using AuthorizationPrompt = std::function<void(std::function<void(bool allowed)> answer)>;

class PhotoLibrary {
public:
    struct Options {
        std::filesystem::path folder;  // empty: defaultFolder()
        // Tests only: called at each step of applying a change block ("copied", "renamed",
        // "before-commit"); returning true makes that step fail.
        std::function<bool(std::string_view step)> failStepForTesting;
    };

    // $XDG_DATA_HOME/videofilters/Library
    static std::filesystem::path defaultFolder();

    // Opens (creating when needed) the library in `folder`. A damaged catalogue is kept aside
    // as "catalogue.sqlite.corrupt-<timestamp>" and replaced by a fresh one that adopts the
    // movie files still in the folder. A folder that cannot be used gives LibraryUnavailable.
    static Result<std::unique_ptr<PhotoLibrary>> open(const std::filesystem::path& folder);
    static Result<std::unique_ptr<PhotoLibrary>> open(Options options);

    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    const std::filesystem::path& folder() const;

    // --- Access -------------------------------------------------------------------------
    AuthorizationStatus authorizationStatus() const;
    // Not determined: asks through the prompt and records the answer (Authorized or Denied);
    // with no prompt set the request is logged and answered Denied without recording it.
    // Already decided: the handler gets the recorded status, with no prompt.
    // The handler runs on the library's worker thread. Requests made while the prompt is up
    // share its answer.
    void requestAuthorization(AuthorizationHandler handler);
    void setAuthorizationPrompt(AuthorizationPrompt prompt);
    // What the system settings do when the user changes the app's access later.
    void setAuthorizationStatus(AuthorizationStatus status);

    // --- Changes ------------------------------------------------------------------------
    // Runs `block` on the worker thread to record requests, applies them as one transaction
    // and then calls `completion(success, error)` there. Needs Authorized or Limited access.
    void performChanges(ChangeBlock block, ChangeCompletion completion);
    // The same on the calling thread; returns the error, or nothing on success.
    std::optional<Error> performChangesAndWait(const ChangeBlock& block);

    // --- Fetches (no access needed: the movie picker is the system's own) ---------------
    std::vector<Asset> fetchMovies() const;  // newest first
    std::optional<Asset> fetchAsset(const std::string& localIdentifier) const;
    std::optional<std::filesystem::path> fileURL(const std::string& localIdentifier) const;
    std::optional<Album> fetchAlbum(const std::string& title) const;  // exact title; oldest first
    std::optional<Album> fetchAlbumWithIdentifier(const std::string& localIdentifier) const;
    std::vector<Asset> fetchAlbumMembers(const std::string& albumIdentifier) const;  // in order

    // --- Adding movies from disk (the device's own import; no access needed) -------------
    // Copies a movie file into the library. A file that is not a movie with a video track is
    // refused with NotAMovie and nothing is added.
    Result<Asset> importMovie(const std::filesystem::path& file);
    // On the first start (nothing catalogued, never seeded) imports the given sample movies
    // that exist; returns how many were added. Later calls add nothing.
    int seedIfEmpty(const std::vector<std::filesystem::path>& samplePaths);

    struct State;  // shared with the worker thread and pending prompts

private:
    explicit PhotoLibrary(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace vf::photos
