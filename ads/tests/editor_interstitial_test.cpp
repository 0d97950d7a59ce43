// The editor's full-screen ad before the result screen: Done before the ad loaded goes straight
// on and a later Done shows it; closing it leads to the result screen with the editor's movie;
// a failed load is logged once and never blocks; a failed presentation still reaches the result
// screen with the same movie.
#include "ads/ad_settings.h"
#include "ads/interstitial_ad.h"
#include "editor/edit_video_controller.h"
#include "editor/register_screens.h"
#include "platform/button.h"
#include "platform/crop_view.h"
#include "platform/log.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "result/rate_share_controller.h"
#include "result/register_screens.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

namespace vf::ads {
namespace {

using platform::test::settle;
using platform::test::waitUntil;

QByteArray bytesOf(const QUrl& file) {
    QFile f(file.toLocalFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}


class EditorInterstitialTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        movie = test::makeClip(*clips / "movie.mov", o);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        ASSERT_FALSE(movie.empty());
        setAdUnitIDsForProcess(std::nullopt, std::nullopt);
        platform::Screen::mainScreen().setSize({375, 812});
        auto made = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(made.ok());
        made.value()->setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
        platform::setSharedPhotoLibrary(std::move(made.value()));
        editor::registerScreens(board);
        result::registerScreens(board);
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
    }
    void TearDown() override {
        setAdUnitIDsForProcess(std::nullopt, std::nullopt);
        platform::setSharedPhotoLibrary(nullptr);
    }

    // The editor from the storyboard on the movie; returns at once (its ad is loading).
    editor::EditVideoController* open() {
        auto* e = qobject_cast<editor::EditVideoController*>(board.instantiateViewControllerWithIdentifier("EditVideoController"));
        EXPECT_NE(e, nullptr);
        if (!e) return nullptr;
        e->setProperty("editurl", QUrl::fromLocalFile(QString::fromStdString(movie.string())));
        root->presentViewController(e, true);
        return e;
    }
    static result::RateShareController* shownResult(editor::EditVideoController* e) {
        return qobject_cast<result::RateShareController*>(e->presentedViewController());
    }
    static bool adShown(editor::EditVideoController* e) {
        return e->presentedViewController() && e->presentedViewController()->objectName() == "InterstitialAdScreen";
    }
    // Waits for the result screen over `e` and checks it got the editor's movie, then goes back.
    void expectResultThenBack(editor::EditVideoController* e) {
        ASSERT_TRUE(waitUntil([&] { return shownResult(e) != nullptr; }, 5000));
        // The editor's movie, kept in My Videos under a name of its own.
        EXPECT_EQ(bytesOf(shownResult(e)->sharevideoURL), bytesOf(e->myurl));
        EXPECT_EQ(e->myurl, QUrl::fromLocalFile(QString::fromStdString(movie.string())));
        QPointer<result::RateShareController> r = shownResult(e);
        ASSERT_TRUE(waitUntil([&] { return !r->isBeingPresented(); }));
        r->backClick(nullptr);
        ASSERT_TRUE(waitUntil([&] { return r.isNull(); }));
    }

    static inline test::TempDir* clips = nullptr;
    static inline std::filesystem::path movie;
    test::TempDir dir;
    platform::Storyboard board;
    platform::Window window;
    platform::ViewController* root = nullptr;
};

TEST_F(EditorInterstitialTest, DoneBeforeTheAdLoadedGoesStraightOnAndTheNextDoneShowsIt) {
    editor::EditVideoController* e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->interstitial, nullptr) << "the load completes later, never inside viewDidLoad";
    e->doneBtn(nullptr);
    EXPECT_NE(shownResult(e), nullptr) << "no ad yet: the result screen at once";
    ASSERT_TRUE(waitUntil([&] { return e->interstitial != nullptr; }));
    EXPECT_EQ(e->interstitial->fullScreenContentDelegate(), e);
    expectResultThenBack(e);

