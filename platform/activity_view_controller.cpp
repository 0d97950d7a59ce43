/*
 * Runs the four share actions on a movie file and wraps them in an action sheet. Each action
 * function starts with problemWithFile and returns an ActivityOutcome. The sheet's handlers pass
 * that outcome to a shared finish closure, which shows an alert where one is needed, logs a
 * failure and then calls the completion handler. Saving is the one action that leaves the main
 * thread: the copy runs on a global queue and its outcome comes back to the main one. The handlers
 * run after the sheet is dismissed, so viewWillAppear must have recorded the presenter by then.
 */
#include "platform/activity_view_controller.h"

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/url_opener.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef VF_HAVE_QT_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace vf::platform {
namespace {

// Why `file` cannot be shared, or an empty string when it can.
QString problemWithFile(const QString& file) {
    if (file.isEmpty()) return QStringLiteral("There is no movie to share.");
    const QFileInfo info(file);
    if (!info.exists()) return QStringLiteral("The movie \"%1\" no longer exists.").arg(info.fileName());
    // A folder passes the exists() test above, so isFile() is what turns it away here.
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("The movie \"%1\" cannot be read.").arg(info.fileName());
    return {};
}

// The switch has no default; a value outside the four enumerators ends in the empty title below.
QString failureTitle(ActivityType type) {
    switch (type) {
    case ActivityType::SaveCopy: return QStringLiteral("Could Not Save a Copy");
    case ActivityType::OpenWithDefaultApplication: return QStringLiteral("Could Not Open the Movie");
    case ActivityType::ShowInFolder: return QStringLiteral("Could Not Show the Movie");
    case ActivityType::CopyToClipboard: return QStringLiteral("Could Not Copy the Movie");
    }
    return {};
}

#ifdef VF_HAVE_QT_DBUS
// The freedesktop file manager interface: opens the folder with the file selected.
bool showItemWithFileManager(const QUrl& url) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Each false from this function sends showInFolder on to opening the containing folder
    // instead.
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // This asks whether the service is running now. A failed query also reads as false, since
    // value() of an invalid reply is a default bool.
    if (!bus.interface()->isServiceRegistered(service).value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup notification id; the empty string means there
    // is no id.
    call << QStringList{url.toString()} << QString();
    // The call blocks its thread for up to 3 seconds. A timeout or an error comes back as an error
    // message rather than a ReplyMessage, and so counts as not shown.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
#endif

}  // namespace

// The checks run from cheap to costly, and nothing is written until the source has been opened.
// From then on each failing path leaves an existing destination as it was, because the data goes
// to the temporary until commit().
ActivityOutcome saveCopyOfFile(const QString& file, const QString& destination) {
    if (QString problem = problemWithFile(file); !problem.isEmpty()) return ActivityOutcome::failed(problem);
    if (destination.isEmpty()) return ActivityOutcome::failed(QStringLiteral("No place to save the copy was given."));
    const QFileInfo target(destination);
    if (target.isDir()) return ActivityOutcome::failed(QStringLiteral("\"%1\" is a folder.").arg(target.fileName()));
    // Canonical paths have symbolic links resolved, so a destination that is a link to the movie
    // also counts as the movie itself and is left alone.
    if (target.exists() && QFileInfo(file).canonicalFilePath() == target.canonicalFilePath())
        return ActivityOutcome::done();  // already there, byte for byte

    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return ActivityOutcome::failed(QStringLiteral("The movie cannot be read: %1").arg(source.errorString()));
    QSaveFile out(destination);  // a temporary beside the target, renamed into place on commit
    if (!out.open(QIODevice::WriteOnly))
        return ActivityOutcome::failed(QStringLiteral("\"%1\" cannot be written: %2").arg(target.fileName(), out.errorString()));
    // One buffer of 1 MiB (1 << 20 = 1048576 bytes) is reused, so memory stays constant whatever
    // the movie's size. It starts uninitialized because only the n bytes just read are ever
    // written out.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        // A negative count is a read error and zero is the end of the file; only the second may
        // lead to commit().
        if (n < 0) {
            out.cancelWriting();
            return ActivityOutcome::failed(QStringLiteral("The movie cannot be read: %1").arg(source.errorString()));
        }
        if (n == 0) break;
        if (out.write(chunk.constData(), n) != n) {
            // The reason is taken before cancelWriting(), which may change the error state of the
            // same object.
            const QString why = out.errorString();
            out.cancelWriting();
            return ActivityOutcome::failed(QStringLiteral("\"%1\" cannot be written: %2").arg(target.fileName(), why));
        }
    }
    // The destination changes only here. Errors that show up late, when buffered data is flushed
    // or the file is renamed, are reported by this call, so its result must be checked.
    if (!out.commit())
        return ActivityOutcome::failed(QStringLiteral("\"%1\" cannot be written: %2").arg(target.fileName(), out.errorString()));
    return ActivityOutcome::done();
}

ActivityOutcome openWithDefaultApplication(const QString& file) {
    if (QString problem = problemWithFile(file); !problem.isEmpty()) return ActivityOutcome::failed(problem);
    // The path is made absolute because the application that opens it need not share this
    // process's working directory.
    if (!openURL(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())))
        return ActivityOutcome::failed(QStringLiteral("No application to play movies was found on this computer."));
    return ActivityOutcome::done();
}

