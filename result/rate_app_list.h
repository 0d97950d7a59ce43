#pragma once
// The remote rating switch's reply: a JSON array of entries, one per app and publisher account,
// each saying whether that app may ask its users for a rating. Pure functions, no I/O, so the
// decoder can be fuzzed and tested on bytes alone.
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace vf::result {

// One entry of the switch. All three keys are required; other keys are ignored.
struct RateAppEntry {
    QString appName;      // "appName": display name of the app the entry is for
    QString accountName;  // "accountName": publisher account the entry is for
    qint64 isCheck = 0;   // "isCheck": 1 shows the rating panel, any other value does not
};

// The publisher account this app belongs to.
inline const QString kRatingAccountName = QStringLiteral("WQ");

// Decodes a reply body strictly: it must be a JSON array of objects, each with a string
// "appName", a string "accountName" and an integral number "isCheck". Any fault (bad JSON, a
// non-array root, a non-object element, a missing key, a value of another type, a fractional or
// out-of-range number) fails the whole array. An empty array decodes to an empty list.
std::optional<QList<RateAppEntry>> decodeRateAppList(QByteArrayView body);

// The entry that decides for this app: the first, in array order, whose appName equals
// `displayName` and whose accountName equals kRatingAccountName (exact comparisons), or nothing.
std::optional<RateAppEntry> decidingEntry(const QList<RateAppEntry>& entries, const QString& displayName);

// What the result screen does with a reply.
enum class RatingDecision {
    StayHidden,  // undecodable, empty or nothing matches: the panel is left as it is
    Show,        // the deciding entry says 1 and the user has not rated yet
    Suppress,    // the deciding entry says otherwise, or the user has rated
};

// The whole decision on a reply body for an app called `displayName`.
RatingDecision decideRating(QByteArrayView body, const QString& displayName, bool userRated);

}  // namespace vf::result
