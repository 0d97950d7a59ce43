/*
 * Gives a file to be mailed a plain name inside a private folder of its own under the caches.
 * Staging first sweeps out old folders, then makes a new one, links or copies the file into it and
 * sets a timer to delete it. Folders whose timer did not run are left for the sweep of a later
 * staging. The lifetime setting is shared by the timer and the sweep.
 */
#include "platform/mail_attachments.h"

#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace vf::platform {
namespace {

// Starts at 60 * 60 * 1000 = 3,600,000 ms, one hour. Atomic, so it can be set and read from
// different threads.
std::atomic<long long>& lifetimeMs() {
    static std::atomic<long long> ms{60LL * 60 * 1000};
    return ms;
}

bool isPlain(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_' || c == u'.';
}

// Each run of other characters becomes one dash, and dashes and dots are trimmed from both ends:
// "My Clip (1)" becomes "My-Clip-1". The result may be empty.
QString plainPart(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (isPlain(c)) {
            out += c;
        } else if (!out.endsWith(u'-')) {
            out += u'-';
        }
    }
    while (!out.isEmpty() && (out.front() == u'-' || out.front() == u'.')) out.remove(0, 1);
    while (!out.isEmpty() && (out.back() == u'-' || out.back() == u'.')) out.chop(1);
    return out;
}

// Folders of attachments older than the lifetime (an earlier run's, or one whose timer never ran).
void sweep(const QString& root) {
    const QDateTime limit = QDateTime::currentDateTimeUtc().addMSecs(-lifetimeMs().load());
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        if (folder.lastModified().toUTC() <= limit) QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

}  // namespace

QString plainAttachmentName(const QString& fileName) {
    // Only a dot after the first character splits off an extension, so ".mov" is all stem and
    // becomes "mov".
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = plainPart(dot > 0 ? fileName.left(dot) : fileName);
    const QString extension = dot > 0 ? plainPart(fileName.mid(dot + 1)) : QString();
    const QString name = stem.isEmpty() ? QStringLiteral("Attachment") : stem;
    return extension.isEmpty() ? name : name + u'.' + extension;
}

QString stageMailAttachment(const QString& file, QString* why) {
    const QString root = cachesPath(QStringLiteral("Mail"));
    if (root.isEmpty() || !QDir().mkpath(root)) {
        if (why) *why = QStringLiteral("there is no folder for the attachment");
        return {};
    }
    // Runs before the new folder exists; with a lifetime of zero it could otherwise be deleted at
    // once.
    sweep(root);
    QByteArray pattern = QFile::encodeName(root + QStringLiteral("/XXXXXX"));
    // mkdtemp writes the chosen name over the six X's in pattern, which is read back below.
    if (!::mkdtemp(pattern.data())) {  // mode 0700: this user's alone
        if (why) *why = QStringLiteral("the attachment's folder could not be made");
        return {};
    }
    const QString folder = QFile::decodeName(pattern);
    const QString staged = folder + u'/' + plainAttachmentName(QFileInfo(file).fileName());
    std::error_code ec;
    // A hard link needs no second copy of the data, but cannot cross file systems; the copy covers
    // that case.
    std::filesystem::create_hard_link(QFile::encodeName(file).toStdString(), QFile::encodeName(staged).toStdString(), ec);
    if (ec && !QFile::copy(file, staged)) {
        QDir(folder).removeRecursively();
        if (why) *why = QStringLiteral("%1 could not be copied for the mail").arg(file);
        return {};
    }
    if (QCoreApplication::instance()) {
        // The lifetime is read now, so a later change does not move this timer.
        QTimer::singleShot(mailAttachmentLifetime(), QCoreApplication::instance(),
                           [folder] { QDir(folder).removeRecursively(); });
    }
    return staged;
}

void removeMailAttachment(const QString& staged) {
    // Deletes the whole folder around the file, so pass only a path that stageMailAttachment()
    // returned. Its empty result after a failure is ignored.
    if (!staged.isEmpty()) QDir(QFileInfo(staged).absolutePath()).removeRecursively();
}

void setMailAttachmentLifetime(std::chrono::milliseconds lifetime) { lifetimeMs() = lifetime.count(); }

std::chrono::milliseconds mailAttachmentLifetime() { return std::chrono::milliseconds(lifetimeMs().load()); }

}  // namespace vf::platform
