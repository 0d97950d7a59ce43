/*
 * Opens a folder of movies with its SQLite catalogue and serves changes, fetches and access
 * questions on it. Opening takes the folder lock, opens or replaces the catalogue, looks at the
 * movie folder, repairs leftovers when alone and then builds a State that queued tasks share by
 * shared_ptr. Queued changes and access answers run on State's serial queue, while fetches and the
 * waiting calls run on the caller's thread and meet the queue at catalogueMutex. Changes go
 * through State::apply; fetches go through State::fetch, which turns a catalogue error into an
 * empty result. Destroying the library drains the queue first.
 */
#include "platform/photos/photo_library.h"

#include "platform/photos/catalogue.h"
#include "platform/photos/change_applier.h"
#include "platform/photos/library_layout.h"
#include "platform/photos/library_lock.h"
#include "platform/photos/library_repair.h"
#include "platform/photos/log.h"
#include "platform/photos/serial_queue.h"

#include <QStandardPaths>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vf::photos {
namespace {

namespace fs = std::filesystem;

// Holds the AuthorizationStatus number as text, so "3" means Authorized. Renumbering the enum
// would change the meaning of catalogues already on disk.
constexpr const char* kAuthorizationKey = "authorizationStatus";
// Only the presence of this setting counts; seedIfEmpty does not look at its value.
constexpr const char* kSeededKey = "seeded";

// Leaves `available` at its default of true. The disk is not looked at here because this runs
// under catalogueMutex; markAvailability fills the field in afterwards.
Asset toAsset(const AssetRecord& r, const fs::path& folder) {
    Asset a;
    a.localIdentifier = r.localIdentifier;
    a.mediaType = static_cast<MediaType>(r.mediaType);
    a.fileURL = folder / r.file;
    a.duration = r.duration;
    a.pixelWidth = r.pixelWidth;
    a.pixelHeight = r.pixelHeight;
    a.creationDate = fromMicros(r.creationMicros);
    return a;
}

std::vector<Asset> toAssets(const std::vector<AssetRecord>& records, const fs::path& folder) {
    std::vector<Asset> out;
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(toAsset(r, folder));
    return out;
}

// Looked up after the catalogue lock is let go: a slow disk does not hold up the library.
void markAvailability(Asset& asset) {
    // The error_code overload keeps an unreachable disk from throwing: a failed look counts as
    // unavailable, the same as a missing file.
    std::error_code ec;
    asset.available = fs::is_regular_file(asset.fileURL, ec);
}

std::vector<Asset> withAvailability(std::vector<Asset> assets) {
    for (auto& asset : assets) markAvailability(asset);
    return assets;
}

// Puts a damaged catalogue (and its -wal/-shm companions) aside under a new name.
std::optional<std::string> setCatalogueAside(const fs::path& file) {
    fs::path aside = file.string() + ".corrupt-" + utcTimestamp();
    std::error_code ec;
    for (int n = 2; fs::exists(aside, ec); ++n) aside = file.string() + ".corrupt-" + utcTimestamp() + "-" + std::to_string(n);
    fs::rename(file, aside, ec);
    if (ec) return "cannot move it aside: " + ec.message();
    // SQLite finds these companions by the database's name. They have to leave with the damaged
    // file, or the fresh catalogue of the same name would meet a log that belongs to the old one.
    // They take the new base name too, so the set stays together.
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path companion = file.string() + suffix;
        if (fs::exists(companion, ec)) fs::rename(companion, aside.string() + suffix, ec);
    }
    qCWarning(lcPhotos, "The photo library catalogue %s is damaged: kept it as %s and started a fresh one",
              file.c_str(), aside.c_str());
    return std::nullopt;
}

