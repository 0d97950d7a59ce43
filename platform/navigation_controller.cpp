/*
 * Keeps a stack of screens where the last one is shown and the ones below it are hidden. Pushing
 * and popping change the stack first, then swap which screen is visible and hand the new top
 * screen's item to the bar; while the controller itself is visible, begin and end appearance calls
 * on both screens frame that swap. One layout method places the status area, the bar and the
 * stacked screens, and it runs again after a resize, a push or a change of bar visibility or
 * status height.
 */
#include "platform/navigation_controller.h"

#include "platform/key_commands.h"
#include "platform/navigation_bar.h"
#include "platform/navigation_item.h"
#include "platform/screen.h"

namespace vf::platform {

NavigationController::NavigationController(ViewController* root, QWidget* parent)
    : ViewController(parent), bar_(new NavigationBar(this)), statusArea_(new QWidget(this)) {
    statusArea_->setAutoFillBackground(true);
    QPalette pal = statusArea_->palette();
    pal.setColor(QPalette::Window, bar_->barTintColor());
    statusArea_->setPalette(pal);
    connect(bar_, &NavigationBar::backTapped, this, [this] { popViewControllerAnimated(true); });
    addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"), [this] { popViewControllerAnimated(true); },
                  [this] { return stack_.size() > 1; });
    if (root) pushViewController(root, false);
}

// The stack holds guarded pointers, so a screen destroyed elsewhere leaves a null entry; it is
// skipped here, and the list can be shorter than the stack.
QList<ViewController*> NavigationController::viewControllers() const {
    QList<ViewController*> list;
    for (const auto& s : stack_)
        if (s) list << s.data();
    return list;
}

void NavigationController::pushViewController(ViewController* screen, bool animated) {
    if (!screen || stack_.contains(screen)) return;
    ViewController* previous = topViewController();
    const bool onScreen = isVisible();
    // Setting the parent passes ownership to this controller and also hides the widget, which is
    // why show() is called explicitly below.
    screen->setParent(this);
    screen->navigationController_ = this;
    stack_ << screen;
    connect(screen->navigationItem(), &NavigationItem::changed, this, &NavigationController::refreshBar,
            Qt::UniqueConnection);
    layoutContent();
    if (onScreen) {
        screen->beginAppearanceTransition(true, animated);
        if (previous) previous->beginAppearanceTransition(false, animated);
    }
    screen->show();
    screen->raise();
    if (previous) previous->hide();
    refreshBar();
    if (onScreen) {
        if (previous) previous->endAppearanceTransition(false, animated);
        screen->endAppearanceTransition(true, animated);
    }
}

void NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return;
    // Taken off before anything else, so that topViewController() already returns the screen
    // underneath. The guarded pointer is tested before each use in case an appearance callback
    // destroys the screen.
    QPointer<ViewController> leaving = stack_.takeLast();
    ViewController* below = topViewController();
    const bool onScreen = isVisible();
    if (onScreen) {
        if (leaving) leaving->beginAppearanceTransition(false, animated);
        below->beginAppearanceTransition(true, animated);
    }
    below->show();
    if (leaving) leaving->hide();
    refreshBar();
    if (onScreen) {
        if (leaving) leaving->endAppearanceTransition(false, animated);
        below->endAppearanceTransition(true, animated);
    }
    // Deferred to the event loop, so a handler of the leaving screen that asked for the pop can
    // still return.
    if (leaving) leaving->deleteLater();
}

bool NavigationController::isNavigationBarHidden() const { return bar_->isHidden(); }

void NavigationController::setNavigationBarHidden(bool hidden) {
    bar_->setHidden(hidden);
    statusArea_->setHidden(hidden);
    layoutContent();
}

void NavigationController::setStatusBarHeight(int height) {
    statusBarHeight_ = height;
    layoutContent();
}

QList<ViewController*> NavigationController::appearanceChildren() const {
    if (ViewController* top = topViewController()) return {top};
    return {};
}

void NavigationController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutContent();
}

void NavigationController::layoutContent() {
    // A negative height means unset. With a status height of 20 and a controller 600 high, the bar
    // starts at 20 and the screens at 64, with 536 left for them.
    const int status = statusBarHeight_ >= 0 ? statusBarHeight_ : Screen::mainScreen().statusBarHeight();
    int top = 0;
    if (!bar_->isHidden()) {
        statusArea_->setGeometry(0, 0, width(), status);
        bar_->setGeometry(0, status, width(), NavigationBar::kHeight);
        top = status + NavigationBar::kHeight;
    }
    for (const auto& s : stack_)
        if (s) s->setGeometry(0, top, width(), qMax(0, height() - top));
    bar_->raise();
    statusArea_->raise();
}

void NavigationController::refreshBar() {
    ViewController* top = topViewController();
    bar_->showItem(top ? top->navigationItem() : nullptr, stack_.size() > 1);
}

}  // namespace vf::platform
