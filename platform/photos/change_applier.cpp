/*
 * Applies a block of change requests so that movie files and catalogue rows change together or not
 * at all. New movies are first probed and copied to hidden names; then, under the catalogue mutex
 * and in one transaction, rows are changed, files of deleted assets are renamed aside and the
 * copies are renamed into place. The folder is synced before the commit, and files set aside are
 * unlinked only after it. FileChanges remembers every rename so that a failure can be reversed,
 * and thrown SQL and filesystem errors are returned as values like the others.
 */
#include "platform/photos/change_applier.h"

#include "platform/photos/library_layout.h"
#include "platform/photos/log.h"
#include "platform/photos/movie_probe.h"
#include "media/input_door.h"


#include <cerrno>
#include <chrono>
#include <vector>

namespace vf::photos {
namespace {

namespace fs = std::filesystem;

// Whether a copy of `source` into `folder` failed for want of room. A full disk does not always
// say so: a copy the kernel makes itself can end in "Input/output error". The room left decides.
bool diskIsFull(const std::error_code& ec, const fs::path& folder, const fs::path& source) {
    if (ec == std::errc::no_space_on_device || ec.value() == EDQUOT) return true;
    std::error_code spaceError, sizeError;
    const fs::space_info room = fs::space(folder, spaceError);
    const std::uintmax_t needed = fs::file_size(source, sizeError);
    // The 1 MiB margin covers a copy that failed just short of full: a 50,000,000 byte movie with
    // 50,500,000 bytes free counts as full, because 51,048,576 are asked for. The error codes are
    // tested first, since a failed query returns the largest integer and the sum would wrap. If
    // the room cannot be measured, the answer is no and the caller reports the copy's own error.
    return !spaceError && !sizeError && room.available < needed + (1u << 20);
}

// The files a change block touches. Until keep() they are undone on destruction: copies
// removed, files set aside renamed back.
class FileChanges {
public:
    FileChanges() = default;
    // Not copyable, because the destructor of a second object would undo the same files again.
    FileChanges(const FileChanges&) = delete;
    FileChanges& operator=(const FileChanges&) = delete;
    // Covers the early returns while movies are still being staged, before apply() has its own
    // undo in place.
    ~FileChanges() { undo(); }

    void addCopy(const fs::path& temporary, const fs::path& final) { copies_.push_back({temporary, final}); }

    // Renames `file` out of the way (or drops a copy of this same block that was to become it).
    std::optional<std::string> setAside(const fs::path& file) {
        // A movie created and deleted in one block has not reached its final name yet, as copies
        // are placed after all requests. It is only marked here; keep() or undo() removes the
        // hidden copy.
        for (auto& copy : copies_) {
            if (copy.final == file) {
                copy.dropped = true;
                return std::nullopt;
            }
        }
        std::error_code ec;
        if (!fs::exists(file, ec)) return std::nullopt;  // already gone: nothing to remove
        // The new name is in the same folder, so the rename stays within one filesystem and moves
        // no data. It can be reversed until the commit.
        const fs::path aside = file.parent_path() / (kDeletingPrefix + file.filename().string());
        fs::rename(file, aside, ec);
        if (ec) return "cannot remove " + quoted(file) + ": " + ec.message();
        asides_.push_back({file, aside});
        return std::nullopt;
    }

    // Stops at the first failure. The copies already moved are marked as placed, which tells
    // undo() under which name to remove each one.
    std::optional<std::string> placeCopies() {
        for (auto& copy : copies_) {
            if (copy.dropped) continue;
            std::error_code ec;
            fs::rename(copy.temporary, copy.final, ec);
            if (ec) return "cannot move a copied movie into place: " + ec.message();
            copy.placed = true;
        }
        return std::nullopt;
    }

    // The block landed (its commit is durable): the copies stay; files set aside go for good.
    void keep(const fs::path& movies) {
        // Set first, so the destructor can no longer reverse files whose rows are committed. From
        // here on a problem is only logged, because the change itself has succeeded; the
        // deleted-file record lets a later open remove what is left.
        kept_ = true;
        std::error_code ec;
        bool removed = false;
        for (const auto& copy : copies_)
            if (copy.dropped) removed |= fs::remove(copy.temporary, ec);
        for (const auto& aside : asides_) {
            // A file that is already gone returns false without an error, so it is neither counted
            // nor logged.
            if (fs::remove(aside.aside, ec)) {
                removed = true;
            } else if (ec) {
                qCWarning(lcPhotos, "Could not remove the deleted movie file %s: %s", aside.aside.c_str(),
                          ec.message().c_str());
            }
        }
        // Syncs the folder once for all removals, and not at all when nothing was removed.
        if (removed) {
            if (auto problem = syncToDisk(movies)) qCWarning(lcPhotos, "%s", problem->c_str());
        }
    }

    bool hasAsides() const { return !asides_.empty(); }
    // Dropped copies do not count, since they are never renamed into place.
    bool hasCopies() const {
        for (const auto& copy : copies_)
            if (!copy.dropped) return true;
        return false;
    }