// `alone`: no other library has the folder open, so a damaged catalogue may be replaced.
Result<std::unique_ptr<Catalogue>> openCatalogue(const fs::path& folder, bool alone) {
    const fs::path file = folder / kCatalogueFileName;
    // The outer try catches what the inner handler lets out: the rethrown errors that are not
    // damage, and a failure to create the replacement catalogue. Both come back as
    // LibraryUnavailable instead of an exception.
    try {
        try {
            std::error_code ec;
            // Has to be asked before the Catalogue is constructed, since that makes the file and
            // the answer would then be true every time.
            const bool existed = fs::exists(file, ec);
            auto catalogue = std::make_unique<Catalogue>(file);
            // A new catalogue's file must survive a power cut. Movies already in the folder (a
            // catalogue deleted by hand) are adopted by the repair that follows.
            if (!existed && alone) {
                // A failed sync is only logged: the catalogue is open and usable, it just may not
                // outlast a power cut.
                if (auto problem = syncToDisk(folder)) qCWarning(lcPhotos, "%s", problem->c_str());
            }
            return catalogue;
        } catch (const sql::SqlError& e) {
            // Only these two codes mean the file's content is bad. Others, such as a locked or
            // unreadable file, say nothing about damage, so the catalogue must stay where it is.
            if (e.code() != SQLITE_NOTADB && e.code() != SQLITE_CORRUPT) throw;
            qCWarning(lcPhotos, "The photo library catalogue %s cannot be read: %s", file.c_str(), e.what());
            // Renaming the file under another program that has it open would leave that program
            // writing to the set-aside copy while this one fills a new catalogue.
            if (!alone)
                return Error{Error::Code::LibraryUnavailable,
                             "The photo library catalogue " + quoted(file) +
                                 " is damaged and another program has the library open; close it and try again."};
            if (auto problem = setCatalogueAside(file))
                return Error{Error::Code::LibraryUnavailable,
                             "The photo library catalogue " + quoted(file) + " is damaged and " + *problem + "."};
            return std::make_unique<Catalogue>(file);  // adopts the movies in the repair that follows
        }
    } catch (const sql::SqlError& e) {
        return Error{Error::Code::LibraryUnavailable,
                     "The photo library catalogue " + quoted(file) + " cannot be opened: " + e.what()};
    }
}

// Whether the movie folder is there and usable, making it for a catalogue that lists no
// movies. One that lists movies means the folder is away (moved, its disk not connected), not
// new: an empty folder made in its place would only get in the way of its return.
Result<bool> movieFolderPresent(Catalogue& catalogue, const fs::path& movies) {
    // Has three outcomes: true when the folder is usable, false when it is away but the library
    // may still open, and an Error when it cannot be made or used.
    std::error_code ec;
    if (!fs::is_directory(movies, ec)) {
        std::int64_t listed = 1;  // unknown counts as listed: nothing is made then
        try {
            listed = catalogue.assetCount();
        } catch (const sql::SqlError& e) {
            qCWarning(lcPhotos, "Could not read the photo library: %s", e.what());
        }
        if (listed > 0) {
            qCWarning(lcPhotos, "The photo library's movie folder %s is missing: its movies are unavailable until it is back",
                      movies.c_str());
            return false;
        }
        // create_directory also returns false when the folder already exists, for instance because
        // another process made it after the check above. The second look accepts that case, and
        // its own error_code keeps the reason in `ec` for the message.
        std::error_code again;
        if (!fs::create_directory(movies, ec) && !fs::is_directory(movies, again))
            return Error{Error::Code::LibraryUnavailable,
                         "The photo library folder " + quoted(movies) + " cannot be made: " + ec.message() + "."};
    }
    // Listing the folder needs read permission, reaching files in it needs execute, and adding or
    // renaming them needs write and execute. Asking now makes opening fail rather than a later
    // import.
    if (::access(movies.c_str(), R_OK | W_OK | X_OK) != 0)
        return Error{Error::Code::LibraryUnavailable,
                     "The photo library folder " + quoted(movies) + " cannot be used: " + std::strerror(errno) + "."};
    return true;
}

// Limited counts as permission because it still allows new assets to be added.
bool mayChange(AuthorizationStatus status) {
    return status == AuthorizationStatus::Authorized || status == AuthorizationStatus::Limited;
}

}  // namespace

// There is no default case, so a compiler that warns about unhandled enumerators can point at a
// new one. The final return serves values outside the enum.
const char* toString(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::NotDetermined: return "not determined";
    case AuthorizationStatus::Restricted: return "restricted";
    case AuthorizationStatus::Denied: return "denied";
    case AuthorizationStatus::Authorized: return "authorized";
    case AuthorizationStatus::Limited: return "limited";
    }
    return "unknown";
}

// Tasks on the queue hold a shared_ptr to this struct, which owns that queue, so stopQueue has to
// run before the last owner lets go. Members are destroyed in reverse order of declaration: the
// catalogue closes before folderLock is released, and moving folderLock below it would let another
// program in too early.
struct PhotoLibrary::State {
    fs::path folder;
    std::function<bool(std::string_view)> failStep;
    std::unique_ptr<LibraryLock> folderLock;  // held while open

