// Every screen of the app, driven as a user would reach it, at the three phone sizes the app
// runs at: each visible button lies inside the window and is the widget a tap at its centre
// reaches (nothing covers it), no label or button title is cut, and the pictures a screen is
// about (the movie under an open panel, the caption being placed) are not hidden.
#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "app/first_page_controller.h"
#include "editor/edit_video_controller.h"
#include "editor/scroll_view.h"
#include "media/render_runner.h"
#include "platform/button.h"
#include "platform/progress_indicator.h"
#include "platform/render_progress.h"
#include "platform/navigation_controller.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/photo_access_prompt.h"
#include "platform/crop_view.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/sticker_view.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/user_defaults.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "ads/ad_settings.h"
#include "ads/interstitial_ad.h"
#include "ads/banner_view.h"
#include "media/capture/tests/virtual_camera.h"
#include "platform/activity_view_controller.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/collection_view.h"
#include "platform/mail_composer.h"
#include "platform/picker/camera_view.h"
#include "platform/reachability.h"
#include "platform/url_opener.h"
#include "result/finished_movies.h"
#include "result/my_videos_controller.h"
#include "result/rate_share_controller.h"
#include "result/rating_panel.h"
#include "result/rating_settings.h"
#include "result/share_controller.h"
#include "result/tests/canned_http_server.h"
#include "testsupport/qt_printers.h"
#include "testsupport/render_latch.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>

#include <optional>

#include <gtest/gtest.h>

