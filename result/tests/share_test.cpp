// The share screen on real desktop services: the looping preview and its play button, Back's
// question, the save into a real photo library with its real outcome and the ad after it, the
// mail composer started with the movie attached, and the open-in menu read from an application
// registry the test writes (its launcher records the file it was started on).
#include "ads/ad_settings.h"
#include "ads/banner_view.h"
#include "platform/activity_view_controller.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/button.h"
#include "platform/desktop_applications.h"
#include "platform/mail_attachments.h"
#include "platform/mail_composer.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/player/player_layer.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"
#include "result/register_screens.h"
#include "result/share_controller.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

#include <chrono>

#include <gtest/gtest.h>

namespace vf::result {
namespace {

namespace fs = std::filesystem;
using photos::AuthorizationStatus;
using platform::AlertController;
using platform::test::settle;
using platform::test::waitUntil;

// fromLocalFile takes the text as a plain path, so characters that mean something in a URL, such
// as the '%' in the crafted attachment name below, stay part of the file name.
QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// Writes an executable shell script.
void writeScript(const fs::path& path, const std::string& body) {
    // A failed ASSERT here returns from this helper alone; the calling test is marked as failed
    // but carries on with its next line.
    QFile f(QString::fromStdString(path.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body + "\n").c_str());
    // Closed before the script is run: the text must have left Qt's buffer, and Linux refuses to
    // execute a file that is still open for writing.
    f.close();
    // Replaces the whole mode, giving the owner read, write and execute and everyone else nothing.
    fs::permissions(path, fs::perms::owner_all);
}

// A file that cannot be opened and an empty file both give an empty string, so a caller that must
// tell them apart checks for existence itself.
QString readText(const fs::path& path) {
    QFile f(QString::fromStdString(path.string()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The (codec_type, channels) of each stream ffprobe finds in `movie`, one "video" / "audio:2" a stream.
std::vector<std::string> streamsOf(const fs::path& movie) {
    // With p=0 the csv output has no section name in front, so a line starts with the codec type:
    // a stereo track reads "audio,2".
    const auto r = test::runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,channels", "-of",
                                     "csv=p=0", movie.string()});
    std::vector<std::string> streams;
    std::string line;
    // The added line break closes the last line even when the output lacks one, because a line is
    // examined when its '\n' is reached. Blank lines match neither prefix and add nothing.
    for (char c : r.output + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("video", 0) == 0) streams.push_back("video");
        // Takes what follows the comma as the channel count: "audio,2" becomes "audio:2". Video is
        // pushed as the bare word, since channels say nothing about it.
        if (line.rfind("audio", 0) == 0) streams.push_back("audio:" + line.substr(line.find(',') + 1));
        line.clear();
    }
    return streams;
}

// Fixture for the share screen. One short movie is made per suite, while the folder, photo
// library, storyboard and window are new for each test. Tests start from `present` or
// `presentMovie`, which put the screen on `root`, and then work its buttons through synthetic taps
// and `waitUntil`.
class ShareTest : public ::testing::Test {
protected:
    // Makes the clip once, since tests read it or copy it but do not change it. OpenInTest calls
    // this again for its own run, which gives `clips` and `movie` new values after the first suite
    // has torn down.
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        movie = test::makeClip(*clips / "finished.mov", o);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        // makeClip's empty path means the clip could not be made; checking here makes each test
        // fail at its start instead of somewhere inside the player.
        ASSERT_FALSE(movie.empty());
        // The fixed screen size is what the layout numbers rest on: the 375 wide preview and the
        // button positions are worked out from it, so it is set before a view is shown.
        platform::Screen::mainScreen().setSize({375, 812});
        auto made = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(made.ok()) << made.error().description;
        // The plain pointer is taken before the move, because afterwards `made` no longer holds
        // the library. The shared slot is the holder from then on, and `library` is valid until
        // TearDown empties that slot.
        library = made.value().get();
        platform::setSharedPhotoLibrary(std::move(made.value()));
        registerScreens(storyboard);
        // Handed to the window on the next line; the fixture has no delete for it.
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
    }
    // These three settings are process-wide, so they are put back here rather than at the end of a
    // test: gtest runs TearDown even after an ASSERT has cut the test short.
    void TearDown() override {
        platform::setSharedPhotoLibrary(nullptr);
        platform::setMailComposerProgram({});
        platform::setMailAttachmentLifetime(std::chrono::hours(1));
    }