    // Loaded now: Done shows the ad first, and only its close leads on.
    const std::shared_ptr<InterstitialAd> ad = e->interstitial;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        e->doneBtn(nullptr);
        ASSERT_TRUE(adShown(e));
        EXPECT_EQ(e->interstitial, ad) << "the same ad, never reloaded";
        platform::ViewController* screen = e->presentedViewController();
        ASSERT_TRUE(waitUntil([&] { return !screen->isBeingPresented(); }));
        settle(100);
        EXPECT_TRUE(adShown(e)) << "the ad stays until it is closed";
        vf::test::tap(screen->findChild<QAbstractButton*>("adCloseButton"));
        expectResultThenBack(e);
    }
}

// The ad's "Try it now" opens the tool it advertises on the current movie, in place of the
// result screen; its cross leads to the result screen as before.
TEST_F(EditorInterstitialTest, TryItNowOpensTheAdvertisedToolOnTheCurrentMovie) {
    editor::EditVideoController* e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(waitUntil([&] { return e->interstitial != nullptr && !e->isBeingPresented(); }));
    settle(editor::EditVideoController::kPanelAnimationMs);
    const QString tool = advertisedTool(e->interstitial->houseAd());
    ASSERT_TRUE(QStringList({"ratio", "magic", "music", "filter", "sticker", "trim"}).contains(tool)) << tool.toStdString();
    ASSERT_TRUE(vf::test::tap(e->doneButton));
    ASSERT_TRUE(adShown(e));
    platform::ViewController* screen = e->presentedViewController();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBeingPresented(); }));
    const QSize card = e->interstitial->card().size();
    ASSERT_EQ(card, screen->size()) << "the card fills the screen";
    ASSERT_TRUE(vf::test::tapAt(screen, interstitialActionRect(card).center().toPoint()));
    ASSERT_TRUE(waitUntil([&] { return !adShown(e); }));
    settle(editor::EditVideoController::kPanelAnimationMs + 100);
    EXPECT_EQ(shownResult(e), nullptr) << "not the result screen";
    if (tool == "ratio") {
        EXPECT_EQ(e->ratioViewBottomConstraint.constant, 0) << "the ratio panel is up";
        EXPECT_TRUE(e->showratioview->isVisible());
    } else if (tool == "magic") {
        EXPECT_EQ(e->magicViewBottomConstraint.constant, 0) << "the magic panel is up";
    } else {
        // Its own screen (the music picker, the sticker or trim screen, or the effects editor
        // where the storyboard has one) opens on the current movie.
        EXPECT_EQ(e->mainbuttontag, int(QStringList({"ratio", "magic", "music", "filter", "sticker", "trim"}).indexOf(tool)) + 1);
    }
}

TEST_F(EditorInterstitialTest, AFailedLoadIsLoggedOnceAndNeverBlocks) {
    setAdUnitIDsForProcess(QStringLiteral("no-ads-here"), std::nullopt);
    platform::LogCapture log;
    editor::EditVideoController* e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(waitUntil([&] { return log.contains("Failed to load interstitial ad with error: "); }));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        e->doneBtn(nullptr);
        EXPECT_NE(shownResult(e), nullptr);
        expectResultThenBack(e);
    }
    QStringList failures;
    for (const QString& line : log.lines())
        if (line.startsWith("Failed to load interstitial ad with error: ")) failures << line;
    EXPECT_EQ(failures, QStringList{"Failed to load interstitial ad with error: No ad to show for ad unit \"no-ads-here\"."});
    EXPECT_EQ(e->interstitial, nullptr);
}

TEST_F(EditorInterstitialTest, AnAdThatCannotShowStillLeadsToTheResultScreenWithTheSameMovie) {
    editor::EditVideoController* e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(waitUntil([&] { return e->interstitial != nullptr && !e->isBeingPresented(); }));
    const QUrl current = e->myurl;
    // The app's window is not on screen: the ad cannot show there.
    window.hide();
    e->doneBtn(nullptr);
    EXPECT_FALSE(adShown(e));
    ASSERT_TRUE(waitUntil([&] { return shownResult(e) != nullptr; }));
    EXPECT_EQ(bytesOf(shownResult(e)->sharevideoURL), bytesOf(current)) << "the same movie, kept in My Videos";
    EXPECT_FALSE(adShown(e));
}

}  // namespace
}  // namespace vf::ads
