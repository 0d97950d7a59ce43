// Movies that reach the app from the desktop: a file on the command line, a file handed over by a
// later start of the app, and a file dropped on the home screen or the picker. Each ends in the
// editor showing that movie, or in a message on the home screen.
#include "app/app_delegate.h"
#include "app/app_launch.h"
#include "app/first_page_controller.h"
#include "app/instance_channel.h"
#include "platform/alert_controller.h"
#include "platform/button.h"
#include "platform/navigation_controller.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/tests/ui_helpers.h"
#include "platform/window.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace vf::app {
namespace {

namespace fs = std::filesystem;
using platform::test::waitUntil;

class OpenMovieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        o.width = 160;
        o.height = 120;
        ASSERT_FALSE(test::makeClip(*clips / "first.mov", o).empty());
        ASSERT_FALSE(test::makeClip(*clips / "second.mp4", o).empty());
        std::ofstream(*clips / "notes.mov") << "not a movie";
        // The first bytes of a movie whose index comes first: it claims its whole length.
        o.seconds = 2;
        o.extraOutputArgs = {"-movflags", "+faststart"};
        const fs::path whole = test::makeClip(*clips / "whole.mov", o);
        ASSERT_FALSE(whole.empty());
        fs::copy_file(whole, *clips / "damaged.mov");
        fs::resize_file(*clips / "damaged.mov", std::min<std::uintmax_t>(40 * 1024, fs::file_size(whole) / 2));
    }
    static void TearDownTestSuite() { delete clips; }
    static QString clip(const char* name) { return QString::fromStdString((*clips / name).string()); }

    void SetUp() override {
        auto opened = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(opened.ok());
        library = std::move(opened.value());
        platform::setSharedPhotoLibrary(library);
    }
    void TearDown() override {
        delegate.reset();
        platform::setSharedPhotoLibrary(nullptr);
    }

    void launch(const QString& movie = {}) {
        LaunchOptions options;
        options.screenSize = QSize(375, 812);
        options.seedLibrary = false;
        options.movie = movie;
        delegate = launchApplication(options);
        auto* nav = dynamic_cast<platform::NavigationController*>(delegate->window->rootViewController());
        ASSERT_NE(nav, nullptr);
        home = dynamic_cast<FirstPageController*>(nav->viewControllers().value(0));
        ASSERT_NE(home, nullptr);
    }

    // The editor over the home screen once it is in place and editing `movie`; null when none comes.
    platform::ViewController* editorShowing(const QUrl& movie) {
        platform::ViewController* editor = nullptr;
        waitUntil(
            [&] {
                editor = home->presentedViewController();
                return editor && editor->objectName() != QStringLiteral("alert") && !editor->isBeingPresented() &&
                       editor->property("editurl").toUrl() == movie && editor->isVisible();
            },
            15000);
        return editor && editor->property("editurl").toUrl() == movie ? editor : nullptr;
    }

    platform::AlertController* alertShown() {
        platform::AlertController* alert = nullptr;
        waitUntil(
            [&] {
                alert = dynamic_cast<platform::AlertController*>(home->topPresentedViewController());
                return alert != nullptr;
            },
            15000);
        return alert;
    }

    static void drop(QWidget* target, const QString& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPointF at = QRectF(target->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        // The home screen says where the movie goes while it is dragged over it.
        auto* hint = target->findChild<QLabel*>(QStringLiteral("dropHint"));
        if (dynamic_cast<FirstPageController*>(target)) {
            ASSERT_NE(hint, nullptr);
            EXPECT_TRUE(hint->isVisible());
        }
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        if (hint) {
            EXPECT_FALSE(hint->isVisible());
        }
    }

    static inline test::TempDir* clips = nullptr;
    test::TempDir dir;
    std::shared_ptr<photos::PhotoLibrary> library;
    std::unique_ptr<AppDelegate> delegate;
    FirstPageController* home = nullptr;
};

