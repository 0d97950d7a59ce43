#pragma once
// Opens web addresses in the desktop's browser. Failures are not reported to the user.
#include <QUrl>

#include <functional>

namespace vf::platform {

// Opens `url`; false for an invalid or empty address or when the desktop refuses it.
bool openURL(const QUrl& url);

// Hands a mailto: address to the desktop's mail program. The desktop's opener starts even when
// no program takes mail, so the registered handler is asked first (xdg-mime, in the
// background); `done` runs on the main thread, later, with whether a mail program was handed
// the mail. Where xdg-mime is missing the opener alone decides; where the platform plugin has no
// desktop services, xdg-email is started instead. A replaced opener (below) decides alone, at once.
void openMailURL(const QUrl& url, std::function<void(bool handed)> done);

// Replaces the desktop opener (tests record addresses instead of starting a browser).
// An empty function restores the desktop opener.
void setURLOpener(std::function<bool(const QUrl&)> opener);

}  // namespace vf::platform
