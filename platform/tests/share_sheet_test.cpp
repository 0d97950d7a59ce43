// The share sheet on a real movie file: a saved copy is the same bytes (also over an existing
// file, and onto itself), the default player and the folder are opened with the right
// addresses, the clipboard holds the file's URI, and every failure is told to the user.
#include "platform/activity_view_controller.h"
#include "platform/tests/ui_helpers.h"
#include "platform/url_opener.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

using test::waitUntil;

// Reads the raw bytes, with no text conversion. A file that can't be opened gives the same empty
// array as an empty one, so a test that compares two results must first know that one of them has
// content.
QByteArray bytesOf(const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates whatever was there, and the destructor closes the file, so the text is on
// disk when this returns. ASSERT_TRUE leaves just this function: the calling test carries on after
// a failed open.
void writeText(const std::filesystem::path& file, const QByteArray& text) {
    QFile f(QString::fromStdString(file.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

class ShareSheetTest : public ::testing::Test {
protected:
    // The clip is encoded once and shared by the whole suite, so a case must leave it unchanged.
    // One that writes to its source file makes its own copy in `dir` first.
    static void SetUpTestSuite() {
        clips = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        movie = vf::test::makeClip(*clips / "movie.mov", o);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs without a
        // clip.
        ASSERT_FALSE(movie.empty());
        root = new ViewController;
        window.setRootViewController(root);
        window.show();
        // The hook reads `openerAnswer` at each call, so a case can change the answer between two
        // actions without installing the hook again. The same goes for `defaultApplication` in the
        // finder below.
        setURLOpener([this](const QUrl& url) {
            opened << url;
            return openerAnswer;
        });
        // A desktop with a movie player and a file manager, unless a case says otherwise.
        setDefaultApplicationFinder([this](const QString&) { return defaultApplication; });
    }
    // Both hooks are set through free functions and capture `this`. They have to be replaced
    // before the fixture is destroyed, or a later call would reach a dead object.
    void TearDown() override {
        setURLOpener({});
        setDefaultApplicationFinder({});
    }

    // Presents a sheet for `file`, taps the action titled `title` and waits for its outcome.
    std::optional<ActivityOutcome> runAction(const QString& file, ActivityType type,
                                             ActivityViewController::SaveLocationChooser chooser = {}) {
        auto* sheet = new ActivityViewController({QUrl::fromLocalFile(file)});
        // The wait below watches `outcome`, not `reported`: a cancelled sheet reports an empty
        // type, so an empty `reported` could mean either a cancel or a handler that has not run.
        std::optional<ActivityOutcome> outcome;
        std::optional<ActivityType> reported;
        sheet->setCompletionWithItemsHandler([&](std::optional<ActivityType> t, const ActivityOutcome& o) {
            reported = t;
            outcome = o;
        });
        // The chooser takes the place of the file dialog, which nobody could answer in a test. It
        // has to be in place before the button is tapped.
        if (chooser) sheet->setSaveLocationChooser(std::move(chooser));
        root->presentViewController(sheet, true);
        // The sheet slides in with an animation, so the tap waits until the presentation is over.
        waitUntil([&] { return !sheet->isBeingPresented(); });
        // buttonForAction() takes a position in actions(), so the type is turned into one through
        // its title: "Show in folder", for example, is at index 2.
        int index = -1;
        for (int i = 0; i < sheet->actions().size(); ++i)
            if (sheet->actions()[i].title == ActivityViewController::titleFor(type)) index = i;
        // ASSERT macros return void and can't be used in a function with a result. EXPECT records
        // the failure, and the empty optional then stops the caller at its own
        // ASSERT_TRUE(outcome).
        EXPECT_GE(index, 0);
        if (index < 0) return std::nullopt;
        vf::test::tap(sheet->buttonForAction(index));
        // waitUntil raises 5000 to its floor of 30000 ms. If the time runs out, the outcome is
        // still empty and is returned that way.
        waitUntil([&] { return outcome.has_value(); }, 5000);
        // An empty optional equals no type, so this also fails if the sheet reported a cancel
        // instead of the tapped action.
        EXPECT_EQ(reported, type);
        return outcome;
    }

    // The alert shown over the screen after a failed action: its title and message.
    std::pair<QString, QString> failureAlert() {
        // Waiting for the alert's type, not for just any presented screen, skips the moment when
        // the sheet is still closing. Success notices such as "Copied" are alerts too and are read
        // through this helper as well.
        waitUntil([&] { return dynamic_cast<AlertController*>(root->presentedViewController()) != nullptr; });
        auto* alert = dynamic_cast<AlertController*>(root->presentedViewController());
        if (!alert) return {};
        return {alert->title(), alert->message()};
    }

    static inline vf::test::TempDir* clips = nullptr;
    static inline std::filesystem::path movie;
    vf::test::TempDir dir;
    Window window;
    ViewController* root = nullptr;
    QList<QUrl> opened;
    bool openerAnswer = true;
    QString defaultApplication = QStringLiteral("player.desktop");
};

TEST_F(ShareSheetTest, OffersTheFourDesktopActionsForTheOneMovie) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(movie.string()));
    ActivityViewController sheet({url});
    EXPECT_EQ(sheet.activityItems(), QList<QUrl>{url});
    EXPECT_EQ(sheet.sharedFile(), url.toLocalFile());
    QStringList titles;
    for (const AlertAction& a : sheet.actions()) titles << a.title;
    // The order matters as well as the wording, because buttons are looked up by their position in
    // this list.
    EXPECT_EQ(titles, (QStringList{"Save a copy...", "Open with the default player", "Show in folder", "Copy", "Cancel"}));
}

TEST_F(ShareSheetTest, SaveACopyWritesTheSameBytesAndReplacesAnExistingFileWhole) {
    const QByteArray original = bytesOf(movie);
    // Guards the comparisons below: bytesOf gives an empty array for an unreadable file, and two
    // empty arrays would count as equal.
    ASSERT_GT(original.size(), 1000);
    const std::filesystem::path target = dir / "copy of movie.mov";
    // These 41 bytes must be gone afterwards. `dir` is new for each test and the movie lives in
    // `clips`, so the target is the one entry expected in the folder at the end.
    writeText(target, "an older file that is longer than nothing");

    QString suggested;
    auto outcome = runAction(QString::fromStdString(movie.string()), ActivityType::SaveCopy,
                             [&](QWidget*, const QString& s) {
                                 suggested = s;
                                 return QString::fromStdString(target.string());
                             });
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->completed) << outcome->error.toStdString();
    EXPECT_TRUE(suggested.endsWith("/movie.mov")) << suggested.toStdString();  // the dialog starts at the movie's name
    EXPECT_EQ(bytesOf(target), original);
    EXPECT_EQ(bytesOf(movie), original);
    // Nothing but the copy is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The user is told where the copy went.
    const auto [title, message] = failureAlert();
    EXPECT_EQ(title, "Copy Saved");
    EXPECT_TRUE(message.contains(QString::fromStdString(target.string()))) << message.toStdString();
}

TEST_F(ShareSheetTest, SavingACopyOntoTheMovieItselfKeepsIt) {
    const std::filesystem::path own = dir / "own.mov";
    // Works on a private copy, so a save that damaged its source could not spoil the shared clip
    // for other cases.
    std::filesystem::copy_file(movie, own);
    const QString path = QString::fromStdString(own.string());
    // Called directly, without a sheet or alert. Source and target are one path: a copy that
    // truncated the target before reading the source would lose the movie, which the byte
    // comparison would show.
    const ActivityOutcome outcome = saveCopyOfFile(path, path);
    EXPECT_TRUE(outcome.completed) << outcome.error.toStdString();
    EXPECT_EQ(bytesOf(own), bytesOf(movie));
}

TEST_F(ShareSheetTest, CancellingTheFileDialogWritesNothingAndSaysNothing) {
    auto outcome = runAction(QString::fromStdString(movie.string()), ActivityType::SaveCopy,
                             [](QWidget*, const QString&) { return QString(); });
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->completed);
    // A cancel is `completed` false with an empty error; a failure is `completed` false with an
    // error text. The error is what tells the two apart.
    EXPECT_TRUE(outcome->error.isEmpty());
    // There is no condition to wait for when nothing should happen, so this gives an unwanted
    // alert 100 ms to appear, well over the 30 ms transitions set in main().
    test::settle(100);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "no failure alert for a cancel";
}

