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
//   library album create NAME            makes an album (nothing when one has that name);
//                                        prints it as JSON
//   library save FILE --album NAME       adds a movie to the album NAME, made when there is
//                                        none, through the editing engine's save; prints the
//                                        new entry as JSON
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "engine/reel_video_editor.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/shared_photo_library.h"

namespace vf::cli {
namespace {

using photos::AuthorizationStatus;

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

int access(photos::PhotoLibrary& library, const std::vector<std::string>& args) {
    if (args.size() == 2) {
        const std::string& choice = args[1];
        if (choice == "allow") {
            library.setAuthorizationStatus(AuthorizationStatus::Authorized);
        } else if (choice == "deny") {
            library.setAuthorizationStatus(AuthorizationStatus::Denied);
        } else if (choice == "reset") {
            library.setAuthorizationStatus(AuthorizationStatus::NotDetermined);
        } else {
            return usageError(*findCommand("library"), "access takes allow, deny or reset, not '" + choice + "'");
        }
    }
    std::printf("%s\n", photos::toString(library.authorizationStatus()));
    return 0;
}

QJsonObject albumEntry(const photos::Album& album, bool created) {
    QJsonObject o;
    o["id"] = text(album.localIdentifier);
    o["title"] = text(album.title);
    o["created"] = created;
    return o;
}

// The engine's album operations on the library the command opened (they reach it as the shared
// one). Their completions run on the library's thread; the command waits for them.
int createAlbum(const std::string& title) {
    auto library = platform::sharedPhotoLibrary();
    if (const auto existing = library->fetchAlbum(title)) {
        print(QJsonDocument(albumEntry(*existing, false)));
        return 0;
    }
    Finished finished;
    std::optional<photos::Album> made;
    engine::ReelVideoEditor().createAlbum(QString::fromStdString(title), [&](const std::optional<photos::Album>& album) {
        made = album;
        finished.set();
    });
    while (!finished.waitFor(std::chrono::milliseconds(100))) {
    }
    if (!made) {
        std::fprintf(stderr, "videofilters-cli library: the album '%s' could not be made (%s)\n", title.c_str(),
                     photos::toString(library->authorizationStatus()));
        return 1;
    }
    print(QJsonDocument(albumEntry(*made, true)));
    return 0;
}

int saveToAlbum(const std::string& file, const std::string& title) {
    auto library = platform::sharedPhotoLibrary();
    const auto before = library->fetchMovies();
    Finished finished;
    bool saved = false;
    std::string why;
    const QUrl movie = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(file)).absoluteFilePath());
    engine::ReelVideoEditor().save(movie, QString::fromStdString(title),
                                   [&](bool success, const std::optional<photos::Error>& error) {
                                       saved = success;
                                       if (error) why = error->description;
                                       finished.set();
                                   });
    while (!finished.waitFor(std::chrono::milliseconds(100))) {
    }
    if (!saved) {
        std::fprintf(stderr, "videofilters-cli library: %s\n", why.empty() ? "the movie was not saved" : why.c_str());
        return 1;
    }
    // The new entry: the movie that was not there before.
    for (const auto& asset : library->fetchMovies()) {
        const bool isNew = std::none_of(before.begin(), before.end(), [&](const photos::Asset& old) {
            return old.localIdentifier == asset.localIdentifier;
        });
        if (isNew) {
            print(QJsonDocument(entry(asset, {title})));
            break;
        }
    }
    return 0;
}

}  // namespace

int runLibrary(const Args& invocation) {
    const std::vector<std::string>& args = invocation.args();
    const std::string& command = args[0];
    if (invocation.isSet("album") && command != "save") return invocation.usageError("--album goes with save");
    const size_t count = args.size();
    if (command == "import" || command == "save") {
        if (count != 2) return invocation.usageError(command + " takes one FILE");
        if (command == "save" && invocation.value("album").value_or("").empty())
            return invocation.usageError("save wants --album NAME");
    } else if (command == "list" || command == "check") {
        if (count != 1) return invocation.usageError(command + " takes no arguments");
    } else if (command == "access") {
        if (count > 2) return invocation.usageError("access takes at most one of allow, deny or reset");
    } else if (command == "album") {
        if (count != 3 || args[1] != "create" || args[2].empty())
            return invocation.usageError("album takes create NAME");
    } else {
        return invocation.usageError("unknown action '" + command +
                                     "' (import, list, check, access, album or save)");
    }
    auto opened = photos::PhotoLibrary::open(photos::PhotoLibrary::defaultFolder());
    if (!opened) {
        std::fprintf(stderr, "videofilters-cli: %s\n", opened.error().description.c_str());
        return 1;
    }
    // The engine reaches the library as the shared one: this one, closed when the command ends.
    std::shared_ptr<photos::PhotoLibrary> library = std::move(opened.value());
    platform::setSharedPhotoLibrary(library);
    struct Close {
        ~Close() { platform::setSharedPhotoLibrary(nullptr); }
    } close;
    if (command == "import") return importFile(*library, args[1]);
    if (command == "list") return list(*library);
    if (command == "check") return check(*library);
    if (command == "album") return createAlbum(args[2]);
    if (command == "save") return saveToAlbum(args[1], *invocation.value("album"));
    return access(*library, args);
}

}  // namespace vf::cli
