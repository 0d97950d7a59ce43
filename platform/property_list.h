#pragma once
// Reads a property list file (XML or binary) into Qt values: dictionaries become QVariantMap,
// arrays QVariantList, strings QString, integers qint64, reals double, booleans bool,
// dates QDateTime and data QByteArray.
#include <QString>
#include <QVariant>

#include <optional>

namespace vf::platform {

// The root value, or nothing (with a reason in `error` when given) for a missing or bad file.
std::optional<QVariant> readPropertyList(const QString& path, QString* error = nullptr);

}  // namespace vf::platform