TEST_F(OpenMovieTest, AFileOnTheCommandLineOpensInTheEditorAndALaterStartHandsItsFileOver) {
    launch(clip("first.mov"));
    ASSERT_NE(editorShowing(QUrl::fromLocalFile(clip("first.mov"))), nullptr);
    // Opened where it is, as a pick is: nothing is copied into the library.
    EXPECT_TRUE(library->fetchMovies().empty());

    // The running app listens; a second start finds it, hands its file over and ends.
    // The socket lives in a folder of the user's own, closed to others (and a short path away).
    const std::filesystem::path run = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    InstanceChannel running((run / "app.socket").c_str());
    ASSERT_TRUE(running.listen());
    QObject::connect(&running, &InstanceChannel::movieHandedOver, qApp,
                     [this](const QString& movie) { openHandedOverMovie(*delegate, movie); });
    InstanceChannel secondStart((run / "app.socket").c_str());
    EXPECT_FALSE(secondStart.listen());  // only one app listens
    std::atomic<int> handedOver{-1};
    std::thread starter([&] { handedOver = secondStart.handOff(clip("second.mp4")) ? 1 : 0; });
    waitUntil([&] { return handedOver >= 0; }, 15000);
    starter.join();
    EXPECT_EQ(handedOver, 1);
    // The editor's edits would go: the user is asked. Keep Editing keeps the first movie.
    auto answer = [&](const QString& title) {
        platform::AlertController* question = alertShown();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->title(), QStringLiteral("Open Another Movie?"));
        for (int i = 0; i < question->actions().size(); ++i) {
            if (question->actions()[i].title == title) {
                vf::test::tap(question->buttonForAction(i));
                return;
            }
        }
        FAIL() << "no " << title.toStdString();
    };
    answer(QStringLiteral("Keep Editing"));
    ASSERT_NE(editorShowing(QUrl::fromLocalFile(clip("first.mov"))), nullptr);
    waitUntil([&] { return !dynamic_cast<platform::AlertController*>(home->topPresentedViewController()); }, 15000);

    openHandedOverMovie(*delegate, clip("second.mp4"));
    answer(QStringLiteral("Open"));
    // One editor, now on the second movie.
    ASSERT_NE(editorShowing(QUrl::fromLocalFile(clip("second.mp4"))), nullptr);
    EXPECT_EQ(home->presentedViewController()->presentedViewController(), nullptr);
}

TEST_F(OpenMovieTest, AFileThatIsNoMovieGetsAMessageOnTheHomeScreen) {
    struct Case {
        const char* file;
        const char* says;
    };
    for (const Case& c : {Case{"notes.mov", "notes.mov"},
                          Case{"damaged.mov", "ends before its last pictures or sound: it is incomplete or damaged"}}) {
        SCOPED_TRACE(c.file);
        launch(clip(c.file));
        platform::AlertController* alert = alertShown();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Can't Open Movie");
        EXPECT_TRUE(alert->message().contains(c.file)) << alert->message().toStdString();
        EXPECT_TRUE(alert->message().contains(c.says)) << alert->message().toStdString();
        EXPECT_EQ(alert->presentingViewController(), home);
        EXPECT_EQ(home->presentedViewController(), alert) << "no editor on it";
        delegate.reset();
        platform::test::settle(50);
    }
}

TEST_F(OpenMovieTest, AMovieDroppedIsImportedAndOpened) {
    struct Case {
        const char* target;  // where it is dropped
        const char* file;
        bool opens;  // else "Import Failed" and the library is unchanged
    };
    const Case cases[] = {
        {"home", "first.mov", true},
        {"picker", "second.mp4", true},
        {"home", "notes.mov", false},
        {"picker", "notes.mov", false},
        {"picker", "damaged.mov", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.file);
        launch();
        const size_t before = library->fetchMovies().size();
        QWidget* target = home;
        if (std::string(c.target) == "picker") {
            vf::test::tap(home->galleryButton);
            auto* picker = dynamic_cast<platform::ImagePickerController*>(home->presentedViewController());
            ASSERT_NE(picker, nullptr);
            ASSERT_TRUE(waitUntil([&] { return !picker->isBeingPresented(); }));
            target = picker;
        }
        drop(target, clip(c.file));
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return library->fetchMovies().size() == before + 1; }, 15000));
            const photos::Asset added = library->fetchMovies().front();
            EXPECT_EQ(added.fileURL.parent_path(), library->folder() / "Movies");
            EXPECT_NEAR(added.duration, 1.0, 0.1);
            ASSERT_NE(editorShowing(QUrl::fromLocalFile(QString::fromStdString(added.fileURL.string()))), nullptr);
        } else {
            platform::AlertController* alert = alertShown();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "Import Failed");
            EXPECT_TRUE(alert->message().contains(c.file)) << alert->message().toStdString();
            EXPECT_EQ(library->fetchMovies().size(), before);
        }
        delegate.reset();
        platform::test::settle(50);
    }
}

}  // namespace
}  // namespace vf::app
