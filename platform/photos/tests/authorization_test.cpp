// Access: asked through the prompt until the user answers, the answer recorded and used from
// then on; a question nobody answered records nothing.
#include "platform/photos/tests/library_fixture.h"

#include <atomic>
#include <future>
#include <thread>

namespace vf::photos::testing {
namespace {

class AuthorizationTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        library->setAuthorizationStatus(AuthorizationStatus::NotDetermined);
    }

    // Requests access and waits for the handler; returns the status and the handler's thread.
    std::pair<AuthorizationStatus, std::thread::id> request() {
        std::promise<std::pair<AuthorizationStatus, std::thread::id>> answered;
        auto future = answered.get_future();
        library->requestAuthorization([&answered](AuthorizationStatus status) {
            answered.set_value({status, std::this_thread::get_id()});
        });
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the authorization handler never ran";
            return {AuthorizationStatus::NotDetermined, {}};
        }
        return future.get();
    }

    std::atomic<int> prompts{0};
};

TEST_F(AuthorizationTest, NotDeterminedPromptsAndRecordsTheAnswer) {
    for (bool allow : {true, false}) {
        const auto expected = allow ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
        library->setAuthorizationStatus(AuthorizationStatus::NotDetermined);
        prompts = 0;
        library->setAuthorizationPrompt([this, allow](std::function<void(bool)> answer) {
            ++prompts;
            std::thread([answer = std::move(answer), allow] { answer(allow); }).detach();  // the user taps later
        });

        const auto [status, thread] = request();
        EXPECT_EQ(status, expected);
        EXPECT_NE(thread, std::this_thread::get_id());  // handlers run off the calling thread
        EXPECT_EQ(prompts, 1);

        // Decided: the record answers, no second prompt; the record survives a restart.
        EXPECT_EQ(request().first, expected);
        EXPECT_EQ(prompts, 1);
        reopen();
        EXPECT_EQ(library->authorizationStatus(), expected);
    }
}

TEST_F(AuthorizationTest, AlreadyDecidedNeverPrompts) {
    library->setAuthorizationPrompt([this](std::function<void(bool)> answer) {
        ++prompts;
        answer(true);
    });
    for (auto decided : {AuthorizationStatus::Denied, AuthorizationStatus::Restricted, AuthorizationStatus::Limited,
                         AuthorizationStatus::Authorized}) {
        library->setAuthorizationStatus(decided);
        EXPECT_EQ(request().first, decided);
    }
    EXPECT_EQ(prompts, 0);
}

TEST_F(AuthorizationTest, AnUnansweredQuestionRecordsNothingAndIsAskedAgain) {
    // No prompt at all, and a prompt that goes away without a choice (no window, the screen
    // busy, the app quitting): neither is the user saying "Don't Allow".
    EXPECT_EQ(request().first, AuthorizationStatus::NotDetermined);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::NotDetermined);

    library->setAuthorizationPrompt([this](std::function<void(bool)>) { ++prompts; });  // dropped unanswered
    EXPECT_EQ(request().first, AuthorizationStatus::NotDetermined);
    EXPECT_EQ(request().first, AuthorizationStatus::NotDetermined);
    EXPECT_EQ(prompts, 2) << "asked again after going unanswered";
    reopen();
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::NotDetermined);

    // The user's answer, when it finally comes, is recorded; and can be changed later.
    library->setAuthorizationPrompt([this](std::function<void(bool)> answer) {
        ++prompts;
        answer(false);
    });
    EXPECT_EQ(request().first, AuthorizationStatus::Denied);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::Denied);
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    EXPECT_EQ(request().first, AuthorizationStatus::Authorized);
    EXPECT_EQ(prompts, 3);
}

TEST_F(AuthorizationTest, RequestsWhileThePromptIsUpShareItsAnswer) {
    std::function<void(bool)> pending;
    library->setAuthorizationPrompt([&](std::function<void(bool)> answer) {
        ++prompts;
        pending = std::move(answer);
    });
    std::promise<AuthorizationStatus> first, second;
    library->requestAuthorization([&](AuthorizationStatus s) { first.set_value(s); });
    library->requestAuthorization([&](AuthorizationStatus s) { second.set_value(s); });
    EXPECT_EQ(prompts, 1);
    ASSERT_TRUE(pending);
    pending(true);
    pending(false);  // a second tap changes nothing
    EXPECT_EQ(first.get_future().get(), AuthorizationStatus::Authorized);
    EXPECT_EQ(second.get_future().get(), AuthorizationStatus::Authorized);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::Authorized);
}

}  // namespace
}  // namespace vf::photos::testing