namespace vf::app {
namespace {

using platform::test::settle;
using platform::test::waitUntil;

// mapTo needs `window` to be an ancestor of `w`, which holds for what findChildren and the screens
// hand in. Positions add up through the parents: a button at (10,20) in a panel at (0,600) comes
// out at (10,620), its size unchanged. The other checks compare rectangles in these window
// coordinates.
QRect inWindow(const QWidget* w, const QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// The viewport of the scrolling strip `w` sits in, or nullptr: a strip's items may lie beyond
// its edges and are reached by scrolling it.
const QWidget* scrollViewportOf(const QWidget* w, const QWidget* window) {
    // The walk starts at the parent, so a strip is not its own strip, and the nearest scroller
    // wins when they are nested. A QAbstractScrollArea answers with its viewport, because its
    // items are clipped there and not at the outer frame; an editor::ScrollView clips its items
    // itself.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) return area->viewport();
        if (qobject_cast<const editor::ScrollView*>(p)) return p;
    }
    // Null tells problemsOn that scrolling cannot bring the widget back, so it has to lie wholly
    // inside the window.
    return nullptr;
}

// True when `w` or one of its parents lies wholly outside the window: a closed panel waits
// below the screen by design.
bool parkedOffScreen(const QWidget* w, const QWidget* window) {
    // Parents count as well as `w`, because a child may stick out of a panel that is itself
    // parked. One shared pixel is enough to count as on screen: in a window 812 high, a panel at y
    // = 812 is parked and one at y = 811 is not, so a half-closed panel still gets checked. A 0 by
    // 0 widget counts as parked, since a null QRect intersects nothing.
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        if (!inWindow(p, window).intersects(window->rect())) return true;
    return false;
}

// Whether a tap at `at` (window coordinates) reaches `target`, as the tap helper reads it.
bool reaches(const QWidget* window, QPoint at, const QWidget* target) {
    // whatCovers takes the point in the target's own coordinates and answers with a description of
    // what is in the way; an empty answer means the tap arrives.
    return vf::test::whatCovers(target, target->mapFrom(window, at)).isEmpty();
}

// A wrapping label is cut when the text at its present width needs more height than it has. A
// single-line label is cut when the text is wider than the contents rectangle, which leaves out
// the margins: 120 pixels of text in 100 do not fit, exactly 100 do.
bool textFits(const QLabel* label) {
    if (label->wordWrap()) return label->heightForWidth(label->width()) <= label->height();
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}

// Whether the title of `b` is drawn whole.
bool titleFits(const QAbstractButton* b) {
    // A button with no text, such as one that shows only an icon, has no title to cut.
    if (b->text().isEmpty()) return true;
    // platform::Button keeps its title font apart from the widget font, so measuring with
    // b->font() could pass a title that is drawn wider. Other buttons are measured with their
    // widget font.
    const auto* own = qobject_cast<const platform::Button*>(b);
    const QFontMetrics metrics(own ? own->titleFont() : b->font());
    return metrics.horizontalAdvance(b->text()) <= b->width();
}

// The window's widgets the user sees now: the top screen's (a screen presented over another
// hides it).
bool onTopScreen(const QWidget* w, const platform::Window* window) {
    // With no top screen nothing counts as seen, so problemsOn would skip every button and label;
    // the views and controls named by the case still get reported then.
    const QWidget* top = window->topViewController();
    return top && (w == top || top->isAncestorOf(w));
}

// What a user sees wrong on the screen now, one line each.
QStringList problemsOn(platform::Window* window, const QList<QWidget*>& mustShowWhole, const QList<QWidget*>& mustCheck) {
    // Three passes follow: the buttons, the labels, then the views and controls the case named.
    // The first pass fills `checked`, and the last one relies on it to find named buttons that the
    // first pass skipped without a word.
    QStringList problems;
    QList<const QWidget*> checked;
    auto name = [](const QWidget* w) {
        QString text = w->objectName();
        if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) text += " \"" + b->text() + '"';
        if (auto* l = qobject_cast<const QLabel*>(w)) text += " \"" + l->text() + '"';
        return QString::fromUtf8(w->metaObject()->className()) + ' ' + text;
    };
    // While a render's indicator covers the screen, only its own controls can be reached.
    const platform::ProgressIndicator* modal = nullptr;
    // If several indicators are visible the last one found is taken. Only buttons are filtered by
    // it; labels beneath the indicator are still measured.
    for (auto* hud : window->findChildren<platform::ProgressIndicator*>())
        if (hud->isVisible()) modal = hud;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // Hidden, empty, parked and lower-screen buttons are skipped silently, because most are
        // out of sight by design. A button that ought to show must therefore be named in
        // `mustCheck`, or its absence goes unnoticed.
        if (!b->isVisible() || b->width() <= 0 || !onTopScreen(b, window) || parkedOffScreen(b, window)) continue;
        if (modal && !modal->isAncestorOf(b)) continue;
        // Not const: for an item of a strip it shrinks below to the part that shows, and the tap
        // points are taken from that part.
        QRect r = inWindow(b, window);
        if (const QWidget* viewport = scrollViewportOf(b, window)) {
            // The strip itself must lie inside the window even though its items need not. After a
            // report the item is still examined, clipped to the viewport: with a port covering x 0
            // to 374, a button at x = 350 and 60 wide keeps the 25 pixels from 350 to 374.
            const QRect port = inWindow(viewport, window);
            if (!window->rect().contains(port)) problems << name(b) + ": its strip is cut by the window edge";
            r = r.intersected(port);
            if (r.isEmpty()) continue;  // scrolled away; the strip brings it back
        } else if (!window->rect().contains(r)) {
            // Nothing more is asked of a button outside the window, since its centre may not be a
            // point a tap can hit. It also stays out of `checked`.
            problems << name(b) + QStringLiteral(": outside the window (%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            continue;
        }
        // Qt clips a child to its parents, so a button inside the window can still be cut by a
        // panel that is too small. The loop reports the nearest such parent and stops. For an item
        // of a strip it ends at the first step, because there the clipping is what scrolling is
        // for.
        for (const QWidget* p = b->parentWidget(); p && p != window && !scrollViewportOf(p, window) &&
                                                   !qobject_cast<const QAbstractScrollArea*>(p) &&
                                                   !qobject_cast<const editor::ScrollView*>(p);
             p = p->parentWidget()) {
            if (!inWindow(p, window).contains(r)) {
                problems << name(b) + ": cut by the edge of " + name(p);
                break;
            }
        }
        // Wholly under another view (the tool bar under an open panel), it is out of sight
        // rather than cut; the controls each screen must show are checked by name below.
        const QRect inner = r.adjusted(1, 1, -2, -2);
        // Five points are tried, the centre and four corners drawn in a little so that they do not
        // fall on the border. For a 44 by 44 button at (0,0) the corners lie at 1 and 41. `behind`
        // stays true only if no point reaches the button; after the first hit the && keeps
        // `reaches` from being called again.
        bool behind = true;
        for (QPoint at : {inner.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
            behind = behind && !reaches(window, at, b);
        // Skipped without entering `checked`, so a control named by the case that is wholly buried
        // still fails in the last pass.
        if (behind) continue;
        // Here at least one point was reachable, so the button shows in part. A user aims at the
        // middle, so the centre of the visible part has to reach it; the text from whatCovers is
        // the report.
        if (const QString covered = vf::test::whatCovers(b, b->mapFrom(window, r.center())); !covered.isEmpty())
            problems << covered;
        if (!titleFits(b)) problems << name(b) + ": title cut";
        // Entered even when a problem was just reported, so that the last pass does not report the
        // same button again.
        checked << b;
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // Empty labels are left out because they have no text to lose. Labels are not tested for
        // being covered; a view that must stay uncovered is named in `mustShowWhole`.
        if (!l->isVisible() || l->text().isEmpty() || !onTopScreen(l, window) || parkedOffScreen(l, window)) continue;
        if (!textFits(l)) problems << name(l) + ": text cut";
        // A label in a strip may lie beyond the window edge, as a strip's buttons may, but its
        // text still has to fit.
        if (!scrollViewportOf(l, window) && !window->rect().contains(inWindow(l, window)))
            problems << name(l) + ": outside the window";
    }
    for (QWidget* w : mustShowWhole) {
        // The message carries no name because `w` may be null, for instance when a findChild in a
        // case found nothing.
        if (!w || !w->isVisible()) {
            problems << QStringLiteral("a view that must show is hidden");
            continue;
        }
        // Drawing the rectangle in by two pixels keeps the sample points below inside the view. It
        // also means that an overhang of up to two pixels past the window edge passes.
        const QRect r = inWindow(w, window).adjusted(2, 2, -2, -2);
        if (!window->rect().contains(r)) problems << name(w) + ": outside the window";
        // A view that lets taps through (the save toast) is read as if it took them: what a tap
        // finds over it is what hides it.
        const bool letsTapsThrough = w->testAttribute(Qt::WA_TransparentForMouseEvents);
        // The attribute is changed on the live widget only for the sampling, and the old value is
        // put back after the loops. Leaving the loops with a return would skip that and make the
        // toast swallow taps.
        w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // Corners, edge middles and centre: nothing lies over any part of it.
        for (int i = 0; i <= 2; ++i)
            for (int j = 0; j <= 2; ++j) {
                // A 3 by 3 grid. For a view at x = 10 and 100 wide, the inset starts at 12 and is
                // 96 wide, so the columns fall at 12, 60 and 108, all within the view's own 10 to
                // 109.
                const QPoint at(r.left() + i * r.width() / 2, r.top() + j * r.height() / 2);
                if (!reaches(window, at, w)) {
                    // childAt can return null where the window has no child at that point, hence
                    // the word "nothing" in the report.
                    const QWidget* hit = window->childAt(at);
                    problems << name(w) + QStringLiteral(" (%1,%2 %3x%4): covered at %5,%6 by ")
                                              .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(at.x()).arg(at.y()) +
                                    (hit ? name(hit) : QStringLiteral("nothing"));
                    // Ends both loops at the first covered point, so a view gives one line and not
                    // up to nine.
                    i = j = 3;
                }
            }
        w->setAttribute(Qt::WA_TransparentForMouseEvents, letsTapsThrough);
    }
    // Named controls come in two kinds. Buttons were examined in the first pass and only need
    // looking up in `checked`; other widgets were never in that pass and are examined here.
    for (QWidget* w : mustCheck) {
        // A control that is no button (a tile of a grid) is reached as a button is.
        if (w && !qobject_cast<QAbstractButton*>(w) && w->isVisible() && onTopScreen(w, window)) {
            // A tile that is hidden or not on the top screen does not enter this branch. It falls
            // through to the lookup below, where it is not in `checked` and so is reported.
            if (!window->rect().contains(inWindow(w, window))) problems << name(w) + ": outside the window";
            if (const QString covered = vf::test::whatCovers(w); !covered.isEmpty()) problems << covered;
            continue;
        }
        // The first pass skipped this button: it is hidden, scrolled away, buried, parked, under a
        // render's indicator or outside the window. The covering widget is named if there is one,
        // as that says more than "not on the screen".
        if (w && !checked.contains(w)) {
            const QString why = vf::test::whatCovers(w);
            problems << (why.isEmpty() ? name(w) + ": not on the screen" : why);
        }
        if (!w) problems << QStringLiteral("a control that must show is missing");
    }
    // An empty list is a pass; checkOnEveryPhoneSize prints the lines otherwise.
    return problems;
}

// The members are public because the helpers and the cases' lambdas are no members of the fixture
// and work on it through a reference. One test body visits many screen states, so the per-state
// set-up sits in start() and not in SetUp, which runs once per test.
class ScreenLayoutTest : public ::testing::Test {
public:
    // The clips are made once and shared by the tests of the suite, which only read them. Whether
    // they could be made is asserted in SetUp, where an empty path fails each test.
    static void SetUpTestSuite() {
        clips = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        movie = vf::test::makeClip(*clips / "movie.mov", o);
        o.seconds = 4;  // a render of it waits at a latch while the screen is looked at
        o.width = 640;
        o.height = 360;
        longMovie = vf::test::makeClip(*clips / "long.mov", o);
        // A file that only looks like a movie.
        notAMovie = *clips / "notes.mov";
        // The name ends in .mov but the contents are plain text, so only opening the file shows
        // that it is no movie.
        QFile notes(QString::fromStdString(notAMovie.string()));
        if (notes.open(QIODevice::WriteOnly)) notes.write("these are notes, not a movie");
        notes.close();
        // A mail program that takes every mail.
        mailer = *clips / "mailer.sh";
        QFile script(QString::fromStdString(mailer.string()));
        if (script.open(QIODevice::WriteOnly)) script.write("#!/bin/sh\nexit 0\n");
        script.close();
        // A file written through QFile has no execute permission by default; without this the
        // script could not be started as the mail program. Its exit code 0 reports success.
        std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
    }
    static void TearDownTestSuite() { delete clips; }

    // The screens are registered once per test, before any start(), because present() and the home
    // screen look them up in `board`. The defaults and hooks set by the tests are process-wide,
    // which is why TearDown has to undo them.
    void SetUp() override {
        ASSERT_FALSE(movie.empty());
        ASSERT_FALSE(longMovie.empty());
        registerAppScreens(board);
        platform::UserDefaults::standard().setString(QStringLiteral("https://example.com/apps"),
                                                     QStringLiteral("moreAppsURL"));
    }
    // The latch goes first, so that no render is still held when its screen is destroyed with the
    // window, and the window goes before the library its screens use. What follows gives
    // process-wide state back its usual values, or a test run later would inherit this one's phone
    // size, probe or mail program.
    void TearDown() override {
        renderLatch.reset();
        window.reset();
        platform::setSharedPhotoLibrary(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("moreAppsURL"));
        platform::UserDefaults::standard().removeObjectForKey(result::kRatingApiHostKey);
        platform::UserDefaults::standard().removeObjectForKey(platform::kCameraSourceKey);
        platform::Screen::mainScreen().setSize({375, 812});
        platform::setReachabilityProbe({});
        platform::setURLOpener({});
        platform::setMailComposerProgram({});
        result::setRatingPanelTimings({});
    }

    // The rating switch says to show the panel, answers at once, and the panel slides in fast;
    // nothing leaves the machine (pages and mails are only recorded).
    void askForRatings(const QString& supportAddress) {
        // Must run after start(), which removes the host setting, and before the result screen is
        // presented. It is called again for each case of a test while the server lives as long as
        // the fixture, hence the guard against listening twice.
        if (!ratingServer.isListening()) {
            ASSERT_TRUE(ratingServer.listen());
        }
        ratingServer.setReply({200, R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1}])"});
        auto& d = platform::UserDefaults::standard();
        // An answer stored by an earlier case is cleared first, so that each case begins as for a
        // user who has not rated.
        d.removeObjectForKey(result::kIsRateKey);
        d.setString(ratingServer.hostSetting(), result::kRatingApiHostKey);
        d.setString(supportAddress, result::kSupportEmailKey);
        // With these values the panel waits 40 ms and slides for 60, so it is in place about 100
        // ms after it is called for, which matters when the state is reached afresh for every case
        // and size.
        result::RatingPanelTimings fast;
        fast.slideDelay = std::chrono::milliseconds(40);
        fast.slideDuration = std::chrono::milliseconds(60);
        fast.closeDuration = std::chrono::milliseconds(60);
        result::setRatingPanelTimings(fast);
        // Reachability is answered here, so the outcome does not depend on the machine's network,
        // and the opener turns down each address without opening a page.
        platform::setReachabilityProbe([] { return true; });
        platform::setURLOpener([](const QUrl&) { return false; });
    }

    // A fresh window of `size` with the home screen as the navigation root, and a fresh library
    // holding the movie, whose access is `status`.
    void start(QSize size, photos::AuthorizationStatus status) {
        // The teardown order matters: first the window with its screens, then the shared and the
        // fixture's own reference to the library, and only then the folder the library lives in.
        // After the reset `home` is stale until it is assigned again below.
        window.reset();
        // The rating panel comes only where a case asks for it (askForRatings).
        platform::UserDefaults::standard().removeObjectForKey(result::kRatingApiHostKey);
        platform::setSharedPhotoLibrary(nullptr);
        library.reset();
        libraryDir = std::make_unique<vf::test::TempDir>();
        auto opened = photos::PhotoLibrary::open(*libraryDir / "Library");
        ASSERT_TRUE(opened.ok());
        library = std::move(opened.value());
        ASSERT_TRUE(library->importMovie(movie).ok());
        // NotDetermined is left unset, so that the first access has to ask; the photo-access case
        // depends on this.
        if (status != photos::AuthorizationStatus::NotDetermined) library->setAuthorizationStatus(status);
        // The presenting screen is looked up when the question is asked, not now: the window does
        // not exist yet at this point, and by then another screen may be on top.
        library->setAuthorizationPrompt(platform::makeAlertAuthorizationPrompt(
            [this] { return window ? window->topViewController() : nullptr; }));
        platform::setSharedPhotoLibrary(library);
        // Set before the window is constructed, as the window is given no size of its own. Each
        // layout check then compares with that window's rectangle.
        platform::Screen::mainScreen().setSize(size);
        window = std::make_unique<platform::Window>();
        home = new FirstPageController;
        home->setStoryboard(&board);
        window->setRootViewController(new platform::NavigationController(home));
        window->show();
        settle(100);
    }

    // Presents the screen registered as `id` over the home screen with `inputs` set.
    platform::ViewController* present(const QString& id, const QVariantMap& inputs) {
        // Returns null for an unknown id after recording a failure. EXPECT is used because ASSERT
        // cannot leave a function that returns a value; callers turn the null into a fatal
        // failure.
        platform::ViewController* screen = board.instantiateViewControllerWithIdentifier(id);
        EXPECT_NE(screen, nullptr) << id.toStdString();
        if (!screen) return nullptr;
        // The inputs go in as Qt properties before the screen is presented, so it already has its
        // movie when it appears. The keys must match the property names exactly: setProperty with
        // an unknown name just makes a dynamic property.
        for (auto it = inputs.begin(); it != inputs.end(); ++it) screen->setProperty(it.key().toUtf8(), it.value());
        home->presentViewController(screen, true);
        EXPECT_TRUE(waitUntil([&] { return !screen->isBeingPresented(); }));
        settle(200);
        return screen;
    }

    QUrl movieUrl() const { return QUrl::fromLocalFile(QString::fromStdString(movie.string())); }

    static inline vf::test::TempDir* clips = nullptr;
    static inline std::filesystem::path movie, longMovie, mailer, notAMovie;
    result::test::CannedHttpServer ratingServer;
    std::unique_ptr<vf::test::TempDir> libraryDir;
    std::shared_ptr<photos::PhotoLibrary> library;
    platform::Storyboard board;
    std::unique_ptr<platform::Window> window;
    // Not owned here: the navigation controller in `window` holds it, and start() replaces it
    // together with the window.
    FirstPageController* home = nullptr;
    // Holds a render under way while its screen is looked at, on a machine of any speed.
    std::optional<vf::test::RenderLatch> renderLatch;
};

// One row per screen state: how to get there, and the controls and views it must show.
struct ScreenCase {
    // Also the text that VF_LAYOUT_CASE is matched against and the label in the failure trace, so
    // keep it distinct within its test.
    const char* name;
    const char* picture;  // file name start of the screen's picture for the documentation, or nullptr
    // Given to the library by start() before the state is reached: Denied leads to the refused
    // screens, NotDetermined to the question.
    photos::AuthorizationStatus access;
    // Drives the app to the state; returns the controls that must be among the checked ones
    // and the views that must show whole.
    std::function<void(ScreenLayoutTest&, QList<QWidget*>& controls, QList<QWidget*>& whole)> reach;
};


// Null when the screen is missing or of another type. The wait for the tag has no check of its
// own; if it times out, the case goes on and fails at its next step.
editor::EditVideoController* openEditor(ScreenLayoutTest& t) {
    auto* e = qobject_cast<editor::EditVideoController*>(
        t.present(QStringLiteral("EditVideoController"), {{QStringLiteral("editurl"), t.movieUrl()}}));
    if (e) waitUntil([&] { return e->mainbuttontag == 10; });
    return e;
}

void tapTool(editor::EditVideoController* e, int tag) {
    // Searched in the tool bar's own content view because tags are not unique across the window:
    // the ratio strip has a button with tag 2 as well.
    auto* tool = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
    ASSERT_NE(tool, nullptr) << tag;
    vf::test::tap(tool);
    // A quarter of a second beyond the animation, so that the panel is at rest. Measured halfway,
    // it would seem cut by the window edge or parked below it.
    settle(editor::EditVideoController::kPanelAnimationMs + 250);
}

// Reaches each case's screen state at each phone size in a fresh window and reports what a user
// sees wrong there.
void checkOnEveryPhoneSize(ScreenLayoutTest& t, const std::vector<ScreenCase>& cases) {
    // Every case runs at every size from a fresh start(), so no case can lean on what an earlier
    // one left in the window or library. Thirteen cases give 39 runs.
    auto& window = t.window;
    const QSize sizes[] = {{375, 812}, {375, 667}, {320, 480}};
    // VF_LAYOUT_CASE=text runs only the cases whose name holds the text (while fixing one).
    const QString only = qEnvironmentVariable("VF_LAYOUT_CASE");
    for (const QSize size : sizes) {
        for (const ScreenCase& c : cases) {
            // The match is case-sensitive and on any part of the name: "Ratio" picks "editor,
            // Ratio panel", while "panel" picks several.
            if (!only.isEmpty() && !QString::fromUtf8(c.name).contains(only)) continue;
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(c.name).arg(size.width()).arg(size.height()).toStdString());
            t.start(size, c.access);
            QList<QWidget*> controls, whole;
            c.reach(t, controls, whole);
            // A failed ASSERT inside `reach` only returns from that lambda, so the flag is read
            // here. It stays set for the rest of the test, hence the return instead of going on to
            // the next case; TearDown then lets go of the latch and the window.
            if (::testing::Test::HasFatalFailure()) return;
            // Read before the picture is taken and before a running render is cancelled, while the
            // state is still the one the case reached.
            const QStringList problems = problemsOn(window.get(), whole, controls);
            EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
            // Pictures of the screens for the documentation when VF_SCREEN_PICTURES names a folder.
            const QString pictures = qEnvironmentVariable("VF_SCREEN_PICTURES");
            if (c.picture && !pictures.isEmpty())
                window->grab().save(QStringLiteral("%1/%2-%3x%4.png").arg(pictures, c.picture).arg(size.width()).arg(size.height()));
            // A render left running is cancelled as the user would, and ends before the next case.
            for (auto* hud : window->findChildren<platform::ProgressIndicator*>())
                if (hud->isCancelButtonShown()) vf::test::tap(hud->cancelButton());
            // The latch is released only after the runner is idle, so the render ends through the
            // cancel and not by running to its end.
            EXPECT_TRUE(media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60)));
            t.renderLatch.reset();
            settle(100);
        }
    }
}

