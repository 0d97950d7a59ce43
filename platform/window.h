#pragma once
// The app window: a phone-sized top-level widget holding the root screen; presented screens
// are stacked over it as full-window children.
#include <QWidget>

namespace vf::platform {

class ViewController;

class Window : public QWidget {
    Q_OBJECT
public:
    // A window the size of the main screen.
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // The window that shows the app (the last one made key), or nullptr.
    static Window* keyWindow();
    void makeKeyAndVisible();

    ViewController* rootViewController() const;
    // Takes ownership of `root` and shows it filling the window.
    void setRootViewController(ViewController* root);

    // The screen on top of everything (the root's topmost presented screen).
    ViewController* topViewController() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ViewController* root_ = nullptr;
    bool rootAppeared_ = false;
};

}  // namespace vf::platform