ActivityOutcome showInFolder(const QString& file) {
    if (QString problem = problemWithFile(file); !problem.isEmpty()) return ActivityOutcome::failed(problem);
    const QFileInfo info(file);
#ifdef VF_HAVE_QT_DBUS
    if (showItemWithFileManager(QUrl::fromLocalFile(info.absoluteFilePath()))) return ActivityOutcome::done();
#endif
    // absolutePath() is the folder without the file name: for /a/b/clip.mov it opens /a/b, with
    // nothing selected.
    if (!openURL(QUrl::fromLocalFile(info.absolutePath())))
        return ActivityOutcome::failed(QStringLiteral("No file manager was found to show the folder."));
    return ActivityOutcome::done();
}

ActivityOutcome copyFileToClipboard(const QString& file) {
    if (QString problem = problemWithFile(file); !problem.isEmpty()) return ActivityOutcome::failed(problem);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return ActivityOutcome::failed(QStringLiteral("The clipboard is not available."));
    const QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    auto* data = new QMimeData;
    data->setUrls({url});  // text/uri-list
    // Plain text is for targets that take no files, such as a text field.
    data->setText(url.toString());
    // How GNOME-style file managers recognise a copied file.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), QByteArray("copy\n") + url.toEncoded());
    clipboard->setMimeData(data);  // the clipboard owns it
    return ActivityOutcome::done();
}

namespace {

// Web addresses and other non-local items are skipped. With no local file the result is empty,
// which problemWithFile later reports as nothing to share.
QString firstLocalFile(const QList<QUrl>& items) {
    for (const QUrl& item : items)
        if (item.isLocalFile()) return item.toLocalFile();
    return {};
}

}  // namespace

// The file name becomes the sheet's message, with no title. firstLocalFile is called again for the
// base class because bases are initialized before members, so file_ does not exist yet at that
// point.
ActivityViewController::ActivityViewController(const QList<QUrl>& activityItems)
    : AlertController(QString(), QFileInfo(firstLocalFile(activityItems)).fileName(), AlertControllerStyle::ActionSheet),
      items_(activityItems),
      file_(firstLocalFile(activityItems)) {
    setObjectName(QStringLiteral("ActivityViewController"));
    // This order is the order on screen. With Cancel there are five actions, so the alert stacks
    // them.
    for (ActivityType type : {ActivityType::SaveCopy, ActivityType::OpenWithDefaultApplication,
                              ActivityType::ShowInFolder, ActivityType::CopyToClipboard})
        addActivity(type);
    // completion_ is read when the action runs, so a handler set after construction is still
    // heard. Escape and a click outside the card end up here too, through the base class's cancel
    // action.
    addAction(AlertAction{QStringLiteral("Cancel"), AlertActionStyle::Cancel, [this](const AlertAction&) {
                              if (completion_) completion_(std::nullopt, ActivityOutcome::cancelled());
                          }});
    // The default chooser runs a modal dialog and returns an empty string when the user backs out,
    // which the save action treats as a cancel.
    chooser_ = [](QWidget* parent, const QString& suggested) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save a Copy"), suggested,
                                            QStringLiteral("Movies (*.mov *.mp4 *.m4v);;All files (*)"));
    };
}

QString ActivityViewController::titleFor(ActivityType type) {
    switch (type) {
    case ActivityType::SaveCopy: return QStringLiteral("Save a copy...");
    case ActivityType::OpenWithDefaultApplication: return QStringLiteral("Open with the default player");
    case ActivityType::ShowInFolder: return QStringLiteral("Show in folder");
    case ActivityType::CopyToClipboard: return QStringLiteral("Copy");
    }
    return {};
}

