// Every screen as a screen reader and a keyboard meet it, at the three phone sizes: each
// control a tap can reach (a button, a tappable picture, a grid cell, anything in the Tab
// order) has a name and a role through Qt's accessibility interface, a control a tap acts on
// offers the press action, and the press does what a tap does; Tab reaches every one of them.
#include "app/app_screens.h"
#include "app/first_page_controller.h"
#include "editor/edit_video_controller.h"
#include "media/render_runner.h"
#include "platform/app_folders.h"
#include "platform/button.h"
#include "platform/collection_view_cell.h"
#include "platform/key_commands.h"
#include "platform/navigation_controller.h"
#include "platform/mail_composer.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/movie_import.h"
#include "platform/url_opener.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/progress_indicator.h"
#include "platform/render_progress.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/key_helpers.h"
#include "platform/tests/ui_helpers.h"
#include "platform/user_defaults.h"
#include "platform/view_tags.h"
#include "platform/alert_controller.h"
#include "platform/window.h"
#include "result/rate_share_controller.h"
#include "testsupport/render_latch.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace vf::app {
namespace {

using platform::test::settle;
using platform::test::typeKey;
using platform::test::waitUntil;

// The result is in window coordinates and not clipped, so it may lie partly or wholly outside the
// window; seen() does the clipping.
QRect inWindow(const QWidget* w, const QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// Walks up from the parent, so a scroll area is not taken for its own container, and stops at the
// nearest one. Null means that nothing between the control and the window scrolls.
const QWidget* scrollViewportOf(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) return area->viewport();
    return nullptr;
}

// childAt gives the deepest child at the point and passes over widgets that are transparent for
// the mouse. So a hit is the control itself, something inside it such as its label, or, for a
// control that lets the mouse through, an ancestor lying behind it.
bool hits(const QWidget* window, QPoint at, const QWidget* w) {
    const QWidget* hit = window->childAt(at);
    return hit && (hit == w || w->isAncestorOf(hit) || (hit->isAncestorOf(w) && w->testAttribute(Qt::WA_TransparentForMouseEvents)));
}

// Whether a person sees `w` now: in the window and not covered (a closed panel waits below
// the window, the tool bar lies under an open panel); a control scrolled out of its strip is
// seen when the strip is.
bool seen(const QWidget* w, const QWidget* window) {
    QRect r = inWindow(w, window);
    if (const QWidget* viewport = scrollViewportOf(w, window)) {
        const QRect port = inWindow(viewport, window);
        // The viewport's parent is the scroll area, so the recursion asks whether the strip itself
        // is seen, and strips nested in others are followed outwards. Only then does an empty
        // overlap with the viewport mean "scrolled away" and count as seen; a partly scrolled
        // control goes on to the hit tests with the part that shows.
        if (!seen(viewport->parentWidget(), window)) return false;
        r = r.intersected(port);
        if (r.isEmpty()) return true;
    }
    r = r.intersected(window->rect());
    if (r.isEmpty()) return false;
    // The probes sit just inside the edges, where a neighbour's border can't answer for the
    // control: a 10x10 control at (0,0) is probed at (4,4) and at the corners of the square from
    // (1,1) to (7,7). One hit is enough, so a partly covered control still counts as seen.
    const QRect inner = r.adjusted(1, 1, -2, -2);
    for (QPoint at : {inner.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
        if (hits(window, at, w)) return true;
    return false;
}

// What a tap acts on.
bool tapTarget(const QWidget* w) {
    // WA_SetCursor is asked for because cursor() otherwise returns the parent's cursor, and every
    // plain child of a tappable picture would count as a tap target too.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const platform::CollectionViewCell*>(w) ||
           w->property("vfPressable").toBool() ||
           (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
}

// Besides naming a control in failure messages, this text is how the press loop finds the control
// again after the screen has been rebuilt. It must therefore hold only what is the same on each
// rebuild, and no addresses or counters.
QString describe(const QWidget* w) {
    QString text = QString::fromUtf8(w->metaObject()->className()) + ' ' + w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) text += " \"" + b->text() + '"';
    if (int tag = platform::viewTag(w)) text += QStringLiteral(" tag %1").arg(tag);
    return text;
}

// The controls of the screen on top (of its progress indicator while one covers it).
QList<QWidget*> controlsOnTop(platform::Window* window) {
    // A visible progress indicator takes the place of the whole screen as the root of the search,
    // so the controls it covers are not listed. Widgets that take Tab focus are listed even when a
    // tap doesn't press them, so that they are checked for a name and a role as well.
    QWidget* top = window->topViewController();
    if (!top) return {};
    for (auto* hud : top->findChildren<platform::ProgressIndicator*>())
        if (hud->isVisible()) top = hud;
    QList<QWidget*> found;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0 || !seen(w, window)) continue;
        if (tapTarget(w) || (w->focusPolicy() & Qt::TabFocus)) found << w;
    }
    return found;
}

// The clips are made once for the suite, while start() builds a fresh photo library, window and
// home screen as often as it is called. The members are public because the free functions and
// lambdas below reach the screens through them.
class AccessibilityTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        clips = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        movie = vf::test::makeClip(*clips / "movie.mov", o);
        o.seconds = 4;  // a render of it waits at a latch while the screen is looked at
        o.width = 640;
        o.height = 360;
        longMovie = vf::test::makeClip(*clips / "long.mov", o);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        ASSERT_FALSE(movie.empty());
        ASSERT_FALSE(longMovie.empty());
        registerAppScreens(board);
        // Presses reach every control: none may open a dialog that waits, a browser or a mail.
        platform::setMovieFileChooser([](QWidget*) { return QString(); });
        platform::setMailComposerProgram(QStringLiteral("/bin/true"));
        platform::setURLOpener([](const QUrl&) { return true; });
        platform::UserDefaults::standard().setString(QStringLiteral("https://example.com/apps"),
                                                     QStringLiteral("moreAppsURL"));
    }
    void TearDown() override {
        // The window goes first, while the hooks and the photo library its screens may use are
        // still in place. The hooks, the shared library, the default and the screen size outlive
        // this fixture, so each is put back for the tests that follow.
        window.reset();
        platform::setMovieFileChooser({});
        platform::setMailComposerProgram({});
        platform::setURLOpener({});
        platform::setSharedPhotoLibrary(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("moreAppsURL"));
        platform::Screen::mainScreen().setSize({375, 812});
    }

    // Can be called again within one test, and the order matters then: the old window goes before
    // its library, and the library before its folder, which is deleted when the new TempDir
    // replaces it. The screen size is set before the window is built.
    void start(QSize size) {
        window.reset();
        platform::setSharedPhotoLibrary(nullptr);
        library.reset();
        libraryDir = std::make_unique<vf::test::TempDir>();
        auto opened = photos::PhotoLibrary::open(*libraryDir / "Library");
        ASSERT_TRUE(opened.ok());
        library = std::move(opened.value());
        ASSERT_TRUE(library->importMovie(movie).ok());
        library->setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
        platform::setSharedPhotoLibrary(library);
        platform::Screen::mainScreen().setSize(size);
        window = std::make_unique<platform::Window>();
        home = new FirstPageController;
        home->setStoryboard(&board);
        window->setRootViewController(new platform::NavigationController(home));
        window->show();
        settle(100);
    }

    // Inputs are set as Qt properties before the screen is presented, so they are there when its
    // view loads. A name the class doesn't declare makes a dynamic property without any error, so
    // the keys must match the declared ones exactly. The checks are EXPECTs because an ASSERT
    // can't be used in a function that returns a value.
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
    QUrl url(const std::filesystem::path& p) const { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

    // Ends a render left running, as the user would, before the next case.
    void cancelRenders() {
        if (window)
            for (auto* hud : window->findChildren<platform::ProgressIndicator*>())
                if (hud->isCancelButtonShown()) hud->cancelButton()->click();
        // The latch is dropped only once the runner is idle, so that a render held at it ends by
        // being cancelled and not by running on. Without a window there is nothing to click, and
        // this only waits.
        EXPECT_TRUE(media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60)));
        renderLatch.reset();
        settle(50);
    }

    std::optional<vf::test::RenderLatch> renderLatch;

    static inline vf::test::TempDir* clips = nullptr;
    static inline std::filesystem::path movie, longMovie;
    std::unique_ptr<vf::test::TempDir> libraryDir;
    std::shared_ptr<photos::PhotoLibrary> library;
    platform::Storyboard board;
    // Declared after the library and the board, so it is destroyed before them even when TearDown
    // has not reset it.
    std::unique_ptr<platform::Window> window;
    FirstPageController* home = nullptr;
};