// The lambdas capture nothing and get the fixture as an argument, because start() replaces window,
// home and library for each run; a pointer taken when the table is built would be stale.
TEST_F(ScreenLayoutTest, EveryControlIsInsideTheWindowUncoveredAndUncutOnEveryPhoneSize) {
    using Access = photos::AuthorizationStatus;
    const std::vector<ScreenCase> cases = {
        {"home", "small-home", Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>&) {
             auto& t = base;
             controls << t.home->galleryButton << t.home->cameraButton << t.home->probtn << t.home->playSampleButton;
         }},
        {"picker", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>&, QList<QWidget*>&) {
             auto& t = base;
             // Reached by a tap, as the home screen creates the picker itself. The case names
             // nothing, so only the general checks on buttons and labels apply.
             vf::test::tap(t.home->galleryButton);
             auto* picker = t.home->presentedViewController();
             ASSERT_NE(picker, nullptr);
             ASSERT_TRUE(waitUntil([&] { return !picker->isBeingPresented(); }));
             settle(200);
         }},
        {"trim", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>&, QList<QWidget*>& whole) {
             auto& t = base;
             auto* trim = t.present(QStringLiteral("VideoTrimmingcontroller"), {{QStringLiteral("trimurl"), t.movieUrl()}});
             ASSERT_NE(trim, nullptr);
             // If no child has this name the null goes into the list, and problemsOn reports it as
             // a hidden view.
             whole << trim->findChild<QWidget*>(QStringLiteral("trimmerView"));
         }},
        {"editor", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto* e = openEditor(base);
             ASSERT_NE(e, nullptr);
             // Named because the general pass ignores a button that is wholly covered; these four
             // have to be reachable with no panel open.
             controls << e->backButton << e->undoButton << e->doneButton << e->colourButton;
             whole << e->editscrollview;
         }},
        {"editor, Ratio panel", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto* e = openEditor(base);
             ASSERT_NE(e, nullptr);
             // Tag 1 opens the Ratio panel and tag 2 the Magic panel. Cancel and Apply are the way
             // out of a panel, so they are named, together with the preview that must stay clear
             // above it.
             tapTool(e, 1);
             controls << e->ratioCancelButton << e->ratioApplyButton;
             whole << static_cast<QWidget*>(e->showratioview);
         }},
        {"editor, Magic panel", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto* e = openEditor(base);
             ASSERT_NE(e, nullptr);
             tapTool(e, 2);
             controls << e->gifCancelButton << e->gifApplyButton;
             whole << e->showgifview;
         }},
        {"editor, Colour panel", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto* e = openEditor(base);
             ASSERT_NE(e, nullptr);
             // Colour is opened by a button of its own and not by a tool tag, so the wait that
             // tapTool does is repeated here.
             vf::test::tap(e->colourButton);
             settle(editor::EditVideoController::kPanelAnimationMs + 250);
             controls << e->filterCancelButton << e->filterApplyButton;
             whole << e->playerview;
         }},
        {"editor, Text panel with a caption placed", "small-editor-text-panel", Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto* e = openEditor(base);
             ASSERT_NE(e, nullptr);
             tapTool(e, editor::EditVideoController::kTextToolTag);
             // On a small phone the first cell may be out of view, where a tap could not reach it,
             // so the strip is scrolled to it first. Tapping it places the caption.
             e->stickertextcollection->scrollToItem(0);
             vf::test::tap(e->stickertextcollection->cellForItemAtIndexPath(0));
             settle(300);
             controls << e->textDownButton << e->freeTextButton;
             for (auto* b : e->textPanelButtons) controls << b;
             whole << e->showtextview;
         }},
        {"editor, a render under way", "progress-render", Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             // Opened by hand because openEditor always uses the one-second clip; this case needs
             // the four-second one.
             auto* e = qobject_cast<editor::EditVideoController*>(t.present(
                 QStringLiteral("EditVideoController"),
                 {{QStringLiteral("editurl"), QUrl::fromLocalFile(QString::fromStdString(longMovie.string()))}}));
             ASSERT_NE(e, nullptr);
             waitUntil([&] { return e->mainbuttontag == 10; });
             tapTool(e, 1);
             // A square, so the render has a new picture to make.
             auto* square = qobject_cast<platform::Button*>(platform::viewWithTag(e->ratioscrollview->contentView(), 2));
             ASSERT_NE(square, nullptr);
             vf::test::tap(square);
             // In place before Apply is tapped, as that tap starts the render. The wait below asks
             // for progress above 0.02, less than the 0.05 given here.
             t.renderLatch.emplace(0.05f);
             vf::test::tap(e->ratioApplyButton);
             // The indicator belongs to the screen and may be deleted when the render ends. The
             // QPointer then turns null, and the wait below tests it before each use.
             QPointer<platform::ProgressIndicator> hud = platform::ProgressIndicator::indicatorFor(e);
             ASSERT_FALSE(hud.isNull());
             // (and the Ratio panel has slid away)
             ASSERT_TRUE(waitUntil(
                 [&] {
                     // The panel counts as gone once its top is at or below the editor's bottom
                     // edge. Looked at earlier, it would still be sliding under the indicator.
                     return hud && hud->isCancelButtonShown() && hud->progress() > 0.02 && e->ratioview->y() >= e->height();
                 },
                 60000));
             // With the indicator visible, problemsOn skips all buttons outside it, so Cancel is
             // the one control that can be asked for.
             controls << hud->cancelButton();
         }},
        {"effects", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>&, QList<QWidget*>&) {
             auto& t = base;
             ASSERT_NE(t.present(QStringLiteral("VideoEditController"), {{QStringLiteral("videoURL"), t.movieUrl()}}),
                       nullptr);
         }},
        {"stickers", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>&, QList<QWidget*>&) {
             auto& t = base;
             ASSERT_NE(t.present(QStringLiteral("StickerController"), {{QStringLiteral("updateurl"), t.movieUrl()}}),
                       nullptr);
         }},
        {"result, saved", "small-result-saved", Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto& t = base;
             auto* r = qobject_cast<result::RateShareController*>(
                 t.present(QStringLiteral("RateShareController"), {{QStringLiteral("sharevideoURL"), t.movieUrl()}}));
             ASSERT_NE(r, nullptr);
             // The toast fades in, and it is gone again later, so the check has to fall while it
             // is at full strength. The text alone is not enough, as it may be set while the toast
             // is still faint.
             ASSERT_TRUE(waitUntil([&] { return r->toastAlpha() > 0.99 && !r->saveOutcomeText().isEmpty(); }, 5000));
             controls << r->backButton << r->shareButton << r->moreButton;
             whole << r->toastLbl;
         }},
        {"result, access refused", "small-result-dont-allow", Access::Denied,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto& t = base;
             auto* r = qobject_cast<result::RateShareController*>(
                 t.present(QStringLiteral("RateShareController"), {{QStringLiteral("sharevideoURL"), t.movieUrl()}}));
             ASSERT_NE(r, nullptr);
             ASSERT_TRUE(waitUntil([&] { return r->toastAlpha() > 0.99 && !r->saveOutcomeText().isEmpty(); }, 5000));
             // With access refused the screen must offer a way to ask again, so that button is
             // named in addition to the three of the saved state.
             controls << r->backButton << r->shareButton << r->moreButton << r->askAgainButton;
             whole << r->toastLbl;
         }},
    };
    checkOnEveryPhoneSize(*this, cases);
}

