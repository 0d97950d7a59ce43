#include "engine/reel_constant.h"

#include <QLocale>

#include <cmath>

namespace vf::engine {

double totalSEC = 0.0;

QSize defaultSize() {
    static const QSize size(1920, 1080);  // a function-local static: set once, thread-safe
    return size;
}

namespace {

// The C locale, refusing digit grouping ("1,000") as well as trailing text.
const QLocale& cLocale() {
    static const QLocale locale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    return locale;
}

// Surrounding spaces are not part of a number.
bool isBare(const QString& text) { return !text.isEmpty() && text.trimmed().size() == text.size(); }

}  // namespace

std::optional<double> toDouble(const QString& text) {
    if (!isBare(text)) return std::nullopt;
    bool ok = false;
    const double value = cLocale().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<float> toFloat(const QString& text) {
    if (!isBare(text)) return std::nullopt;
    bool ok = false;
    const float value = cLocale().toFloat(text, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace vf::engine
