#pragma once
// The feedback mail: a subject naming the app, version and build, and a plain-text body with
// diagnostics (app, device, system, version) below room for the user's words. It is handed to
// the desktop's mail program as a mailto: address (platform::openMailURL).
#include "result/app_info.h"

#include <QString>
#include <QUrl>

namespace vf::result {

// Where the mail is written from.
struct DeviceInfo {
    QString name;           // the host name
    QString systemName;     // the operating system, e.g. "debian"
    QString systemVersion;  // its version, e.g. "12"
    static DeviceInfo current();
};

// "<app name> <version> Build <build>", each part with its fallback text when missing.
QString feedbackSubject(const AppInfo& app);
// The diagnostics body, plain text.
QString feedbackBody(const AppInfo& app, const DeviceInfo& device);
// mailto:<address>?subject=...&body=..., every reserved character percent-encoded (so a '+',
// '&' or line break in the text arrives as written); empty for an empty address or one that is
// not a plain mailbox.
QUrl feedbackMailURL(const QString& address, const QString& subject, const QString& body);

// The alert's message when no mail can be handed to a mail program: with no feedback address
// set, that there is none; with one, that no mail program took the mail and where to write.
QString feedbackNotSentMessage(const QString& address);

}  // namespace vf::result
