// videofilters-cli library ...: the app's own photo library (in the user's XDG data folder,
// the one the app opens) from the command line.
//   library import FILE                  copies a movie in; prints its entry as JSON
//   library list                         every movie, newest first, as JSON ("available":
//                                        false while its file is missing from the folder)
//   library check                        exit 0 when every row has its file, every movie file
//                                        its row and nothing is set aside; otherwise a report
//                                        and exit 1
//   library access [allow|deny|reset]    prints or changes the app's access to the library;
//                                        reset makes the app ask again
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include "cli/commands.h"
#include "platform/photos/photo_library.h"

namespace vf::cli {
namespace {

using photos::AuthorizationStatus;

constexpr const char* kUsage =
    "Usage: videofilters-cli library import FILE\n"
    "       videofilters-cli library list\n"
    "       videofilters-cli library check\n"
    "       videofilters-cli library access [allow|deny|reset]\n";

QString text(const std::string& s) { return QString::fromStdString(s); }

QJsonObject entry(const photos::Asset& asset, const std::vector<std::string>& albums) {
    QJsonObject o;
    o["id"] = text(asset.localIdentifier);
    o["file"] = text(asset.fileURL.string());
    o["available"] = asset.available;
    o["duration"] = asset.duration;
    QJsonArray titles;
    for (const auto& title : albums) titles.append(text(title));
    o["albums"] = titles;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(asset.creationDate.time_since_epoch()).count();
    o["creationDate"] = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                            .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));  // ISO 8601, UTC
    return o;
}

// Album titles of every asset, in album order.
std::map<std::string, std::vector<std::string>> albumsByAsset(const photos::PhotoLibrary& library) {
    std::map<std::string, std::vector<std::string>> titles;
    for (const auto& album : library.fetchAlbums())
        for (const auto& member : library.fetchAlbumMembers(album.localIdentifier))
            titles[member.localIdentifier].push_back(album.title);
    return titles;
}

void print(const QJsonDocument& json) { std::printf("%s", json.toJson(QJsonDocument::Indented).constData()); }

int importFile(photos::PhotoLibrary& library, const std::string& file) {
    auto imported = library.importMovie(file);
    if (!imported) {
        std::fprintf(stderr, "videofilters-cli: %s\n", imported.error().description.c_str());
        return 1;
    }
    print(QJsonDocument(entry(imported.value(), {})));
    return 0;
}

int list(photos::PhotoLibrary& library) {
    const auto albums = albumsByAsset(library);
    QJsonArray movies;
    for (const auto& asset : library.fetchMovies()) {
        const auto found = albums.find(asset.localIdentifier);
        movies.append(entry(asset, found == albums.end() ? std::vector<std::string>{} : found->second));
    }
    print(QJsonDocument(movies));
    return 0;
}

int check(photos::PhotoLibrary& library) {
    const auto report = library.checkConsistency();
    if (!report) {
        std::fprintf(stderr, "videofilters-cli: %s\n", report.error().description.c_str());
        return 1;
    }
    const auto& r = report.value();
    if (r.movieFolderMissing)
        std::printf("The movie folder %s is missing: every movie is unavailable until it is back.\n",
                    (library.folder() / "Movies").c_str());
    for (const auto& row : r.rowsWithoutFiles)
        std::printf("Movie %s: unavailable, its file %s is missing (kept; available again once the file is back)\n",
                    row.localIdentifier.c_str(), row.file.c_str());
    for (const auto& file : r.filesWithoutRows) std::printf("File %s: not in the catalogue\n", file.c_str());
    for (const auto& file : r.setAside)
        std::printf("File %s: set aside, found in the movie folder but not a movie the library can read "
                    "(move it elsewhere or delete it once you have looked at it)\n",
                    file.c_str());
    if (!r.consistent()) {
        std::printf("The photo library in %s is not consistent: %zu unavailable movies, %zu files without rows, "
                    "%zu files set aside.\n",
                    library.folder().c_str(), r.rowsWithoutFiles.size(), r.filesWithoutRows.size(), r.setAside.size());
        return 1;
    }
    std::printf("The photo library in %s is consistent: %zu movies.\n", library.folder().c_str(),
                library.fetchMovies().size());
    return 0;
}

int access(photos::PhotoLibrary& library, const Args& args) {
    if (args.size() == 2) {
        const std::string& choice = args[1];
        if (choice == "allow") {
            library.setAuthorizationStatus(AuthorizationStatus::Authorized);
        } else if (choice == "deny") {
            library.setAuthorizationStatus(AuthorizationStatus::Denied);
        } else if (choice == "reset") {
            library.setAuthorizationStatus(AuthorizationStatus::NotDetermined);
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    std::printf("%s\n", photos::toString(library.authorizationStatus()));
    return 0;
}

}  // namespace

int runLibrary(const Args& args) {
    const std::string command = args.empty() ? std::string() : args[0];
    const bool known = (command == "import" && args.size() == 2) ||
                       ((command == "list" || command == "check") && args.size() == 1) ||
                       (command == "access" && args.size() <= 2);
    if (!known) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    auto opened = photos::PhotoLibrary::open(photos::PhotoLibrary::defaultFolder());
    if (!opened) {
        std::fprintf(stderr, "videofilters-cli: %s\n", opened.error().description.c_str());
        return 1;
    }
    photos::PhotoLibrary& library = *opened.value();
    if (command == "import") return importFile(library, args[1]);
    if (command == "list") return list(library);
    if (command == "check") return check(library);
    return access(library, args);
}

}  // namespace vf::cli