// --- My Videos, the share screen, its alerts and ads, the camera -----------------------------

// A movie the user finished, kept where the result screen keeps them, so that My Videos lists it.
void keepFinishedMovie(ScreenLayoutTest& t) {
    // The result is checked on disk because My Videos has nothing to show without the file, and
    // every share-screen case starts from its tile.
    const QUrl kept = result::keepFinishedMovie(QUrl::fromLocalFile(QString::fromStdString(t.movie.string())));
    ASSERT_TRUE(kept.isLocalFile() && QFile::exists(kept.toLocalFile())) << kept.toString().toStdString();
}

// Waits until `screen` presents a screen of type T that has finished arriving.
template <typename T>
T* presentedBy(platform::ViewController* screen, int ms = 10000) {
    // Polled anew each time, since the presented screen may change while waiting. A screen of
    // another type counts as not there yet, and a null `screen` simply runs into the timeout and
    // gives null.
    T* shown = nullptr;
    waitUntil([&] {
        shown = screen ? qobject_cast<T*>(screen->presentedViewController()) : nullptr;
        return shown && !shown->isBeingPresented();
    }, ms);
    settle(100);
    return shown;
}

// Home, My Videos, by taps.
result::MyVideosController* openMyVideos(ScreenLayoutTest& t) {
    // The movie is put in place before the tap, so that the list finds it when it opens.
    keepFinishedMovie(t);
    vf::test::tap(t.home->myVideosButton);
    auto* list = presentedBy<result::MyVideosController>(t.home);
    // The cell is tested first, and value(0) gives a default entry instead of failing when the
    // list is empty, so the poll can run before anything is loaded. Waiting for the thumbnail
    // keeps the tile from being looked at half drawn.
    if (list) waitUntil([&] { return list->grid->cellForItemAtIndexPath(0) && !list->thumbnailFor(list->movies().value(0).path).isNull(); }, 10000);
    return list;
}

