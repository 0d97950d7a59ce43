#pragma once
// The phone screen the app imitates: its size in points (one point is one pixel here).
// 375 x 812 unless the app is started with --screen WxH.
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace vf::platform {

class Screen {
public:
    static Screen& mainScreen();

    QRectF bounds() const { return QRectF(QPointF(0, 0), QSizeF(size_)); }
    QSize size() const { return size_; }
    void setSize(QSize size);

    // Height of the status area above a navigation bar: 44 on tall screens (812 and more), else 20.
    int statusBarHeight() const { return size_.height() >= 812 ? 44 : 20; }

private:
    QSize size_{375, 812};
};

// Parses "WxH" (e.g. "375x667"); nothing for malformed text or sizes outside 200..4000.
std::optional<QSize> parseScreenSize(const QString& text);

}  // namespace vf::platform
