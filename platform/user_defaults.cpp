#include "platform/user_defaults.h"

#include <QSettings>

namespace vf::platform {
namespace {

const QString kDeveloperPageKey = QStringLiteral("developerPageURL");
const QString kDefaultDeveloperPage = QStringLiteral("https://apps.apple.com/developer/id0");

// A fixed name, so every program of the app (and every test) reads the same file.
QSettings settings() {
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

QUrl developerPageURL() {
    const QString stored = UserDefaults::standard().stringForKey(kDeveloperPageKey);
    return QUrl(stored.isEmpty() ? kDefaultDeveloperPage : stored, QUrl::StrictMode);
}

}  // namespace vf::platform