TEST_F(ShareSheetTest, AFailedCopyLeavesTheTargetAsItWasAndSaysSo) {
    // The parent folder is never created, so no file can be written at this path.
    const std::filesystem::path target = dir / "no such folder" / "copy.mov";
    auto outcome = runAction(QString::fromStdString(movie.string()), ActivityType::SaveCopy,
                             [&](QWidget*, const QString&) { return QString::fromStdString(target.string()); });
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->completed);
    EXPECT_FALSE(outcome->error.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(target));
    const auto [title, message] = failureAlert();
    EXPECT_EQ(title, "Could Not Save a Copy");
    EXPECT_EQ(message, outcome->error);
}

TEST_F(ShareSheetTest, OpenWithTheDefaultPlayerOpensTheFile) {
    auto outcome = runAction(QString::fromStdString(movie.string()), ActivityType::OpenWithDefaultApplication);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->completed) << outcome->error.toStdString();
    // Comparing the whole list also proves that the opener was called exactly once.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(movie.string()))});
}

// The loop at the end accepts an empty `opened`: where a file manager answers on the session bus,
// the URL opener may not be used, and `completed` is then the check that counts.
TEST_F(ShareSheetTest, ShowInFolderShowsTheMoviesFolder) {
    auto outcome = runAction(QString::fromStdString(movie.string()), ActivityType::ShowInFolder);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->completed) << outcome->error.toStdString();
    // Without a file manager on the session bus (as in tests) the folder itself is opened.
    for (const QUrl& url : opened)
        EXPECT_EQ(url, QUrl::fromLocalFile(QString::fromStdString(movie.parent_path().string())));
}

