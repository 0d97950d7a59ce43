#pragma once
// The launch sequence of the app, shared by the program and its tests.
#include <QSize>
#include <QStringList>

#include <memory>
#include <optional>

namespace vf::app {

class AppDelegate;

struct LaunchOptions {
    std::optional<QSize> screenSize;  // --screen WxH
    bool seedLibrary = true;          // first start: put the bundle's sample movies in the library
};

// Reads the command line (--screen WxH). Nothing, with a message in `error`, for bad input.
std::optional<LaunchOptions> parseLaunchOptions(const QStringList& arguments, QString* error);

// With a QApplication running: sets the screen size, registers the bundle's fonts and the
// app's screens, opens the photo library (access prompt, first-start samples), makes the
// delegate, runs its launch callback and shows the window with the home screen. From then on,
// quitting the application cancels and joins any running render first.
std::unique_ptr<AppDelegate> launchApplication(const LaunchOptions& options);

}  // namespace vf::app