    // Puts everything back as it was (once; nothing after keep()).
    void undo() {
        if (kept_) return;
        // The flag doubles as "already undone", so the destructor does nothing after an explicit
        // undo().
        kept_ = true;
        std::error_code ec;
        // Copies go first, so none of them holds a name that a file set aside is to get back.
        // Removing a copy that was never created is not an error.
        for (const auto& copy : copies_) fs::remove(copy.placed ? copy.final : copy.temporary, ec);
        for (auto it = asides_.rbegin(); it != asides_.rend(); ++it) {
            fs::rename(it->aside, it->original, ec);
            if (ec)
                qCWarning(lcPhotos, "Could not restore the movie file %s: %s", it->original.c_str(),
                          ec.message().c_str());
        }
    }

private:
    struct Copy {
        fs::path temporary;
        fs::path final;
        bool placed = false;
        bool dropped = false;  // deleted again later in the same block
    };
    struct Aside {
        fs::path original;
        fs::path aside;
    };
    std::vector<Copy> copies_;
    std::vector<Aside> asides_;
    bool kept_ = false;
};

class Applier {
public:
    // One time serves the whole block, so all assets and albums it creates carry the same date.
    // The context is held by reference and must outlive this object.
    Applier(const ApplyContext& context, std::int64_t now) : c_(context), now_(now) {}

    std::optional<Error> apply(const ChangeRequests& changes) {
        // Staging runs before the mutex is taken, so probing and copying a long movie does not
        // block other users of the catalogue.
        for (const auto& request : changes.requests()) {
            if (request.kind != ChangeRequests::Kind::CreateVideoAsset) continue;
            if (auto error = stageMovie(request.identifier, request.file)) return error;
        }
        // Declared before the transaction and so released after it: a rollback still happens under
        // the mutex.
        std::lock_guard lock(c_.catalogueMutex);
        // Files are put back before the transaction rolls back and while it still holds the
        // catalogue's write lock, so no other block or process sees them half-way.
        sql::Transaction transaction(c_.catalogue.database());
        try {
            auto error = applyLocked(changes, transaction);
            if (error) files_.undo();
            return error;
        } catch (...) {
            files_.undo();
            throw;
        }
    }

    const AppliedChanges& applied() const { return applied_; }

private:
    std::optional<Error> applyLocked(const ChangeRequests& changes, sql::Transaction& transaction) {
        for (const auto& request : changes.requests()) {
            if (auto error = applyOne(request)) return error;
        }
        // Placed only after all requests have run, so a later deletion in the block can still drop
        // a copy.
        if (auto problem = files_.placeCopies()) return Error{Error::Code::Storage, *problem};
        const fs::path movies = c_.folder / kMoviesFolderName;
        if (files_.hasCopies() || files_.hasAsides()) {
            // The renames must be on disk before the commit; otherwise a power cut could leave a
            // committed row whose file is not under its final name.
            if (auto problem = syncToDisk(movies)) return Error{Error::Code::Storage, *problem};
        }
        if (injected("renamed")) return injectedError("renamed");
        if (injected("before-commit")) return injectedError("before-commit");
        // The point of no return. If the commit throws, apply() puts the files back; once it
        // returns, keep() must follow so that they are not.
        transaction.commit();
        files_.keep(movies);
        return std::nullopt;
    }

    // Probes a new movie and copies it to a hidden name in the library folder.
    std::optional<Error> stageMovie(const std::string& identifier, const fs::path& source) {
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
            // A folder, pipe or device is there, or nothing at all: say which.
            const std::string kind = media::door::kindOfNonFile(source.string());
            if (!kind.empty()) return Error{Error::Code::NotAMovie, quoted(source) + " is " + kind + ", not a movie."};
            return Error{Error::Code::FileNotFound, "The movie " + quoted(source) + " does not exist."};
        }
        const ProbeOutcome probe = probeMovie(source);
        if (!probe.facts)
            return Error{Error::Code::NotAMovie, quoted(source) + " is not a movie: " + probe.problem + "."};

        const fs::path movies = c_.folder / kMoviesFolderName;
        if (!fs::is_directory(movies, ec))
            return Error{Error::Code::Storage, "The photo library's movie folder " + quoted(movies) +
                                                   " is missing (moved away, or on a disk that is not connected). "
                                                   "Put it back, then try again."};
        const std::string name = movieFileName(identifier, source);
        const fs::path temporary = movies / (kIncomingPrefix + name);
        files_.addCopy(temporary, movies / name);  // before copying, so a partial copy is removed too
        fs::copy_file(source, temporary, ec);
        if (ec) {
            if (diskIsFull(ec, movies, source))
                return Error{Error::Code::Storage, "The disk of the photo library is full: " + quoted(source) +
                                                       " was not saved. Make room on it, then try again."};
            return Error{Error::Code::Storage,
                         "Cannot copy " + quoted(source) + " into the photo library: " + ec.message() + "."};
        }
        // The contents are synced before the rename, so that the final name cannot come to stand
        // for a half-written movie after a power cut.
        if (auto problem = syncToDisk(temporary)) return Error{Error::Code::Storage, *problem};
        if (injected("copied")) return injectedError("copied");

