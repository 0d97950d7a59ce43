// The storyboard registry and transitions through prepareForSegue:sender:.
#include "platform/log.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_controller.h"
#include "platform/window.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

class Destination : public ViewController {
public:
    QString editurl;
};

class Source : public ViewController {
public:
    void prepareForSegue(StoryboardSegue& segue, QObject* sender) override {
        seen << segue.identifier;
        lastSender = sender;
        // The cast is unchecked. It holds because the test registers "editcontrol" to a screen
        // whose factory makes a Destination.
        if (segue.identifier == "editcontrol") static_cast<Destination*>(segue.destination)->editurl = "movie.mov";
    }
    QStringList seen;
    QObject* lastSender = nullptr;
};

TEST(StoryboardTest, StartsEmptyAndMakesRegisteredScreensOnly) {
    Storyboard board;
    EXPECT_TRUE(board.isEmpty());
    EXPECT_TRUE(Storyboard::main().isEmpty()) << "nothing registers into the main storyboard by itself";

    // The capture has to exist before the lookup, since it is that call's log line the test looks
    // for.
    LogCapture logged;
    EXPECT_EQ(board.instantiateViewControllerWithIdentifier("EditVideoController"), nullptr);
    EXPECT_TRUE(logged.contains("EditVideoController"));

    int made = 0;
    board.registerViewController("EditVideoController", [&] {
        ++made;
        return new Destination;
    });
    // The instances have no parent and are never presented, so the test owns and deletes them.
    std::unique_ptr<ViewController> a(board.instantiateViewControllerWithIdentifier("EditVideoController"));
    std::unique_ptr<ViewController> b(board.instantiateViewControllerWithIdentifier("EditVideoController"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get()) << "every instantiation is a new screen";
    EXPECT_EQ(made, 2);
    // The factory sets no storyboard, so the board must have set itself on the new screen.
    EXPECT_EQ(a->storyboard(), &board);
}

TEST(StoryboardTest, SegueRunsPrepareThenPresentsDestination) {
    // Declared before the window, so it is destroyed after it; the source screen is given its
    // address below.
    Storyboard board;
    board.registerViewController("EditVideoController", [] { return new Destination; });
    board.registerSegue("editcontrol", "EditVideoController");
    Window window;
    auto* source = new Source;
    source->setStoryboard(&board);
    window.setRootViewController(source);
    window.show();

    QObject sender;
    // An unknown segue returns false before prepareForSegue runs, so `seen` stays empty.
    EXPECT_FALSE(source->performSegueWithIdentifier("nosuchsegue", &sender));
    EXPECT_TRUE(source->seen.isEmpty());

    ASSERT_TRUE(source->performSegueWithIdentifier("editcontrol", &sender));
    // Equality with a one-item list shows that preparation ran exactly once.
    EXPECT_EQ(source->seen, QStringList{"editcontrol"});
    EXPECT_EQ(source->lastSender, &sender);
    auto* shown = dynamic_cast<Destination*>(source->presentedViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->editurl, "movie.mov");
    // Lets the presentation finish before the window and board go out of scope.
    EXPECT_TRUE(test::waitUntil([&] { return !shown->isBeingPresented(); }));
}

}  // namespace
}  // namespace vf::platform
