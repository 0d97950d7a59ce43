#pragma once
// Applies one change block's requests as a single unit: one SQLite transaction plus the file
// copies, renames and removals it needs. On any failure the transaction rolls back and every
// file is put back as it was, so the library shows either all of the block or none of it.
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
#include <string_view>

namespace vf::photos {

struct ApplyContext {
    Catalogue& catalogue;
    std::mutex& catalogueMutex;  // held while the catalogue and the movie folder change
    std::filesystem::path folder;
    const std::function<bool(std::string_view step)>& failStep;  // may be empty
};

std::optional<Error> applyChanges(const ApplyContext& context, const ChangeRequests& changes);

}  // namespace vf::photos
