// The house ads component: loads served from the bundle's inventory, drawn reproducibly from
// the app's tool pictures; unknown units fail with one log line; the interstitial's single
// report; the banner's place on the share screen.
#include "ads/ad_settings.h"
#include "ads/banner_view.h"
#include "ads/house_ads.h"
#include "ads/interstitial_ad.h"
#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "editor/edit_video_controller.h"
#include "editor/register_screens.h"
#include "result/register_screens.h"
#include "result/share_controller.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>
#include <QPointer>

#include <gtest/gtest.h>

namespace vf::ads {
namespace {

using platform::test::settle;
using platform::test::waitUntil;

// How close a drawn region is to a bundle picture (mean absolute difference per channel, 0-255).
double meanDifference(const QImage& a, const QImage& b) {
    // Both pictures are brought to ARGB32 first, so that the alpha test and the channel sums below
    // read the same kind of pixel whatever format each image came in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    // The second picture is stretched to the first one's size, aspect ratio ignored, so that both
    // can be read at the same coordinates; the drawn region itself is never resampled.
    const QImage y = b.convertToFormat(QImage::Format_ARGB32).scaled(x.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            // A skipped pixel adds nothing to the sum but still counts in the area divided by
            // below. With 2,000 of 10,000 pixels skipped and a difference of 10 in each channel of
            // the rest, the result is 240,000 / 30,000 = 8, not 10.
            if (qAlpha(q) < 250) continue;  // the picture's transparent corners show the card
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// The ad unit settings outlive a single test, so both are put back before and after each one; a
// test that sets its own unit need not restore it, even when an assertion ends it early.
class HouseAdsTest : public ::testing::Test {
protected:
    void SetUp() override { setAdUnitIDsForProcess(std::nullopt, std::nullopt); }
    void TearDown() override { setAdUnitIDsForProcess(std::nullopt, std::nullopt); }

    struct Loaded {
        std::shared_ptr<InterstitialAd> ad;
        std::optional<AdError> error;
        int completions = 0;
        bool onMainThread = true;
    };
    // Turns the asynchronous load into a plain call: it starts the load, waits until the
    // completion has run, and returns a copy of what arrived. Exactly one of ad and error is
    // expected to be set, which the tests check.
    Loaded load(const QString& unit) {
        auto out = std::make_shared<Loaded>();
        bool returned = false;
        InterstitialAd::loadWithAdUnitID(unit, Request::request(),
                                         [out, &returned](std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error) {
                                             out->ad = std::move(ad);
                                             out->error = std::move(error);
                                             ++out->completions;
                                             // Despite its name this flag also covers timing: it
                                             // turns false when a completion runs off the main
                                             // thread or before the load call has returned, and
                                             // once false it stays false.
                                             out->onMainThread = out->onMainThread && platform::isMainThread() && returned;
                                         });
        returned = true;
        EXPECT_TRUE(waitUntil([&] { return out->completions > 0; }));
        // Waits a little longer after the first completion, so that an unwanted second one would
        // still be counted.
        settle(50);
        return *out;
    }
};

TEST_F(HouseAdsTest, InterstitialCardsShowTheToolsAndAreReproducible) {
    const auto ads = houseAdsForUnit(kHouseInterstitialUnit, AdFormat::Interstitial);
    // The result holds either a list of ads or something else; checking first keeps std::get from
    // throwing on the wrong alternative.
    ASSERT_TRUE(std::holds_alternative<QList<HouseAd>>(ads));
    const QList<HouseAd> list = std::get<QList<HouseAd>>(ads);
    // The comparison of list[0] with list[1] at the end also relies on this count.
    ASSERT_EQ(list.size(), 6);
    for (const HouseAd& ad : list) {
        SCOPED_TRACE(ad.picture.toStdString());
        const QImage card = drawInterstitialCard(ad, QSize(375, 812));
        ASSERT_EQ(card.size(), QSize(375, 812));
        EXPECT_EQ(card, drawInterstitialCard(ad, QSize(375, 812))) << "the same pixels every time";
        // The featured tool's picture fills the disc in the upper part of the card.
        const int disc = int(qMin(375 * 0.5, 812 * 0.24));
        const QRect discRect((375 - disc) / 2, int(812 * 0.22), disc, disc);
        // The limit is 12 on a scale of 0 to 255 rather than 0, because the picture is scaled on
        // its way to the card and again for this comparison, and the two need not give equal
        // pixels.
        EXPECT_LT(meanDifference(card.copy(discRect), platform::Bundle::main().imageNamed(ad.picture)), 12.0);
    }
    // Different tools, different cards.
    EXPECT_NE(drawInterstitialCard(list[0], QSize(375, 812)), drawInterstitialCard(list[1], QSize(375, 812)));
}

// At every phone size the card's parts stand apart, top to bottom: the disc (with its white
// ring), the title, the words as tall as they wrap, the row of tools (with the featured tool's
// ring) and the button, all inside the card.
TEST_F(HouseAdsTest, InterstitialCardPartsNeverOverlapAtAnyPhoneSize) {
    const auto ads = houseAdsForUnit(kHouseInterstitialUnit, AdFormat::Interstitial);
    ASSERT_TRUE(std::holds_alternative<QList<HouseAd>>(ads));
    // The last size is both the narrowest and the shortest: words wrap into more lines there while
    // the height to hold them shrinks, so it is the hardest one to fit.
    for (const QSize size : {QSize(375, 812), QSize(375, 667), QSize(320, 480)}) {
        for (const HouseAd& ad : std::get<QList<HouseAd>>(ads)) {
            SCOPED_TRACE(std::to_string(size.height()) + " " + ad.picture.toStdString());
            const InterstitialLayout l = interstitialLayout(ad, size);
            const QRectF card(QPointF(0, 0), QSizeF(size));
            // QRectF::contains also accepts a part that touches the card's edge.
            for (const QRectF& part : {l.disc, l.title, l.text, l.toolRow, l.action}) EXPECT_TRUE(card.contains(part));
            EXPECT_GE(l.text.height(), 16.0) << "at least a line";
            EXPECT_GE(l.disc.width(), 32.0);
            EXPECT_LE(l.disc.bottom() + 10, l.title.top());
            // For a QRectF, bottom() is top plus height, so equal values mean that the parts touch
            // without overlapping. The checks with an added margin ask for a real gap instead.
            EXPECT_LE(l.title.bottom(), l.text.top());
            EXPECT_LE(l.text.bottom(), l.toolRow.top() - 5) << "the words end above the row";
            EXPECT_LE(l.toolRow.bottom() + 5, l.action.top()) << "the row ends above the button";
        }
    }
}

TEST_F(HouseAdsTest, LoadsComeOnTheMainThreadAfterTheCallOnceEach) {
    const Loaded first = load(kHouseInterstitialUnit);
    EXPECT_EQ(first.completions, 1);
    EXPECT_TRUE(first.onMainThread);
    ASSERT_TRUE(first.ad);
    EXPECT_FALSE(first.error);
    // The card is made for the main screen's size at load time, not scaled when it is presented.
    EXPECT_EQ(first.ad->card().size(), platform::Screen::mainScreen().size());
    EXPECT_EQ(first.ad->fullScreenContentDelegate(), nullptr);
    // The next load shows the next tool.
    const Loaded second = load(kHouseInterstitialUnit);
    ASSERT_TRUE(second.ad);
    // Compares the drawn pixels, so this holds only while neighbouring ads in the rotation give
    // different cards.
    EXPECT_NE(first.ad->card(), second.ad->card());
}

TEST_F(HouseAdsTest, UnitsWithoutAdsFailTheLoadWithOneLogLine) {
    struct Case {
        QString unit;
        AdError::Code code;
    };
    // The banner unit is a known one, but asking for it as an interstitial must be told apart from
    // a unit that has nothing to show, hence the different code.
    for (const Case& c : {Case{"no-such-unit", AdError::Code::NoFill}, Case{"", AdError::Code::NoFill},
                          Case{kHouseBannerUnit, AdError::Code::WrongFormat}}) {
        SCOPED_TRACE(c.unit.toStdString());
        // loadInterstitialFor takes no unit; it reads this setting, so the case's unit has to be
        // put there before the call.
        setAdUnitIDsForProcess(c.unit, std::nullopt);
        platform::LogCapture log;
        // Has to stay alive through the wait: the callback is also dropped when its owner is gone,
        // and then `loaded` staying false would prove nothing about the failed load.
        QObject owner;
        bool loaded = false;
        loadInterstitialFor(&owner, [&](std::shared_ptr<InterstitialAd>) { loaded = true; });
        // A failed load never calls back, so the log line is the only sign that it has finished.
        ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); }));
        settle(100);
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
        // loadInterstitialFor keeps the error to itself, so the same unit is loaded directly to
        // get the code and the text that the logged line must contain. The line count was checked
        // before this second load.
        const Loaded direct = load(c.unit);
        ASSERT_TRUE(direct.error);
        EXPECT_EQ(direct.error->code, c.code);
        EXPECT_EQ(log.lines()[0], "Failed to load interstitial ad with error: " + direct.error->localizedDescription);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(direct.ad);
    }
}

