/*
 * Loads a bundle's Info.plist into a dictionary when an AppInfo is made, then answers name,
 * version and build from that dictionary through one string lookup. A file that is absent, or
 * whose root is not a dictionary, leaves the member unset, and the accessors then give their fixed
 * texts.
 */
#include "result/app_info.h"

#include "platform/bundle.h"
#include "platform/property_list.h"

#include <QFileInfo>

namespace vf::result {

AppInfo AppInfo::fromBundle(const platform::Bundle& bundle) {
    const QString path = bundle.root() + QStringLiteral("/Info.plist");
    AppInfo info;
    if (!QFileInfo(path).isFile()) return info;
    std::optional<QVariant> root = platform::readPropertyList(path);
    if (root && root->metaType().id() == QMetaType::QVariantMap) info.infoPlistDictionary = root->toMap();
    return info;
}

AppInfo AppInfo::main() { return fromBundle(platform::Bundle::main()); }

std::optional<QString> AppInfo::readFromInfoPlist(const QString& key) const {
    if (!infoPlistDictionary || infoPlistDictionary->isEmpty()) return std::nullopt;
    const auto it = infoPlistDictionary->constFind(key);
    // The type must match exactly, with no conversion: a CFBundleVersion stored as the integer 12
    // counts as missing and build() gives kUnknownBuildNumber.
    if (it == infoPlistDictionary->constEnd() || it->metaType().id() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

QString AppInfo::appName() const {
    return readFromInfoPlist(QStringLiteral("CFBundleDisplayName")).value_or(kUnknownAppName);
}

QString AppInfo::version() const {
    return readFromInfoPlist(QStringLiteral("CFBundleShortVersionString")).value_or(kUnknownAppVersion);
}

QString AppInfo::build() const {
    return readFromInfoPlist(QStringLiteral("CFBundleVersion")).value_or(kUnknownBuildNumber);
}

}  // namespace vf::result
