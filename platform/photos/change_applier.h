#pragma once
// Applies one change block's requests as a single unit: one SQLite transaction plus the file
// copies, renames and removals it needs. On any failure the transaction rolls back and every
// file is put back as it was, so the library shows either all of the block or none of it.
#include "platform/photos/catalogue.h"
#include "platform/photos/photo_library.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace vf::photos {

struct ApplyContext {
    Catalogue& catalogue;
    std::filesystem::path folder;
    const std::function<bool(std::string_view step)>& failStep;  // may be empty
};

std::optional<Error> applyChanges(const ApplyContext& context, const ChangeRequests& changes);

}  // namespace vf::photos
