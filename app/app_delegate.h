#pragma once
// The application delegate: owns the app window and the one piece of app-wide state, the
// sticker tag registry. Main thread only.
#include <QList>
#include <QVariantMap>

#include <memory>

namespace vf::platform {
class Window;
}

namespace vf::app {

class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The running app's delegate (the one made last), or nullptr.
    static AppDelegate* shared();

    // The app window (set up by the launch sequence).
    std::unique_ptr<platform::Window> window;

    // Tags of placed sticker and caption views, in the order placed. Append-only for the life
    // of the process; duplicates allowed. Readers look each tag up in their own view tree.
    QList<qint32> stickertagarray;

    // Launch: starts an empty sticker tag registry and nothing else.
    bool applicationDidFinishLaunchingWithOptions(const QVariantMap& launchOptions);
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}
};

}  // namespace vf::app
