// The result screen's rating panel against a real HTTP server on the loopback interface: the
// reply shows, suppresses or leaves the panel hidden; a silent, failing or oversized server
// never shows it nor holds up the screen; the choices, the review request, the feedback mail
// (or the alert when no mail can be sent), the close button, and "isRate" across screens.
#include "platform/alert_controller.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/reachability.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "result/app_info.h"
#include "result/feedback_mail.h"
#include "result/rate_share_controller.h"
#include "result/rating_panel.h"
#include "result/rating_settings.h"
#include "result/register_screens.h"
#include "result/rating_switch_request.h"
#include "result/tests/canned_http_server.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vf::result {
namespace {

using platform::UserDefaults;
using platform::test::settle;
using platform::test::waitUntil;
using test::CannedHttpServer;

// Settings of this test process only: tests run side by side and each sets "isRate" and the
// server's address.
class OwnSettings : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<vf::test::TempDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_->path().string()));
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<vf::test::TempDir> dir_;
};
const auto* const ownSettings = ::testing::AddGlobalTestEnvironment(new OwnSettings);

const QByteArray kShowReply = R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1}])";
const QString kReviewPage = QStringLiteral("https://example.org/review/videofilters");
const QString kSupport = QStringLiteral("support@example.org");

// An array whose first entry would show the panel, padded past the size limit.
QByteArray oversizedShowReply() {
    QByteArray body = "[" + kShowReply.mid(1, kShowReply.size() - 2);
    while (body.size() <= kMaxRatingReplyBytes)
        body += R"(,{"appName":"Filler app with a long name","accountName":"XX","isCheck":0})";
    return body + "]";
}

enum class Panel { Hidden, Shown, Suppressed };

class RatingPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        movie = vf::test::makeClip(*clips / "finished.mov", o);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override { start(QSize(375, 812)); }

    void start(QSize screenSize) {
        ASSERT_FALSE(movie.empty());
        RatingPanelTimings fast;
        fast.slideDelay = std::chrono::milliseconds(40);
        fast.slideDuration = std::chrono::milliseconds(60);
        fast.closeDuration = std::chrono::milliseconds(60);
        fast.requestTimeout = std::chrono::milliseconds(600);
        setRatingPanelTimings(fast);
        if (!server.isListening()) {
            ASSERT_TRUE(server.listen());
        }
        auto& d = UserDefaults::standard();
        d.removeObjectForKey(kIsRateKey);
        d.setString(server.hostSetting(), kRatingApiHostKey);
        d.setString(kSupport, kSupportEmailKey);
        d.setString(kReviewPage, QStringLiteral("reviewPageURL"));
        platform::setReachabilityProbe([this] { return reachable; });
        platform::setURLOpener([this](const QUrl& url) {
            opened << url;
            return openerAccepts;
        });
        auto made = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(made.ok()) << made.error().description;
        made.value()->setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
        platform::setSharedPhotoLibrary(std::move(made.value()));
        registerScreens(storyboard);
        platform::Screen::mainScreen().setSize(screenSize);
        window = std::make_unique<platform::Window>();
        root = new platform::ViewController;
        window->setRootViewController(root);
        window->show();
    }

    void TearDown() override {
        window.reset();
        platform::setURLOpener({});
        platform::setReachabilityProbe({});
        platform::setSharedPhotoLibrary(nullptr);
        platform::Screen::mainScreen().setSize(QSize(375, 812));
        setRatingPanelTimings({});
    }

    // What the editor does: the screen from the storyboard, the movie set, presented.
    RateShareController* present(std::function<void(RateShareController*)> beforeLoad = {}) {
        auto* screen = qobject_cast<RateShareController*>(
            storyboard.instantiateViewControllerWithIdentifier("RateShareController"));
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        screen->setProperty("sharevideoURL", QUrl::fromLocalFile(QString::fromStdString(movie.string())));
        screen->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
        if (beforeLoad) beforeLoad(screen);
        root->presentViewController(screen, true, [] {});
        waitUntil([&] { return !screen->isBeingPresented(); });
        return screen;
    }

    // Waits until the screen's request has ended and its outcome (if any) reached the panel: a
    // reply read whole always ends in a decision, which comes back from a worker thread; one
    // refused unread (too long, never sent, or a redirect) leaves the panel as it was.
    void replyHandled(RateShareController* screen, int requestsBefore) {
        ASSERT_TRUE(waitUntil([&] { return server.requestLines().size() > requestsBefore; }, 30000));
        ASSERT_TRUE(waitUntil([&] { return !screen->rateView->isAskingSwitch(); }, 30000));
        const CannedHttpServer::Reply& reply = server.reply();
        const bool redirect = reply.status >= 300 && reply.status < 400;
        if (!reply.silent && !redirect && reply.body.size() <= kMaxRatingReplyBytes) {
            ASSERT_TRUE(waitUntil([&] { return screen->rateView->lastDecision().has_value(); }, 30000));
        }
        waitUntil([&] { return !screen->rateView->isAnimating(); }, 10000);
    }

    Panel panelState(RateShareController* screen) {
        RatingPanel* panel = screen->rateView;
        if (!panel->isHidden()) return Panel::Shown;
        return panel->lastDecision() == RatingDecision::Suppress && panel->ratebottomConstraints == kPanelOutOfSight
                   ? Panel::Suppressed
                   : Panel::Hidden;
    }

    // The panel shown in place: on the screen, over its lower half, and drawn there.
    void expectInPlace(RateShareController* screen) {
        RatingPanel* panel = screen->rateView;
        EXPECT_EQ(panel->ratebottomConstraints, 0);
        EXPECT_TRUE(panel->isVisible());
        const QRect frame = panel->geometry();
        EXPECT_TRUE(screen->rect().contains(frame)) << frame.x() << "," << frame.y();
        EXPECT_GE(frame.top(), screen->height() / 2 - 40);
        const QImage picture = screen->grab().toImage();
        EXPECT_EQ(picture.pixelColor(frame.left() + 12, frame.bottom() - 6), QColor(Qt::white));
    }

    void back(RateShareController* screen) {
        QPointer<RateShareController> guard(screen);
        vf::test::tap(screen->backButton);
        ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    }

    platform::Button* choice(RateShareController* screen, int tag) {
        auto* button = qobject_cast<platform::Button*>(platform::viewWithTag(screen->rateView, tag));
        EXPECT_NE(button, nullptr) << tag;
        return button;
    }

    static inline vf::test::TempDir* clips = nullptr;
    static inline std::filesystem::path movie;
    vf::test::TempDir dir;
    CannedHttpServer server;
    platform::Storyboard storyboard;
    std::unique_ptr<platform::Window> window;
    platform::ViewController* root = nullptr;
    bool reachable = true;
    bool openerAccepts = true;
    QList<QUrl> opened;
};

