/*
 * Holds the one screen size the process shares and turns text into such a size.
 */
#include "platform/screen.h"

#include <QRegularExpression>

namespace vf::platform {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

void Screen::setSize(QSize size) {
    // An empty or negative size is ignored, so bounds() keeps its last usable value.
    if (size.isValid() && !size.isEmpty()) size_ = size;
}

std::optional<QSize> parseScreenSize(const QString& text) {
    // Five digits at most keep toInt in range: 99999 still parses and is then refused by the
    // limits.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX]\\s*(\\d{1,5})\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const int w = match.captured(1).toInt();
    const int h = match.captured(2).toInt();
    if (w < 200 || h < 200 || w > 4000 || h > 4000) return std::nullopt;
    return QSize(w, h);
}

}  // namespace vf::platform
