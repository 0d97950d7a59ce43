/*
 * Runs the life cycle of screens and the modal chain that links them. Presenting sets a pair of
 * pointers, presented_ on the lower screen and presenting_ on the upper one, fires the "will"
 * hooks, and leaves the "did" hooks and the completion to the callback of runModalTransition;
 * dismissal takes the same path and cuts the links at its end. For the screen underneath, hooks
 * start at the outermost container and descend through appearanceChildren, so a navigation stack
 * and its visible screen hear of the change together. A segue is a storyboard lookup followed by
 * an ordinary presentation.
 */
#include "platform/view_controller.h"

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/modal_transition.h"
#include "platform/navigation_controller.h"
#include "platform/navigation_item.h"
#include "platform/storyboard.h"
#include "platform/keyboard_navigation.h"
#include "platform/window.h"

namespace vf::platform {
namespace {

// Decides whether the screen underneath gets disappear and appear hooks. With the two Over styles
// it stays in view, so its hooks are left alone.
bool coversPresenter(ModalPresentationStyle style) {
    return style != ModalPresentationStyle::OverFullScreen && style != ModalPresentationStyle::OverCurrentContext;
}

// A screen came or went: the keyboard goes to the one now on top.
void keysToTopScreen(QWidget* host) {
    // A host that is null or not a Window is ignored.
    if (auto* window = qobject_cast<Window*>(host)) focusTopScreen(window);
}

QString describe(const QObject* o) {
    return o ? QString::fromUtf8(o->metaObject()->className()) : QStringLiteral("(null)");
}

}  // namespace

ViewController::ViewController(QWidget* parent) : QWidget(parent) {
    // Screens are opaque white unless they paint themselves.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

ViewController::~ViewController() {
    // Frees the presenter to present again when this screen is deleted without a dismissal. The
    // comparison keeps a link that already points to another screen.
    if (presenting_ && presenting_->presented_ == this) presenting_->presented_ = nullptr;
}

void ViewController::loadViewIfNeeded() {
    if (loaded_) return;
    // Set before the hook, so a call to loadViewIfNeeded from inside viewDidLoad returns at once.
    loaded_ = true;
    viewDidLoad();
}

void ViewController::showEvent(QShowEvent* event) {
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

Storyboard* ViewController::storyboard() const { return storyboard_ ? storyboard_ : &Storyboard::main(); }

NavigationItem* ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = new NavigationItem(this);
    return navigationItem_;
}

NavigationController* ViewController::navigationController() const { return navigationController_; }

ViewController* ViewController::appearanceRoot() {
    ViewController* root = this;
    while (root->navigationController_) root = root->navigationController_;
    return root;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    loadViewIfNeeded();
    if (appearing) {
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    for (ViewController* child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        viewDidAppear(animated);
    } else {
        viewDidDisappear(animated);
    }
    for (ViewController* child : appearanceChildren()) child->endAppearanceTransition(appearing, animated);
}

ViewController* ViewController::topPresentedViewController() {
    // Follows the modal chain first and looks into children only at its end. If a container
    // presents nothing but its visible child C presents D, the child's answer D differs from C and
    // is returned; an answer of C itself means that nothing is presented there.
    if (presented_) return presented_->topPresentedViewController();
    // A container's visible child may present for it (a navigation stack's top screen does).
    for (ViewController* child : appearanceChildren()) {
        ViewController* top = child->topPresentedViewController();
        if (top != child) return top;
    }
    return this;
}

// A refused call returns before any state changes and does not run the completion.
// performSegueWithIdentifier detects a refusal by the unset presenting_ link.
void ViewController::presentViewController(ViewController* screen, bool animated, std::function<void()> completion) {
    if (!screen || screen == this) return;
    if (presented_) {
        log("Attempt to present %@ on %@ which is already presenting %@", describe(screen), describe(this),
            describe(presented_));
        return;
    }
    if (screen->presenting_) {
        log("Attempt to present %@ which is already presented", describe(screen));
        return;
    }
    QWidget* host = window();
    presented_ = screen;
    screen->presenting_ = this;
    screen->transitioning_ = true;
    // Changing the parent hides a widget, hence the show() further down. As a child of the window,
    // the screen can cover containers as well as the presenter.
    screen->setParent(host);
    screen->setGeometry(host->rect());
    // An animated screen starts just below the visible area: in a window 667 high, at y = 667.
    screen->move(0, animated ? host->height() : 0);

    const bool covers = coversPresenter(screen->modalPresentationStyle());
    // Null for the Over styles, which skips the disappear hooks both here and in the callback.
    QPointer<ViewController> below = covers ? appearanceRoot() : nullptr;
    screen->loadViewIfNeeded();
    screen->beginAppearanceTransition(true, animated);
    if (below) below->beginAppearanceTransition(false, animated);
    screen->show();
    screen->raise();

    QPointer<ViewController> presented(screen);
    runModalTransition(screen, screen->modalTransitionStyle(), true, animated,
                       [presented, below, animated, completion = std::move(completion)] {
                           presented->transitioning_ = false;
                           if (below) below->endAppearanceTransition(false, animated);
                           presented->endAppearanceTransition(true, animated);
                           // Taken before the completion, which may dismiss or delete the screen.
                           const QPointer<QWidget> window = presented->window();
                           if (completion) completion();
                           keysToTopScreen(window);
                       });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // If A presents B, calling this on A or on B removes B. If B also presents C, calling it on B
    // removes C and leaves B.
    ViewController* target = presented_ ? presented_.data() : (presenting_ ? this : nullptr);
    if (!target) {
        // Queued rather than called directly, so the caller returns before its completion runs.
        if (completion) dispatchAsyncMain(std::move(completion));
        return;
    }
    if (target->dismissing_) return;  // already on its way out

    // Screens presented above the one being dismissed leave at once, without their own transition.
    while (ViewController* above = target->presented_) {
        ViewController* top = above->topPresentedViewController();
        ViewController* parentOfTop = top->presenting_;
        top->beginAppearanceTransition(false, false);
        top->hide();
        top->endAppearanceTransition(false, false);
        parentOfTop->presented_ = nullptr;
        top->presenting_ = nullptr;
        top->deleteLater();
    }

    ViewController* presenter = target->presenting_;
    const bool covers = coversPresenter(target->modalPresentationStyle());
    QPointer<ViewController> below = covers && presenter ? presenter->appearanceRoot() : nullptr;
    target->transitioning_ = true;
    // Makes a second dismissal during the transition return early instead of starting another one.
    target->dismissing_ = true;
    target->beginAppearanceTransition(false, animated);
    if (below) below->beginAppearanceTransition(true, animated);

    QPointer<ViewController> dismissed(target);
    runModalTransition(target, target->modalTransitionStyle(), false, animated,
                       [dismissed, below, animated, completion = std::move(completion)] {
                           ViewController* from = dismissed->presenting_;
                           dismissed->hide();
                           dismissed->transitioning_ = false;
                           dismissed->dismissing_ = false;
                           // The links are cut before the hooks and the completion run, so either
                           // of them can present a new screen from the same presenter.
                           if (from && from->presented_ == dismissed) from->presented_ = nullptr;
                           dismissed->presenting_ = nullptr;
                           dismissed->endAppearanceTransition(false, animated);
                           if (below) below->endAppearanceTransition(true, animated);
                           const QPointer<QWidget> host = dismissed->window();
                           if (completion) completion();
                           // The completion may already have deleted the screen, so the pointer is
                           // tested again. Deletion comes after it because the completion may
                           // still read from the screen.
                           if (dismissed) dismissed->deleteLater();
                           keysToTopScreen(host);
                       });
}

bool ViewController::performSegueWithIdentifier(const QString& identifier, QObject* sender) {
    Storyboard* board = storyboard();
    const QString destinationId = board->segueDestination(identifier);
    if (destinationId.isEmpty()) {
        log("Receiver %@ has no segue with identifier '%@'", describe(this), identifier);
        return false;
    }
    ViewController* destination = board->instantiateViewControllerWithIdentifier(destinationId);
    if (!destination) return false;
    StoryboardSegue segue{identifier, this, destination};
    // Called before the presentation, which calls loadViewIfNeeded, so inputs set here are in
    // place by then.
    prepareForSegue(segue, sender);
    presentViewController(destination, true);
    // A refused screen was never given to the window, so it is still owned here and must be freed.
    if (destination->presentingViewController() != this) delete destination;  // presentation refused
    return true;
}

}  // namespace vf::platform