    // What "My Videos" does: the screen from the storyboard with `shareurl`, presented.
    ShareController* present(const QUrl& url) {
        // The cast gives null for an unknown identifier or another class. The check uses EXPECT
        // because gtest's ASSERT macros can only return from void functions, hence the separate
        // null return.
        auto* screen = qobject_cast<ShareController*>(storyboard.instantiateViewControllerWithIdentifier("ShareController"));
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        // The movie is passed as a property by name, and before presenting, so the screen has it
        // by the time it is put up.
        screen->setProperty("shareurl", url);
        screen->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
        root->presentViewController(screen, true, [] {});
        // Returns once the transition is over, so a tap in the test meets a screen that is in
        // place. A timeout is reported but the screen is still returned.
        EXPECT_TRUE(waitUntil([&] { return !screen->isBeingPresented(); }));
        return screen;
    }
    ShareController* presentMovie() { return present(fileUrl(movie)); }

    // Also false while there is no player yet, which lets it serve as a waitUntil condition
    // straight after presenting.
    static bool playing(ShareController* s) {
        return s->moviePlayer1 && s->moviePlayer1->timeControlStatus() == playback::TimeControlStatus::Playing;
    }

    // Null when nothing is presented and also when what is presented is no alert, such as the ad
    // or the share sheet, so waiting on this does not take one for the other.
    AlertController* shownAlert(ShareController* s) { return qobject_cast<AlertController*>(s->presentedViewController()); }

    // Waits for an alert on `s` and taps its button titled `title`.
    void tapAlertButton(ShareController* s, const QString& title) {
        // Two conditions: the alert exists, and its own transition has ended, so the button is
        // tapped where it finally sits.
        ASSERT_TRUE(waitUntil([&] { return shownAlert(s) && !shownAlert(s)->isBeingPresented(); }));
        AlertController* alert = shownAlert(s);
        // Buttons are found through the index of their action, so the title is compared on the
        // action and the same index picks the button. With equal titles the first one is tapped.
        for (int i = 0; i < alert->actions().size(); ++i) {
            if (alert->actions()[i].title != title) continue;
            vf::test::tap(alert->buttonForAction(i));
            return;
        }
        // Reached when no title matched. It leaves this helper only, so the test goes on and its
        // next wait will usually fail as well.
        FAIL() << "no button " << title.toStdString();
    }

    static inline test::TempDir* clips = nullptr;
    static inline fs::path movie;
    // Declared before the storyboard and window, and so destroyed after them: the files outlive
    // the screens that show them.
    test::TempDir dir;
    // Not owned; the same library that the screen saves into, kept so a test can set the
    // permission and look at the result.
    photos::PhotoLibrary* library = nullptr;
    platform::Storyboard storyboard;
    platform::Window window;
    platform::ViewController* root = nullptr;
};

TEST_F(ShareTest, LaysOutTheAccentLabelTheSquarePreviewAndThePlayButton) {
    ShareController* s = presentMovie();
    EXPECT_EQ(s->sharelabel->palette().color(QPalette::WindowText),
              QColor::fromRgbF(178 / 255.0f, 2 / 255.0f, 142 / 255.0f, 1.0f));
    EXPECT_EQ(s->shareview->geometry(), QRect(0, 120, 375, 375));
    // The preview sits 20 in from each side of the 375 square: 375 - 2 * 20 = 335.
    EXPECT_EQ(s->avPlayerLayer1->geometry(), QRect(20, 20, 335, 335));
    auto* play = qobject_cast<platform::Button*>(platform::viewWithTag(s, ShareController::kPlayButtonTag));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->size(), QSize(70, 70));
    // Worked out: (375 - 70) / 2 = 152.5, cut to 152 across; down, the share view starts at 120,
    // so 120 + 152.5 = 272.5, cut to 272.
    EXPECT_EQ(play->geometry(), QRect(152, 272, 70, 70)) << "centred on the share view";
    EXPECT_FALSE(play->isSelected());
    ASSERT_TRUE(s->playerItem1 && s->playerItem1->asset());
    EXPECT_EQ(s->playerItem1->asset()->location(), movie.string());
    // The preview shows the movie's pictures (the fixture's test pattern is not flat grey).
    ASSERT_TRUE(waitUntil([&] { return s->avPlayerLayer1->isReadyForDisplay(); }));
    const QImage shown = s->avPlayerLayer1->grab().toImage();
    const QRect picture = s->avPlayerLayer1->videoRect();
    ASSERT_FALSE(picture.isEmpty());
    // Two points on the middle row, 4 pixels inside the left and right edges of the picture. A
    // blank or single-coloured preview would give the same colour twice.
    EXPECT_NE(shown.pixelColor(picture.left() + 4, picture.center().y()), shown.pixelColor(picture.right() - 4, picture.center().y()));
}

