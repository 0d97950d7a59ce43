#pragma once
// The rating panel's flag and settings, kept in the app's settings (platform::UserDefaults).
//   "isRate"          YES once the user has rated or was handed the feedback mail; never reset
//   "ratingApiHost"   host[:port] of the rating switch; empty (the default) means no request
//   "supportEmail"    the feedback mail's recipient; empty means mail cannot be sent
//   "reviewPageURL"   the page the review request opens (read by platform::requestReview)
#include <QString>
#include <QUrl>

namespace vf::result {

inline const QString kIsRateKey = QStringLiteral("isRate");
inline const QString kRatingApiHostKey = QStringLiteral("ratingApiHost");
inline const QString kSupportEmailKey = QStringLiteral("supportEmail");

// Whether the user has rated, as this process last read "isRate". The result screen refreshes
// it on the main thread each time it loads; the rating reply reads it on a worker thread, so it
// is an atomic value. Setting "isRate" does not change it until the next refresh.
bool isUserRated();
void refreshIsUserRated();  // main thread

// Records "isRate" = YES in the settings (main thread).
void markAppRated();

// "http://<ratingApiHost>/ratingapi.php", or an empty URL when the setting is empty or does
// not form a plain host[:port] (main thread).
QUrl ratingEndpointURL();
// The same for a given host setting.
QUrl ratingEndpointURL(const QString& host);

QString supportEmailAddress();  // main thread

}  // namespace vf::result
