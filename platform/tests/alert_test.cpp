// Alerts: buttons in their styles, a tap dismisses first and then runs the handler once.
#include "platform/alert_controller.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"

#include <QAbstractButton>
#include <QLabel>

#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

// Takes one alert from its actions through presentation to a tap, and collects the handlers that
// ran in a list, so that both a wrong handler and a repeated one would show.
TEST(AlertTest, TapDismissesThenRunsOnlyThatHandler) {
    Window window;
    auto* root = new ViewController;
    window.setRootViewController(root);
    window.show();

    QStringList ran;
    auto* alert = AlertController::alertControllerWithTitle("Delete?", "This cannot be undone.");
    alert->addAction({"Cancel", AlertActionStyle::Cancel, [&](const AlertAction&) { ran << "cancel"; }});
    alert->addAction({"Delete", AlertActionStyle::Destructive, [&](const AlertAction& a) {
                          // Checked inside the handler, because afterwards the order of dismissal
                          // and handler could no longer be told.
                          EXPECT_EQ(root->presentedViewController(), nullptr) << "handlers run after dismissal";
                          ran << a.title;
                      }});
    // This one is refused, so index 0 stays Cancel and index 1 Delete for the lookups below.
    alert->addAction({"Second cancel", AlertActionStyle::Cancel, {}});
    ASSERT_EQ(alert->actions().size(), 2) << "an alert has one cancel action at most";
    root->presentViewController(alert, true);
    // The buttons are looked at and tapped only once the presentation is over.
    ASSERT_TRUE(test::waitUntil([&] { return !alert->isBeingPresented(); }));

    const auto labels = alert->findChildren<QLabel*>();
    QStringList texts;
    for (auto* l : labels) texts << l->text();
    EXPECT_TRUE(texts.contains("Delete?"));
    EXPECT_TRUE(texts.contains("This cannot be undone."));
    ASSERT_NE(alert->buttonForAction(1), nullptr);
    EXPECT_EQ(alert->buttonForAction(1)->text(), "Delete");
    EXPECT_TRUE(alert->buttonForAction(1)->isVisible());
    // An index past the last action gives null.
    EXPECT_EQ(alert->buttonForAction(5), nullptr);

    vf::test::tap(alert->buttonForAction(1));
    vf::test::tapWhileMoving(alert->buttonForAction(0));  // a second tap while leaving does nothing
    ASSERT_TRUE(test::waitUntil([&] { return !ran.isEmpty(); }));
    // The wait above ends with the first handler; this pause gives a stray second one the chance
    // to add itself before the list is compared.
    test::settle(80);
    EXPECT_EQ(ran, QStringList{"Delete"});
}

}  // namespace
}  // namespace vf::platform