    std::mutex catalogueMutex;  // guards catalogue and the library folder's files
    std::unique_ptr<Catalogue> catalogue;  // set once at open

    // Guards the `queue` pointer, so a post cannot use a queue that stopQueue is taking away. It
    // may be taken while authMutex is held.
    std::mutex queueMutex;
    std::unique_ptr<SerialQueue> queue;

    std::mutex authMutex;  // taken before catalogueMutex when both are needed
    AuthorizationPrompt prompt;
    bool promptShowing = false;
    // Handlers of requests made while a prompt is up; settle empties the list. Guarded by
    // authMutex, like `prompt` and `promptShowing`.
    std::vector<AuthorizationHandler> waiting;

    // Returns false once stopQueue has taken the queue, and the task is then not run. A caller
    // that owes someone an answer must give it itself in that case.
    bool post(std::function<void()> task) {
        std::lock_guard lock(queueMutex);
        return queue && queue->post(std::move(task));
    }

    void stopQueue() {
        // The queue is moved out under the lock but destroyed after it is released. Tasks still
        // running may call post; if the lock were held during the join, such a task would wait for
        // it forever. Now it finds no queue and gets false.
        std::unique_ptr<SerialQueue> stopping;
        {
            std::lock_guard lock(queueMutex);
            stopping = std::move(queue);
        }
        stopping.reset();  // runs what is queued, then joins
    }

    AuthorizationStatus storedStatus() {
        std::lock_guard lock(catalogueMutex);
        try {
            const auto text = catalogue->setting(kAuthorizationKey);
            // A missing setting gives 0, and so does text that is not a number, which is
            // NotDetermined. A number outside the enum, such as "9", falls through to the same
            // result, as does a failed read, so a doubtful record never grants access.
            const int value = text ? std::atoi(text->c_str()) : 0;
            if (value >= 0 && value <= 4) return static_cast<AuthorizationStatus>(value);
        } catch (const sql::SqlError& e) {
            qCWarning(lcPhotos, "Could not read the photo library access status: %s", e.what());
        }
        return AuthorizationStatus::NotDetermined;
    }

    // Takes catalogueMutex itself, so callers must not hold it; they hold authMutex to keep the
    // status in step with the waiting handlers.
    void storeStatus(AuthorizationStatus status) {
        std::lock_guard lock(catalogueMutex);
        try {
            catalogue->setSetting(kAuthorizationKey, std::to_string(int(status)));
        } catch (const sql::SqlError& e) {
            qCWarning(lcPhotos, "Could not record the photo library access status: %s", e.what());
        }
    }

    // The prompt's answer (or the lack of a prompt): handlers waiting for it run on the queue.
    void settle(AuthorizationStatus status, bool record) {
        std::vector<AuthorizationHandler> handlers;
        {
            // Recording the status, taking the handlers and clearing promptShowing happen in one
            // hold of authMutex. A request arriving meanwhile either joined the list before and is
            // answered here, or comes after and reads the new status. Split up, a handler could be
            // added to a list nobody empties.
            std::lock_guard lock(authMutex);
            if (record) storeStatus(status);
            handlers.swap(waiting);
            promptShowing = false;
        }
        for (auto& handler : handlers) {
            if (!post([handler = std::move(handler), status] { handler(status); }))
                qCWarning(lcPhotos, "The photo library closed before an access answer could be delivered");
        }
    }

    std::optional<Error> apply(const ChangeRequests& changes, bool needsAccess, AppliedChanges* applied = nullptr) {
        if (needsAccess) {
            // storedStatus lets go of catalogueMutex before returning. That matters because the
            // mutex is not recursive and is handed on, unlocked, to applyChanges below.
            const AuthorizationStatus status = storedStatus();
            if (!mayChange(status))
                return Error{Error::Code::AccessDenied,
                             std::string("The app may not change the photo library (access ") + toString(status) + ")."};
        }
        return applyChanges(ApplyContext{*catalogue, catalogueMutex, folder, failStep}, changes, applied);
    }

    // T must be named by the caller, as it cannot be deduced. On a catalogue error the caller gets
    // T{}, an empty list or nullopt, and the reason appears only in the log, where `what` names
    // the thing sought.
    template <typename T, typename Fetch>
    T fetch(const char* what, Fetch&& fetchFromCatalogue) {
        std::lock_guard lock(catalogueMutex);
        try {
            return fetchFromCatalogue(*catalogue);
        } catch (const sql::SqlError& e) {
            qCWarning(lcPhotos, "Could not fetch %s from the photo library: %s", what, e.what());
            return T{};
        }
    }
};

