// The photo library's access question shown as an alert: allow, deny, and no question once decided.
#include "platform/alert_controller.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/photo_access_prompt.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>

#include <atomic>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

using photos::AuthorizationStatus;

class AccessPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        library = std::move(opened.value());
        root = new ViewController;
        window.setRootViewController(root);
        window.show();
        library->setAuthorizationPrompt(makeAlertAuthorizationPrompt([this] { return root; }));
    }

    // Requests access and waits for the alert (when one should come up).
    AlertController* requestAndWaitForAlert() {
        library->requestAuthorization([this](AuthorizationStatus s) {
            answered = static_cast<int>(s);
        });
        test::waitUntil([&] { return root->presentedViewController() != nullptr; }, 2000);
        auto* alert = dynamic_cast<AlertController*>(root->presentedViewController());
        if (alert) test::waitUntil([&] { return !alert->isBeingPresented(); });
        return alert;
    }

    QAbstractButton* button(AlertController* alert, const QString& title) {
        for (int i = 0; i < alert->actions().size(); ++i)
            if (alert->actions()[i].title == title) return alert->buttonForAction(i);
        return nullptr;
    }

    vf::test::TempDir dir;
    std::unique_ptr<photos::PhotoLibrary> library;
    Window window;
    ViewController* root = nullptr;
    std::atomic<int> answered{-1};
};

TEST_F(AccessPromptTest, AllowRecordsAuthorizedAndAsksOnlyOnce) {
    AlertController* alert = requestAndWaitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->title().contains("Would Like to Access Your Photos"));
    ASSERT_NE(button(alert, "Allow"), nullptr);
    ASSERT_NE(button(alert, "Don't Allow"), nullptr);
    EXPECT_EQ(answered.load(), -1) << "nothing is answered before the user chooses";
    button(alert, "Allow")->click();
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Authorized));
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::Authorized);

    // Already decided: the answer comes without a question.
    answered = -1;
    test::waitUntil([&] { return root->presentedViewController() == nullptr; });
    EXPECT_EQ(requestAndWaitForAlert(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Authorized));
}

TEST_F(AccessPromptTest, DontAllowRecordsDeniedAndIsNotAskedAgain) {
    AlertController* alert = requestAndWaitForAlert();
    ASSERT_NE(alert, nullptr);
    button(alert, "Don't Allow")->click();
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Denied));
    test::waitUntil([&] { return root->presentedViewController() == nullptr; });

    answered = -1;
    EXPECT_EQ(requestAndWaitForAlert(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Denied));
}

TEST_F(AccessPromptTest, NoScreenToAskOnCountsAsDontAllow) {
    library->setAuthorizationPrompt(makeAlertAuthorizationPrompt([] { return nullptr; }));
    library->requestAuthorization([this](AuthorizationStatus s) { answered = static_cast<int>(s); });
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() != -1; }));
    EXPECT_EQ(answered.load(), int(AuthorizationStatus::Denied));
}

}  // namespace
}  // namespace vf::platform
