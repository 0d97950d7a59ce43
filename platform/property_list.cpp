#include "platform/property_list.h"

#include <QDateTime>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vf::platform {
namespace {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr qint64 kPlistEpochOffset = 978307200;

QVariant toVariant(plist_t node, int depth) {
    if (!node || depth > 64) return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return bool(v);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return qint64(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        QString v = QString::fromUtf8(s ? s : "");
        std::free(s);
        return v;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        QByteArray v(d ? d : "", d ? qsizetype(len) : 0);
        std::free(d);
        return v;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return QDateTime::fromMSecsSinceEpoch((kPlistEpochOffset + sec) * 1000 + usec / 1000, Qt::UTC);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) list << toVariant(plist_array_get_item(node, i), depth + 1);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            std::free(key);
        }
        std::free(it);
        return map;
    }
    default:
        return {};
    }
}

// Whether a string or key of the list holds a NUL character: a raw NUL byte in an XML list, a
// zero UTF-16 unit in a binary one. libplist (2.2) parses such text but then aborts the process
// with an assertion when it is read (plist_get_string_val, the keys of plist_dict_next_item),
// and the app's lists never hold one (XML forbids the character). The library's XML writer puts out
// every string and key by its stored length, so such text shows as a NUL in that output.
bool holdsNulText(plist_t root) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const bool nul = xml && std::memchr(xml, '\0', length) != nullptr;
    if (xml) plist_to_xml_free(xml);
    return nul;
}

}  // namespace

std::optional<QVariant> readPropertyList(const QString& path, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<QVariant> {
        if (error) *error = why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    // Property lists the app reads are small; refuse anything that is plainly not one.
    if (file.size() > 16 * 1024 * 1024) return fail(QStringLiteral("%1 is too large for a property list").arg(path));
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return fail(QStringLiteral("%1 is empty").arg(path));

    plist_t root = nullptr;
    if (bytes.startsWith("bplist00")) {
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    } else {
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);  // returns void in libplist 2.2
    }
    PlistPtr owner(root);
    if (!root) return fail(QStringLiteral("%1 is not a valid property list").arg(path));
    if (holdsNulText(root)) return fail(QStringLiteral("%1 is not a valid property list: its text holds a NUL character").arg(path));
    return toVariant(root, 0);
}

}  // namespace vf::platform
