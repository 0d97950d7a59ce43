/*
 * Runs the desktop's mail program on a draft and reports the outcome through one callback.
 * composeMail first stages a copy of each attachment, then builds the argument list from the
 * staged paths and starts the program as a child process. A failed copy and both process signals
 * end in the same `finish` function, which removes the staged copies when the mail was not
 * accepted. The program name is one static setting, read when composeMail runs, so it has to be
 * set before that.
 */
#include "platform/mail_composer.h"

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/mail_attachments.h"

#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace vf::platform {

namespace {

QString& programSetting() {
    static QString program;
    return program;
}

}  // namespace

void setMailComposerProgram(const QString& program) { programSetting() = program; }

QString mailComposerProgram() {
    return programSetting().isEmpty() ? QStringLiteral("xdg-email") : programSetting();
}

QStringList mailComposerArguments(const MailDraft& draft) {
    QStringList args;
    // Each path is a list element of its own after its own --attach, so spaces and quotes need no
    // escaping: two files give four elements.
    for (const QString& file : draft.attachments) args << QStringLiteral("--attach") << file;
    if (!draft.subject.isEmpty()) args << QStringLiteral("--subject") << draft.subject;
    if (!draft.body.isEmpty()) args << QStringLiteral("--body") << draft.body;
    return args;
}

void composeMail(const MailDraft& given, std::function<void(bool accepted, const QString& why)> done) {
    // `done` runs once however the process ends, and always from the event loop.
    auto answer = std::make_shared<std::function<void(bool, const QString&)>>(std::move(done));
    // The composer is handed plain-named copies, never the files themselves (mail_attachments.h).
    auto staged = std::make_shared<QStringList>();
    auto finish = [answer, staged](bool accepted, const QString& why) {
        if (!*answer) return;
        // Taking the function out leaves `answer` empty, so a second call stops at the check
        // above.
        auto callback = std::move(*answer);
        *answer = nullptr;
        if (!accepted) {
            log("Mail not composed: %@", why);
            for (const QString& copy : *staged) removeMailAttachment(copy);
        }
        dispatchAsyncMain([callback, accepted, why] { callback(accepted, why); });
    };
    MailDraft draft = given;
    draft.attachments.clear();
    for (const QString& file : given.attachments) {
        QString why;
        const QString copy = stageMailAttachment(file, &why);
        // One failed copy ends the whole mail: if the second of three files fails, the first copy
        // is removed and no program is started.
        if (copy.isEmpty()) return finish(false, why);
        *staged << copy;
        draft.attachments << copy;
    }
    // A name that is not found is passed on as it stands, so that start() fails and errorOccurred
    // brings the caller a reason.
    const QString program = QStandardPaths::findExecutable(mailComposerProgram()).isEmpty()
                                ? mailComposerProgram()
                                : QStandardPaths::findExecutable(mailComposerProgram());
    // It has no parent, so the handlers below must free it, with deleteLater because they run
    // while it is still emitting.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(mailComposerArguments(draft));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // a crash also ends in finished()
        finish(false, QStringLiteral("%1 could not be started: %2").arg(process->program(), process->errorString()));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, finish](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && exitCode == 0) {
                             finish(true, {});
                         } else {
                             finish(false, QStringLiteral("%1 failed (status %2)").arg(process->program()).arg(exitCode));
                         }
                         process->deleteLater();
                     });
    process->start();
}

}  // namespace vf::platform