TEST_F(ShareTest, ThePreviewLoopsWithoutAPause) {
    ShareController* s = presentMovie();
    ASSERT_TRUE(waitUntil([&] { return playing(s); }));
    // Counted while the screen lives (it outlives this function until the window goes).
    auto pauses = std::make_shared<int>(0);
    // Shared pointers copied into the handlers, since a local int would be gone while the handlers
    // can still be called.
    auto ends = std::make_shared<int>(0);
    // Connected after playback has begun, so pauses during start-up are not counted. Counting from
    // the signal also catches a pause too short for waitUntil's polling to see.
    QObject::connect(s->moviePlayer1.get(), &playback::Player::timeControlStatusChanged, s, [s, pauses] {
        if (s->moviePlayer1->timeControlStatus() == playback::TimeControlStatus::Paused) ++*pauses;
    });
    playback::observePlayerItemDidPlayToEndTime(s, s->playerItem1.get(), [ends](playback::PlayerItem*) { ++*ends; });
    // Twice round the one-second movie: after each end the pictures start over from the top.
    for (int round = 1; round <= 2; ++round) {
        // At least, not exactly: another end may already have been counted by the time the
        // condition is looked at.
        ASSERT_TRUE(waitUntil([&] { return *ends >= round; }, 10000)) << "round " << round;
        // Near the end the picture time is close to 1.0, so dropping under 0.3 shows the jump back
        // to the start, and passing 0.4 next shows that pictures run on instead of freezing on the
        // first one.
        ASSERT_TRUE(waitUntil([&] { return s->moviePlayer1->currentImageTime().seconds() < 0.3; }, 3000));
        ASSERT_TRUE(waitUntil([&] { return s->moviePlayer1->currentImageTime().seconds() > 0.4; }, 5000));
    }
    EXPECT_EQ(*pauses, 0);
    EXPECT_TRUE(playing(s));
}

TEST_F(ShareTest, ThePlayButtonPausesThenResumes) {
    ShareController* s = presentMovie();
    ASSERT_TRUE(waitUntil([&] { return playing(s); }));
    auto* play = qobject_cast<platform::Button*>(platform::viewWithTag(s, ShareController::kPlayButtonTag));
    ASSERT_NE(play, nullptr);
    // The screen starts out playing, so the unselected button carries the pause picture. It is
    // kept to compare with after two taps.
    const QImage pausePicture = play->currentImage();
    struct Step {
        bool selected;
        playback::TimeControlStatus status;
        const char* picture;
    };
    // The steps depend on their order: the first tap goes from playing to paused and selected, the
    // second returns to playing and unselected. The picture name serves only as the trace label.
    for (const Step& step : {Step{true, playback::TimeControlStatus::Paused, "Play"},
                             Step{false, playback::TimeControlStatus::Playing, "Pause"}}) {
        SCOPED_TRACE(step.picture);
        vf::test::tap(play);
        EXPECT_EQ(play->isSelected(), step.selected);
        EXPECT_EQ(s->moviePlayer1->timeControlStatus(), step.status);
        EXPECT_EQ(play->currentImage(), play->image(step.selected ? platform::ControlState::Selected
                                                                  : platform::ControlState::Normal));
    }
    EXPECT_EQ(play->currentImage(), pausePicture);
    // Without this, a button with the same picture for both states would pass all the comparisons
    // above.
    EXPECT_NE(play->image(platform::ControlState::Selected), pausePicture);
    // Paused, the picture stays where it is.
    vf::test::tap(play);
    // The third tap pauses again. The time is read after it, and since a paused clock does not
    // move, the two values can be compared exactly.
    const double at = s->moviePlayer1->currentTime().seconds();
    settle(300);
    EXPECT_EQ(s->moviePlayer1->currentTime().seconds(), at);
}

