/*
 * Gives a finished movie a lasting name in the My Videos folder. keepFinishedMovie first returns
 * early for movies that need no keeping or are already there, then picks a free dated name, links
 * or copies the file to it, and last sets its time and permissions. Failures before that last step
 * return the movie passed in, so the caller has a URL either way.
 */
#include "result/finished_movies.h"

#include "platform/app_folders.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace vf::result {

namespace {

// Compares device and inode, so two hard links to one file match whatever their names are. A path
// that stat cannot read matches nothing.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

QString finishedMoviesDirectory() {
    const QString documents = platform::documentsDirectory();
    if (documents.isEmpty()) return {};
    const QString folder = QDir(documents).filePath(QStringLiteral("My Videos"));
    return QDir().mkpath(folder) ? folder : QString();
}

QString finishedMovieName(const QDateTime& when, const QString& suffix) {
    return QStringLiteral("Video %1 at %2.%3")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd")), when.toString(QStringLiteral("HH.mm.ss")),
             suffix.isEmpty() ? QStringLiteral("mov") : suffix.toLower());
}

QUrl keepFinishedMovie(const QUrl& movie, const QDateTime& finishedAt) {
    if (!movie.isLocalFile()) return movie;
    const QString source = movie.toLocalFile();
    const QString folder = finishedMoviesDirectory();
    if (folder.isEmpty() || !QFileInfo::exists(source)) {
        platform::log("Could not keep %@ in My Videos", source);
        return movie;
    }
    const QDir dir(folder);
    if (QFileInfo(source).absolutePath() == dir.absolutePath()) return movie;
    // Finished again with no new edit: the same file, already kept.
    for (const QFileInfo& kept : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (sameFile(kept.absoluteFilePath(), source)) return QUrl::fromLocalFile(kept.absoluteFilePath());
    }
    const QString suffix = QFileInfo(source).suffix();
    QString target = dir.filePath(finishedMovieName(finishedAt, suffix));
    // Two movies finished in the same second would share a name, so the second becomes "Video
    // 2026-12-18 at 07.05.31 2.mov". completeBaseName cuts at the last dot, which keeps the dots
    // inside the time.
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = dir.filePath(QFileInfo(finishedMovieName(finishedAt, suffix)).completeBaseName() +
                              QStringLiteral(" %1.").arg(n) + suffix.toLower());
    }
    // A second name for the finished file; a copy (written beside it, then renamed) where the
    // folders are on different disks.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString partial = dir.filePath(QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".part"));
        // QFile::copy refuses to overwrite, so a partial file left by an interrupted copy has to
        // go first.
        QFile::remove(partial);
        if (!QFile::copy(source, partial) || !QFile::rename(partial, target)) {
            QFile::remove(partial);
            platform::log("Could not keep %@ in My Videos", source);
            return movie;
        }
    }
    // Listed by when it was finished; and never written again.
    QFile kept(target);
    // The time is set before the permissions because the file must be opened for writing, which
    // read-only permissions would refuse. ReadWrite does not truncate, so the movie's content
    // stays. After a link, both names share these attributes.
    if (kept.open(QIODevice::ReadWrite)) {
        kept.setFileTime(finishedAt, QFileDevice::FileModificationTime);
        kept.close();
    }
    kept.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadUser);
    return QUrl::fromLocalFile(target);
}

}  // namespace vf::result
