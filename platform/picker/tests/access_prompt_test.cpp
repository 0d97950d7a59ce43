// The photo library's access question shown as an alert: allow, deny, no question once decided,
// and a question nobody answered is not taken for "Don't Allow".
#include "platform/alert_controller.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/photo_access_prompt.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>

#include <atomic>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

using photos::AuthorizationStatus;

// Runs the alert prompt against a real library in a scratch folder, with a window whose root
// screen the alert comes up on. Each test asks through one of the two request helpers and reads
// the outcome from `answered`.
class AccessPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        library = std::move(opened.value());
        openWindow();
        // The presenter reads `root` at the moment of each question, so a test that opens a new
        // window gets the alert there without installing the prompt again.
        library->setAuthorizationPrompt(makeAlertAuthorizationPrompt([this] { return root; }));
    }

    void openWindow() {
        window = std::make_unique<Window>();
        root = new ViewController;
        window->setRootViewController(root);
        window->show();
    }

    // Requests access and waits for the handler's status.
    int requestAndWaitForAnswer() {
        // -1 means no answer yet; it is also what comes back when the wait runs out.
        answered = -1;
        library->requestAuthorization([this](AuthorizationStatus s) { answered = static_cast<int>(s); });
        test::waitUntil([&] { return answered.load() != -1; });
        return answered.load();
    }

    // Requests access and waits for the alert (when one should come up).
    AlertController* requestAndWaitForAlert() {
        answered = -1;
        library->requestAuthorization([this](AuthorizationStatus s) {
            answered = static_cast<int>(s);
        });
        // A decided library shows no alert, so this wait has a short limit and running it out is a
        // normal outcome: the function then returns null.
        test::waitUntil([&] { return root->presentedViewController() != nullptr; }, 2000);
        auto* alert = dynamic_cast<AlertController*>(root->presentedViewController());
        // Taps are sent only after the alert has finished coming up.
        if (alert) test::waitUntil([&] { return !alert->isBeingPresented(); });
        return alert;
    }

    QAbstractButton* button(AlertController* alert, const QString& title) {
        // An action's position is also its button's index; null when no action has that title.
        for (int i = 0; i < alert->actions().size(); ++i)
            if (alert->actions()[i].title == title) return alert->buttonForAction(i);
        return nullptr;
    }

    // Members are destroyed in reverse order: the window with its alert first, then the library,
    // then `answered`, and the folder last, so the library closes while its files still exist.
    vf::test::TempDir dir;
    std::atomic<int> answered{-1};  // before the library: its handlers write here until it closes
    std::unique_ptr<photos::PhotoLibrary> library;
    std::unique_ptr<Window> window;
    ViewController* root = nullptr;
};

// A tap on Allow must both reach the handler and be stored; the second request is then answered
// from the stored status.
TEST_F(AccessPromptTest, AllowRecordsAuthorizedAndAsksOnlyOnce) {
    AlertController* alert = requestAndWaitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->title().contains("Would Like to Access Your Photos"));
    ASSERT_NE(button(alert, "Allow"), nullptr);
    ASSERT_NE(button(alert, "Don't Allow"), nullptr);
    EXPECT_EQ(answered.load(), -1) << "nothing is answered before the user chooses";
    vf::test::tap(button(alert, "Allow"));
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Authorized));
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::Authorized);

    // Already decided: the answer comes without a question.
    answered = -1;
    // Without this wait the next call could find the first alert still leaving and take it for a
    // new question.
    test::waitUntil([&] { return root->presentedViewController() == nullptr; });
    EXPECT_EQ(requestAndWaitForAlert(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Authorized));
}

// Denied is a stored decision like Authorized: the second request reports it with no alert, unlike
// the unanswered cases in the next test.
TEST_F(AccessPromptTest, DontAllowRecordsDeniedAndIsNotAskedAgain) {
    AlertController* alert = requestAndWaitForAlert();
    ASSERT_NE(alert, nullptr);
    vf::test::tap(button(alert, "Don't Allow"));
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Denied));
    test::waitUntil([&] { return root->presentedViewController() == nullptr; });

    answered = -1;
    EXPECT_EQ(requestAndWaitForAlert(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Denied));
}

// Goes through three ways for a question to be dropped. In each, the requester still hears
// NotDetermined, while the stored status stays undecided.
TEST_F(AccessPromptTest, AQuestionNobodyAnsweredIsNotRecordedAndIsAskedAgain) {
    const int notDetermined = int(AuthorizationStatus::NotDetermined);

    // No screen to ask on.
    library->setAuthorizationPrompt(makeAlertAuthorizationPrompt([] { return nullptr; }));
    // The null presenter makes the prompt return early and drop its answer callback; the request
    // still has to finish.
    EXPECT_EQ(requestAndWaitForAnswer(), notDetermined);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::NotDetermined);

    // The screen busy presenting something else: the alert cannot come up.
    library->setAuthorizationPrompt(makeAlertAuthorizationPrompt([this] { return root; }));
    auto* other = new ViewController;
    // With `other` already up, root can't present the alert, so the prompt deletes it and the
    // answer goes with it.
    root->presentViewController(other, false);
    ASSERT_TRUE(test::waitUntil([&] { return !other->isBeingPresented(); }));
    EXPECT_EQ(requestAndWaitForAnswer(), notDetermined);
    EXPECT_EQ(root->presentedViewController(), other);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::NotDetermined);
    root->dismissViewControllerAnimated(false);
    ASSERT_TRUE(test::waitUntil([&] { return root->presentedViewController() == nullptr; }));

    // The app quitting with the alert up: its window goes, nobody tapped.
    AlertController* alert = requestAndWaitForAlert();
    ASSERT_NE(alert, nullptr);
    // The alert's two actions share the last hold on the reply; destroying the window destroys
    // them, which ends the question unanswered.
    window.reset();
    root = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), notDetermined);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::NotDetermined);

    // Next time the question comes up again, and the user's answer counts.
    openWindow();
    // The prompt set before the window closed is still in use and now finds the new root.
    alert = requestAndWaitForAlert();
    ASSERT_NE(alert, nullptr) << "asked again";
    vf::test::tap(button(alert, "Don't Allow"));
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Denied));
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::Denied);
}

}  // namespace
}  // namespace vf::platform