// Home, My Videos, the movie's tile: the share screen, with its banner and full-screen ad loaded
// (the banner is not shown on a 480-point-high screen).
result::ShareController* openShare(ScreenLayoutTest& t) {
    result::MyVideosController* list = openMyVideos(t);
    // ADD_FAILURE says which step failed without leaving the function; the null then makes the
    // caller's ASSERT_NE end the case.
    if (!list || !list->grid->cellForItemAtIndexPath(0)) {
        ADD_FAILURE() << "My Videos shows no movie";
        return nullptr;
    }
    vf::test::tap(list->grid->cellForItemAtIndexPath(0));
    auto* share = presentedBy<result::ShareController>(list);
    if (!share) {
        ADD_FAILURE() << "the movie's tile opened no share screen";
        return nullptr;
    }
    // Waited for even where no ad is looked at, so that an ad does not arrive in the middle of the
    // checks and change the screen.
    EXPECT_TRUE(waitUntil([&] { return share->interstitial != nullptr; }, 10000)) << "the full-screen ad loads";
    if (share->bannerView) {
        EXPECT_TRUE(waitUntil([&] { return !share->bannerView->adImage().isNull(); }, 10000));
    }
    return share;
}

// The alert `screen` shows, once it has arrived, with each of its buttons to be checked.
platform::AlertController* alertOn(platform::ViewController* screen, QList<QWidget*>& controls, int ms = 10000) {
    auto* alert = presentedBy<platform::AlertController>(screen, ms);
    if (!alert) {
        ADD_FAILURE() << "no alert";
        return nullptr;
    }
    // One button per action, in the same order as actions(), so long alerts are checked down to
    // their last button.
    for (int i = 0; i < alert->actions().size(); ++i) controls << alert->buttonForAction(i);
    return alert;
}