namespace {

// Delivers the user's answer once and records it. An answer function dropped unanswered
// records nothing: the question stays open and is asked again next time.
class PromptAnswer {
public:
    // The weak_ptr lets a prompt keep its answer function for as long as it likes without keeping
    // a closed library alive. An answer that comes after the state is gone does nothing.
    explicit PromptAnswer(std::weak_ptr<PhotoLibrary::State> state) : state_(std::move(state)) {}
    PromptAnswer(const PromptAnswer&) = delete;
    PromptAnswer& operator=(const PromptAnswer&) = delete;
    ~PromptAnswer() {
        // Does nothing after deliver. Otherwise this runs when the last copy of the answer
        // function goes, on whichever thread drops it, and frees the waiting handlers with
        // NotDetermined.
        if (answered_.exchange(true)) return;
        qCWarning(lcPhotos, "The photo library access question went unanswered: nothing recorded, it will be asked again");
        if (auto state = state_.lock()) state->settle(AuthorizationStatus::NotDetermined, false);
    }
    void deliver(bool allowed) {
        // The exchange lets one caller through even when two threads answer at once: the first
        // sees false and goes on, later ones see true and return.
        if (answered_.exchange(true)) return;
        if (auto state = state_.lock())
            state->settle(allowed ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied, true);
    }

private:
    std::weak_ptr<PhotoLibrary::State> state_;
    std::atomic<bool> answered_{false};
};

}  // namespace

fs::path PhotoLibrary::defaultFolder() {
    // GenericDataLocation carries no application name, so programs with different names arrive at
    // the same library folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return fs::path(data.toStdString()) / "videofilters" / "Library";
}

Result<std::unique_ptr<PhotoLibrary>> PhotoLibrary::open(const fs::path& folder) {
    Options options;
    options.folder = folder;
    return open(std::move(options));
}

Result<std::unique_ptr<PhotoLibrary>> PhotoLibrary::open(Options options) {
    const fs::path folder = options.folder.empty() ? defaultFolder() : options.folder;
    const fs::path movies = folder / kMoviesFolderName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return Error{Error::Code::LibraryUnavailable,
                     "The photo library folder " + quoted(folder) + " cannot be used: " + ec.message() + "."};
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0)
        return Error{Error::Code::LibraryUnavailable, "The photo library folder " + quoted(folder) +
                                                          " cannot be used: " + std::strerror(errno) + "."};

    // Taken before the catalogue is touched, since alone() decides whether a damaged one may be
    // replaced and whether the repair may run. An early return below releases it through the
    // unique_ptr.
    auto lock = std::make_unique<LibraryLock>(folder);
    auto catalogue = openCatalogue(folder, lock->alone());
    if (!catalogue) {
        qCWarning(lcPhotos, "%s", catalogue.error().description.c_str());
        return catalogue.error();
    }
    const auto moviesThere = movieFolderPresent(*catalogue.value(), movies);
    // Tests for an Error, not for the bool inside. A folder that is merely away passes here with
    // the value false and skips the repair below.
    if (!moviesThere) return moviesThere.error();
    if (lock->alone() && moviesThere.value()) {  // files another open library is working on are not leftovers
        try {
            reconcile(*catalogue.value(), folder);
        } catch (const sql::SqlError& e) {
            qCWarning(lcPhotos, "Could not tidy the photo library folder: %s", e.what());
        }
    }
    // Comes after the replacement and the repair, which rely on nobody else having the folder
    // open.
    lock->share();

    auto state = std::make_shared<State>();
    state->folder = folder;
    state->failStep = std::move(options.failStepForTesting);
    state->catalogue = std::move(catalogue.value());
    state->folderLock = std::move(lock);
    state->queue = std::make_unique<SerialQueue>();
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<PhotoLibrary>(new PhotoLibrary(std::move(state)));
}

PhotoLibrary::PhotoLibrary(std::shared_ptr<State> state) : state_(std::move(state)) {}

// Waits for queued work while state_ is still held, so tasks and their completions run against a
// live catalogue.
PhotoLibrary::~PhotoLibrary() { state_->stopQueue(); }

const fs::path& PhotoLibrary::folder() const { return state_->folder; }

