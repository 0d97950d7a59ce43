#pragma once
// Opens web addresses in the desktop's browser. Failures are not reported to the user.
#include <QUrl>

#include <functional>

namespace vf::platform {

// Opens `url`; false for an invalid or empty address or when the desktop refuses it.
bool openURL(const QUrl& url);

// Replaces the desktop opener (tests record addresses instead of starting a browser).
// An empty function restores the desktop opener.
void setURLOpener(std::function<bool(const QUrl&)> opener);

}  // namespace vf::platform
