/*
 * Turns the reply's bytes into one of three decisions in stages: parse and check the array, find
 * the entry for this app, then weigh its number against whether the user has rated. Each stage
 * returns an empty optional when it has no result, and the last one maps that to leaving the panel
 * alone.
 */
#include "result/rate_app_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace vf::result {
namespace {

// JSON numbers arrive as doubles; a signed 64-bit integer takes only the integral ones in range.
std::optional<qint64> integralNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // 2^63 itself is out of range; every double below it converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is checked before the cast because converting an out-of-range double is undefined
    // behaviour. So 1.0 passes as 1, 1.5 fails, and -2^63 is still accepted.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kLimit || d >= kLimit) return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<RateAppEntry> decodeEntry(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    // A missing key yields an undefined value, which is neither a string nor a number, so the type
    // checks also catch absent keys.
    const QJsonValue appName = object.value(QLatin1String("appName"));
    const QJsonValue accountName = object.value(QLatin1String("accountName"));
    if (!appName.isString() || !accountName.isString()) return std::nullopt;
    const std::optional<qint64> isCheck = integralNumber(object.value(QLatin1String("isCheck")));
    if (!isCheck) return std::nullopt;
    return RateAppEntry{appName.toString(), accountName.toString(), *isCheck};
}

}  // namespace

std::optional<QList<RateAppEntry>> decodeRateAppList(QByteArrayView body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    const QJsonArray array = document.array();
    QList<RateAppEntry> entries;
    entries.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<RateAppEntry> entry = decodeEntry(value);
        // One bad entry discards those already decoded, even if the entry for this app was among
        // them.
        if (!entry) return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}

// Of duplicate matches the earlier one wins, even if a later one has a different isCheck.
std::optional<RateAppEntry> decidingEntry(const QList<RateAppEntry>& entries, const QString& displayName) {
    for (const RateAppEntry& entry : entries)
        if (entry.appName == displayName && entry.accountName == kRatingAccountName) return entry;
    return std::nullopt;
}

RatingDecision decideRating(QByteArrayView body, const QString& displayName, bool userRated) {
    const std::optional<QList<RateAppEntry>> entries = decodeRateAppList(body);
    if (!entries || entries->isEmpty()) return RatingDecision::StayHidden;
    const std::optional<RateAppEntry> entry = decidingEntry(*entries, displayName);
    if (!entry) return RatingDecision::StayHidden;
    // Show needs both conditions: isCheck 1 with a user who has rated gives Suppress, as does
    // isCheck 0 or 2 for one who has not.
    return entry->isCheck == 1 && !userRated ? RatingDecision::Show : RatingDecision::Suppress;
}

}  // namespace vf::result