TEST_F(RatingPanelTest, TheReplyShowsSuppressesOrLeavesThePanelHidden) {
    vf::test::TempDir bundles;
    std::filesystem::create_directories(bundles.path());
    {
        // A bundle whose Info.plist has no display name.
        QFile f(QString::fromStdString((bundles / "Info.plist").string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key>"
                "<string>Video Filters</string></dict></plist>");
    }
    const QString unnamed = QString::fromStdString(bundles.path().string());
    struct Case {
        const char* name;
        CannedHttpServer::Reply reply;
        bool isRate = false;
        bool noDisplayName = false;
        Panel expected;
    };
    const std::vector<Case> cases = {
        {"isCheck 1", {200, kShowReply}, false, false, Panel::Shown},
        {"two matching entries, the first says 1",
         {200, R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1},
                  {"appName":"Video Filters","accountName":"WQ","isCheck":2}])"}, false, false, Panel::Shown},
        {"two matching entries, the first says 2",
         {200, R"([{"appName":"Video Filters","accountName":"WQ","isCheck":2},
                  {"appName":"Video Filters","accountName":"WQ","isCheck":1}])"}, false, false, Panel::Suppressed},
        {"isCheck 2", {200, R"([{"appName":"Video Filters","accountName":"WQ","isCheck":2}])"}, false, false,
         Panel::Suppressed},
        {"isCheck 1, isRate already YES", {200, kShowReply}, true, false, Panel::Suppressed},
        {"missing key", {200, R"([{"appName":"Video Filters","isCheck":1}])"}, false, false, Panel::Hidden},
        {"wrong type", {200, R"([{"appName":"Video Filters","accountName":"WQ","isCheck":"1"}])"}, false, false,
         Panel::Hidden},
        {"empty array", {200, "[]"}, false, false, Panel::Hidden},
        {"garbage body", {200, "\x89PNG\r\n\x1a\n not json at all"}, false, false, Panel::Hidden},
        {"no entry for this app", {200, R"([{"appName":"Other","accountName":"WQ","isCheck":1}])"}, false, false,
         Panel::Hidden},
        {"an error status still carries its body", {500, kShowReply}, false, false, Panel::Shown},
        {"body over 64 KB, announced", {200, oversizedShowReply()}, false, false, Panel::Hidden},
        {"body over 64 KB, not announced", {200, oversizedShowReply(), false}, false, false, Panel::Hidden},
        {"chunked body", [] {
             CannedHttpServer::Reply r{200, kShowReply};
             r.chunked = true;
             return r;
         }(), false, false, Panel::Shown},
        {"body just under the limit", {200, kShowReply + QByteArray(kMaxRatingReplyBytes - kShowReply.size(), ' ')},
         false, false, Panel::Shown},
        {"no display name, entry for this app's name", {200, kShowReply}, false, true, Panel::Hidden},
        {"no display name, entry for the unknown name",
         {200, R"x([{"appName":"(unknown app name)","accountName":"WQ","isCheck":1}])x"}, false, true, Panel::Shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.reply);
        UserDefaults::standard().setBool(c.isRate, kIsRateKey);
        const int before = int(server.requestLines().size());
        RateShareController* screen = present([&](RateShareController* s) {
            if (c.noDisplayName)
                s->rateView->appInfo = [unnamed] { return AppInfo::fromBundle(platform::Bundle(unnamed)); };
        });
        ASSERT_NO_FATAL_FAILURE(replyHandled(screen, before));
        ASSERT_EQ(server.requestLines().size(), before + 1);
        EXPECT_EQ(server.requestLines().last(), "GET /ratingapi.php HTTP/1.1");
        EXPECT_EQ(screen->rateView->mainInstruction->text(), kRatingMainInstruction);
        EXPECT_EQ(panelState(screen), c.expected);
        if (c.expected == Panel::Shown) expectInPlace(screen);
        if (c.expected == Panel::Suppressed) {
            EXPECT_GE(screen->rateView->geometry().top(), screen->height()) << "out of sight";
        }
        back(screen);
    }
}

// Qt's default policy followed a redirect to any host, port, path or scheme and showed the
// panel on the foreign reply. A redirect is a failed request now: nothing else is asked.
TEST_F(RatingPanelTest, ARedirectIsAFailedRequestAndNoOtherServerIsAsked) {
    CannedHttpServer other;
    ASSERT_TRUE(other.listen());
    other.setReply({200, kShowReply});
    const QByteArray elsewhere = "http://" + other.hostSetting().toLatin1() + "/ratingapi.php";
    struct Case { int status; QByteArray location; };
    const Case cases[] = {
        {301, elsewhere}, {302, elsewhere}, {303, elsewhere}, {307, elsewhere}, {308, elsewhere},
        {302, "/ratingapi.php?again=1"}, {302, "https://" + other.hostSetting().toLatin1() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.location.toStdString());
        CannedHttpServer::Reply redirect{c.status, kShowReply};
        redirect.extraHeaders = "Location: " + c.location + "\r\n";
        server.setReply(redirect);
        const int before = int(server.requestLines().size());
        RateShareController* screen = present();
        ASSERT_NO_FATAL_FAILURE(replyHandled(screen, before));
        EXPECT_EQ(server.requestLines().size(), before + 1) << "the redirect is not followed, even to itself";
        EXPECT_TRUE(other.requestLines().isEmpty());
        EXPECT_EQ(panelState(screen), Panel::Hidden);
        back(screen);
    }
}

