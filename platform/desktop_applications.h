#pragma once
// The desktop's application registry (GIO): which installed applications say they open a
// file's type, and starting one of them on a file. The registry is the user's and the
// system's `applications/*.desktop` files under XDG_DATA_HOME and XDG_DATA_DIRS.
//
//   for (const DesktopApplication& app : applicationsForFile(path)) menu << app.name;
//   launchApplication(apps[i].id, path, &why);
#include <QString>
#include <QList>

namespace vf::platform {

struct DesktopApplication {
    QString id;    // the desktop file's id ("org.example.Player.desktop")
    QString name;  // the name to show
};

// The content type the registry knows `file` by ("video/mp4"), from its name and first bytes.
QString contentTypeForFile(const QString& file);

// The applications registered for the type of `file` (its own and the types it is a kind of),
// each once. Empty when none is, or when `file` is not a readable file.
QList<DesktopApplication> applicationsForFile(const QString& file);

// Starts application `id` on `file` (as one file argument). False, with the reason in `error`
// when given, when it is not registered or could not be started.
bool launchApplication(const QString& id, const QString& file, QString* error = nullptr);

}  // namespace vf::platform
