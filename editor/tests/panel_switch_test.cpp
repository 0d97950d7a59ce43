// The editor's panels as one screen, at 320 x 480, tapped through the window: opening a tool
// while another panel is up closes that panel as its Cancel does, and the panel asked for is
// on top, taking the taps on its strip and its Cancel.
#include "editor/edit_video_controller.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/crop_view.h"
#include "platform/screen.h"
#include "platform/sticker_view.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;
using platform::test::waitUntil;

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

enum class Tool { Ratio, Magic, Colour, Text };
const char* nameOf(Tool t) {
    switch (t) {
    case Tool::Ratio: return "Ratio";
    case Tool::Magic: return "Magic";
    case Tool::Colour: return "Colour";
    case Tool::Text: return "Text";
    }
    return "?";
}

// What one tool shows while its panel is open.
struct Panel {
    QWidget* panel;
    const LayoutConstraint* constraint;
    QWidget* preview;  // the player for the colour panel
    platform::Button* cancel;
};

Panel panelOf(EditVideoController* e, Tool t) {
    switch (t) {
    case Tool::Ratio: return {e->ratioview, &e->ratioViewBottomConstraint, e->showratioview, e->ratioCancelButton};
    case Tool::Magic: return {e->gifview, &e->magicViewBottomConstraint, e->showgifview, e->gifCancelButton};
    case Tool::Colour: return {e->filterview, &e->filterViewBottomConstraint, e->playerview, e->filterCancelButton};
    case Tool::Text:
        return {e->Stickertextview, &e->stickerTextViewBottomConstraint, e->showtextview, e->textDownButton};
    }
    return {};
}

bool isUp(EditVideoController* e, const Panel& p) { return p.panel->geometry().bottom() == e->editscrollview->y() - 1; }
bool isDown(EditVideoController* e, const Panel& p) { return p.panel->geometry().top() >= e->height() - 1; }

class PanelSwitchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        landscape = test::makeClip(*clips / "landscape.mp4", o);
        ASSERT_FALSE(landscape.empty());
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        platform::Screen::mainScreen().setSize(QSize(320, 480));
        window = std::make_unique<platform::Window>();
        board.registerViewController("RateShareController", [] { return new platform::ViewController; });
        root = new platform::ViewController;
        window->setRootViewController(root);
        window->show();
    }
    void TearDown() override {
        window.reset();
        platform::Screen::mainScreen().setSize(QSize(375, 812));
    }

    EditVideoController* open(const fs::path& movie) {
        auto* editor = new EditVideoController;
        editor->setStoryboard(&board);
        editor->setProperty("editurl", fileUrl(movie));
        root->presentViewController(editor, true);
        EXPECT_TRUE(waitUntil([&] { return editor->mainbuttontag == 10 && !editor->isBeingPresented(); }));
        return editor;
    }

    // Opens a tool by a tap on its button and waits until its panel is all the way up.
    void openTool(EditVideoController* e, Tool t) {
        platform::Button* button = e->colourButton;
        if (t != Tool::Colour) {
            const int tag = t == Tool::Ratio ? 1 : t == Tool::Magic ? 2 : EditVideoController::kTextToolTag;
            button = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
            ASSERT_NE(button, nullptr);
            e->editscrollview->ensureWidgetVisible(button);
        }
        ASSERT_TRUE(vf::test::tap(button)) << nameOf(t);
        ASSERT_TRUE(waitUntil([&] { return isUp(e, panelOf(e, t)); })) << nameOf(t);
    }

    // Saves what the window shows when screenshots are asked for (VF_SCREENS_DIR).
    void shoot(const QString& step) {
        const QString dir = qEnvironmentVariable("VF_SCREENS_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        window->grab().save(dir + QStringLiteral("/editor-panels-%1-320x480.png").arg(step));
    }

    static test::TempDir* clips;
    static fs::path landscape;
    platform::Storyboard board;
    std::unique_ptr<platform::Window> window;
    platform::ViewController* root = nullptr;
};
test::TempDir* PanelSwitchTest::clips = nullptr;
fs::path PanelSwitchTest::landscape;

