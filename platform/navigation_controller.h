#pragma once
// A stack of screens under a navigation bar. The top screen fills the area below the bar and
// gives the bar its navigation item; the back button pops it.
#include "platform/view_controller.h"

#include <QList>

namespace vf::platform {

class NavigationBar;

class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* root = nullptr, QWidget* parent = nullptr);

    NavigationBar* navigationBar() const { return bar_; }
    ViewController* topViewController() const { return stack_.isEmpty() ? nullptr : stack_.last().data(); }
    QList<ViewController*> viewControllers() const;

    void pushViewController(ViewController* screen, bool animated);
    // Removes the top screen (deleted later); nothing when only the root is left.
    void popViewControllerAnimated(bool animated);

    bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden);

    // Height of the status area drawn above the bar (follows the screen unless set).
    void setStatusBarHeight(int height);

protected:
    QList<ViewController*> appearanceChildren() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();
    void refreshBar();

    NavigationBar* bar_;
    QWidget* statusArea_;
    QList<QPointer<ViewController>> stack_;
    int statusBarHeight_ = -1;
};

}  // namespace vf::platform