AuthorizationStatus PhotoLibrary::authorizationStatus() const { return state_->storedStatus(); }

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status) {
    // Keeps the change from landing between requestAuthorization's read of the status and its
    // joining the waiting list. A prompt already up is not cancelled: its answer, when it comes,
    // overwrites the status set here.
    std::lock_guard lock(state_->authMutex);
    state_->storeStatus(status);
}

void PhotoLibrary::setAuthorizationPrompt(AuthorizationPrompt prompt) {
    std::lock_guard lock(state_->authMutex);
    state_->prompt = std::move(prompt);
}

void PhotoLibrary::requestAuthorization(AuthorizationHandler handler) {
    AuthorizationPrompt prompt;
    {
        std::lock_guard lock(state_->authMutex);
        const AuthorizationStatus status = state_->storedStatus();
        if (status != AuthorizationStatus::NotDetermined) {
            state_->post([handler = std::move(handler), status] { handler(status); });
            return;
        }
        // Queued before the prompt is looked at, so the path without a prompt can answer through
        // settle as well.
        state_->waiting.push_back(std::move(handler));
        if (state_->promptShowing) return;  // shares the answer of the prompt already up
        state_->promptShowing = true;
        // Copied so that it can be called after authMutex is released. A prompt that answers at
        // once, on this thread, enters settle, which locks authMutex again and would deadlock if
        // it were still held.
        prompt = state_->prompt;
    }
    if (!prompt) {
        qCWarning(lcPhotos, "Photo library access was requested but no prompt is set: nothing recorded");
        state_->settle(AuthorizationStatus::NotDetermined, false);
        return;
    }
    // Shared because std::function needs a copyable callable while PromptAnswer cannot be copied.
    // When the prompt drops its last copy, the destructor takes the question as unanswered.
    auto answer = std::make_shared<PromptAnswer>(state_);
    prompt([answer](bool allowed) { answer->deliver(allowed); });
}

void PhotoLibrary::performChanges(ChangeBlock block, ChangeCompletion completion) {
    // `completion` is copied rather than moved into the task, since it is needed again below if
    // the queue refuses the work. It then runs on the calling thread.
    auto work = [state = state_, block = std::move(block), completion] {
        ChangeRequests changes;
        if (block) block(changes);
        const auto error = state->apply(changes, true);
        if (error) qCWarning(lcPhotos, "Photo library change failed: %s", error->description.c_str());
        if (completion) completion(!error, error);
    };
    if (!state_->post(std::move(work)) && completion)
        completion(false, Error{Error::Code::Storage, "The photo library is closing."});
}

// Does not pass through the queue, so it can land before changes that were queued earlier.
std::optional<Error> PhotoLibrary::performChangesAndWait(const ChangeBlock& block) {
    ChangeRequests changes;
    if (block) block(changes);
    return state_->apply(changes, true);
}

void PhotoLibrary::saveVideo(const fs::path& file, const std::string& albumTitle, SaveCompletion completion) {
    auto work = [state = state_, file, albumTitle, completion] {
        ChangeRequests changes;
        // The identifier is handed out while the request is recorded, before anything is stored.
        // That lets the album request name the new asset within the same change.
        const std::string identifier = changes.createVideoAsset(file);
        if (!albumTitle.empty()) changes.addAssetsToAlbumTitled(albumTitle, {identifier});
        AppliedChanges applied;
        if (auto error = state->apply(changes, true, &applied)) {
            qCWarning(lcPhotos, "Saving a movie to the photo library failed: %s", error->description.c_str());
            if (completion) completion(*error);
            return;
        }
        SavedVideo saved;
        saved.assetIdentifier = identifier;
        // At most one titled album was requested above, so the front entry is the one for
        // albumTitle. The list is empty when no title was given.
        if (!applied.titledAlbums.empty()) {
            const auto& titled = applied.titledAlbums.front();
            saved.album = Album{titled.localIdentifier, titled.title};
            saved.albumCreated = titled.created;
        }
        if (completion) completion(std::move(saved));
    };
    if (!state_->post(std::move(work)) && completion)
        completion(Error{Error::Code::Storage, "The photo library is closing."});
}

std::vector<Asset> PhotoLibrary::fetchMovies() const {
    return withAvailability(state_->fetch<std::vector<Asset>>("movies", [&](Catalogue& c) {
        return toAssets(c.assets(int(MediaType::Video)), state_->folder);
    }));
}

