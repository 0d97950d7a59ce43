#pragma once
// The app's own name, version and build, read from the Info.plist of its resource bundle, with
// fixed texts for a key that is missing or not a string. Each accessor reads the file afresh,
// so it is safe on any thread and sees the bundle as it is now.
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vf::platform {
class Bundle;
}

namespace vf::result {

inline const QString kUnknownAppName = QStringLiteral("(unknown app name)");
inline const QString kUnknownAppVersion = QStringLiteral("(unknown app version)");
inline const QString kUnknownBuildNumber = QStringLiteral("(unknown build number)");

struct AppInfo {
    // The bundle's Info.plist as a dictionary, or nothing when it has none (or it is unreadable).
    std::optional<QVariantMap> infoPlistDictionary;

    // Reads <bundle root>/Info.plist (the main bundle's when none is given).
    static AppInfo fromBundle(const platform::Bundle& bundle);
    static AppInfo main();

    // The string under `key`; nothing when the dictionary is missing or empty, the key is
    // absent, or its value is not a string.
    std::optional<QString> readFromInfoPlist(const QString& key) const;

    QString appName() const;  // CFBundleDisplayName, else kUnknownAppName
    QString version() const;  // CFBundleShortVersionString, else kUnknownAppVersion
    QString build() const;    // CFBundleVersion, else kUnknownBuildNumber
};

}  // namespace vf::result