// A screen standing in for any presenter: it records the reports it gets.
class Presenter : public platform::ViewController, public FullScreenContentDelegate {
public:
    // Both kinds of report go into one list, so a single comparison shows which reports came, how
    // many and in what order.
    QStringList reports;
    void adDidDismissFullScreenContent(InterstitialAd&) override { reports << "dismissed"; }
    void adDidFailToPresentFullScreenContentWithError(InterstitialAd&, const AdError& e) override {
        reports << "failed: " + e.localizedDescription;
    }
};

TEST_F(HouseAdsTest, PresentingGivesExactlyOneReport) {
    const Loaded loaded = load(kHouseInterstitialUnit);
    ASSERT_TRUE(loaded.ad);
    std::shared_ptr<InterstitialAd> ad = loaded.ad;
    {
        // Lives only in this block, so that its destruction can be observed through the ad
        // afterwards.
        Presenter hidden;  // not on screen: the ad cannot show over it
        ad->setFullScreenContentDelegate(&hidden);
        EXPECT_EQ(ad->fullScreenContentDelegate(), &hidden);
        ad->presentFromRootViewController(&hidden);
        EXPECT_TRUE(hidden.reports.isEmpty()) << "reported later, not inside the call";
        ASSERT_TRUE(waitUntil([&] { return !hidden.reports.isEmpty(); }));
        // Leaves time for a second report to arrive before they are counted.
        settle(100);
        ASSERT_EQ(hidden.reports.size(), 1);
        EXPECT_TRUE(hidden.reports[0].startsWith("failed: "));
    }
    // The presenter is a QObject through ViewController, which is how the ad can notice that it is
    // gone instead of handing back a dangling pointer.
    EXPECT_EQ(ad->fullScreenContentDelegate(), nullptr) << "the delegate went away";

    platform::Window window;
    auto* shown = new Presenter;
    window.setRootViewController(shown);
    window.show();
    ad->setFullScreenContentDelegate(shown);
    // Closed with its close button, or with its "Try it now": one dismissed report each time.
    for (const bool byAction : {false, true}) {
        SCOPED_TRACE(byAction ? "Try it now" : "close button");
        // Both rounds use the same ad and presenter; clearing the list lets each round count its
        // own report.
        shown->reports.clear();
        ad->presentFromRootViewController(shown);
        // A successful presentation is visible as soon as the call returns, unlike a failure,
        // which is reported later.
        ASSERT_NE(ad->presentedScreen(), nullptr);
        platform::ViewController* screen = ad->presentedScreen();
        EXPECT_EQ(shown->presentedViewController(), screen);
        // The pixels and the tap below need the screen in its final place, so the transition has
        // to end first.
        ASSERT_TRUE(waitUntil([&] { return !screen->isBeingPresented(); }));
        // The card fills the window.
        const QPoint action = interstitialActionRect(ad->card().size()).center().toPoint();
        // One point serves as both window and card coordinates, which matches only when the card
        // starts at the window's top left corner and is drawn unscaled.
        EXPECT_EQ(window.grab().toImage().pixelColor(action), ad->card().pixelColor(action));
        if (byAction) {
            vf::test::tapAt(screen, action);
        } else {
            vf::test::tap(screen->findChild<QAbstractButton*>("adCloseButton"));
        }
        ASSERT_TRUE(waitUntil([&] { return !shown->reports.isEmpty(); }));
        settle(100);
        EXPECT_EQ(shown->reports, QStringList{"dismissed"});
        // The presenter must be free again, because presenting over a screen that already shows
        // another one fails, and the next round would then report that instead.
        EXPECT_EQ(shown->presentedViewController(), nullptr);
    }
}