// A head that never ends kept a core busy and memory growing after the time limit, and leaving
// the screen then froze it: the head is bounded, and the limit closes the connection at once.
TEST(RatingSwitchRequestTest, AnEndlessHeadIsRefusedAndTheConnectionClosed) {
    struct Case { const char* name; int lineEveryMs; std::chrono::milliseconds timeout; };
    const Case cases[] = {
        // Past the head's size limit long before the (long) time limit.
        {"flood", 0, std::chrono::milliseconds(600000)},
        // Within the size limit, a line at a time, until the time limit.
        {"trickle", 20, std::chrono::milliseconds(400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedHttpServer server;
        ASSERT_TRUE(server.listen());
        CannedHttpServer::Reply endless{200, kShowReply};
        endless.endlessHead = true;
        endless.headLineEveryMs = c.lineEveryMs;
        server.setReply(endless);
        RatingSwitchRequest request;
        bool done = false;
        std::optional<QByteArray> body = QByteArray("unset");
        request.start(ratingEndpointURL(server.hostSetting()), [&](std::optional<QByteArray> b) {
            done = true;
            body = std::move(b);
        }, c.timeout);
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
        EXPECT_FALSE(body.has_value());
        EXPECT_FALSE(request.isRunning());
        EXPECT_TRUE(waitUntil([&] { return server.closedConnections() == 1; }, 60000))
            << "the connection stays open after the request gave up";
    }
}

// No reachable network, no host setting, or a server that never answers: no panel, and the
// screen answers its buttons meanwhile.
TEST_F(RatingPanelTest, NoPanelWithoutAnAnswerAndTheScreenStaysResponsive) {
    server.setReply({200, kShowReply});
    reachable = false;
    RateShareController* offline = present();
    settle(300);
    EXPECT_TRUE(server.requestLines().isEmpty());
    EXPECT_EQ(panelState(offline), Panel::Hidden);
    EXPECT_NE(offline->rateView->mainInstruction->text(), kRatingMainInstruction) << "not prepared";
    back(offline);

    reachable = true;
    UserDefaults::standard().setString(QString(), kRatingApiHostKey);
    RateShareController* unset = present();
    settle(300);
    EXPECT_TRUE(server.requestLines().isEmpty());
    EXPECT_EQ(panelState(unset), Panel::Hidden);
    back(unset);

    UserDefaults::standard().setString(server.hostSetting(), kRatingApiHostKey);
    CannedHttpServer::Reply silent;
    silent.silent = true;
    server.setReply(silent);
    UserDefaults::standard().setString(QStringLiteral("https://example.com/our-apps"), QStringLiteral("moreAppsURL"));
    RateShareController* waiting = present();
    ASSERT_TRUE(waitUntil([&] { return server.requestLines().size() == 1; }));
    ASSERT_TRUE(waiting->rateView->isAskingSwitch());
    // While the server keeps quiet the screen works: the more-apps button opens its page.
    auto* more = qobject_cast<platform::Button*>(platform::viewWithTag(waiting, 800));
    ASSERT_NE(more, nullptr);
    vf::test::tap(more);
    EXPECT_EQ(opened, QList<QUrl>{platform::moreAppsURL()});
    UserDefaults::standard().removeObjectForKey(QStringLiteral("moreAppsURL"));
    EXPECT_TRUE(waiting->rateView->isAskingSwitch());
    // The request gives up at its time limit; the panel never shows.
    ASSERT_TRUE(waitUntil([&] { return !waiting->rateView->isAskingSwitch(); }, 10000));
    settle(200);
    EXPECT_EQ(panelState(waiting), Panel::Hidden);
    EXPECT_FALSE(waiting->rateView->lastDecision());
    back(waiting);

    // Leaving while the server still keeps quiet ends the request with the screen.
    RateShareController* leaving = present();
    ASSERT_TRUE(waitUntil([&] { return server.requestLines().size() == 2; }));
    ASSERT_TRUE(leaving->rateView->isAskingSwitch());
    back(leaving);
    settle(800);  // past the request's time limit: nothing arrives for the screen that went
}

TEST_F(RatingPanelTest, EachChoiceSetsItsTextsAndShrinksTheButtons) {
    server.setReply({200, kShowReply});
    RateShareController* screen = present();
    ASSERT_NO_FATAL_FAILURE(replyHandled(screen, 0));
    ASSERT_EQ(panelState(screen), Panel::Shown);
    RatingPanel* panel = screen->rateView;
    EXPECT_FALSE(panel->currentseletedIndex);
    struct Case {
        int tag;
        QString heading, subHeading, action;
    };
    const std::vector<Case> cases = {
        {600, "Need Help", "Don't worry, we are here to help you.", "ASK FOR HELP"},
        {601, "Give Suggestion", "Or maybe, ask for new feature", "SEND"},
        {602, "Thank You", "Please write a review: Rate Now opens example.org in your web browser.", "Rate Now"},
        {600, "Need Help", "Don't worry, we are here to help you.", "ASK FOR HELP"},  // chosen again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        vf::test::tap(choice(screen, c.tag));
        EXPECT_EQ(panel->currentseletedIndex, c.tag);
        for (int tag : {600, 601, 602}) {
            EXPECT_EQ(choice(screen, tag)->isSelected(), tag == c.tag);
            EXPECT_EQ(choice(screen, tag)->size(), QSize(44, 44));
        }
        EXPECT_EQ(panel->mainInstruction->text(), QString());
        EXPECT_EQ(panel->mainInstruction->height(), 0);
        EXPECT_EQ(panel->instructionLbl->text(), c.heading);
        EXPECT_EQ(panel->instructionLbl2->text(), c.subHeading);
        EXPECT_EQ(panel->suggestionBtn->title(), c.action);
        EXPECT_EQ(panel->suggestionBtn->titleColor(), QColor(Qt::white));
        // Nothing was asked for yet, and the panel stays where it is.
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(panel->ratebottomConstraints, 0);
        EXPECT_FALSE(panel->isHidden());
    }
    EXPECT_FALSE(UserDefaults::standard().boolForKey(kIsRateKey));
    back(screen);
}

// The action button asks for a review with no choice made and when the last choice was 602
// (after 600): the review page opens (when there is one) and the app counts as rated.
TEST_F(RatingPanelTest, TheActionButtonRequestsAReviewForNoChoiceOrTheLastChoice602) {
    server.setReply({200, kShowReply});
    struct Case {
        const char* name;
        std::vector<int> choices;
        QString reviewPage;
    };
    const std::vector<Case> cases = {
        {"before any choice", {}, kReviewPage},
        {"600 then 602", {600, 602}, kReviewPage},
        {"no review page set", {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().removeObjectForKey(kIsRateKey);
        UserDefaults::standard().setString(c.reviewPage, QStringLiteral("reviewPageURL"));
        opened.clear();
        const int before = int(server.requestLines().size());
        RateShareController* screen = present();
        ASSERT_NO_FATAL_FAILURE(replyHandled(screen, before));
        ASSERT_EQ(panelState(screen), Panel::Shown);
        for (int tag : c.choices) vf::test::tap(choice(screen, tag));
        vf::test::tap(screen->rateView->suggestionBtn);
        settle(50);
        EXPECT_EQ(opened, c.reviewPage.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(c.reviewPage)});
        EXPECT_TRUE(UserDefaults::standard().boolForKey(kIsRateKey));
        EXPECT_FALSE(isUserRated()) << "the flag follows at the next load";
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_FALSE(screen->rateView->isHidden()) << "the review does not close the panel";
        back(screen);
    }
}

// As a person lives it: the movie is saved, its toast has come and faded, and the panel is up.
// Need Help, then Thank You, then the action button, each by a tap through the window (the
// faded toast still lies over the lower half of the faces): the choice changes each time and
// the last one asks for the review.
TEST_F(RatingPanelTest, TapsChangeTheChoiceAfterTheSaveToastHasFaded) {
    for (const QSize size : {QSize(375, 812), QSize(375, 667), QSize(320, 480)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        TearDown();
        start(size);
        server.setReply({200, kShowReply});
        opened.clear();
        const int before = int(server.requestLines().size());
        RateShareController* screen = present();
        ASSERT_NO_FATAL_FAILURE(replyHandled(screen, before));
        ASSERT_EQ(panelState(screen), Panel::Shown);
        ASSERT_TRUE(waitUntil([&] { return screen->saveOutcomeText() == kSavedToastText && screen->toastAlpha() > 0.99; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return screen->toastAlpha() == 0.0; }, 15000)) << "the toast fades";
        RatingPanel* panel = screen->rateView;
        // A finger lands on the lower half of a face as often as on its middle.
        const auto lowerHalf = [](QWidget* face) { return QPoint(face->width() / 2, face->height() * 3 / 4); };
        ASSERT_TRUE(vf::test::tapAt(choice(screen, kNeedHelpTag), lowerHalf(choice(screen, kNeedHelpTag))));
        EXPECT_EQ(panel->currentseletedIndex, kNeedHelpTag);
        EXPECT_EQ(panel->instructionLbl->text(), "Need Help");
        ASSERT_TRUE(vf::test::tapAt(choice(screen, kThankYouTag), lowerHalf(choice(screen, kThankYouTag))));
        EXPECT_EQ(panel->currentseletedIndex, kThankYouTag);
        EXPECT_EQ(panel->instructionLbl->text(), "Thank You");
        EXPECT_TRUE(choice(screen, kThankYouTag)->isSelected());
        EXPECT_FALSE(choice(screen, kNeedHelpTag)->isSelected());
        const QString pictures = qEnvironmentVariable("VF_SCREEN_PICTURES");
        if (!pictures.isEmpty())
            window->grab().save(QStringLiteral("%1/rating-panel-after-taps-%2x%3.png").arg(pictures).arg(size.width()).arg(size.height()));
        ASSERT_TRUE(vf::test::tap(panel->suggestionBtn));
        EXPECT_EQ(opened, QList<QUrl>{QUrl(kReviewPage)});
        EXPECT_TRUE(UserDefaults::standard().boolForKey(kIsRateKey));
        back(screen);
    }
}

// 600 or 601: the feedback mail goes to the desktop's mail handler; where none takes it, or no
// support address is set, the alert says so and the app does not count as rated.
TEST_F(RatingPanelTest, FeedbackMailGoesToTheMailHandlerOrTheAlertSaysToConfigureMail) {
    server.setReply({200, kShowReply});
    const AppInfo app = AppInfo::main();
    const QString subject = feedbackSubject(app);
    EXPECT_EQ(subject, app.appName() + " " + app.version() + " Build " + app.build());
    struct Case {
        const char* name;
        int tag;
        QString support;
        bool handlerTakesIt;
        bool mailed;
    };
    const std::vector<Case> cases = {
        {"need help", 600, kSupport, true, true},
        {"suggestion", 601, kSupport, true, true},
        {"no mail handler", 600, kSupport, false, false},
        {"no support address", 601, QString(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().removeObjectForKey(kIsRateKey);
        UserDefaults::standard().setString(c.support, kSupportEmailKey);
        openerAccepts = c.handlerTakesIt;
        opened.clear();
        const int before = int(server.requestLines().size());
        RateShareController* screen = present();
        ASSERT_NO_FATAL_FAILURE(replyHandled(screen, before));
        ASSERT_EQ(panelState(screen), Panel::Shown);
        vf::test::tap(choice(screen, c.tag));
        vf::test::tap(screen->rateView->suggestionBtn);
        settle(50);
        EXPECT_EQ(UserDefaults::standard().boolForKey(kIsRateKey), c.mailed);
        if (!c.support.isEmpty()) {
            ASSERT_EQ(opened.size(), 1);
            const QUrl mail = opened.first();
            EXPECT_EQ(mail.scheme(), "mailto");
            EXPECT_EQ(mail.path(), c.support);
            const QUrlQuery query(mail.query(QUrl::FullyEncoded));
            EXPECT_EQ(QUrl::fromPercentEncoding(query.queryItemValue("subject", QUrl::FullyEncoded).toLatin1()), subject);
            const QString body = QUrl::fromPercentEncoding(query.queryItemValue("body", QUrl::FullyEncoded).toLatin1());
            EXPECT_TRUE(body.contains("App Name : " + app.appName() + "\r\n"));
            EXPECT_TRUE(body.contains("App Version : " + app.version() + "\r\n"));
            EXPECT_TRUE(body.contains("Device Name : " + DeviceInfo::current().name + "\r\n"));
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
        auto* alert = qobject_cast<platform::AlertController*>(screen->presentedViewController());
        if (c.mailed) {
            EXPECT_EQ(alert, nullptr);
        } else {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), subject);
            // Where the mail goes, or that it has nowhere to go.
            EXPECT_EQ(alert->message(), c.support.isEmpty()
                                            ? "No feedback address is set up on this computer, so the mail cannot be sent."
                                            : "No mail program took the mail. Please write to " + c.support + ".");
            ASSERT_EQ(alert->actions().size(), 1);
            EXPECT_EQ(alert->actions()[0].title, "Cancel");
            EXPECT_EQ(alert->actions()[0].style, platform::AlertActionStyle::Cancel);
            waitUntil([&] { return !alert->isBeingPresented(); });
            vf::test::tap(alert->buttonForAction(0));
            ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() == nullptr; }));
            EXPECT_FALSE(UserDefaults::standard().boolForKey(kIsRateKey));
        }
        EXPECT_FALSE(screen->rateView->isHidden()) << "the mail does not close the panel";
        back(screen);
    }
}

TEST_F(RatingPanelTest, CloseDissolvesThePanelOutOfSightWithoutHidingIt) {
    server.setReply({200, kShowReply});
    RateShareController* screen = present();
    ASSERT_NO_FATAL_FAILURE(replyHandled(screen, 0));
    ASSERT_EQ(panelState(screen), Panel::Shown);
    vf::test::tap(choice(screen, 601));
    vf::test::tap(screen->rateView->closeButton);
    ASSERT_TRUE(waitUntil([&] { return screen->rateView->ratebottomConstraints == kPanelOutOfSight; }));
    waitUntil([&] { return !screen->rateView->isAnimating(); });
    EXPECT_FALSE(screen->rateView->isHidden());
    EXPECT_GE(screen->rateView->geometry().top(), screen->height()) << "out of sight";
    EXPECT_EQ(screen->rateView->graphicsEffect(), nullptr);
    EXPECT_FALSE(UserDefaults::standard().boolForKey(kIsRateKey));
    back(screen);
}

// Rating on one result screen suppresses the panel on the next, in the same run.
TEST_F(RatingPanelTest, AfterRatingTheNextResultScreenSuppressesThePanel) {
    server.setReply({200, kShowReply});
    RateShareController* first = present();
    ASSERT_NO_FATAL_FAILURE(replyHandled(first, 0));
    ASSERT_EQ(panelState(first), Panel::Shown);
    vf::test::tap(choice(first, 602));
    vf::test::tap(first->rateView->suggestionBtn);
    back(first);

    RateShareController* second = present();
    ASSERT_NO_FATAL_FAILURE(replyHandled(second, 1));
    EXPECT_TRUE(isUserRated());
    EXPECT_EQ(panelState(second), Panel::Suppressed);
    back(second);
}

// On each phone size the panel fits over the lower half with nothing cut off, before and after a
// choice, and the save toast, while it shows, stands above it.
TEST_F(RatingPanelTest, ThePanelFitsEachScreenSize) {
    for (const QSize size : {QSize(375, 812), QSize(375, 667), QSize(320, 480)}) {
        SCOPED_TRACE(size.width() * 10000 + size.height());
        TearDown();
        start(size);
        server.setReply({200, kShowReply});
        const int before = int(server.requestLines().size());
        RateShareController* screen = present();
        ASSERT_EQ(screen->size(), size);
        ASSERT_NO_FATAL_FAILURE(replyHandled(screen, before));
        ASSERT_EQ(panelState(screen), Panel::Shown);
        RatingPanel* panel = screen->rateView;
        const auto expectFits = [&] {
            expectInPlace(screen);
            const QRect inside = panel->rect().adjusted(2, 2, -2, -2);
            for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->height() == 0) continue;
                SCOPED_TRACE(child->objectName().toStdString());
                EXPECT_TRUE(inside.contains(child->geometry()));
                if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
                    const QRect needed = label->fontMetrics().boundingRect(
                        QRect(0, 0, label->width(), 10000), Qt::TextWordWrap | int(label->alignment()), label->text());
                    EXPECT_LE(needed.height(), label->height());
                    EXPECT_LE(needed.width(), label->width());
                }
                for (QWidget* other : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (other != child && other->height() > 0 && qobject_cast<platform::Button*>(child) &&
                        qobject_cast<platform::Button*>(other)) {
                        EXPECT_FALSE(child->geometry().intersects(other->geometry())) << other->objectName().toStdString();
                    }
            }
        };
        expectFits();
        vf::test::tap(choice(screen, 601));
        expectFits();
        // The toast is drawn over the panel wherever they meet (it is stacked above it), while taps
        // go through it to the panel.
        const QObjectList& stack = screen->children();
        EXPECT_GT(stack.indexOf(screen->toastLbl), stack.indexOf(panel));
        EXPECT_TRUE(screen->toastLbl->testAttribute(Qt::WA_TransparentForMouseEvents));
        // While it shows, the toast stands above the panel, never over it.
        if (screen->toastLbl->isVisible()) {
            EXPECT_FALSE(screen->toastLbl->geometry().intersects(panel->geometry()));
        }
        back(screen);
    }
}