TEST_F(ShareTest, BackAsksFirstNoStaysPlayingYesCloses) {
    struct Case {
        QString answer;
        bool stays;
    };
    for (const Case& c : {Case{"No", true}, Case{"Yes", false}}) {
        SCOPED_TRACE(c.answer.toStdString());
        // A QPointer becomes null when the screen is destroyed, which is how the test tells that
        // it is really gone and not merely hidden.
        QPointer<ShareController> s = presentMovie();
        ASSERT_TRUE(waitUntil([&] { return playing(s); }));
        vf::test::tap(s->backButton);
        ASSERT_TRUE(waitUntil([&] { return shownAlert(s) != nullptr; }));
        EXPECT_EQ(shownAlert(s)->title(), "Warning!");
        EXPECT_EQ(shownAlert(s)->message(), "All creation will be lost");
        ASSERT_EQ(shownAlert(s)->actions().size(), 2);
        tapAlertButton(s, c.answer);
        if (c.stays) {
            ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
            EXPECT_TRUE(playing(s));
            // The status alone could say playing over a frozen picture, so the picture time must
            // also move on from this sample.
            const double at = s->moviePlayer1->currentImageTime().seconds();
            EXPECT_TRUE(waitUntil([&] { return s->moviePlayer1->currentImageTime().seconds() != at; }));
            EXPECT_EQ(root->presentedViewController(), s.data());
            // "No" leaves the screen up, so the test takes it down itself; the next round presents
            // a new one on the same root.
            s->dismissViewControllerAnimated(false);
            ASSERT_TRUE(waitUntil([&] { return s.isNull(); }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return s.isNull(); }));
            EXPECT_EQ(root->presentedViewController(), nullptr);
        }
    }
}

TEST_F(ShareTest, SaveAddsTheMovieToTheLibraryAndThenShowsTheAd) {
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    ShareController* s = presentMovie();
    // The ad is created some time after the screen appears. It is waited for before saving because
    // the steps after "OK" use it without a null check.
    ASSERT_TRUE(waitUntil([&] { return s->interstitial != nullptr; }));
    vf::test::tap(s->saveButton);
    ASSERT_TRUE(waitUntil([&] { return shownAlert(s) != nullptr; }, 10000));
    EXPECT_EQ(shownAlert(s)->title(), QString());
    EXPECT_EQ(shownAlert(s)->message(), "Video Saved Successfully");

    // The library holds one new video: the whole movie, picture and stereo sound.
    const auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_NEAR(movies[0].duration, 1.0, 0.1);
    EXPECT_EQ(streamsOf(movies[0].fileURL), (std::vector<std::string>{"video", "audio:2"}));
    // The library may store its own file, so the pictures are compared instead of the bytes; above
    // 60 dB the two are practically identical.
    EXPECT_GT(test::moviePsnr(movies[0].fileURL, movie), 60.0);
    EXPECT_FALSE(fs::exists(fs::path(platform::cachesPath("file.mov").toStdString()))) << "no copy on the side";

    // "OK": the full-screen ad; closing it leaves the screen as it was.
    tapAlertButton(s, "OK");
    ASSERT_TRUE(waitUntil([&] { return s->interstitial->presentedScreen() != nullptr; }));
    platform::ViewController* ad = s->interstitial->presentedScreen();
    ASSERT_TRUE(waitUntil([&] { return !ad->isBeingPresented(); }));
    auto* close = ad->findChild<QAbstractButton*>("adCloseButton");
    ASSERT_NE(close, nullptr);
    vf::test::tap(close);
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
    // Gives a second ad or alert time to turn up before checking that nothing is presented.
    settle(200);
    EXPECT_EQ(s->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), s);
}