TEST_F(ShareSheetTest, CopyPutsTheFileOnTheClipboardAsAURI) {
    // The clipboard belongs to the application, not the fixture, so content left by an earlier
    // test could otherwise satisfy the checks.
    QGuiApplication::clipboard()->clear();
    auto outcome = runAction(QString::fromStdString(movie.string()), ActivityType::CopyToClipboard);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->completed) << outcome->error.toStdString();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(movie.string()));
    EXPECT_EQ(data->urls(), QList<QUrl>{url});
    EXPECT_EQ(data->text(), url.toString());
    // File managers of the GNOME family read this format: a first line with the operation, "copy"
    // or "cut", then the URIs. With "cut" a paste would move the movie away.
    EXPECT_TRUE(data->data("x-special/gnome-copied-files").startsWith("copy\n"));
    // And it says so.
    const auto [title, message] = failureAlert();
    EXPECT_EQ(title, "Copied");
    EXPECT_EQ(message, "\"movie.mov\" is on the clipboard: paste it into a folder or a message.");
}

// The sheet closes as Cancel does on Escape and on a click outside its card (through the
// window, where a person clicks); a click on the card's own text does not close it.
TEST_F(ShareSheetTest, EscapeOrAClickOutsideClosesTheSheet) {
    enum class How { Escape, ClickOutside };
    for (const How how : {How::Escape, How::ClickOutside}) {
        SCOPED_TRACE(how == How::Escape ? "Escape" : "click outside");
        auto* sheet = new ActivityViewController({QUrl::fromLocalFile(QString::fromStdString(movie.string()))});
        // Starts with a type on purpose. The final comparison with nullopt can then pass only if
        // the handler ran and overwrote it.
        std::optional<ActivityType> reported{ActivityType::SaveCopy};
        bool answered = false;
        sheet->setCompletionWithItemsHandler([&](std::optional<ActivityType> t, const ActivityOutcome& o) {
            reported = t;
            answered = !o.completed;
        });
        root->presentViewController(sheet, true);
        ASSERT_TRUE(waitUntil([&] { return !sheet->isBeingPresented() && sheet->isVisible(); }));
        QWidget* card = sheet->buttonForAction(0)->parentWidget();
        ASSERT_NE(card, nullptr);
        // The card's message is no way out.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, card->mapTo(&window, QPoint(card->width() / 2, 8)));
        // A click that wrongly closed the sheet would need time to take effect, so the check comes
        // after a pause longer than the transition.
        test::settle(100);
        EXPECT_EQ(root->presentedViewController(), sheet);
        if (how == How::Escape) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&window),
                            Qt::Key_Escape);
        } else {
            const QPoint outside(window.width() / 2, 4);
            // childAt returns the deepest widget at the point. Getting the sheet itself proves
            // that neither the card nor a control lies under the coming click.
            ASSERT_EQ(window.childAt(outside), sheet) << "the dimmed screen around the card";
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, outside);
        }
        // The next pass presents a new sheet on the same root, so this one has to be fully gone
        // first.
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
        EXPECT_TRUE(answered);
        EXPECT_EQ(reported, std::nullopt) << "as Cancel";
    }
}