// While the panel is up, the screen's own controls stand above it at every phone size: the
// player, the toast, Share and the more-apps row are never under it, and a tap on Share reaches
// Share. Closed, they take the room back.
TEST_F(RatingPanelTest, TheScreensControlsStandAboveThePanelAtEachSize) {
    platform::UserDefaults::standard().setString(QStringLiteral("https://example.com/apps"), QStringLiteral("moreAppsURL"));
    for (const QSize size : {QSize(375, 812), QSize(375, 667), QSize(320, 480)}) {
        SCOPED_TRACE(size.width() * 10000 + size.height());
        TearDown();
        start(size);
        platform::UserDefaults::standard().setString(QStringLiteral("https://example.com/apps"), QStringLiteral("moreAppsURL"));
        server.setReply({200, kShowReply});
        const int before = int(server.requestLines().size());
        RateShareController* screen = present();
        ASSERT_NO_FATAL_FAILURE(replyHandled(screen, before));
        ASSERT_EQ(panelState(screen), Panel::Shown);
        // Saved, and its toast faded away.
        ASSERT_TRUE(waitUntil([&] { return !screen->saveOutcomeText().isEmpty() && screen->toastAlpha() <= 0.0; }, 10000));
        const QRect panel = screen->rateView->geometry();
        for (QWidget* control : QList<QWidget*>{screen->playerView, screen->toastLbl, screen->shareButton,
                                                screen->moreContainer, screen->askAgainButton, screen->titleLabel}) {
            if (control->isHidden()) continue;
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_FALSE(control->geometry().intersects(panel)) << "under the panel";
            EXPECT_TRUE(screen->rect().contains(control->geometry()));
        }
        EXPECT_GT(screen->playerView->height(), 40) << "the player still shows the movie";
        const int playerBesidePanel = screen->playerView->height();
        const QPoint share = screen->shareButton->geometry().center();
        EXPECT_EQ(screen->childAt(share), screen->shareButton);

        screen->rateView->closeButton->click();
        ASSERT_TRUE(waitUntil([&] { return !screen->rateView->takesRoom() && !screen->rateView->isAnimating(); }));
        EXPECT_GT(screen->playerView->height(), playerBesidePanel) << "the room comes back";
        EXPECT_FALSE(screen->moreContainer->geometry().intersects(screen->shareButton->geometry()));
        back(screen);
    }
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("moreAppsURL"));
}

}  // namespace
}  // namespace vf::result