// The share screen's banner: y 86 on an 812-point screen, 65 on others, none on 480; always as
// wide as the screen and 50 high, filled with a house banner.
TEST(ShareBannerTest, SitsWhereTheScreenHeightSays) {
    test::TempDir dir;
    auto made = photos::PhotoLibrary::open(dir.path() / "Library");
    ASSERT_TRUE(made.ok());
    // Replaces the process-wide library with one in the temporary directory. It is set back to
    // null at the end of the test, while that directory still exists, so that later tests do not
    // get a library whose files are gone.
    platform::setSharedPhotoLibrary(std::move(made.value()));
    test::ClipOptions o;
    o.seconds = 1;
    const auto movie = test::makeClip(dir / "clip.mov", o);
    ASSERT_FALSE(movie.empty());
    platform::Storyboard board;
    result::registerScreens(board);
    struct Case {
        QSize screen;
        std::optional<QRect> banner;
    };
    // The 896 case shows that y = 86 belongs to a height of exactly 812 and not to tall screens in
    // general: a taller screen goes back to 65.
    for (const Case& c : {Case{{375, 812}, QRect(0, 86, 375, 50)}, Case{{375, 667}, QRect(0, 65, 375, 50)},
                          Case{{414, 896}, QRect(0, 65, 414, 50)}, Case{{320, 480}, std::nullopt}}) {
        SCOPED_TRACE(c.screen.height());
        // Set before the window and the share screen are made, since the banner's place depends on
        // it.
        platform::Screen::mainScreen().setSize(c.screen);
        platform::Window window;
        auto* root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
        auto* share = qobject_cast<result::ShareController*>(board.instantiateViewControllerWithIdentifier("ShareController"));
        ASSERT_NE(share, nullptr);
        share->setProperty("shareurl", QUrl::fromLocalFile(QString::fromStdString(movie.string())));
        root->presentViewController(share, false);
        ASSERT_TRUE(waitUntil([&] { return !share->isBeingPresented(); }));
        // Searching the children as well catches a banner that was created but not stored in the
        // member.
        if (!c.banner) {
            EXPECT_EQ(share->bannerView, nullptr);
            EXPECT_EQ(share->findChild<BannerView*>(), nullptr);
            continue;
        }
        ASSERT_NE(share->bannerView, nullptr);
        EXPECT_EQ(share->bannerView->parentWidget(), share);
        EXPECT_EQ(share->bannerView->geometry(), *c.banner);
        EXPECT_EQ(share->bannerView->adUnitID(), kHouseBannerUnit);
        EXPECT_EQ(share->bannerView->rootViewController(), share);
        // The frame is right as soon as the screen is up, but the picture is loaded and comes
        // later.
        ASSERT_TRUE(waitUntil([&] { return !share->bannerView->adImage().isNull(); }));
        EXPECT_EQ(share->bannerView->adImage().size(), c.banner->size());
        // What the screen shows at the banner's place is the banner.
        const QImage shown = share->grab(*c.banner).toImage();
        // The grab starts at the banner's own corner, so the same coordinates fit both images. On
        // a 375-point screen the point is (335, 25), halfway down and near the right end.
        EXPECT_EQ(shown.pixelColor(c.banner->width() - 40, 25), share->bannerView->adImage().pixelColor(c.banner->width() - 40, 25));
    }
    // The last case leaves the shared screen at 320 x 480, which later tests would otherwise
    // inherit.
    platform::Screen::mainScreen().setSize({375, 812});
    platform::setSharedPhotoLibrary(nullptr);
}

