#pragma once
// Parser for ".strings" tables: lines of  "key" = "value";  with C-style comments and the
// escapes \" \\ \n \t. Malformed entries are skipped; the rest of the table still loads.
#include <QHash>
#include <QString>

namespace vf::platform {

QHash<QString, QString> parseStringsTable(const QString& text);

}  // namespace vf::platform