TEST_F(PanelSwitchTest, OpeningAToolClosesTheOpenPanelAndPutsItsOwnOnTop) {
    struct Case {
        Tool first, second;
    };
    const Case cases[] = {
        {Tool::Text, Tool::Ratio},  {Tool::Colour, Tool::Ratio}, {Tool::Ratio, Tool::Magic},
        {Tool::Magic, Tool::Colour}, {Tool::Ratio, Tool::Text},  {Tool::Text, Tool::Colour},
        {Tool::Colour, Tool::Text},  {Tool::Magic, Tool::Ratio}, {Tool::Text, Tool::Magic},
    };
    auto* e = open(landscape);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.first)) + " then " + nameOf(c.second));
        openTool(e, c.first);
        if (c.first == Tool::Text) e->stickertextcollection->selectItemAtIndexPath(0);  // a template placed
        openTool(e, c.second);
        const Panel first = panelOf(e, c.first), second = panelOf(e, c.second);
        ASSERT_TRUE(waitUntil([&] { return isDown(e, first); }));

        // Only the panel asked for is open, its preview shows and the other's does not.
        for (Tool t : {Tool::Ratio, Tool::Magic, Tool::Colour, Tool::Text}) {
            EXPECT_EQ(panelOf(e, t).constraint->constant <= 0, t == c.second) << nameOf(t);
        }
        EXPECT_TRUE(second.preview->isVisible());
        if (first.preview != e->playerview) {
            EXPECT_FALSE(first.preview->isVisible());
        }
        const int tags[] = {1, 2, 4, 6};
        EXPECT_EQ(e->mainbuttontag, tags[int(c.second)]);

        // A tap in the middle of the ratio strip chooses a ratio.
        if (c.second == Tool::Ratio) {
            const QRect strip = e->ratioscrollview->geometry();
            const QPoint middle = e->ratioview->mapTo(window.get(), strip.center());
            QWidget* hit = window->childAt(middle);
            EXPECT_TRUE(hit && e->ratioscrollview->isAncestorOf(hit));
            EXPECT_TRUE(vf::test::reachable(e->ratioApplyButton));
        }
        shoot(QStringLiteral("%1-then-%2").arg(nameOf(c.first), nameOf(c.second)).toLower());

        // Its Cancel takes the tap and leaves the player showing, with nothing pending.
        ASSERT_TRUE(vf::test::tap(second.cancel));
        ASSERT_TRUE(waitUntil([&] { return isDown(e, second); }));
        EXPECT_TRUE(e->playerview->isVisible());
        EXPECT_FALSE(e->showratioview->isVisible());
        EXPECT_FALSE(e->showgifview->isVisible());
        EXPECT_FALSE(e->showtextview->isVisible());
        EXPECT_EQ(e->mainbuttontag, EditVideoController::kNothingPendingTag);
    }
}

TEST_F(PanelSwitchTest, TemplateCaptionWaitsOnItsLayerWhileAnotherToolIsOpen) {
    auto* e = open(landscape);
    openTool(e, Tool::Text);
    e->stickertextcollection->selectItemAtIndexPath(0);
    openTool(e, Tool::Ratio);
    ASSERT_TRUE(vf::test::tap(e->ratioCancelButton));
    ASSERT_TRUE(waitUntil([&] { return isDown(e, panelOf(e, Tool::Ratio)); }));
    // Nothing of the caption shows over the player while the Text panel is away ...
    EXPECT_TRUE(e->playerview->findChildren<platform::StickerView*>().isEmpty());
    EXPECT_FALSE(e->showtextview->isVisible());
    // ... and the Text panel finds it where it was.
    openTool(e, Tool::Text);
    const auto captions = e->mergetextview->findChildren<platform::StickerView*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(captions.size(), 1);
    EXPECT_TRUE(captions.first()->isVisible());
}

}  // namespace
}  // namespace vf::editor