// `reach` starts from the home screen that start() has just shown and leaves the named screen on
// top, at rest. It runs again for each size and before each further press, so it must not rely on
// a first run.
struct ScreenCase {
    const char* name;
    std::function<void(AccessibilityTest&)> reach;
};

editor::EditVideoController* openEditor(AccessibilityTest& t, const std::filesystem::path& movie) {
    auto* e = qobject_cast<editor::EditVideoController*>(
        t.present(QStringLiteral("EditVideoController"), {{QStringLiteral("editurl"), t.url(movie)}}));
    if (e) waitUntil([&] { return e->mainbuttontag == 10; });
    return e;
}

// The wait outlasts the panel's animation by 250 ms, because a panel still sliding would be probed
// at a place where it doesn't stay. A missing tool ends only this helper; the test notices through
// HasFatalFailure.
void openTool(editor::EditVideoController* e, int tag) {
    auto* tool = platform::viewWithTag(e->editscrollview->contentView(), tag);
    ASSERT_NE(tool, nullptr) << tag;
    platform::pressControl(tool);
    settle(editor::EditVideoController::kPanelAnimationMs + 250);
}

std::vector<ScreenCase> screenCases() {
    return {
        {"home", [](AccessibilityTest&) {}},
        {"picker",
         [](AccessibilityTest& t) {
             // Opened through the home screen's own button rather than present(), so the wait for
             // the end of the transition is repeated here.
             t.home->galleryButton->click();
             auto* picker = t.home->presentedViewController();
             ASSERT_NE(picker, nullptr);
             ASSERT_TRUE(waitUntil([&] { return !picker->isBeingPresented(); }));
             settle(200);
         }},
        {"trim",
         [](AccessibilityTest& t) {
             ASSERT_NE(t.present(QStringLiteral("VideoTrimmingcontroller"), {{QStringLiteral("trimurl"), t.url(t.movie)}}),
                       nullptr);
         }},
        {"editor", [](AccessibilityTest& t) { ASSERT_NE(openEditor(t, t.movie), nullptr); }},
        {"editor, Ratio panel",
         [](AccessibilityTest& t) {
             auto* e = openEditor(t, t.movie);
             ASSERT_NE(e, nullptr);
             openTool(e, 1);
         }},
        {"editor, Magic panel",
         [](AccessibilityTest& t) {
             auto* e = openEditor(t, t.movie);
             ASSERT_NE(e, nullptr);
             openTool(e, 2);
         }},
        {"editor, Colour panel",
         [](AccessibilityTest& t) {
             auto* e = openEditor(t, t.movie);
             ASSERT_NE(e, nullptr);
             e->colourButton->click();
             settle(editor::EditVideoController::kPanelAnimationMs + 250);
         }},
        {"editor, Text panel with a caption",
         [](AccessibilityTest& t) {
             auto* e = openEditor(t, t.movie);
             ASSERT_NE(e, nullptr);
             openTool(e, editor::EditVideoController::kTextToolTag);
             e->textGridDidSelectItem(0);
             settle(300);
         }},
        {"editor, a render under way",
         [](AccessibilityTest& t) {
             auto* e = openEditor(t, t.longMovie);
             ASSERT_NE(e, nullptr);
             openTool(e, 1);
             // A square, so the render has a new picture to make; it waits at a latch while the
             // screen is looked at, however fast the machine.
             auto* square = qobject_cast<platform::Button*>(platform::viewWithTag(e->ratioscrollview->contentView(), 2));
             ASSERT_NE(square, nullptr);
             square->click();
             // The latch has to be in place before Apply is clicked, or a quick render could be
             // over before it is looked at.
             t.renderLatch.emplace(0.05f);
             e->ratioApplyButton->click();
             // A QPointer, since the indicator may be deleted during the wait; the condition then
             // turns false instead of reading a dead widget. Both parts are needed: the cancel
             // button is the control to examine, and the held render keeps the indicator up
             // meanwhile.
             QPointer<platform::ProgressIndicator> hud = platform::ProgressIndicator::indicatorFor(e);
             ASSERT_FALSE(hud.isNull());
             ASSERT_TRUE(waitUntil([&] { return hud && hud->isCancelButtonShown() && t.renderLatch->isHolding(); }, 60000));
         }},
        {"effects",
         [](AccessibilityTest& t) {
             ASSERT_NE(t.present(QStringLiteral("VideoEditController"), {{QStringLiteral("videoURL"), t.url(t.movie)}}),
                       nullptr);
         }},
        {"stickers",
         [](AccessibilityTest& t) {
             ASSERT_NE(t.present(QStringLiteral("StickerController"), {{QStringLiteral("updateurl"), t.url(t.movie)}}),
                       nullptr);
         }},
        {"text entry",
         [](AccessibilityTest& t) { ASSERT_NE(t.present(QStringLiteral("TextEditController"), {}), nullptr); }},
        {"result",
         [](AccessibilityTest& t) {
             auto* r = qobject_cast<result::RateShareController*>(
                 t.present(QStringLiteral("RateShareController"), {{QStringLiteral("sharevideoURL"), t.url(t.movie)}}));
             ASSERT_NE(r, nullptr);
             // Waits for the toast to be all but opaque and for the outcome of the save, so that
             // the screen is examined in its final state.
             ASSERT_TRUE(waitUntil([&] { return r->toastAlpha() > 0.99 && !r->saveOutcomeText().isEmpty(); }, 5000));
         }},
        {"share",
         [](AccessibilityTest& t) {
             ASSERT_NE(t.present(QStringLiteral("ShareController"), {{QStringLiteral("shareurl"), t.url(t.movie)}}), nullptr);
         }},
        {"my videos",
         [](AccessibilityTest& t) {
             // One edited movie, so the grid has a cell to name and press.
             const std::filesystem::path documents = platform::documentsDirectory().toStdString();
             std::filesystem::create_directories(documents);
             // Overwrites, because this case runs many times in one test and the copy from the run
             // before is still there.
             std::filesystem::copy_file(t.movie, documents / "Edited.mov", std::filesystem::copy_options::overwrite_existing);
             ASSERT_NE(t.present(QStringLiteral("MyVideosController"), {}), nullptr);
             // The cells may come after the screen itself; without this wait the grid could be
             // examined while empty.
             ASSERT_TRUE(waitUntil([&] { return t.window->findChild<platform::CollectionViewCell*>() != nullptr; }));
         }},
        {"an alert",
         [](AccessibilityTest& t) {
             auto* alert = platform::AlertController::alertControllerWithTitle(QStringLiteral("Title"), QStringLiteral("Message"));
             alert->addAction({QStringLiteral("OK"), platform::AlertActionStyle::Default, {}});
             alert->addAction({QStringLiteral("Cancel"), platform::AlertActionStyle::Cancel, {}});
             t.home->presentViewController(alert, true);
             ASSERT_TRUE(waitUntil([&] { return !alert->isBeingPresented(); }));
         }},
    };
}