// Taps the button titled `title` of the alert on `screen`.
void answer(platform::ViewController* screen, const QString& title) {
    // Does not wait: the caller must have seen the alert arrive, as the interstitial case does
    // with presentedBy.
    auto* alert = qobject_cast<platform::AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    for (int i = 0; i < alert->actions().size(); ++i)
        if (alert->actions()[i].title == title) {
            vf::test::tap(alert->buttonForAction(i));
            return;
        }
    FAIL() << "no button " << title.toStdString();
}

TEST_F(ScreenLayoutTest, MyVideosTheShareScreenItsAlertsTheAdsAndTheCameraAreReachableOnEveryPhoneSize) {
    using Access = photos::AuthorizationStatus;
    const std::vector<ScreenCase> cases = {
        {"My Videos", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             result::MyVideosController* list = openMyVideos(t);
             ASSERT_NE(list, nullptr);
             // The cell is a tile and no button, so it goes through the separate branch of
             // problemsOn; if there is no cell, the null is reported as a missing control.
             controls << list->backButton << list->grid->cellForItemAtIndexPath(0);
         }},
        {"share screen", "share", Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             result::ShareController* share = openShare(t);
             ASSERT_NE(share, nullptr);
             controls << share->backButton << share->mailButton << share->saveButton << share->shareSheetButton
                      << share->openInButton << platform::viewWithTag(share, result::ShareController::kPlayButtonTag);
             // The banner is absent on the 320 by 480 phone, so it is asked for only where the
             // screen has made one.
             if (share->bannerView) whole << share->bannerView;
         }},
        {"share screen, Back's question", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             result::ShareController* share = openShare(t);
             ASSERT_NE(share, nullptr);
             vf::test::tap(share->backButton);
             ASSERT_NE(alertOn(share, controls), nullptr);
         }},
        {"share screen, saved", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             result::ShareController* share = openShare(t);
             ASSERT_NE(share, nullptr);
             vf::test::tap(share->saveButton);
             ASSERT_NE(alertOn(share, controls), nullptr);
         }},
        {"share screen, save refused", nullptr, Access::Denied,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             result::ShareController* share = openShare(t);
             ASSERT_NE(share, nullptr);
             vf::test::tap(share->saveButton);
             ASSERT_NE(alertOn(share, controls), nullptr);
         }},
        {"share screen, the full-screen ad after a save", "interstitial", Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             result::ShareController* share = openShare(t);
             ASSERT_NE(share, nullptr);
             vf::test::tap(share->saveButton);
             // The save's alert has to arrive and be answered first; the ad comes only after its
             // OK.
             ASSERT_NE(presentedBy<platform::AlertController>(share), nullptr);
             answer(share, QStringLiteral("OK"));
             platform::ViewController* ad = nullptr;
             ASSERT_TRUE(waitUntil([&] {
                 // Null until the ad is up, so both the pointer and the end of its arrival are
                 // polled.
                 ad = share->interstitial->presentedScreen();
                 return ad && !ad->isBeingPresented();
             }, 10000));
             settle(100);
             controls << ad->findChild<QAbstractButton*>(QStringLiteral("adCloseButton"));
             whole << ad;  // its "Try it now" and the rest of its card
         }},
        {"share screen, Open in", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             result::ShareController* share = openShare(t);
             ASSERT_NE(share, nullptr);
             vf::test::tap(share->openInButton);
             ASSERT_NE(alertOn(share, controls), nullptr);
         }},
        {"share screen, mailed", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             // Set before Mail is tapped, and kept until TearDown, so it is still set for the
             // cases and sizes that follow. The alert gets 20 seconds because a separate program
             // has to run first.
             platform::setMailComposerProgram(QString::fromStdString(t.mailer.string()));
             result::ShareController* share = openShare(t);
             ASSERT_NE(share, nullptr);
             vf::test::tap(share->mailButton);
             ASSERT_NE(alertOn(share, controls, 20000), nullptr);
         }},
        {"share screen, share sheet", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             result::ShareController* share = openShare(t);
             ASSERT_NE(share, nullptr);
             vf::test::tap(share->shareSheetButton);
             ASSERT_NE(alertOn(share, controls), nullptr);
         }},
        {"camera", "camera", Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             // The camera's source is read from the defaults, so the virtual one must be stored
             // before the camera is opened. The case then needs no real camera on the machine.
             platform::UserDefaults::standard().setString(capture::captureSourceToJson(capture::test::flashAndBeep()),
                                                          platform::kCameraSourceKey);
             vf::test::tap(t.home->cameraButton);
             auto* picker = presentedBy<platform::ImagePickerController>(t.home);
             ASSERT_NE(picker, nullptr);
             platform::CameraView* camera = picker->cameraView();
             ASSERT_NE(camera, nullptr);
             // The record button is disabled at first, and the case is about the state in which a
             // user can press it.
             ASSERT_TRUE(waitUntil([&] { return camera->recordButton()->isEnabled(); }, 20000));
             controls << camera->recordButton();
             whole << camera;  // its picture (which lets taps through to it) and its button
         }},
    };
    checkOnEveryPhoneSize(*this, cases);
}