// The share screen's banner "Try it" (tapped where a person taps it) opens the editor on the
// movie the share screen shows.
TEST(ShareBannerTest, TryItOpensTheEditorOnTheShownMovie) {
    test::TempDir dir;
    auto made = photos::PhotoLibrary::open(dir.path() / "Library");
    ASSERT_TRUE(made.ok());
    platform::setSharedPhotoLibrary(std::move(made.value()));
    test::ClipOptions o;
    o.seconds = 1;
    const auto movie = test::makeClip(dir / "clip.mov", o);
    ASSERT_FALSE(movie.empty());
    platform::Storyboard board;
    result::registerScreens(board);
    // The tap leads to the editor, so its screens must be registered along with the share
    // screen's.
    editor::registerScreens(board);
    platform::Screen::mainScreen().setSize({375, 812});
    platform::Window window;
    auto* root = new platform::ViewController;
    window.setRootViewController(root);
    window.show();
    auto* share = qobject_cast<result::ShareController*>(board.instantiateViewControllerWithIdentifier("ShareController"));
    ASSERT_NE(share, nullptr);
    const QUrl shown = QUrl::fromLocalFile(QString::fromStdString(movie.string()));
    share->setProperty("shareurl", shown);
    root->presentViewController(share, false);
    ASSERT_TRUE(waitUntil([&] { return !share->isBeingPresented(); }));
    ASSERT_NE(share->bannerView, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !share->bannerView->adImage().isNull(); }));
    // The click below goes to the window, so the button's centre is converted from banner to
    // window coordinates.
    const QPoint at = share->bannerView->mapTo(&window, bannerActionRect(share->bannerView->width()).center().toPoint());
    ASSERT_EQ(window.childAt(at), share->bannerView) << "nothing covers the banner's button";
    // Clicking the native window lets Qt find the widget under the point, as with a real click;
    // sending the event straight to the banner would pass even if something lay over it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    platform::ViewController* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Read afresh at each poll, because the editor does not exist until the tap has been
        // handled; the last value is used after the wait.
        editor = share->presentedViewController();
        return editor && !editor->isBeingPresented();
    }));
    // The local variable does not hide the namespace of the same name here, because name lookup
    // before :: ignores variables.
    EXPECT_NE(qobject_cast<editor::EditVideoController*>(editor), nullptr);
    EXPECT_EQ(editor->property("editurl").toUrl(), shown);
    platform::setSharedPhotoLibrary(nullptr);
}

}  // namespace
}  // namespace vf::ads
