#pragma once
// Bringing the library folder and its catalogue back in line after a crash or a power cut,
// and checking that they agree.
//
// A change block reaches the disk in a fixed order (change_applier.h): copies under hidden
// ".incoming-" names, flushed; inside the write transaction, renames to the final names (and
// of files being removed to hidden ".deleting-" names) and a flush of the folder; a durable
// commit; then the unlinking of the ".deleting-" files. Opening the library, when no other
// library has the folder open, resolves whatever an interruption left:
//   - an ".incoming-" file: a copy that never got its name; removed.
//   - a ".deleting-" file: put back when the catalogue still lists it, removed otherwise.
//   - a row whose file is missing: the row (and its places in albums) is removed, and logged.
//   - a movie file with no row:
//       * named as the library names its files ("<identifier>.<ext>"): the finished copy of a
//         change block whose commit never happened. That block was never reported as done
//         and its source file is untouched (the library copies, it never moves), so the file
//         is removed with the rest of the block: the library shows all of a block or none.
//       * any other name: not the library's own doing (put there by hand); adopted as a new
//         movie when it is one, otherwise left where it is, logged, and reported by the check.
//   - movie files but no catalogue file at all: a fresh catalogue adopts them all, as the
//     replacement of a damaged catalogue does.
#include "platform/photos/catalogue.h"
#include "platform/photos/photo_library.h"

#include <filesystem>

namespace vf::photos {

// Catalogues every movie file of the folder (a fresh catalogue replacing a lost or damaged
// one), keeping the identifiers their names carry. Throws sql::SqlError.
void adoptMovieFiles(Catalogue& catalogue, const std::filesystem::path& folder);

// Resolves what an interrupted change left, as described above. Only for a library that has
// the folder to itself. Throws sql::SqlError.
void reconcile(Catalogue& catalogue, const std::filesystem::path& folder);

// Rows without files and movie files without rows, read inside a write transaction so that
// no block (of this process or another) is half-way through. Throws sql::SqlError.
ConsistencyReport checkConsistency(Catalogue& catalogue, const std::filesystem::path& folder);

}  // namespace vf::photos