// --- The result screen's rating panel, its share sheet, the photo-access question ------------

// The result screen with the rating panel in place, once the save's toast has come and gone.
result::RateShareController* openResultWithPanel(ScreenLayoutTest& t, const QString& supportAddress) {
    // Comes after start() and before the result screen, the order askForRatings needs. An empty
    // address produces the state in which no mail can be sent.
    t.askForRatings(supportAddress);
    auto* r = qobject_cast<result::RateShareController*>(
        t.present(QStringLiteral("RateShareController"), {{QStringLiteral("sharevideoURL"), t.movieUrl()}}));
    if (!r) return nullptr;
    // All three conditions are needed for a panel at rest: it is no longer hidden, its bottom
    // offset is 0, and no animation is still moving it.
    EXPECT_TRUE(waitUntil([&] { return !r->rateView->isHidden() && r->rateView->ratebottomConstraints == 0 &&
                                       !r->rateView->isAnimating(); }, 10000))
        << "the panel comes";
    // The toast would lie over the panel, so it has to be gone. An alpha of 0 is also true before
    // the save has ended, which is why the outcome text must be there too.
    EXPECT_TRUE(waitUntil([&] { return !r->saveOutcomeText().isEmpty() && r->toastAlpha() == 0.0; }, 15000));
    return r;
}

// The panel's controls a user can press now.
void panelControls(result::RateShareController* r, QList<QWidget*>& controls) {
    // All five must be reachable whichever choice is selected, so the cases before and after a
    // choice share this list.
    for (int tag : {result::kNeedHelpTag, result::kSuggestionTag, result::kThankYouTag})
        controls << r->rateView->choiceButton(tag);
    controls << r->rateView->suggestionBtn << r->rateView->closeButton;
}

