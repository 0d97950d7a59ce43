#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace vf::platform {
namespace {

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> f;
    return f;
}

}  // namespace

bool openURL(const QUrl& url) {
    if (!url.isValid() || url.isEmpty() || url.scheme().isEmpty()) return false;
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
    auto finished = std::make_shared<bool>(false);
    auto finish = [query, url, done, finished](bool askOpener) {
        if (*finished) return;
        *finished = true;
        query->deleteLater();
        if (!askOpener) {
            done(false);
            return;
        }
        // Without desktop services (a headless or minimal platform plugin) xdg-email is asked directly.
        done(QDesktopServices::openUrl(url) ||
             QProcess::startDetached(QStringLiteral("xdg-email"), {QString::fromLatin1(url.toEncoded())}));
    };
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
