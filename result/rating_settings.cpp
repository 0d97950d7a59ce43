#include "result/rating_settings.h"

#include "platform/user_defaults.h"

#include <atomic>

namespace vf::result {
namespace {

using platform::UserDefaults;

std::atomic<bool>& userRatedFlag() {
    // First use reads the setting; the screen's load refreshes it from then on.
    static std::atomic<bool> flag{UserDefaults::standard().boolForKey(kIsRateKey)};
    return flag;
}

}  // namespace

bool isUserRated() { return userRatedFlag().load(std::memory_order_acquire); }

void refreshIsUserRated() {
    userRatedFlag().store(UserDefaults::standard().boolForKey(kIsRateKey), std::memory_order_release);
}

void markAppRated() { UserDefaults::standard().setBool(true, kIsRateKey); }

QUrl ratingEndpointURL(const QString& host) {
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(trimmed, QUrl::StrictMode);
    url.setPath(QStringLiteral("/ratingapi.php"));
    // Only a host and an optional port: no user, no path or query smuggled in through the setting.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.authority() != trimmed.toLower() || url.path() != QStringLiteral("/ratingapi.php"))
        return {};
    return url;
}

QUrl ratingEndpointURL() { return ratingEndpointURL(UserDefaults::standard().stringForKey(kRatingApiHostKey)); }

QString supportEmailAddress() { return UserDefaults::standard().stringForKey(kSupportEmailKey).trimmed(); }

}  // namespace vf::result
