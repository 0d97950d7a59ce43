#pragma once
// Applies one change block's requests as a single unit: one SQLite transaction plus the file
// copies, renames and removals it needs. On any failure every file is put back as it was
// and the transaction rolls back, so the library shows either all of the block or none of it.
//
// Order on the disk (what a crash or power cut can interrupt; library_repair.h says how
// opening the library resolves each state):
//   1. each new movie is copied to a hidden ".incoming-" name and flushed;
//   2. the write transaction begins; rows are written (a removed row with a record that its
//      file's removal committed); copies are renamed to their final names and files being
//      removed to hidden ".deleting-" names; the folder is flushed;
//   3. the transaction commits, durably;
//   4. only then are the ".deleting-" files unlinked.
//
// New movies are probed and copied to hidden temporary names first, without the catalogue
// lock, so fetches (the picker on the main thread) never wait for a long copy; only the
// catalogue transaction and the renames into place run under the lock.
#include "platform/photos/catalogue.h"
#include "platform/photos/photo_library.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vf::photos {

struct ApplyContext {
    Catalogue& catalogue;
    std::mutex& catalogueMutex;  // held while the catalogue and the movie folder change
    std::filesystem::path folder;
    const std::function<bool(std::string_view step)>& failStep;  // may be empty
};

// What applying a block found out, for callers that need more than success.
struct AppliedChanges {
    struct TitledAlbum {
        std::string title;
        std::string localIdentifier;
        bool created = false;  // the block made it: there was no album with this title
    };
    std::vector<TitledAlbum> titledAlbums;  // one per AddAssetsToAlbumTitled request
};

std::optional<Error> applyChanges(const ApplyContext& context, const ChangeRequests& changes,
                                  AppliedChanges* applied = nullptr);

}  // namespace vf::photos
