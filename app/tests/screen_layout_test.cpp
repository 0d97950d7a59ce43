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
#include "result/rate_share_controller.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace vf::app {
namespace {

using platform::test::settle;
using platform::test::waitUntil;

QRect inWindow(const QWidget* w, const QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// The viewport of the scrolling strip `w` sits in, or nullptr: a strip's items may lie beyond
// its edges and are reached by scrolling it.
const QWidget* scrollViewportOf(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) return area->viewport();
        if (qobject_cast<const editor::ScrollView*>(p)) return p;
    }
    return nullptr;
}

// True when `w` or one of its parents lies wholly outside the window: a closed panel waits
// below the screen by design.
bool parkedOffScreen(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        if (!inWindow(p, window).intersects(window->rect())) return true;
    return false;
}

bool reaches(const QWidget* window, QPoint at, const QWidget* target) {
    const QWidget* hit = window->childAt(at);
    return hit && (hit == target || target->isAncestorOf(hit));
}

bool textFits(const QLabel* label) {
    if (label->wordWrap()) return label->heightForWidth(label->width()) <= label->height();
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}

// Whether the title of `b` is drawn whole.
bool titleFits(const QAbstractButton* b) {
    if (b->text().isEmpty()) return true;
    const auto* own = qobject_cast<const platform::Button*>(b);
    const QFontMetrics metrics(own ? own->titleFont() : b->font());
    return metrics.horizontalAdvance(b->text()) <= b->width();
}

// The window's widgets the user sees now: the top screen's (a screen presented over another
// hides it).
bool onTopScreen(const QWidget* w, const platform::Window* window) {
    const QWidget* top = window->topViewController();
    return top && (w == top || top->isAncestorOf(w));
}

// What a user sees wrong on the screen now, one line each.
QStringList problemsOn(platform::Window* window, const QList<QWidget*>& mustShowWhole, const QList<QWidget*>& mustCheck) {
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
    for (auto* hud : window->findChildren<platform::ProgressIndicator*>())
        if (hud->isVisible()) modal = hud;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->width() <= 0 || !onTopScreen(b, window) || parkedOffScreen(b, window)) continue;
        if (modal && !modal->isAncestorOf(b)) continue;
        QRect r = inWindow(b, window);
        if (const QWidget* viewport = scrollViewportOf(b, window)) {
            const QRect port = inWindow(viewport, window);
            if (!window->rect().contains(port)) problems << name(b) + ": its strip is cut by the window edge";
            r = r.intersected(port);
            if (r.isEmpty()) continue;  // scrolled away; the strip brings it back
        } else if (!window->rect().contains(r)) {
            problems << name(b) + QStringLiteral(": outside the window (%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            continue;
        }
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
        bool behind = true;
        for (QPoint at : {inner.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
            behind = behind && !reaches(window, at, b);
        if (behind) continue;
        if (!reaches(window, r.center(), b)) {
            const QWidget* hit = window->childAt(r.center());
            problems << name(b) + ": covered by " + (hit ? name(hit) : QStringLiteral("nothing"));
        }
        if (!titleFits(b)) problems << name(b) + ": title cut";
        checked << b;
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || !onTopScreen(l, window) || parkedOffScreen(l, window)) continue;
        if (!textFits(l)) problems << name(l) + ": text cut";
        if (!scrollViewportOf(l, window) && !window->rect().contains(inWindow(l, window)))
            problems << name(l) + ": outside the window";
    }
    for (QWidget* w : mustShowWhole) {
        if (!w || !w->isVisible()) {
            problems << QStringLiteral("a view that must show is hidden");
            continue;
        }
        const QRect r = inWindow(w, window).adjusted(2, 2, -2, -2);
        if (!window->rect().contains(r)) problems << name(w) + ": outside the window";
        // Corners, edge middles and centre: nothing lies over any part of it.
        for (int i = 0; i <= 2; ++i)
            for (int j = 0; j <= 2; ++j) {
                const QPoint at(r.left() + i * r.width() / 2, r.top() + j * r.height() / 2);
                if (!reaches(window, at, w)) {
                    const QWidget* hit = window->childAt(at);
                    problems << name(w) + QStringLiteral(" (%1,%2 %3x%4): covered at %5,%6 by ")
                                              .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(at.x()).arg(at.y()) +
                                    (hit ? name(hit) : QStringLiteral("nothing"));
                    i = j = 3;
                }
            }
    }
    for (QWidget* w : mustCheck)
        if (!w || !checked.contains(w)) problems << (w ? name(w) : QStringLiteral("a control")) + ": not on the screen";
    return problems;
}

class ScreenLayoutTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        clips = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        movie = vf::test::makeClip(*clips / "movie.mov", o);
        o.seconds = 20;  // long enough for a render to be watched
        o.width = 640;
        o.height = 360;
        longMovie = vf::test::makeClip(*clips / "long.mov", o);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        ASSERT_FALSE(movie.empty());
        ASSERT_FALSE(longMovie.empty());
        registerAppScreens(board);
        platform::UserDefaults::standard().setString(QStringLiteral("https://example.com/apps"),
                                                     QStringLiteral("moreAppsURL"));
    }
    void TearDown() override {
        window.reset();
        platform::setSharedPhotoLibrary(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("moreAppsURL"));
        platform::Screen::mainScreen().setSize({375, 812});
    }

    // A fresh window of `size` with the home screen as the navigation root, and a fresh library
    // holding the movie, whose access is `status`.
    void start(QSize size, photos::AuthorizationStatus status) {
        window.reset();
        platform::setSharedPhotoLibrary(nullptr);
        library.reset();
        libraryDir = std::make_unique<vf::test::TempDir>();
        auto opened = photos::PhotoLibrary::open(*libraryDir / "Library");
        ASSERT_TRUE(opened.ok());
        library = std::move(opened.value());
        ASSERT_TRUE(library->importMovie(movie).ok());
        if (status != photos::AuthorizationStatus::NotDetermined) library->setAuthorizationStatus(status);
        library->setAuthorizationPrompt(platform::makeAlertAuthorizationPrompt(
            [this] { return window ? window->topViewController() : nullptr; }));
        platform::setSharedPhotoLibrary(library);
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
        platform::ViewController* screen = board.instantiateViewControllerWithIdentifier(id);
        EXPECT_NE(screen, nullptr) << id.toStdString();
        if (!screen) return nullptr;
        for (auto it = inputs.begin(); it != inputs.end(); ++it) screen->setProperty(it.key().toUtf8(), it.value());
        home->presentViewController(screen, true);
        EXPECT_TRUE(waitUntil([&] { return !screen->isBeingPresented(); }));
        settle(200);
        return screen;
    }

    QUrl movieUrl() const { return QUrl::fromLocalFile(QString::fromStdString(movie.string())); }

    static inline vf::test::TempDir* clips = nullptr;
    static inline std::filesystem::path movie, longMovie;
    std::unique_ptr<vf::test::TempDir> libraryDir;
    std::shared_ptr<photos::PhotoLibrary> library;
    platform::Storyboard board;
    std::unique_ptr<platform::Window> window;
    FirstPageController* home = nullptr;
};

// One row per screen state: how to get there, and the controls and views it must show.
struct ScreenCase {
    const char* name;
    const char* picture;  // file name start of the screen's picture for the documentation, or nullptr
    photos::AuthorizationStatus access;
    // Drives the app to the state; returns the controls that must be among the checked ones
    // and the views that must show whole.
    std::function<void(ScreenLayoutTest&, QList<QWidget*>& controls, QList<QWidget*>& whole)> reach;
};


editor::EditVideoController* openEditor(ScreenLayoutTest& t) {
    auto* e = qobject_cast<editor::EditVideoController*>(
        t.present(QStringLiteral("EditVideoController"), {{QStringLiteral("editurl"), t.movieUrl()}}));
    if (e) waitUntil([&] { return e->mainbuttontag == 10; });
    return e;
}

void tapTool(editor::EditVideoController* e, int tag) {
    auto* tool = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
    ASSERT_NE(tool, nullptr) << tag;
    vf::test::tap(tool);
    settle(editor::EditVideoController::kPanelAnimationMs + 250);
}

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
             whole << trim->findChild<QWidget*>(QStringLiteral("trimmerView"));
         }},
        {"editor", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto* e = openEditor(base);
             ASSERT_NE(e, nullptr);
             controls << e->backButton << e->undoButton << e->doneButton << e->colourButton;
             whole << e->editscrollview;
         }},
        {"editor, Ratio panel", nullptr, Access::Authorized,
         [](ScreenLayoutTest& base, QList<QWidget*>& controls, QList<QWidget*>& whole) {
             auto* e = openEditor(base);
             ASSERT_NE(e, nullptr);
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
             e->textGridDidSelectItem(0);
             settle(300);
             controls << e->textDownButton << e->freeTextButton;
             for (auto* b : e->textPanelButtons) controls << b;
             whole << e->showtextview;
         }},
        {"editor, a render under way", "progress-render", Access::Authorized,
         [](ScreenLayoutTest& t, QList<QWidget*>& controls, QList<QWidget*>&) {
             auto* e = qobject_cast<editor::EditVideoController*>(t.present(
                 QStringLiteral("EditVideoController"),
                 {{QStringLiteral("editurl"), QUrl::fromLocalFile(QString::fromStdString(longMovie.string()))}}));
             ASSERT_NE(e, nullptr);
             waitUntil([&] { return e->mainbuttontag == 10; });
             tapTool(e, 1);
             vf::test::tap(e->ratioApplyButton);
             auto* hud = platform::ProgressIndicator::indicatorFor(e);
             ASSERT_NE(hud, nullptr);
             ASSERT_TRUE(waitUntil([&] { return hud->isCancelButtonShown() && hud->progress() > 0.02; }, 30000));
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
             controls << r->backButton << r->shareButton << r->moreButton << r->askAgainButton;
             whole << r->toastLbl;
         }},
    };
    const QSize sizes[] = {{375, 812}, {375, 667}, {320, 480}};
    // VF_LAYOUT_CASE=text runs only the cases whose name holds the text (while fixing one).
    const QString only = qEnvironmentVariable("VF_LAYOUT_CASE");
    for (const QSize size : sizes) {
        for (const ScreenCase& c : cases) {
            if (!only.isEmpty() && !QString::fromUtf8(c.name).contains(only)) continue;
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(c.name).arg(size.width()).arg(size.height()).toStdString());
            start(size, c.access);
            QList<QWidget*> controls, whole;
            c.reach(*this, controls, whole);
            if (HasFatalFailure()) return;
            const QStringList problems = problemsOn(window.get(), whole, controls);
            EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
            // Pictures of the screens for the documentation when VF_SCREEN_PICTURES names a folder.
            const QString pictures = qEnvironmentVariable("VF_SCREEN_PICTURES");
            if (c.picture && !pictures.isEmpty())
                window->grab().save(QStringLiteral("%1/%2-%3x%4.png").arg(pictures, c.picture).arg(size.width()).arg(size.height()));
            // A render left running is cancelled as the user would, and ends before the next case.
            for (auto* hud : window->findChildren<platform::ProgressIndicator*>())
                if (hud->isCancelButtonShown()) vf::test::tap(hud->cancelButton());
            EXPECT_TRUE(media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60)));
            settle(100);
        }
    }
}

}  // namespace
}  // namespace vf::app
