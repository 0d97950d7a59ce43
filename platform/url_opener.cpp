/*
 * Passes addresses to the desktop once it is known that something there can take them. The check
 * for a local file blocks the caller while it runs, whereas a mail address is checked in the
 * background and the result comes back through a callback. Two replaceable functions, one that
 * opens and one that finds the default application, stand in front of the real desktop; while they
 * are empty, Qt and the xdg tools do the work.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace vf::platform {
namespace {

// Returned by reference so that setURLOpener can assign to it. The static is built on first use,
// which makes it independent of the start-up order of other statics.
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> f;
    return f;
}

std::function<QString(const QString&)>& finder() {
    static std::function<QString(const QString&)> f;
    return f;
}

}  // namespace

QString defaultApplicationForType(const QString& mimeType) {
    if (finder()) return finder()(mimeType);
    // The desktop's own answer; xdg-open itself starts "successfully" even when it then finds
    // nothing to open the file with.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // The wait also fails when xdg-mime cannot be started, so a missing tool reads as no default
    // application. After a timeout the process is killed and given a second to end before `query`
    // is destroyed.
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

void setDefaultApplicationFinder(std::function<QString(const QString&)> f) { finder() = std::move(f); }

bool openURL(const QUrl& url) {
    // An address typed without a scheme, such as "example.com", is refused here.
    if (!url.isValid() || url.isEmpty() || url.scheme().isEmpty()) return false;
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        const QString type = file.isDir() ? QStringLiteral("inode/directory")
                                          : QMimeDatabase().mimeTypeForFile(file).name();
        if (defaultApplicationForType(type).isEmpty()) return false;
    }
    if (opener()) return opener()(url);
    return QDesktopServices::openUrl(url);
}

void openMailURL(const QUrl& url, std::function<void(bool)> done) {
    if (!url.isValid() || url.scheme() != QStringLiteral("mailto")) {
        done(false);
        return;
    }
    if (opener()) {
        done(opener()(url));
        return;
    }
    auto* query = new QProcess;
    // The lambda is copied into two connections, so the flag is shared: whichever signal comes
    // first settles the result and `done` runs once.
    auto finished = std::make_shared<bool>(false);
    auto finish = [query, url, done, finished](bool askOpener) {
        if (*finished) return;
        *finished = true;
        // Deferred, because this runs inside a signal of the process itself.
        query->deleteLater();
        if (!askOpener) {
            done(false);
            return;
        }
        // Without desktop services (a headless or minimal platform plugin) xdg-email is asked directly.
        done(QDesktopServices::openUrl(url) ||
             QProcess::startDetached(QStringLiteral("xdg-email"), {QString::fromLatin1(url.toEncoded())}));
    };
    // A process that fails to start emits no finished signal, so this is the one place that case
    // is seen.
    QObject::connect(query, &QProcess::errorOccurred, query, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(true);  // no xdg-mime: the opener decides
    });
    QObject::connect(query, &QProcess::finished, query, [query, finish](int code, QProcess::ExitStatus status) {
        const QByteArray handler = query->readAllStandardOutput().trimmed();
        finish(status == QProcess::NormalExit && code == 0 && !handler.isEmpty());
    });
    // A query that hangs is ended: it then counts as no handler.
    QTimer::singleShot(5000, query, [query] { query->kill(); });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QStringLiteral("x-scheme-handler/mailto")});
}

void setURLOpener(std::function<bool(const QUrl&)> f) { opener() = std::move(f); }

}  // namespace vf::platform