// A save that cannot happen says why, adds nothing, and "OK" still leads to the ad.
TEST_F(ShareTest, AFailedSaveSaysWhyAndAddsNothing) {
    const fs::path notAMovie = dir / "notes.mov";
    {
        // The block closes the file, so its text is on disk before the screen tries to save it.
        QFile f(QString::fromStdString(notAMovie.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie at all");
    }
    struct Case {
        const char* name;
        AuthorizationStatus status;
        QUrl url;
        QString says;
    };
    const std::vector<Case> cases = {
        {"access denied", AuthorizationStatus::Denied, fileUrl(movie), "chose not to let the app add videos"},
        {"not a movie", AuthorizationStatus::Authorized, fileUrl(notAMovie), "Video not saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library->setAuthorizationStatus(c.status);
        QPointer<ShareController> s = present(c.url);
        vf::test::tap(s->saveButton);
        ASSERT_TRUE(waitUntil([&] { return shownAlert(s) != nullptr; }, 10000));
        const QString message = shownAlert(s)->message();
        // Both messages share this beginning. For the denied case `says` adds the reason to look
        // for; for the broken movie it repeats the beginning.
        EXPECT_TRUE(message.startsWith("Video not saved")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_EQ(s->saveOutcomeText(), message);
        // The cases share one library, so it must still be empty after the second failure too.
        EXPECT_TRUE(library->fetchMovies().empty());
        tapAlertButton(s, "OK");
        // The ad was not waited for earlier in this test, so its pointer is checked as part of the
        // condition.
        ASSERT_TRUE(waitUntil([&] { return s->interstitial && s->interstitial->presentedScreen(); }));
        platform::ViewController* ad = s->interstitial->presentedScreen();
        ASSERT_TRUE(waitUntil([&] { return !ad->isBeingPresented(); }));
        vf::test::tap(ad->findChild<QAbstractButton*>("adCloseButton"));
        ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
        s->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return s.isNull(); }));
    }
}

// The mail composer gets the movie attached through an argument list (no shell: the path's
// spaces and quotes arrive as they are); "Ok", with what happened, follows only when a
// composer took it.
TEST_F(ShareTest, MailHandsTheMovieToTheComposer) {
    // A short lifetime so that the removal of the attached copy can be seen within the test;
    // TearDown sets it back to an hour.
    platform::setMailAttachmentLifetime(std::chrono::milliseconds(300));
    // Quotes, a semicolon, spaces and a command substitution: a shell given this path unquoted
    // would split it and run `true`.
    const fs::path odd = dir / "my \"best\" movie; $(true).mov";
    fs::copy_file(movie, odd);
    const fs::path argsFile = dir / "args.txt";
    struct Case {
        const char* name;
        std::string script;  // empty: the program does not exist
        bool okAlert;
    };
    const std::vector<Case> cases = {
        {"composer takes it", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile.string() + "'\nexit 0", true},
        {"composer fails", "printf failed > '" + argsFile.string() + "'\nexit 3", false},
        {"no composer", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(argsFile);
        // The element's distance from the start of the vector is its index, giving composer-0 to
        // composer-2, so no round finds an earlier round's script. It needs the loop variable to
        // be a reference.
        const fs::path program = dir / (std::string("composer-") + std::to_string(&c - cases.data()));
        if (!c.script.empty()) writeScript(program, c.script);
        platform::setMailComposerProgram(QString::fromStdString(program.string()));
        QPointer<ShareController> s = present(fileUrl(odd));
        vf::test::tap(s->mailButton);
        if (c.okAlert) {
            ASSERT_TRUE(waitUntil([&] { return shownAlert(s) != nullptr; }, 10000));
            EXPECT_EQ(shownAlert(s)->title(), "Mail");
            EXPECT_EQ(shownAlert(s)->message(), "The movie was handed to your mail program.");
            ASSERT_EQ(shownAlert(s)->actions().size(), 1);
            EXPECT_EQ(shownAlert(s)->actions()[0].title, "Ok");
            // A copy under a plain name, in the app's own folder, is attached (the desktop's mail
            // hand-off pastes the name into the mail program's command).
            const QStringList args = readText(argsFile).split('\n', Qt::SkipEmptyParts);
            // The script writes one argument a line, so six lines mean --attach and its path,
            // --subject and its text, --body and its text. A path split at its spaces would give
            // more.
            ASSERT_EQ(args.size(), 6) << args.join(u'|').toStdString();
            EXPECT_EQ(args[0], "--attach");
            const QFileInfo attached(args[1]);
            EXPECT_EQ(attached.fileName(), "my-best-movie-true.mov");
            // Dropping the last path part turns <caches>/Mail/<folder> into <caches>/Mail, so this
            // expects the copy to lie one folder below Mail, not in Mail itself.
            EXPECT_EQ(attached.absoluteDir().absolutePath().section(u'/', 0, -2), platform::cachesPath("Mail"));
            EXPECT_EQ(readText(attached.absoluteFilePath().toStdString()), readText(odd));
            EXPECT_EQ(args.mid(2), (QStringList{"--subject", "My Video", "--body", "Video is attached"}));
            tapAlertButton(s, "Ok");
            // Gone after a while; the movie itself stays.
            EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(attached.absoluteFilePath()); }, 10000));
            EXPECT_TRUE(fs::exists(odd));
        } else {
            // The failing composer writes its file before it exits with 3, so the file proves that
            // it ran. With no program there is nothing to wait for.
            if (!c.script.empty()) {
                ASSERT_TRUE(waitUntil([&] { return fs::exists(argsFile); }, 10000));
            }
            // Leaves time for an alert to appear before its absence is checked.
            settle(400);
            EXPECT_EQ(s->presentedViewController(), nullptr);
        }
        ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
        s->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return s.isNull(); }));
    }
}