TEST_F(ScreenLayoutTest, TheRatingPanelInEachStateTheShareSheetAndTheAccessQuestionAreReachableOnEveryPhoneSize) {
    using Access = photos::AuthorizationStatus;
    std::vector<ScreenCase> cases = {
        {"rating panel, no choice yet", "rating-panel", Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             result::RateShareController* r = openResultWithPanel(t, QStringLiteral("support@example.org"));
             ASSERT_NE(r, nullptr);
             panelControls(r, controls);
         }},
    };
    // One case for each choice. The tag is captured by value, because the lambda runs long after
    // the loop variable is gone.
    for (int tag : {result::kNeedHelpTag, result::kSuggestionTag, result::kThankYouTag}) {
        static const char* const names[] = {"rating panel, Need Help chosen", "rating panel, Give Suggestion chosen",
                                            "rating panel, Thank You chosen"};
        // The index is the distance from kNeedHelpTag, so the three tags have to be consecutive
        // and in the order of the names; a new tag in between would mislabel the cases or read
        // past the array.
        cases.push_back({names[tag - result::kNeedHelpTag], nullptr, Access::Authorized,
                         [tag](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
                             result::RateShareController* r = openResultWithPanel(t, QStringLiteral("support@example.org"));
                             ASSERT_NE(r, nullptr);
                             vf::test::tap(r->rateView->choiceButton(tag));
                             // Makes sure the tap was taken; otherwise the case would check the
                             // panel without a choice a second time and pass.
                             ASSERT_EQ(r->rateView->currentseletedIndex, tag);
                             panelControls(r, controls);
                         }});
    }
    cases.push_back({"rating panel, no mail can be sent", nullptr, Access::Authorized,
                     [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
                         // With no support address, choosing Need Help and pressing the panel's
                         // button has to end in an alert rather than a mail.
                         result::RateShareController* r = openResultWithPanel(t, QString());
                         ASSERT_NE(r, nullptr);
                         vf::test::tap(r->rateView->choiceButton(result::kNeedHelpTag));
                         vf::test::tap(r->rateView->suggestionBtn);
                         ASSERT_NE(alertOn(r, controls), nullptr);
                     }});
    cases.push_back({"rating panel, closed", nullptr, Access::Authorized,
                     [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
                         result::RateShareController* r = openResultWithPanel(t, QStringLiteral("support@example.org"));
                         ASSERT_NE(r, nullptr);
                         vf::test::tap(r->rateView->closeButton);
                         // Both the end position and the end of the animation are waited for,
                         // since the three buttons named next must be free of the sliding panel.
                         ASSERT_TRUE(waitUntil([&] { return r->rateView->ratebottomConstraints == result::kPanelOutOfSight &&
                                                            !r->rateView->isAnimating(); }));
                         controls << r->backButton << r->shareButton << r->moreButton;
                     }});
    cases.push_back({"result, share sheet", "share-sheet", Access::Authorized,
                     [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
                         auto* r = qobject_cast<result::RateShareController*>(t.present(
                             QStringLiteral("RateShareController"), {{QStringLiteral("sharevideoURL"), t.movieUrl()}}));
                         ASSERT_NE(r, nullptr);
                         ASSERT_TRUE(waitUntil([&] { return !r->saveOutcomeText().isEmpty(); }, 10000));
                         vf::test::tap(r->shareButton);
                         ASSERT_NE(alertOn(r, controls), nullptr);
                     }});
    cases.push_back({"result, the photo-access question", nullptr, Access::NotDetermined,
                     [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
                         // Presenting the screen starts the save by itself; as the access is still
                         // undecided, the prompt installed by start() shows its question on this
                         // screen.
                         auto* r = qobject_cast<result::RateShareController*>(t.present(
                             QStringLiteral("RateShareController"), {{QStringLiteral("sharevideoURL"), t.movieUrl()}}));
                         ASSERT_NE(r, nullptr);
                         ASSERT_NE(alertOn(r, controls), nullptr) << "the save asks first";
                     }});
    checkOnEveryPhoneSize(*this, cases);
}

// --- The alerts that tell of a movie that cannot be used, or of edits about to go -------------

// The alert on top of the window once it has arrived, with each of its buttons to be checked.
void topAlert(ScreenLayoutTest& t, QList<QWidget*>& controls) {
    // Looks at the top of the window and not at one named screen, because these alerts come up
    // over the home screen, the editor or the effects screen.
    platform::AlertController* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        alert = qobject_cast<platform::AlertController*>(t.window->topViewController());
        return alert && !alert->isBeingPresented();
    }, 10000));
    settle(100);
    // `alert` cannot be null here: the ASSERT above leaves the function unless the last poll found
    // an alert that had finished arriving.
    for (int i = 0; i < alert->actions().size(); ++i) controls << alert->buttonForAction(i);
}

TEST_F(ScreenLayoutTest, TheAlertsAboutMoviesAreReachableOnEveryPhoneSize) {
    using Access = photos::AuthorizationStatus;
    const std::vector<ScreenCase> cases = {
        {"home, a file handed over that is no movie", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             // Called directly, since no tap leads to a file handed over from outside.
             t.home->openMovie(QUrl::fromLocalFile(QString::fromStdString(t.notAMovie.string())));
             topAlert(t, controls);
         }},
        {"editor, another movie handed over", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             ASSERT_NE(openEditor(t), nullptr);
             // The movie is the one the editor already has open, and the question is expected all
             // the same, as the edits would be lost.
             t.home->openMovie(t.movieUrl());
             topAlert(t, controls);
         }},
        {"effects, a movie that cannot be opened", nullptr, Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             // The returned screen is not looked at; the alert that topAlert waits for is what
             // shows that the bad file was noticed.
             t.present(QStringLiteral("VideoEditController"),
                       {{QStringLiteral("videoURL"), QUrl::fromLocalFile(QString::fromStdString(t.notAMovie.string()))}});
             topAlert(t, controls);
         }},
    };
    checkOnEveryPhoneSize(*this, cases);
}

}  // namespace
}  // namespace vf::app
