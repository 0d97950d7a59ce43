#pragma once
// The ad unit identifiers, which are settings ($XDG_CONFIG_HOME/videofilters, keys
// "interstitialAdUnitID" and "bannerAdUnitID"). Unset, they name the house units the bundle
// serves; an identifier with no ads behind it makes every load of it fail.
#include <QString>

#include <optional>

namespace vf::ads {

inline const QString kInterstitialAdUnitKey = QStringLiteral("interstitialAdUnitID");
inline const QString kBannerAdUnitKey = QStringLiteral("bannerAdUnitID");
inline const QString kHouseInterstitialUnit = QStringLiteral("house-interstitial");
inline const QString kHouseBannerUnit = QStringLiteral("house-banner");

// One value shared by the editor and the share screen.
QString interstitialAdUnitID();
// Used by the share screen's banner.
QString bannerAdUnitID();

// Replaces the two settings for this process only (nothing: read the settings again). Test
// suites whose screens are to show no ad give units with no ads behind them ("").
void setAdUnitIDsForProcess(std::optional<QString> interstitial, std::optional<QString> banner);

}  // namespace vf::ads
