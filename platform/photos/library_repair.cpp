#include "platform/photos/library_repair.h"

#include "platform/photos/library_layout.h"
#include "platform/photos/log.h"
#include "platform/photos/movie_probe.h"

#include <set>
#include <string>
#include <vector>

namespace vf::photos {
namespace {

namespace fs = std::filesystem;

std::string relativeName(const std::string& name) { return std::string(kMoviesFolderName) + "/" + name; }

bool isHidden(const std::string& name) { return name.empty() || name[0] == '.'; }

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<fs::path> folderEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry.path());
    return entries;
}

// True when `path` is a folder itself, not a link to one.
bool isRealFolder(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// True when something (a file, a folder, a dangling link) has this name, or it cannot be told.
bool nameTaken(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Moves `file` into "Movies/Set Aside/" as `name` ("name 2.ext", ... when taken), where the
// user sees it. When it cannot be moved it stays where it is (logged): never removed.
void setAside(const fs::path& movies, const fs::path& file, const std::string& name, const std::string& why) {
    const fs::path folder = movies / kSetAsideFolderName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A link in its place would take the file out of the library, wherever it points: only a
    // folder of the library's own is used.
    if (!ec && !isRealFolder(folder)) ec = std::make_error_code(std::errc::not_a_directory);
    const fs::path plain(name);
    fs::path target = folder / plain;
    for (int n = 2; nameTaken(target) && n < 10000; ++n)
        target = folder / (plain.stem().string() + " " + std::to_string(n) + plain.extension().string());
    if (nameTaken(target)) ec = std::make_error_code(std::errc::file_exists);
    if (!ec) fs::rename(file, target, ec);
    if (ec) {
        qCWarning(lcPhotos, "Could not set %s aside (%s); left it where it is: %s", file.c_str(), why.c_str(),
                  ec.message().c_str());
        return;
    }
    qCWarning(lcPhotos, "Set %s aside as %s: %s", file.c_str(), target.c_str(), why.c_str());
}

// Catalogues one movie file already in the folder. Without facts (no movie) nothing is added.
ProbeOutcome adoptFile(Catalogue& catalogue, const fs::path& file) {
    ProbeOutcome probe = probeMovie(file);
    if (!probe.facts) return probe;
    const std::string stem = file.stem().string();
    AssetRecord record;
    record.localIdentifier = isLocalIdentifier(stem) && !catalogue.asset(stem) ? stem : newLocalIdentifier();
    record.file = relativeName(file.filename().string());
    record.mediaType = int(MediaType::Video);
    record.duration = probe.facts->duration;
    record.pixelWidth = probe.facts->pixelWidth;
    record.pixelHeight = probe.facts->pixelHeight;
    std::error_code ec;
    const auto modified = fs::last_write_time(file, ec);
    record.creationMicros =
        toMicros(ec ? std::chrono::system_clock::now()
                    : std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                          std::chrono::file_clock::to_sys(modified)));
    catalogue.insertAsset(record);
    return probe;
}

// A ".deleting-" file: put back, unless the catalogue records that its removal committed.
// True when it was removed.
bool finishDeletion(Catalogue& catalogue, const fs::path& movies, const fs::path& path) {
    const std::string name = path.filename().string();
    const std::string original = name.substr(std::string(kDeletingPrefix).size());
    const std::string listedAs = relativeName(original);
    std::error_code ec;
    if (!catalogue.assetWithFile(listedAs) && catalogue.isDeletedFile(listedAs)) {
        if (fs::remove(path, ec)) return true;
        qCWarning(lcPhotos, "Could not remove the deleted movie file %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    const fs::path back = movies / original;
    if (!isHidden(original) && !nameTaken(back)) {
        fs::rename(path, back, ec);
        if (!ec) return false;
        qCWarning(lcPhotos, "Could not put the movie file %s back: %s", back.c_str(), ec.message().c_str());
    }
    setAside(movies, path, isHidden(original) ? name.substr(1) : original,
             "a movie file on its way out of the library whose deletion never finished, while " +
                 quoted(back) + " is there too");
    return false;
}

}  // namespace

void reconcile(Catalogue& catalogue, const fs::path& folder) {
    const fs::path movies = folder / kMoviesFolderName;
    std::error_code ec;
    if (!fs::is_directory(movies, ec)) {
        qCWarning(lcPhotos, "The photo library's movie folder %s is missing: nothing repaired", movies.c_str());
        return;
    }
    sql::Transaction transaction(catalogue.database());

    // The library's own hidden files first: what they resolve to is seen below.
    bool removed = false;
    for (const auto& path : folderEntries(movies)) {
        const std::string name = path.filename().string();
        if (startsWith(name, kIncomingPrefix)) {
            removed |= fs::remove(path, ec);
        } else if (startsWith(name, kDeletingPrefix)) {
            removed |= finishDeletion(catalogue, movies, path);
        }
    }
    // The removals reach the disk before the records that allowed them are forgotten.
    if (removed) {
        if (auto problem = syncToDisk(movies)) qCWarning(lcPhotos, "%s", problem->c_str());
    }
    for (const auto& file : catalogue.deletedFiles()) {
        const fs::path listed(file);
        if (!fs::exists(movies / (kDeletingPrefix + listed.filename().string()), ec)) catalogue.forgetDeletedFile(file);
    }

    std::set<std::string> listed;
    int unavailable = 0;
    for (const auto& row : catalogue.allAssets()) {
        listed.insert(row.file);
        if (!fs::is_regular_file(folder / row.file, ec)) ++unavailable;
    }
    if (unavailable > 0)
        qCWarning(lcPhotos, "%d movies of the photo library are unavailable: their files are missing from %s "
                            "(kept; they are back when their files are)",
                  unavailable, movies.c_str());

    for (const auto& path : folderEntries(movies)) {
        const std::string name = path.filename().string();
        if (isHidden(name) || listed.count(relativeName(name)) || !fs::is_regular_file(path, ec)) continue;
        const ProbeOutcome adopted = adoptFile(catalogue, path);
        if (adopted.facts) {
            qCWarning(lcPhotos, "Adopted %s into the photo library: it was in the library folder without a record",
                      path.c_str());
        } else {
            setAside(movies, path, name, "it was in the library folder without a record and " + adopted.problem);
        }
    }
    transaction.commit();
}

ConsistencyReport checkConsistency(Catalogue& catalogue, const fs::path& folder) {
    ConsistencyReport report;
    sql::Transaction transaction(catalogue.database());  // rolled back: the check only reads
    const fs::path movies = folder / kMoviesFolderName;
    std::error_code ec;
    report.movieFolderMissing = !fs::is_directory(movies, ec);
    std::set<std::string> listed;
    for (const auto& row : catalogue.allAssets()) {
        listed.insert(row.file);
        if (!fs::is_regular_file(folder / row.file, ec))
            report.rowsWithoutFiles.push_back({row.localIdentifier, folder / row.file});
    }
    for (const auto& path : folderEntries(movies)) {
        const std::string name = path.filename().string();
        if (isHidden(name) || listed.count(relativeName(name)) || !fs::is_regular_file(path, ec)) continue;
        report.filesWithoutRows.push_back(path);
    }
    // Only a folder of the library's own: a link there is not followed.
    if (isRealFolder(movies / kSetAsideFolderName)) {
        for (const auto& path : folderEntries(movies / kSetAsideFolderName))
            if (fs::is_regular_file(path, ec)) report.setAside.push_back(path);
    }
    return report;
}

}  // namespace vf::photos