std::optional<Asset> PhotoLibrary::fetchAsset(const std::string& localIdentifier) const {
    auto asset = state_->fetch<std::optional<Asset>>("an asset", [&](Catalogue& c) -> std::optional<Asset> {
        const auto record = c.asset(localIdentifier);
        if (!record) return std::nullopt;
        return toAsset(*record, state_->folder);
    });
    if (asset) markAvailability(*asset);
    return asset;
}

// Returns the path even when the file is missing, because `available` is not passed on. Callers
// that need to know use fetchAsset.
std::optional<fs::path> PhotoLibrary::fileURL(const std::string& localIdentifier) const {
    const auto asset = fetchAsset(localIdentifier);
    if (!asset) return std::nullopt;
    return asset->fileURL;
}

std::optional<Album> PhotoLibrary::fetchAlbum(const std::string& title) const {
    return state_->fetch<std::optional<Album>>("an album", [&](Catalogue& c) -> std::optional<Album> {
        const auto record = c.albumWithTitle(title);
        if (!record) return std::nullopt;
        return Album{record->localIdentifier, record->title};
    });
}

std::optional<Album> PhotoLibrary::fetchAlbumWithIdentifier(const std::string& localIdentifier) const {
    return state_->fetch<std::optional<Album>>("an album", [&](Catalogue& c) -> std::optional<Album> {
        const auto record = c.album(localIdentifier);
        if (!record) return std::nullopt;
        return Album{record->localIdentifier, record->title};
    });
}

std::vector<Asset> PhotoLibrary::fetchAlbumMembers(const std::string& albumIdentifier) const {
    return withAvailability(state_->fetch<std::vector<Asset>>("an album's movies", [&](Catalogue& c) {
        return toAssets(c.members(albumIdentifier), state_->folder);
    }));
}

std::vector<Album> PhotoLibrary::fetchAlbums() const {
    return state_->fetch<std::vector<Album>>("albums", [&](Catalogue& c) {
        std::vector<Album> out;
        for (const auto& record : c.albums()) out.push_back(Album{record.localIdentifier, record.title});
        return out;
    });
}

// Does not use State::fetch: its fallback would be an empty report, and an empty report reads as
// consistent. A catalogue that cannot be read has to come back as an Error.
Result<ConsistencyReport> PhotoLibrary::checkConsistency() const {
    std::lock_guard lock(state_->catalogueMutex);
    try {
        // The qualifier is needed because the member function of the same name hides the free one.
        return photos::checkConsistency(*state_->catalogue, state_->folder);
    } catch (const sql::SqlError& e) {
        return Error{Error::Code::Storage, std::string("The photo library catalogue could not be read: ") + e.what()};
    }
}

Result<Asset> PhotoLibrary::importMovie(const fs::path& file) {
    ChangeRequests changes;
    const std::string identifier = changes.createVideoAsset(file);
    // Passing false skips the access check, so an import works even when the stored status is
    // Denied.
    if (auto error = state_->apply(changes, false)) return *error;
    if (auto asset = fetchAsset(identifier)) return *asset;
    return Error{Error::Code::Storage, "The imported movie is missing from the photo library."};
}

int PhotoLibrary::seedIfEmpty(const std::vector<fs::path>& samplePaths) {
    {
        // This block ends before the imports because importMovie locks catalogueMutex again
        // through fetchAsset, and locking it twice on one thread would deadlock.
        std::lock_guard lock(state_->catalogueMutex);
        try {
            if (state_->catalogue->setting(kSeededKey) || state_->catalogue->assetCount() > 0) return 0;
        } catch (const sql::SqlError& e) {
            qCWarning(lcPhotos, "Could not read the photo library: %s", e.what());
            return 0;
        }
    }
    int added = 0;
    // A sample that fails is logged and skipped. With three samples and one missing, two are added
    // and the result is 2.
    for (const auto& sample : samplePaths) {
        auto imported = importMovie(sample);
        if (imported)
            ++added;
        else
            qCWarning(lcPhotos, "Sample movie not added: %s", imported.error().description.c_str());
    }
    // The mark is left out when nothing was added, so a later start tries again. Once it is set,
    // samples stay away even if the catalogue lists no movies any more.
    if (added > 0) {
        std::lock_guard lock(state_->catalogueMutex);
        try {
            state_->catalogue->setSetting(kSeededKey, "1");
        } catch (const sql::SqlError& e) {
            qCWarning(lcPhotos, "Could not record that the photo library was seeded: %s", e.what());
        }
    }
    return added;
}

}  // namespace vf::photos
