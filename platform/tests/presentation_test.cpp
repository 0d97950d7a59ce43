// Modal presentation, dismissal and the life-cycle hooks around them.
#include "platform/button.h"
#include "platform/navigation_bar.h"
#include "platform/navigation_controller.h"
#include "platform/navigation_item.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_controller.h"
#include "platform/window.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>

#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

using test::settle;
using test::waitUntil;

// Records its life-cycle hooks into a shared journal.
class JournalScreen : public ViewController {
public:
    JournalScreen(QString name, QStringList* journal) : name_(std::move(name)), journal_(journal) {}
    void viewDidLoad() override {
        // Each hook calls the base class first and logs afterwards, so an entry means the base
        // part of that hook has already run.
        ViewController::viewDidLoad();
        *journal_ << name_ + ":load";
    }
    void viewWillAppear(bool a) override {
        ViewController::viewWillAppear(a);
        *journal_ << name_ + ":willAppear";
    }
    void viewDidAppear(bool a) override {
        ViewController::viewDidAppear(a);
        *journal_ << name_ + ":didAppear";
    }
    void viewWillDisappear(bool a) override {
        ViewController::viewWillDisappear(a);
        *journal_ << name_ + ":willDisappear";
    }
    void viewDidDisappear(bool a) override {
        ViewController::viewDidDisappear(a);
        *journal_ << name_ + ":didDisappear";
    }

private:
    QString name_;
    // Borrowed, not owned. All screens of one test write to the same list, which is what lets a
    // test check the order of hooks between two screens.
    QStringList* journal_;
};

// Puts root inside a navigation controller inside a shown window. The tests present from root,
// although the window's own root controller is nav.
class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = new JournalScreen("root", &journal);
        nav = new NavigationController(root);
        window.setRootViewController(nav);
        window.show();
        // Drops whatever root logged while it was installed and shown, so a test sees only the
        // entries its own actions cause.
        journal.clear();
    }
    // Declared before the window and so destroyed after it: a hook that runs while the window is
    // torn down still has a list to write to.
    QStringList journal;
    Window window;
    JournalScreen* root = nullptr;
    NavigationController* nav = nullptr;
};

TEST_F(PresentationTest, PresentLoadsOnceCoversWindowAndRunsHooksInOrder) {
    auto* child = new JournalScreen("child", &journal);
    bool completed = false;
    root->presentViewController(child, true, [&] { completed = true; });
    EXPECT_FALSE(completed) << "the completion runs after the transition, never inside the call";
    // Asserted, not just expected, because the checks below describe the state after the
    // transition and would mislead if it never ended.
    ASSERT_TRUE(waitUntil([&] { return completed; }));
    EXPECT_EQ(root->presentedViewController(), child);
    EXPECT_EQ(child->presentingViewController(), root);
    // Equal to the whole window's rectangle, so the child also covers the navigation bar that root
    // sits below.
    EXPECT_EQ(child->geometry(), window.rect());
    EXPECT_EQ(window.topViewController(), child);
    // The whole list is compared, so a second load or a stray hook fails as surely as a wrong
    // order. Both of root's hooks fall between the child's willAppear and didAppear.
    EXPECT_EQ(journal, QStringList({"child:load", "child:willAppear", "root:willDisappear", "root:didDisappear",
                                    "child:didAppear"}));

    journal.clear();
    // A QPointer turns null when its object is deleted, so the deletion can be checked without
    // touching a dangling pointer.
    QPointer<JournalScreen> guard(child);
    bool dismissed = false;
    // The child has presented nothing itself, so the call takes the child away and not a screen
    // above it.
    child->dismissViewControllerAnimated(true, [&] {
        dismissed = true;
        EXPECT_EQ(root->presentedViewController(), nullptr) << "the presenter is free again in the completion";
    });
    ASSERT_TRUE(waitUntil([&] { return dismissed; }));
    EXPECT_EQ(journal, QStringList({"child:willDisappear", "root:willAppear", "child:didDisappear", "root:didAppear"}));
    // Waited for separately, since the completion may run before the deletion does.
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); })) << "a dismissed screen is deleted";
}

