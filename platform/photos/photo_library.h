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
//   library.saveVideo(movieFile, "Trips", [](vf::photos::Result<vf::photos::SavedVideo> saved) {
//       // always called once: the new asset and its album, or why it was not saved
//   });
//
// Threads: every method may be called from any thread. Completions and authorization
// handlers run on the library's own worker thread, one at a time, in the order requested.
// Destroying the library waits for queued work (and its completions) to finish. Code that
// hands the library to another thread holds it in a std::shared_ptr (see sharedPhotoLibrary).
//
// Crashes: a change reaches the disk durably and in an order that opening the library can
// always resolve; library_repair.h gives the order and the rules.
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

// Where the user changes the app's access after answering the question: shown by screens
// that could not save because access is off.
inline constexpr const char* kHowToAllowPhotoAccess =
    "To let Video Filters save to your photo library, run \"videofilters-cli library access allow\" "
    "in a terminal, then save again.";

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
    // Its file is in the library folder as the fetch looked. A movie whose file is missing
    // (moved out, its disk not connected) stays in the library, unavailable: show it greyed
    // and do not open fileURL; it is available again once the file is back.
    bool available = true;
};

struct Album {
    std::string localIdentifier;
    std::string title;
};

// What saveVideo stored.
struct SavedVideo {
    std::string assetIdentifier;
    std::optional<Album> album;  // none when no album title was given
    bool albumCreated = false;   // the save made the album: none had its title
};

// Where the catalogue and the movie folder disagree (see PhotoLibrary::checkConsistency).
struct ConsistencyReport {
    struct MissingFile {
        std::string localIdentifier;
        std::filesystem::path file;
    };
    std::vector<MissingFile> rowsWithoutFiles;           // catalogued, but the file is missing (unavailable)
    std::vector<std::filesystem::path> filesWithoutRows;  // in the movie folder, not catalogued
    std::vector<std::filesystem::path> setAside;          // in "Movies/Set Aside": found in the folder,
                                                          //   not movies the library can read
    bool movieFolderMissing = false;                      // no "Movies" folder at all
    bool consistent() const {
        return rowsWithoutFiles.empty() && filesWithoutRows.empty() && setAside.empty() && !movieFolderMissing;
    }
};

using ChangeBlock = std::function<void(ChangeRequests&)>;
using ChangeCompletion = std::function<void(bool success, std::optional<Error> error)>;
using AuthorizationHandler = std::function<void(AuthorizationStatus)>;
using SaveCompletion = std::function<void(Result<SavedVideo>)>;

// Asks the user whether the app may use the photo library. It is called on the thread that
// called requestAuthorization and must not block: show an "Allow" / "Don't Allow" alert and
// call `answer` once, from any thread, with the button the user chose. When the question
// cannot be asked or goes away without a choice (no window, the screen busy, the app
// quitting with the alert up), drop `answer` without calling it: nothing is recorded, the
// waiting handlers get NotDetermined, and the next request asks again.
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
    // movie files still in the folder; so does a catalogue that is missing. When no other
    // library has the folder open, what a crash interrupted is resolved (library_repair.h):
    // no movie file is ever removed, a movie whose file is missing stays unavailable. A
    // "Movies" folder that is gone while the catalogue lists movies is not made again (every
    // movie is unavailable and imports fail until it is back). A folder that cannot be used
    // gives LibraryUnavailable.
    static Result<std::unique_ptr<PhotoLibrary>> open(const std::filesystem::path& folder);
    static Result<std::unique_ptr<PhotoLibrary>> open(Options options);

    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    const std::filesystem::path& folder() const;

    // --- Access -------------------------------------------------------------------------
    AuthorizationStatus authorizationStatus() const;
    // Not determined: asks through the prompt and records the user's answer (Authorized or
    // Denied). A question nobody answered (no prompt set, or the prompt dropped its answer)
    // records nothing: the handler gets NotDetermined and the next request asks again.
    // Already decided: the handler gets the recorded status, with no prompt.
    // The handler runs on the library's worker thread. Requests made while the prompt is up
    // share its answer.
    void requestAuthorization(AuthorizationHandler handler);
    void setAuthorizationPrompt(AuthorizationPrompt prompt);
    // What the user's later change does ("videofilters-cli library access allow|deny|reset",
    // kHowToAllowPhotoAccess); NotDetermined makes the next request ask again.
    void setAuthorizationStatus(AuthorizationStatus status);

    // --- Changes ------------------------------------------------------------------------
    // Runs `block` on the worker thread to record requests, applies them as one transaction
    // and then calls `completion(success, error)` there. Needs Authorized or Limited access.
    void performChanges(ChangeBlock block, ChangeCompletion completion);
    // The same on the calling thread; returns the error, or nothing on success.
    std::optional<Error> performChangesAndWait(const ChangeBlock& block);

    // Adds the movie at `file` as a new video asset and, when `albumTitle` is not empty, to
    // the first album with that exact title, creating the album when there is none. All of
    // it is one change on the library's queue and one transaction, so saves running at the
    // same time (threads or processes) never create two albums of one title. Needs
    // Authorized or Limited access. `completion` runs exactly once, on the worker thread (on
    // the calling thread when the library is already closing), with the result or the error.
    void saveVideo(const std::filesystem::path& file, const std::string& albumTitle, SaveCompletion completion);

    // --- Fetches (no access needed: the movie picker is the system's own) ---------------
    // Movies whose files are missing are included, with Asset::available false.
    std::vector<Asset> fetchMovies() const;  // newest first
    std::optional<Asset> fetchAsset(const std::string& localIdentifier) const;
    std::optional<std::filesystem::path> fileURL(const std::string& localIdentifier) const;
    std::optional<Album> fetchAlbum(const std::string& title) const;  // exact title; oldest first
    std::optional<Album> fetchAlbumWithIdentifier(const std::string& localIdentifier) const;
    std::vector<Asset> fetchAlbumMembers(const std::string& albumIdentifier) const;  // in order
    std::vector<Album> fetchAlbums() const;  // oldest first

    // --- Checking ------------------------------------------------------------------------
    // Compares the catalogue with the movie folder: every row must have its file, every
    // movie file its row, and nothing may wait in "Movies/Set Aside" for the user to look at.
    // Waits for any change in progress (of any process) to finish.
    Result<ConsistencyReport> checkConsistency() const;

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
