/*
 * Resolves each ad unit identifier in order: the process override, then the stored user default,
 * then the house unit.
 */
#include "ads/ad_settings.h"

#include "platform/user_defaults.h"

namespace vf::ads {

namespace {

struct Overrides {
    std::optional<QString> interstitial, banner;
};
Overrides& overrides() {
    static Overrides o;
    return o;
}

QString setting(const QString& key, const QString& fallback) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // The fallback depends on the key being absent, so a stored empty string is returned as it is.
    return defaults.hasKey(key) ? defaults.stringForKey(key) : fallback;
}

}  // namespace

QString interstitialAdUnitID() {
    // The optional is tested, not its text, so an empty override still wins over the setting.
    if (overrides().interstitial) return *overrides().interstitial;
    return setting(kInterstitialAdUnitKey, kHouseInterstitialUnit);
}

QString bannerAdUnitID() {
    if (overrides().banner) return *overrides().banner;
    return setting(kBannerAdUnitKey, kHouseBannerUnit);
}

void setAdUnitIDsForProcess(std::optional<QString> interstitial, std::optional<QString> banner) {
    overrides() = {std::move(interstitial), std::move(banner)};
}

}  // namespace vf::ads