// Whether the press action of `control` did what a tap does: a button clicked, any other
// control got a tap's release at its centre.
class TapWatch : public QObject {
public:
    // Has to be made before the press, as it only counts what happens from then on. A button is
    // judged by its clicked signal, so a press that bypasses the mouse counts too; other controls
    // have no such signal and are watched for the release.
    explicit TapWatch(QWidget* control) : control_(control) {
        if (auto* b = qobject_cast<QAbstractButton*>(control)) clicks_ = std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked);
        else control->installEventFilter(this);
    }
    bool tapped() const { return clicks_ ? clicks_->count() == 1 : released_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ && event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            // Up to 2 pixels off the centre is accepted, as the sum of both axes: in a 44x44
            // control, with its centre at (21,21), a release at (22,22) counts and one at (23,22)
            // doesn't. Once set, the flag stays set.
            released_ = released_ || (m->button() == Qt::LeftButton &&
                                      (m->position().toPoint() - control_->rect().center()).manhattanLength() <= 2);
        }
        // The event goes on to the control, which must still act on it as on a real tap.
        return false;
    }

private:
    // A press may close the screen and delete the control. The result is kept in the spy or the
    // flag, so tapped() can still be asked afterwards.
    QPointer<QWidget> control_;
    std::unique_ptr<QSignalSpy> clicks_;
    bool released_ = false;
};