// A movie name holding "',attachment='" and another file's path, or a comma, made the mail
// program attach that other file: only plain names reach it.
TEST_F(ShareTest, AttachmentsGoAsPlainNamedCopiesInAFolderOfTheAppsOwn) {
    struct Case { const char* name; const char* plain; };
    // By the expected names, a run of other characters becomes one dash and dashes at either end
    // go: "ünïcode clip" gives "n-code-clip". The ending is kept, and a name with nothing left
    // before it, as in "...mov", becomes "Attachment".
    const Case cases[] = {
        {"clip',attachment='/etc/passwd.mov", "clip-attachment-etc-passwd.mov"},
        {"a,b.mov", "a-b.mov"},
        {"--attach.mov", "attach.mov"},
        {"...mov", "Attachment.mov"},
        {"ünïcode clip.MP4", "n-code-clip.MP4"},
        {"no extension", "no-extension"},
        {"trailing dot.", "trailing-dot"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::plainAttachmentName(QString::fromUtf8(c.name)), c.plain) << c.name;

    const fs::path crafted = dir / "clip',attachment='%2Fetc%2Fpasswd,.mov";
    fs::copy_file(movie, crafted);
    QString why;
    const QString staged = platform::stageMailAttachment(QString::fromStdString(crafted.string()), &why);
    ASSERT_FALSE(staged.isEmpty()) << why.toStdString();
    // The '%' turns into a dash and "2F" stays as letters, so an encoded slash is not decoded into
    // a real one on the way.
    EXPECT_EQ(QFileInfo(staged).fileName(), "clip-attachment-2Fetc-2Fpasswd.mov");
    // The mask leaves the nine ordinary permission bits, so this asks for exactly 0700 on the
    // folder: other users can neither list it nor reach the copy.
    EXPECT_EQ(fs::status(QFileInfo(staged).absolutePath().toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(readText(staged.toStdString()), readText(crafted));
    // Takes the staged copy; the file it was made from has to survive.
    platform::removeMailAttachment(staged);
    EXPECT_FALSE(QFileInfo::exists(staged));
    EXPECT_TRUE(fs::exists(crafted));
}

TEST_F(ShareTest, TheShareSheetOffersTheMovie) {
    ShareController* s = presentMovie();
    vf::test::tap(s->shareSheetButton);
    // Read without waiting, so the sheet has to be presented within the tap itself. The later wait
    // is for its transition, before the button is tapped.
    auto* sheet = qobject_cast<platform::ActivityViewController*>(s->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sharedFile(), QString::fromStdString(movie.string()));
    EXPECT_EQ(sheet->property("subject").toString(), "My Video");
    ASSERT_TRUE(waitUntil([&] { return !sheet->isBeingPresented(); }));
vf::test::tap(    sheet->buttonForAction(sheet->actions().size() - 1));  // Cancel
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
}

// The open-in menu reads the desktop's application registry. The test's own registry: one
// application for MPEG-4 and QuickTime movies whose program writes the file it was given.
// (FAIL inside SetUpTestSuite only reports; the tests then fail on the empty menu.)
class OpenInTest : public ShareTest {
protected:
    // Hides the base class's function of the same name, so the clip is made only because it is
    // called here explicitly.
    static void SetUpTestSuite() {
        ShareTest::SetUpTestSuite();
        registry = new test::TempDir;
        const fs::path home = registry->path() / "home";
        const fs::path system = registry->path() / "system";
        fs::create_directories(home / "applications");
        fs::create_directories(system);
        // The desktop's type database (which file is which type), without its applications.
        if (fs::exists("/usr/share/mime")) fs::create_directory_symlink("/usr/share/mime", system / "mime");
        launched = registry->path() / "launched.txt";
        // printf writes the first argument without a line break, so the recorded text can be
        // compared with the path as it is.
        writeScript(registry->path() / "record-open.sh", "printf '%s' \"$1\" > '" + launched.string() + "'");
        QFile desktop(QString::fromStdString((home / "applications" / "vf-test-viewer.desktop").string()));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        // %f is the desktop entry field that the launcher replaces with the path of one file,
        // which reaches the script as $1.
        desktop.write(("[Desktop Entry]\nType=Application\nName=Test Movie Viewer\nExec=" +
                       (registry->path() / "record-open.sh").string() +
                       " %f\nMimeType=video/mp4;video/quicktime;\nTerminal=false\n")
                          .c_str());
        desktop.close();
        // The registry finds applications by type through the folder's type index, which
        // update-desktop-database writes when an application is installed.
        QFile index(QString::fromStdString((home / "applications" / "mimeinfo.cache").string()));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[MIME Cache]\nvideo/mp4=vf-test-viewer.desktop;\nvideo/quicktime=vf-test-viewer.desktop;\n");
        index.close();
        // Before the first look at the registry, which reads these once.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        savedDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.string()));
        // The system folder holds no applications of its own, so those installed on the machine
        // stay out of the menu and its titles can be checked as an exact list.
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(system.string()));
    }
    static void TearDownTestSuite() {
        // A variable that was not set before comes back as an empty one, which the XDG rules treat
        // the same way. Both are restored before the folders they point to are deleted.
        qputenv("XDG_DATA_HOME", savedDataHome);
        qputenv("XDG_DATA_DIRS", savedDataDirs);
        delete registry;
        ShareTest::TearDownTestSuite();
    }
    static inline test::TempDir* registry = nullptr;
    static inline fs::path launched;
    static inline QByteArray savedDataHome, savedDataDirs;
};

TEST_F(OpenInTest, TheMenuListsTheRegisteredApplicationAndOpensTheMovieInIt) {
    for (const char* name : {"finished.mov", "finished.mp4"}) {
        SCOPED_TRACE(name);
        const fs::path copy = dir / name;
        // The QuickTime round can copy the suite's clip; the MPEG-4 one needs a real file of that
        // kind, so it makes its own.
        if (std::string(name).ends_with(".mp4")) {
            test::ClipOptions o;
            o.seconds = 1;
            ASSERT_FALSE(test::makeClip(copy, o).empty());
        } else {
            fs::copy_file(movie, copy);
        }
        // Otherwise the second round could read the path recorded by the first.
        fs::remove(launched);
        QPointer<ShareController> s = present(fileUrl(copy));
        vf::test::tap(s->openInButton);
        ASSERT_TRUE(waitUntil([&] { return s->openInMenu() != nullptr; }));
        AlertController* menu = s->openInMenu();
        EXPECT_EQ(menu->preferredStyle(), platform::AlertControllerStyle::ActionSheet);
        QStringList titles;
        for (const platform::AlertAction& a : menu->actions()) titles << a.title;
        EXPECT_EQ(titles, (QStringList{"Test Movie Viewer", "Cancel"}));
        tapAlertButton(s, "Test Movie Viewer");
        // The shell creates the file before printf fills it, so existence alone could catch it
        // while still empty.
        ASSERT_TRUE(waitUntil([&] { return fs::exists(launched) && !readText(launched).isEmpty(); }, 10000));
        EXPECT_EQ(readText(launched), QString::fromStdString(copy.string()));
        ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
        s->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return s.isNull(); }));
    }
}

TEST_F(OpenInTest, AMovieNoApplicationOpensGetsAMenuThatSaysSo) {
    const fs::path matroska = dir / "finished.mkv";
    test::ClipOptions o;
    o.seconds = 1;
    ASSERT_FALSE(test::makeClip(matroska, o).empty());
    // Confirms the starting point: the test registry lists MPEG-4 and QuickTime only, so a
    // Matroska file has no application. If it had one, the checks below would fail for a
    // misleading reason.
    ASSERT_TRUE(platform::applicationsForFile(QString::fromStdString(matroska.string())).isEmpty());
    ShareController* s = present(fileUrl(matroska));
    vf::test::tap(s->openInButton);
    ASSERT_TRUE(waitUntil([&] { return s->openInMenu() != nullptr; }));
    EXPECT_EQ(s->openInMenu()->message(), kNoOpenInApplicationText);
    // With nothing to choose from there is a single "OK", in place of the application entry and
    // "Cancel" of the test above.
    ASSERT_EQ(s->openInMenu()->actions().size(), 1);
    tapAlertButton(s, "OK");
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
}

}  // namespace
}  // namespace vf::result