// Every action on a movie that has gone, and opening with no application, say so in an alert.
TEST_F(ShareSheetTest, FailuresAreToldToTheUser) {
    const QString gone = QString::fromStdString((dir / "gone.mov").string());
    struct Case {
        ActivityType type;
        QString file;
        bool openerWorks;
        QString defaultApplication;  // empty: the desktop has none for the file's type
        QString title;
        QString messagePart;
    };
    const QString present = QString::fromStdString(movie.string());
    // The rows with `gone` keep the opener and the player working, so the missing file is the one
    // thing that can fail. The rows with `present` break a single part of the desktop each.
    const std::vector<Case> cases = {
        {ActivityType::SaveCopy, gone, true, "player.desktop", "Could Not Save a Copy", "no longer exists"},
        {ActivityType::OpenWithDefaultApplication, gone, true, "player.desktop", "Could Not Open the Movie", "no longer exists"},
        {ActivityType::ShowInFolder, gone, true, "player.desktop", "Could Not Show the Movie", "no longer exists"},
        {ActivityType::CopyToClipboard, gone, true, "player.desktop", "Could Not Copy the Movie", "no longer exists"},
        {ActivityType::OpenWithDefaultApplication, present, false, "player.desktop", "Could Not Open the Movie", "No application"},
        // The desktop would start its opener and then find nothing to open the file with.
        {ActivityType::OpenWithDefaultApplication, present, true, "", "Could Not Open the Movie", "No application"},
        {ActivityType::ShowInFolder, present, true, "", "Could Not Show the Movie", "No file manager"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ActivityViewController::titleFor(c.type).toStdString());
        openerAnswer = c.openerWorks;
        defaultApplication = c.defaultApplication;
        // The SaveCopy row needs a destination: an empty answer would count as a cancel and raise
        // no alert. The later check on copy.mov shows that a missing source leaves no file behind.
        auto outcome = runAction(c.file, c.type, [&](QWidget*, const QString&) {
            return QString::fromStdString((dir / "copy.mov").string());
        });
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->completed);
        const auto [title, message] = failureAlert();
        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(message.contains(c.messagePart)) << message.toStdString();
        EXPECT_FALSE(std::filesystem::exists(dir / "copy.mov"));
        // Dismiss the alert before the next case.
        auto* alert = dynamic_cast<AlertController*>(root->presentedViewController());
        ASSERT_NE(alert, nullptr);
        // An alert left open would be picked up by failureAlert() in the next case and judged
        // against the wrong row.
        vf::test::tap(alert->buttonForAction(0));
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }
}

}  // namespace
}  // namespace vf::platform
