// The text entry screen driven headless: what the field opens with, what Done hands back and
// in which order, Back, and Done with no editor to answer.
#include "stickers/text_edit_controller.h"

#include "editor/kor_object_protocol.h"
#include "platform/button.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace vf::stickers {
namespace {

using platform::test::settle;
using platform::test::waitUntil;

// Stands in for the editor: records the calls and closes the screen when asked to.
class RecordingEditor : public QObject, public editor::KorObjectProtocol {
    Q_OBJECT
    Q_INTERFACES(vf::editor::KorObjectProtocol)
public:
    explicit RecordingEditor(platform::ViewController* presenter) : presenter_(presenter) {}
    QStringList calls;
    QString text;
    void didfinishObjectViewController(platform::ViewController* controller) override {
        calls << QStringLiteral("didfinishObjectViewController");
        finished = controller;
        presenter_->dismissViewControllerAnimated(true);
    }
    void geturl(const QUrl&) override { calls << QStringLiteral("geturl"); }
    void getimage(const QImage&) override { calls << QStringLiteral("getimage"); }
    void gettext(const QString& t) override {
        calls << QStringLiteral("gettext");
        text = t;
    }
    platform::ViewController* finished = nullptr;

private:
    platform::ViewController* presenter_;
};

class TextEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
        window.activateWindow();
    }
    // Presents the screen with `text` (none: the property is left unset) and `parent`.
    TextEditController* present(const std::optional<QString>& text, QObject* parent) {
        auto* screen = new TextEditController;
        if (text) screen->setProperty("textstr", *text);
        if (parent) screen->setProperty("parent", QVariant::fromValue(parent));
        root->presentViewController(screen, true);
        EXPECT_TRUE(waitUntil([&] { return root->presentedViewController() == screen && !screen->isBeingPresented(); }));
        return screen;
    }
    platform::Window window;
    platform::ViewController* root = nullptr;
};

TEST_F(TextEntryTest, OpensWithTheTextFocusedAndDoneHandsItBackThenAsksToClose) {
    struct Case {
        std::optional<QString> textstr;
        QString typed;  // appended by the user; empty: the field is left as it was
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Happy Birthday!"), QString(), QStringLiteral("Happy Birthday!")},
        {std::nullopt, QString(), QString()},  // nothing set: an empty field, an empty text back
        {QStringLiteral("Line one"), QStringLiteral("\nLine two \u05E9\u05DC\u05D5\u05DD \U0001F389"),
         QStringLiteral("Line one\nLine two \u05E9\u05DC\u05D5\u05DD \U0001F389")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        RecordingEditor editor(root);
        TextEditController* screen = present(c.textstr, &editor);
        EXPECT_EQ(screen->texteditable->toPlainText(), c.textstr.value_or(QString()));
        EXPECT_TRUE(waitUntil([&] { return screen->texteditable->hasFocus(); }));
        if (!c.typed.isEmpty()) screen->texteditable->insertPlainText(c.typed);
        vf::test::tap(screen->doneButton);
        EXPECT_EQ(editor.calls, (QStringList{"gettext", "didfinishObjectViewController"}));
        EXPECT_EQ(editor.text, c.expected);
        EXPECT_EQ(editor.finished, screen);
        // The screen does not close itself: the editor closes it.
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }
}

TEST_F(TextEntryTest, BackClosesTheScreenAndHandsNothingBack) {
    RecordingEditor editor(root);
    TextEditController* screen = present(QStringLiteral("Keep me"), &editor);
    screen->texteditable->insertPlainText(QStringLiteral(" changed"));
    vf::test::tap(screen->backButton);
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    EXPECT_TRUE(editor.calls.isEmpty());
}

TEST_F(TextEntryTest, DoneWithNoEditorOrAGoneEditorDoesNothingAndTheScreenStays) {
    // No parent set.
    TextEditController* screen = present(QStringLiteral("Orphan"), nullptr);
    vf::test::tap(screen->doneButton);
    settle(100);
    EXPECT_EQ(root->presentedViewController(), screen);

    // A parent that is no editor (it does not answer the protocol).
    QObject stranger;
    screen->setParentController(&stranger);
    vf::test::tap(screen->doneButton);
    settle(100);
    EXPECT_EQ(root->presentedViewController(), screen);

    // The editor went away while the screen was open: the screen does not reach for it.
    auto* editor = new RecordingEditor(root);
    screen->setParentController(editor);
    delete editor;
    EXPECT_EQ(screen->parentController(), nullptr);
    vf::test::tap(screen->doneButton);
    settle(100);
    EXPECT_EQ(root->presentedViewController(), screen);

    // Back still closes it.
    vf::test::tap(screen->backButton);
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
}

}  // namespace
}  // namespace vf::stickers

#include "text_edit_controller_test.moc"
