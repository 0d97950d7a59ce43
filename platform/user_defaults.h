#pragma once
// User defaults and app settings, kept with QSettings in the standard settings location
// ($XDG_CONFIG_HOME/videofilters/videofilters.conf). Main thread only.
#include <QString>
#include <QUrl>

namespace vf::platform {

class UserDefaults {
public:
    static UserDefaults& standard();

    bool boolForKey(const QString& key) const;  // absent reads as false
    void setBool(bool value, const QString& key);
    QString stringForKey(const QString& key) const;  // absent reads as empty
    void setString(const QString& value, const QString& key);
    void removeObjectForKey(const QString& key);
    bool hasKey(const QString& key) const;
};

// The publisher's page of other apps (setting "moreAppsURL"): a web address, or an empty URL
// when the setting is unset or holds no http(s) address. There is no default: the more-apps
// buttons stay hidden until it is set.
QUrl moreAppsURL();

}  // namespace vf::platform
