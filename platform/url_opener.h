#pragma once
// Opens web addresses in the desktop's browser, and local files with the desktop's default
// application for their type. Failures are not reported to the user here.
#include <QUrl>

#include <functional>

namespace vf::platform {

// Opens `url`; false for an invalid or empty address, for a local file (or folder) that no
// application of the desktop opens, or when the desktop refuses it.
bool openURL(const QUrl& url);

// Hands a mailto: address to the desktop's mail program. The desktop's opener starts even when
// no program takes mail, so the registered handler is asked first (xdg-mime, in the
// background); `done` runs on the main thread, later, with whether a mail program was handed
// the mail. Where xdg-mime is missing the opener alone decides; where the platform plugin has no
// desktop services, xdg-email is started instead. A replaced opener (below) decides alone, at once.
void openMailURL(const QUrl& url, std::function<void(bool handed)> done);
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