// Builds the chain root, first, second and then makes a single dismiss call on root, which has to
// clear both screens above it.
TEST_F(PresentationTest, PresenterDismissesWhatItPresentedAndEverythingAbove) {
    auto* first = new JournalScreen("first", &journal);
    auto* second = new JournalScreen("second", &journal);
    root->presentViewController(first, false);
    // No completion is passed here, so the end of the transition is read from isBeingPresented
    // before the next screen goes on top.
    ASSERT_TRUE(waitUntil([&] { return !first->isBeingPresented(); }));
    first->presentViewController(second, false);
    ASSERT_TRUE(waitUntil([&] { return !second->isBeingPresented(); }));
    // Taken before the dismissal, as the raw pointers must not be used once the screens may be
    // gone.
    QPointer<JournalScreen> a(first), b(second);
    bool done = false;
    root->dismissViewControllerAnimated(false, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return a.isNull() && b.isNull(); }));
}

TEST_F(PresentationTest, SecondPresentationOnBusyPresenterIsRefused) {
    auto* first = new JournalScreen("first", &journal);
    root->presentViewController(first, false);
    auto* second = new JournalScreen("second", &journal);
    bool secondCompleted = false;
    // Asked for straight after the first call with no wait between, so root has to count as busy
    // from that call on.
    root->presentViewController(second, false, [&] { secondCompleted = true; });
    // A completion that must not run cannot be waited for; this gives a wrong one time to show
    // itself before the checks.
    settle(100);
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_FALSE(secondCompleted);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    // The refused screen got no presenter, so it still belongs to the caller, which has to delete
    // it.
    delete second;
}

TEST_F(PresentationTest, OverFullScreenKeepsPresenterAppeared) {
    auto* overlay = new JournalScreen("overlay", &journal);
    overlay->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    bool done = false;
    root->presentViewController(overlay, true, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The same presentation in the default style does log root:willDisappear, as the first test
    // shows, so the style alone makes the difference.
    EXPECT_FALSE(journal.contains("root:willDisappear"));
}

TEST_F(PresentationTest, AnimatedCrossDissolveEndsCoveringTheWindow) {
    auto* faded = new JournalScreen("faded", &journal);
    faded->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    faded->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    bool done = false;
    root->presentViewController(faded, true, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(faded->geometry(), window.rect());
}

// Callers can put their next step in the completion without first asking whether anything is
// presented.
TEST_F(PresentationTest, DismissWithNothingPresentedStillCompletes) {
    bool done = false;
    root->dismissViewControllerAnimated(true, [&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

TEST_F(PresentationTest, NavigationBarShowsTopTitleInItsColourAndBackPops) {
    // Set while root is already on screen, so the bar has to pick up a changed title without a
    // push or pop.
    root->navigationItem()->setTitle("Home");
    nav->navigationBar()->setTitleTextAttributes({QColor(178, 2, 142), std::nullopt});
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Home");
    EXPECT_EQ(nav->navigationBar()->titleLabel()->palette().color(QPalette::WindowText), QColor(178, 2, 142));
    EXPECT_EQ(root->navigationController(), nav);
    EXPECT_GT(root->y(), 0) << "the screen sits below the bar";

    auto* next = new JournalScreen("next", &journal);
    next->navigationItem()->setTitle("Next");
    nav->pushViewController(next, false);
    // Read without waiting: an unanimated push has to update the bar before it returns.
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Next");
    ASSERT_TRUE(nav->navigationBar()->backButton()->isVisible());
    vf::test::tap(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Home");
    // SetUp cleared the entries of root's first appearance, so this one comes from the pop.
    EXPECT_TRUE(journal.contains("root:willAppear"));
}

TEST_F(PresentationTest, TitleTooWideForTheCentreMovesBesideTheWiderSideInsteadOfBeingCut) {
    auto* wide = new QWidget;
    // In a bar 375 points wide, for instance, this item starts at 225 at the latest, 37.5 right of
    // the centre, so a centred title could be at most 75 wide. A longer one has to shift left.
    wide->setFixedSize(150, 30);  // two buttons' worth on the right, as the editor has
    root->navigationItem()->setRightBarButtonItem(wide);
    root->navigationItem()->setTitle("Edit Video");
    // Pushing and popping makes the bar leave root's item and return to it, so the title is
    // measured as it stands after a pop.
    nav->pushViewController(new JournalScreen("next", &journal), false);
    nav->popViewControllerAnimated(false);
    const QLabel* title = nav->navigationBar()->titleLabel();
    ASSERT_EQ(title->text(), "Edit Video");
    // A label narrower than its text's advance would cut the title.
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    // geometry() is relative to the parent widget, so comparing these edges relies on the title
    // and the item sharing one parent.
    EXPECT_LE(title->geometry().right(), wide->geometry().left()) << "the title runs under the right-hand item";
}

}  // namespace
}  // namespace vf::platform
