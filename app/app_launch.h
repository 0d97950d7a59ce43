#pragma once
// The launch sequence of the app, shared by the program and its tests.
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vf::app {

class AppDelegate;

struct LaunchOptions {
    std::optional<QSize> screenSize;  // --screen WxH
    bool seedLibrary = true;          // first start: put the bundle's sample movies in the library
    QString movie;                    // FILE: opened in the editor at once, as a pick is
    bool showHelp = false;            // --help: print launchHelpText() and start nothing
    bool showVersion = false;         // --version
};

// Reads the command line (after QApplication took its own options):
//   videofilters [--screen WxH] [FILE]
// Nothing, with a message in `error`, for bad input.
std::optional<LaunchOptions> parseLaunchOptions(const QStringList& arguments, QString* error);
// What `videofilters --help` prints.
QString launchHelpText();

// With a QApplication running: sets the screen size, registers the bundle's fonts and the
// app's screens, opens the photo library (access prompt, first-start samples), makes the
// delegate, runs its launch callback and shows the window with the home screen. From then on,
// quitting the application cancels and joins any running render first.
// With a movie in `options`, the editor opens on it once the home screen shows.
std::unique_ptr<AppDelegate> launchApplication(const LaunchOptions& options);

// A movie handed over by a later start of the app (empty: none): opened on the home screen as
// the command line's is, and the window comes to the front.
void openHandedOverMovie(AppDelegate& app, const QString& movie);

}  // namespace vf::app
