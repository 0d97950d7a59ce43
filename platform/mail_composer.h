#pragma once
// The desktop's mail composer: a new mail with files attached, which the user addresses and
// sends in the mail program. It is started through `xdg-email` (with an argument list, never a
// shell), which hands the mail to the user's mail program. Each file is attached as a copy
// with a plain name (mail_attachments.h).
//
//   composeMail({subject, body, {moviePath}}, [](bool accepted, const QString& why) { ... });
#include <QString>
#include <QStringList>

#include <functional>

namespace vf::platform {

struct MailDraft {
    QString subject;
    QString body;  // plain text
    QStringList attachments;  // local file paths
};

// The composer program's arguments for `draft`: --attach FILE (each), --subject, --body.
QStringList mailComposerArguments(const MailDraft& draft);

// Starts the composer on `draft`. `done` runs once, on the main thread: accepted when the
// composer took the mail (the program finished with status 0), otherwise false with the reason
// (the program is missing, could not start, or failed).
void composeMail(const MailDraft& draft, std::function<void(bool accepted, const QString& why)> done);

// The program composeMail starts: "xdg-email" found on PATH unless set (tests set a script).
// An empty value restores the default.
void setMailComposerProgram(const QString& program);
QString mailComposerProgram();

}  // namespace vf::platform