void ActivityViewController::addActivity(ActivityType type) {
    // The handler runs after the sheet has been dismissed (and before it is deleted): what
    // outlives this call is captured by value.
    addAction(AlertAction{titleFor(type), AlertActionStyle::Default, [this, type](const AlertAction&) {
        // The pointer is guarded: if the presenting screen is destroyed during the file dialog or
        // a long copy, it turns null and finish skips the alerts.
        QPointer<ViewController> presenter = presenter_;
        const QString file = file_;
        CompletionWithItemsHandler completion = completion_;
        // Captures no `this`, so it can run long after the sheet is deleted. An alert is shown
        // only when the presenter still exists and presents nothing else; the completion handler
        // is called regardless.
        auto finish = [presenter, completion, type, file](const ActivityOutcome& outcome, const QString& savedTo = {}) {
            if (outcome.completed && type == ActivityType::SaveCopy && presenter &&
                !presenter->presentedViewController()) {
                // A copy lands somewhere the user chose once, in a dialog: say where it went.
                auto* alert = AlertController::alertControllerWithTitle(
                    QStringLiteral("Copy Saved"), QStringLiteral("The movie was saved as \"%1\".").arg(savedTo));
                alert->addAction(AlertAction{QStringLiteral("OK"), AlertActionStyle::Default, {}});
                presenter->presentViewController(alert, true);
                // A presenter that did not take the alert will not dispose of it either, so it is
                // deleted here.
                if (alert->presentingViewController() != presenter) delete alert;
            }
            if (outcome.completed && type == ActivityType::CopyToClipboard && presenter &&
                !presenter->presentedViewController()) {
                // Nothing shows a copy on the clipboard: say it is there.
                auto* alert = AlertController::alertControllerWithTitle(
                    QStringLiteral("Copied"),
                    QStringLiteral("\"%1\" is on the clipboard: paste it into a folder or a message.")
                        .arg(QFileInfo(file).fileName()));
                alert->addAction(AlertAction{QStringLiteral("OK"), AlertActionStyle::Default, {}});
                presenter->presentViewController(alert, true);
                if (alert->presentingViewController() != presenter) delete alert;
            }
            // A cancelled outcome has an empty error and passes through silently, yet still
            // reaches the completion handler.
            if (!outcome.completed && !outcome.error.isEmpty()) {
                log("Share action \"%@\" failed: %@", titleFor(type), outcome.error);
                if (presenter && !presenter->presentedViewController()) {
                    auto* alert = AlertController::alertControllerWithTitle(failureTitle(type), outcome.error);
                    alert->addAction(AlertAction{QStringLiteral("OK"), AlertActionStyle::Default, {}});
                    presenter->presentViewController(alert, true);
                    if (alert->presentingViewController() != presenter) delete alert;
                }
            }
            if (completion) completion(type, outcome);
        };
        switch (type) {
        case ActivityType::SaveCopy: {
            // Checked before the dialog, so that the user is not asked for a place for a movie
            // that is gone. saveCopyOfFile checks again, as the file may vanish while the dialog
            // is open.
            if (QString problem = problemWithFile(file); !problem.isEmpty()) {
                finish(ActivityOutcome::failed(problem));
                return;
            }
            QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
            if (folder.isEmpty()) folder = QDir::homePath();
            // The suggestion joins the folder and the movie's own name: folder /movies and file
            // /tmp/clip.mov give /movies/clip.mov. Without a chooser the path is empty and the
            // action ends as cancelled.
            const QString destination =
                chooser_ ? chooser_(presenter ? presenter->window() : nullptr, QDir(folder).filePath(QFileInfo(file).fileName()))
                         : QString();
            if (destination.isEmpty()) {
                finish(ActivityOutcome::cancelled());
                return;
            }
            // A movie can be large: the copy runs off the main thread.
            dispatchAsyncGlobal(QueuePriority::High, [file, destination, finish] {
                ActivityOutcome outcome = saveCopyOfFile(file, destination);
                // finish creates alerts and calls the completion handler, both of which belong on
                // the main thread.
                dispatchAsyncMain([finish, outcome, destination] { finish(outcome, QDir::toNativeSeparators(destination)); });
            });
            return;
        }
        // This action and the two below run synchronously on the calling thread, so finish is
        // called before the handler returns.
        case ActivityType::OpenWithDefaultApplication: finish(openWithDefaultApplication(file)); return;
        case ActivityType::ShowInFolder: finish(showInFolder(file)); return;
        case ActivityType::CopyToClipboard: finish(copyFileToClipboard(file)); return;
        }
    }});
}

void ActivityViewController::viewWillAppear(bool animated) {
    AlertController::viewWillAppear(animated);
    // Kept for the action handlers, which run once the sheet has been dismissed and can no longer
    // rely on asking for its presenter. A null presenter does not overwrite one recorded earlier.
    if (presentingViewController()) presenter_ = presentingViewController();
}

}  // namespace vf::platform
