/*
 * Holds the root screen at full window size and tells it when it first comes into view. The root
 * may be set before or after the window is shown: setRootViewController runs the appearance hooks
 * at once in a visible window, otherwise showEvent does it later, and rootAppeared_ keeps the two
 * from both doing so.
 */
#include "platform/window.h"

#include "platform/keyboard_navigation.h"
#include "platform/screen.h"
#include "platform/view_controller.h"

#include <QPointer>

namespace vf::platform {
namespace {
// A QPointer, so keyWindow() gives null after the key window is destroyed.
QPointer<Window>& key() {
    static QPointer<Window> w;
    return w;
}
}  // namespace

Window::Window(QWidget* parent) : QWidget(parent) {
    setFixedSize(Screen::mainScreen().size());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    installKeyboardNavigation(this);
}

Window::~Window() = default;

Window* Window::keyWindow() { return key(); }

void Window::makeKeyAndVisible() {
    key() = this;
    show();
}

ViewController* Window::rootViewController() const { return root_; }

void Window::setRootViewController(ViewController* root) {
    // Without this check, setting the same root again would delete it and then use it.
    if (root_ == root) return;
    delete root_;
    root_ = root;
    rootAppeared_ = false;
    if (!root_) return;
    root_->setParent(this);
    root_->setGeometry(rect());
    // Keeps the new root beneath the window's other children.
    root_->lower();
    if (isVisible()) {
        root_->beginAppearanceTransition(true, false);
        root_->show();
        root_->endAppearanceTransition(true, false);
        rootAppeared_ = true;
    }
}

ViewController* Window::topViewController() const { return root_ ? root_->topPresentedViewController() : nullptr; }

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The root and every presented screen fill the window.
    for (QObject* child : children())
        if (auto* screen = qobject_cast<ViewController*>(child)) screen->setGeometry(rect());
}

void Window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (root_ && !rootAppeared_) {
        // Stays set when the window is hidden, so showing it again does not repeat the hooks.
        rootAppeared_ = true;
        root_->beginAppearanceTransition(true, false);
        root_->show();
        root_->endAppearanceTransition(true, false);
    }
}

}  // namespace vf::platform