// For each size and screen this lists the controls on top, checks what each tells a screen reader,
// goes round with Tab and compares the stops with the list, then, at the first size, presses each
// control on a newly reached screen. Problems are collected as text, so one run reports all of a
// screen's faults together.
TEST_F(AccessibilityTest, EveryControlOfEveryScreenHasANameARoleAndAWorkingPressAndTabReachesIt) {
    const QSize sizes[] = {{375, 812}, {375, 667}, {320, 480}};
    // Limits the run to screens whose name contains this text, case included: "panel" runs the
    // four editor panels, and unset runs everything.
    const QString only = qEnvironmentVariable("VF_A11Y_CASE");
    for (const QSize size : sizes) {
        for (const ScreenCase& c : screenCases()) {
            if (!only.isEmpty() && !QString::fromUtf8(c.name).contains(only)) continue;
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(c.name).arg(size.width()).arg(size.height()).toStdString());
            start(size);
            c.reach(*this);
            // An ASSERT inside `reach` leaves only the lambda, so the failure has to be asked for
            // here, before a half-reached screen is examined.
            if (HasFatalFailure()) return;
            const QList<QWidget*> controls = controlsOnTop(window.get());
            // With no controls every check below would pass without having looked at anything.
            EXPECT_FALSE(controls.isEmpty());
            QStringList problems;
            QList<QWidget*> pressable;
            for (QWidget* w : controls) {
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
                if (!iface) {
                    problems << describe(w) + ": no accessible interface";
                    continue;
                }
                if (iface->text(QAccessible::Name).trimmed().isEmpty()) problems << describe(w) + ": no name";
                // Client is the role Qt's plain widget interface reports by default, so it means
                // that nobody gave the control a role.
                if (iface->role() == QAccessible::NoRole || iface->role() == QAccessible::Client)
                    problems << describe(w) + ": no role";
                // A grid is one Tab stop, its cells are reached with the arrow keys.
                if (!(w->focusPolicy() & Qt::TabFocus) && !qobject_cast<platform::CollectionViewCell*>(w))
                    problems << describe(w) + ": not in the Tab order";
                if (tapTarget(w)) {
                    if (!iface->actionInterface() || !iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
                        problems << describe(w) + ": no press action";
                    else
                        pressable << w;
                }
            }
            // Tab goes round every control of the screen that a tap reaches now.
            QList<QWidget*> tabbed;
            // Enough presses for two rounds and a little more, wherever the focus starts: 5
            // controls get 12 presses. Repeated stops are recorded once.
            for (int i = 0; i < controls.size() * 2 + 2; ++i) {
                typeKey(window.get(), Qt::Key_Tab);
                QWidget* focused = window->focusWidget();
                if (focused && !tabbed.contains(focused)) tabbed << focused;
            }
            // Disabled controls are left out because Tab skips them.
            for (QWidget* w : controls)
                if (w->isEnabled() && !tabbed.contains(w) && (w->focusPolicy() & Qt::TabFocus) &&
                    !qobject_cast<platform::CollectionViewCell*>(w))
                    problems << describe(w) + ": Tab never reaches it";
            // The other direction: a stop that isn't in the list belongs to something covered,
            // such as the screen behind an alert.
            for (QWidget* w : tabbed)
                if (!controls.contains(w)) problems << describe(w) + ": Tab reaches it off the top screen";
            EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

            // The press action of each control, each on the screen as it was reached (one size is
            // enough: the press does not depend on the layout).
            if (size == sizes[0]) {
                // Descriptions are kept instead of pointers, because start() destroys the window
                // and with it the widgets in `pressable`.
                QStringList names;
                for (QWidget* w : pressable) names << describe(w);
                for (int i = 0; i < names.size(); ++i) {
                    // The first press uses the screen already reached; each later one needs a new
                    // screen, since the press before may have closed it or opened another. Renders
                    // are cancelled first, while the window with their cancel buttons still
                    // exists.
                    if (i > 0) {
                        cancelRenders();
                        start(size);
                        c.reach(*this);
                        if (HasFatalFailure()) return;
                    }
                    QWidget* w = nullptr;
                    // The first control with the same description is taken.
                    for (QWidget* candidate : controlsOnTop(window.get()))
                        if (describe(candidate) == names[i] && !w) w = candidate;
                    if (!w) {
                        ADD_FAILURE() << names[i].toStdString() << ": gone when the screen was reached again";
                        continue;
                    }
                    // A disabled control ignores a press, so waiting for a tap would fail without
                    // meaning anything.
                    if (!w->isEnabled()) continue;
                    TapWatch watch(w);
                    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
                    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                    // (Qt's own buttons finish a press a moment later, as a click's release.)
                    EXPECT_TRUE(waitUntil([&] { return watch.tapped(); }, 2000))
                        << names[i].toStdString() << ": the press did nothing";
                    settle(20);
                }
            }
            // Also after the last press, so that no render or latch is carried into the next
            // screen.
            cancelRenders();
        }
    }
}

}  // namespace
}  // namespace vf::app
