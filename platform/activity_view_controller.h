#pragma once
// The share sheet for a movie file, with what a desktop offers for one:
//   "Save a copy..."                 a file dialog, then a copy of the movie at the chosen path
//   "Open with the default player"   the desktop's default application for the file
//   "Show in folder"                 the file manager, with the movie selected where it can
//   "Copy"                           the file onto the clipboard as a URI (pastes as a file in
//                                    file managers, as its address in text fields)
// plus "Cancel". It is presented like an alert; a failed action says so in an alert over the
// screen that presented the sheet, and the completion handler hears how each action ended.
//
//   auto* sheet = new ActivityViewController({QUrl::fromLocalFile(moviePath)});
//   screen->presentViewController(sheet, true);
//
// The actions also exist as plain functions below, for callers without a sheet.
#include "platform/alert_controller.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vf::platform {

enum class ActivityType { SaveCopy, OpenWithDefaultApplication, ShowInFolder, CopyToClipboard };

// How one share action ended: done, or why not (a short sentence for the user).
struct ActivityOutcome {
    bool completed = false;
    QString error;  // empty when completed or when the user cancelled
    static ActivityOutcome done() { return {true, {}}; }
    static ActivityOutcome cancelled() { return {false, {}}; }
    static ActivityOutcome failed(QString why) { return {false, std::move(why)}; }
};

// --- The actions ---------------------------------------------------------------------------
// Each checks that `file` is a readable file first.

// Copies `file` to `destination` through a temporary file beside it that is renamed into place
// when complete: an existing destination is replaced only by a whole copy. Copying a file onto
// itself leaves it as it was. Blocks; callable from any thread.
ActivityOutcome saveCopyOfFile(const QString& file, const QString& destination);
// Opens `file` with the desktop's default application for it (through openURL).
ActivityOutcome openWithDefaultApplication(const QString& file);
// Shows `file` in the file manager: selected, where the file manager offers that, else its folder
// is opened (through openURL).
ActivityOutcome showInFolder(const QString& file);
// Puts `file` on the clipboard as a file URI. Main thread.
ActivityOutcome copyFileToClipboard(const QString& file);

// --- The sheet -----------------------------------------------------------------------------
class ActivityViewController : public AlertController {
    Q_OBJECT
public:
    // The first local file among `activityItems` is the one shared; with none, every action
    // reports that there is nothing to share.
    explicit ActivityViewController(const QList<QUrl>& activityItems);

    const QList<QUrl>& activityItems() const { return items_; }
    QString sharedFile() const { return file_; }

    // Called on the main thread once per action the user chose: the action (none when the
    // sheet was cancelled) and its outcome. Failures have already been shown to the user.
    using CompletionWithItemsHandler = std::function<void(std::optional<ActivityType>, const ActivityOutcome&)>;
    void setCompletionWithItemsHandler(CompletionWithItemsHandler handler) { completion_ = std::move(handler); }

    // Where "Save a copy..." writes: asks the user with a file dialog by default. Returns the
    // chosen path, or an empty string when the user cancelled. Tests replace it.
    using SaveLocationChooser = std::function<QString(QWidget* parent, const QString& suggestedPath)>;
    void setSaveLocationChooser(SaveLocationChooser chooser) { chooser_ = std::move(chooser); }

    // The action titles, in the order shown.
    static QString titleFor(ActivityType type);

protected:
    void viewWillAppear(bool animated) override;

private:
    void addActivity(ActivityType type);

    QPointer<ViewController> presenter_;  // where a failure is shown

    QList<QUrl> items_;
    QString file_;
    CompletionWithItemsHandler completion_;
    SaveLocationChooser chooser_;
};

}  // namespace vf::platform
