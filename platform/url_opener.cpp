#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

namespace vf::platform {
namespace {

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
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

void setDefaultApplicationFinder(std::function<QString(const QString&)> f) { finder() = std::move(f); }

bool openURL(const QUrl& url) {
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

void setURLOpener(std::function<bool(const QUrl&)> f) { opener() = std::move(f); }

}  // namespace vf::platform
