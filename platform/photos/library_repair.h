#pragma once
// Bringing the library folder and its catalogue back in line after a crash, a power cut or a
// hand in the folder, and checking that they agree.
//
// The movie files are the user's: often the only copy they have. So repair never unlinks a
// movie file on a guess; the catalogue is what gives way. A file that is missing for now (moved
// out of the folder, a disk not connected, a sync tool at work) and a catalogue that is older
// than the folder (a backup put back, a lost "-wal" file) must both come right on their own
// once the folder is whole again.
//
// A change block reaches the disk in a fixed order (change_applier.h): copies under hidden
// ".incoming-" names, flushed; inside the write transaction, renames to the final names (and
// of files being removed to hidden ".deleting-" names, with a record of each removal in the
// catalogue) and a flush of the folder; a durable commit; then the unlinking of the
// ".deleting-" files. Opening the library, when no other library has the folder open,
// resolves whatever an interruption or a hand in the folder left:
//   - an ".incoming-" file: a copy that never got its name (the library's own; its source
//     is untouched, the library copies, it never moves); removed.
//   - a ".deleting-<name>" file: a deletion the user asked for.
//       * the catalogue still lists <name>: the deletion never committed; the file is put back.
//       * the catalogue records that the deletion of <name> committed: removed.
//       * neither (the catalogue is older than the deletion, or new): put back and adopted
//         as below: the library never loses a file it cannot prove the user deleted.
//     When <name> exists already, the ".deleting-" file is set aside instead.
//   - a row whose file is missing: kept. Fetches show it unavailable (Asset::available)
//     until the file is back, and then available again, with its albums.
//   - a movie file with no row, whatever its name (the finished copy of a block whose commit
//     never happened, a file the catalogue forgot, one put there by hand): adopted, keeping
//     the identifier its name carries when that is free. A file that is not a movie the
//     library can read is moved to "Movies/Set Aside/", where the user sees it.
//   - no "Movies" folder at all while the catalogue lists movies (it was moved away, its disk
//     is not connected): nothing is repaired and the folder is not made again; every movie
//     is unavailable until it is back.
#include "platform/photos/catalogue.h"
#include "platform/photos/photo_library.h"

#include <filesystem>

namespace vf::photos {

// Resolves what an interrupted change or a hand in the folder left, as described above. Only
// for a library that has the folder to itself. Throws sql::SqlError.
void reconcile(Catalogue& catalogue, const std::filesystem::path& folder);

// Rows without files, movie files without rows and files set aside, read inside a write
// transaction so that no block (of this process or another) is half-way through. Throws
// sql::SqlError.
ConsistencyReport checkConsistency(Catalogue& catalogue, const std::filesystem::path& folder);

}  // namespace vf::photos
