#pragma once
// Opens web addresses in the desktop's browser, and local files with the desktop's default
// application for their type. Failures are not reported to the user here.
#include <QUrl>

#include <functional>

namespace vf::platform {

// Opens `url`; false for an invalid or empty address, for a local file (or folder) that no
// application of the desktop opens, or when the desktop refuses it.
bool openURL(const QUrl& url);

// The desktop's default application for files of MIME type `mimeType` (its desktop file name),
// or an empty string when there is none. Asks xdg-mime by default.
QString defaultApplicationForType(const QString& mimeType);
// Replaces how the default application is found (tests describe a desktop with or without
// one). An empty function restores the desktop's answer.
void setDefaultApplicationFinder(std::function<QString(const QString& mimeType)> finder);

// Replaces the desktop opener (tests record addresses instead of starting a browser).
// An empty function restores the desktop opener.
void setURLOpener(std::function<bool(const QUrl&)> opener);

}  // namespace vf::platform