        // The row is only prepared here and is inserted when its request is reached within the
        // transaction. The file name is stored relative to the library folder.
        AssetRecord record;
        record.localIdentifier = identifier;
        record.file = std::string(kMoviesFolderName) + "/" + name;
        record.mediaType = int(MediaType::Video);
        record.duration = probe.facts->duration;
        record.pixelWidth = probe.facts->pixelWidth;
        record.pixelHeight = probe.facts->pixelHeight;
        record.creationMicros = now_;
        staged_.push_back(record);
        return std::nullopt;
    }

    std::optional<Error> applyOne(const ChangeRequests::Request& r) {
        using Kind = ChangeRequests::Kind;
        switch (r.kind) {
        case Kind::CreateVideoAsset:
            // Inserted at the request's own place in the block, so a later request can add the new
            // asset to an album, while an earlier one would not find it.
            for (const auto& record : staged_) {
                if (record.localIdentifier == r.identifier) c_.catalogue.insertAsset(record);
            }
            return std::nullopt;
        case Kind::CreateAlbum:
            c_.catalogue.insertAlbum(r.identifier, r.title, now_);
            return std::nullopt;
        case Kind::AddAssets:
            // Both identifiers are looked up first because appendMember ignores unknown ones
            // silently.
            if (!c_.catalogue.album(r.identifier))
                return Error{Error::Code::NotFound, "There is no album with the identifier " + r.identifier + "."};
            for (const auto& asset : r.assets) {
                if (!c_.catalogue.asset(asset))
                    return Error{Error::Code::NotFound, "There is no asset with the identifier " + asset + "."};
                c_.catalogue.appendMember(r.identifier, asset);
            }
            return std::nullopt;
        case Kind::AddAssetsToAlbumTitled: {
            AppliedChanges::TitledAlbum titled{r.title, {}, false};
            // The lookup sees albums inserted earlier in this transaction, so two requests with
            // the same new title share one album, and only the first is reported as created.
            if (const auto existing = c_.catalogue.albumWithTitle(r.title)) {
                titled.localIdentifier = existing->localIdentifier;
            } else {
                titled.localIdentifier = newLocalIdentifier();
                titled.created = true;
                c_.catalogue.insertAlbum(titled.localIdentifier, r.title, now_);
            }
            for (const auto& asset : r.assets) {
                if (!c_.catalogue.asset(asset))
                    return Error{Error::Code::NotFound, "There is no asset with the identifier " + asset + "."};
                c_.catalogue.appendMember(titled.localIdentifier, asset);
            }
            applied_.titledAlbums.push_back(std::move(titled));
            return std::nullopt;
        }
        case Kind::DeleteAssets:
            for (const auto& asset : r.assets) {
                // Read before the row goes, as it holds the file name. An asset listed twice is
                // not found the second time, which fails the whole block.
                const auto record = c_.catalogue.asset(asset);
                if (!record)
                    return Error{Error::Code::NotFound, "There is no asset with the identifier " + asset + "."};
                c_.catalogue.deleteAsset(asset);
                c_.catalogue.recordDeletedFile(record->file);  // lets a later open finish the removal
                if (auto problem = files_.setAside(c_.folder / record->file))
                    return Error{Error::Code::Storage, *problem};
            }
            return std::nullopt;
        }
        return Error{Error::Code::Storage, "unknown change request"};
    }

    // Asks the optional hook whether to fail at a named step; without a hook nothing fails.
    // "copied" is asked once per new movie, the other steps once per block.
    bool injected(std::string_view step) const { return c_.failStep && c_.failStep(step); }
    static Error injectedError(std::string_view step) {
        return Error{Error::Code::Storage, "Injected failure at step \"" + std::string(step) + "\"."};
    }

    const ApplyContext& c_;
    std::int64_t now_;
    std::vector<AssetRecord> staged_;  // new movies, probed and copied, waiting for the transaction
    FileChanges files_;                // undone on failure, before the transaction rolls back
    AppliedChanges applied_;
};

}  // namespace

// An empty block succeeds without touching files or catalogue. The result is written only on
// success and may be null when the caller does not need it. Other exceptions, such as running out
// of memory, pass through after the files are undone.
std::optional<Error> applyChanges(const ApplyContext& context, const ChangeRequests& changes,
                                  AppliedChanges* applied) {
    if (changes.empty()) return std::nullopt;
    try {
        Applier applier(context, toMicros(std::chrono::system_clock::now()));
        auto error = applier.apply(changes);
        if (!error && applied) *applied = applier.applied();
        return error;
    } catch (const sql::SqlError& e) {
        return Error{Error::Code::Storage, std::string("The photo library catalogue could not be updated: ") + e.what()};
    } catch (const fs::filesystem_error& e) {
        return Error{Error::Code::Storage, std::string("The photo library folder could not be updated: ") + e.what()};
    }
}

}  // namespace vf::photos
