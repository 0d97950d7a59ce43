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

std::vector<fs::path> folderEntries(const fs::path& movies) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(movies, ec)) entries.push_back(entry.path());
    return entries;
}

// Catalogues one movie file already in the folder; false (and logged) when it is no movie.
bool adoptFile(Catalogue& catalogue, const fs::path& file) {
    const ProbeOutcome probe = probeMovie(file);
    if (!probe.facts) {
        qCWarning(lcPhotos, "Left %s out of the photo library: %s", file.c_str(), probe.problem.c_str());
        return false;
    }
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
    return true;
}

// Files set aside or half copied by a change block that a crash interrupted. True when the
// folder changed.
bool finishInterruptedChanges(Catalogue& catalogue, const fs::path& movies) {
    bool changed = false;
    std::error_code ec;
    for (const auto& path : folderEntries(movies)) {
        const std::string name = path.filename().string();
        if (startsWith(name, kIncomingPrefix)) {
            changed |= fs::remove(path, ec);
        } else if (startsWith(name, kDeletingPrefix)) {
            const std::string original = name.substr(std::string(kDeletingPrefix).size());
            const fs::path back = movies / original;
            if (catalogue.assetWithFile(relativeName(original)) && !fs::exists(back, ec)) {
                fs::rename(path, back, ec);
                if (ec)
                    qCWarning(lcPhotos, "Could not put the movie file %s back: %s", back.c_str(),
                              ec.message().c_str());
            } else {
                fs::remove(path, ec);
            }
            changed = true;
        }
    }
    return changed;
}

}  // namespace

void adoptMovieFiles(Catalogue& catalogue, const fs::path& folder) {
    int adopted = 0;
    sql::Transaction transaction(catalogue.database());
    std::error_code ec;
    for (const auto& path : folderEntries(folder / kMoviesFolderName)) {
        if (isHidden(path.filename().string()) || !fs::is_regular_file(path, ec)) continue;
        if (adoptFile(catalogue, path)) ++adopted;
    }
    transaction.commit();
    if (adopted > 0) qCInfo(lcPhotos, "Adopted %d movie files into the fresh photo library catalogue", adopted);
}

void reconcile(Catalogue& catalogue, const fs::path& folder) {
    const fs::path movies = folder / kMoviesFolderName;
    bool folderChanged = finishInterruptedChanges(catalogue, movies);

    sql::Transaction transaction(catalogue.database());
    std::error_code ec;
    std::set<std::string> listed;
    for (const auto& row : catalogue.allAssets()) {
        if (fs::is_regular_file(folder / row.file, ec)) {
            listed.insert(row.file);
            continue;
        }
        catalogue.deleteAsset(row.localIdentifier);
        qCWarning(lcPhotos, "Removed %s from the photo library: its file %s is missing", row.localIdentifier.c_str(),
                  (folder / row.file).c_str());
    }
    for (const auto& path : folderEntries(movies)) {
        const std::string name = path.filename().string();
        if (isHidden(name) || listed.count(relativeName(name)) || !fs::is_regular_file(path, ec)) continue;
        if (isLibraryFileName(name)) {
            if (fs::remove(path, ec)) {
                folderChanged = true;
                qCWarning(lcPhotos, "Removed %s from the photo library folder: the change that added it never finished",
                          path.c_str());
            }
        } else if (adoptFile(catalogue, path)) {
            qCWarning(lcPhotos, "Adopted %s into the photo library: it was in the library folder without a record",
                      path.c_str());
        }
    }
    transaction.commit();
    if (folderChanged) {
        if (auto problem = syncToDisk(movies)) qCWarning(lcPhotos, "%s", problem->c_str());
    }
}

ConsistencyReport checkConsistency(Catalogue& catalogue, const fs::path& folder) {
    ConsistencyReport report;
    sql::Transaction transaction(catalogue.database());  // rolled back: the check only reads
    std::error_code ec;
    std::set<std::string> listed;
    for (const auto& row : catalogue.allAssets()) {
        listed.insert(row.file);
        if (!fs::is_regular_file(folder / row.file, ec))
            report.rowsWithoutFiles.push_back({row.localIdentifier, folder / row.file});
    }
    for (const auto& path : folderEntries(folder / kMoviesFolderName)) {
        const std::string name = path.filename().string();
        if (isHidden(name) || listed.count(relativeName(name)) || !fs::is_regular_file(path, ec)) continue;
        report.filesWithoutRows.push_back(path);
    }
    return report;
}

}  // namespace vf::photos
