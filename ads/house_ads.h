#pragma once
// The one ad provider: house ads from the app's own bundle. Its inventory is the bundle file
// "HouseAds.plist": a dictionary from ad unit identifier to the unit's format ("interstitial"
// or "banner") and its list of ads, each showing one of the app's tools:
//
//   house-interstitial = { format = interstitial; ads = ( { picture = ratio1; title = ...;
//                          text = ... }, ... ); }
//
// The pictures are drawn with QPainter from the bundle's tool pictures: the same ad at the
// same size always gives the same pixels. Successive loads of a unit go through its ads in
// turn. Nothing reaches the network. Any thread.
#include "ads/ad_request.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <variant>

namespace vf::ads {

enum class AdFormat { Interstitial, Banner };

// One house ad: the tool picture it shows and its words.
struct HouseAd {
    QString picture;  // a bundle picture name ("ratio1")
    QString title;
    QString text;
};

// The tool an ad advertises: its picture's name without the selected-state "1" ("ratio1" gives
// "ratio"), one of "ratio", "magic", "music", "filter", "sticker", "trim".
QString advertisedTool(const HouseAd& ad);

// The ads behind `unitID` for `format`, or why there are none.
std::variant<QList<HouseAd>, AdError> houseAdsForUnit(const QString& unitID, AdFormat format);

// The next ad of the unit (in turn, per process), or why there is none.
std::variant<HouseAd, AdError> nextHouseAd(const QString& unitID, AdFormat format);

// A full-screen card for `ad` at `size` (points): the app's name, the tool's picture, its words
// and the other tools in a row. The close button is not part of it.
QImage drawInterstitialCard(const HouseAd& ad, QSize size);
// Where the card of that size draws its "Try it now" button.
QRectF interstitialActionRect(QSize size);
// Where the card draws its parts: the featured tool's disc, the ad's title and words (as tall as
// they wrap), the row of every tool and the button. On a short screen the disc gives way, so
// the words never run into the row.
struct InterstitialLayout {
    QRectF disc, title, text, toolRow, action;
};
InterstitialLayout interstitialLayout(const HouseAd& ad, QSize size);
// A banner for `ad`, `width` points wide and 50 high.
QImage drawBanner(const HouseAd& ad, int width);
// Where a banner `width` points wide draws its "Try it" button.
QRectF bannerActionRect(int width);

inline constexpr int kBannerHeight = 50;

}  // namespace vf::ads
