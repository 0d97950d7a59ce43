#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

namespace vf::platform {
namespace {

const QString kMoreAppsKey = QStringLiteral("moreAppsURL");

// The defaults belong to the main thread (a program without an application object has only
// one): a caller on a worker hops to the main queue first. Checked in debug builds.
void assertMainThread() {
    [[maybe_unused]] const QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT_X(!app || QThread::currentThread() == app->thread(), "UserDefaults",
               "user defaults are read and written on the main thread only");
}

// A fixed name, so every program of the app (and every test) reads the same file.
QSettings settings() {
    assertMainThread();
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("videofilters"),
                     QStringLiteral("videofilters"));
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

bool UserDefaults::boolForKey(const QString& key) const { return settings().value(key, false).toBool(); }

void UserDefaults::setBool(bool value, const QString& key) {
    QSettings s = settings();
    s.setValue(key, value);
    s.sync();
}

QString UserDefaults::stringForKey(const QString& key) const { return settings().value(key).toString(); }

void UserDefaults::setString(const QString& value, const QString& key) {
    QSettings s = settings();
    s.setValue(key, value);
    s.sync();
}

void UserDefaults::removeObjectForKey(const QString& key) {
    QSettings s = settings();
    s.remove(key);
    s.sync();
}

bool UserDefaults::hasKey(const QString& key) const { return settings().contains(key); }

QUrl moreAppsURL() {
    const QUrl url(UserDefaults::standard().stringForKey(kMoreAppsKey).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return {};
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return {};
    return url;
}

}  // namespace vf::platform
