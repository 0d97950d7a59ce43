/*
 * Builds the paths of the app's folders below the user's generic data and cache locations. The
 * directory functions go through ensureFolder, which creates what is absent at each call, and the
 * path functions append a name to its result. A failure travels through both steps as an empty
 * string.
 */
#include "platform/app_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace vf::platform {
namespace {

const QString kAppFolder = QStringLiteral("videofilters");

// Creates base/videofilters[/sub] readable by the owner only; empty on failure.
QString ensureFolder(QStandardPaths::StandardLocation base, const QString& sub) {
    const QString root = QStandardPaths::writableLocation(base);
    if (root.isEmpty()) return {};
    QString path = QDir(root).filePath(kAppFolder);
    if (!sub.isEmpty()) path = QDir(path).filePath(sub);
    QDir dir(path);
    // Permissions are set only on a folder created here, so an existing one keeps the mode its
    // user gave it.
    if (!dir.exists()) {
        if (!QDir().mkpath(path)) return {};
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir.absolutePath();
}

// Without the empty check, a failed folder would turn the name into a path relative to the working
// directory.
QString inFolder(const QString& folder, const QString& name) {
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

}  // namespace

QString appDataDirectory() { return ensureFolder(QStandardPaths::GenericDataLocation, {}); }
QString documentsDirectory() { return ensureFolder(QStandardPaths::GenericDataLocation, QStringLiteral("Documents")); }
QString cachesDirectory() { return ensureFolder(QStandardPaths::GenericCacheLocation, QStringLiteral("Caches")); }
QString temporaryDirectory() { return ensureFolder(QStandardPaths::GenericCacheLocation, QStringLiteral("tmp")); }

QString documentsPath(const QString& name) { return inFolder(documentsDirectory(), name); }
QString cachesPath(const QString& name) { return inFolder(cachesDirectory(), name); }
QString temporaryPath(const QString& name) { return inFolder(temporaryDirectory(), name); }

}  // namespace vf::platform
