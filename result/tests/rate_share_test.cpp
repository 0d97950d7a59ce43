// The result screen: one new library video per presentation (after the access question on
// first use), none when access is refused, a toast that says what the save really did on its
// timeline, the player with controls that pauses when the screen goes, the share sheet, the
// more-apps button and Back.
#include "platform/activity_view_controller.h"
#include "platform/alert_controller.h"
#include "platform/button.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/photo_access_prompt.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "platform/player/player_view_controller.h"
#include "result/finished_movies.h"
#include "result/rate_share_controller.h"
#include "result/register_screens.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QAbstractButton>
#include <cmath>
#include <QElapsedTimer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace vf::result {
namespace {

using photos::AuthorizationStatus;
using platform::test::waitUntil;

// Each test gets an empty photo library, a plain root controller in a shown window and an opener
// that records addresses. The two-second clip is shared by the whole suite.
class RateShareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 2;
        movie = vf::test::makeClip(*clips / "finished.mov", o);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        ASSERT_FALSE(movie.empty());
        auto made = photos::PhotoLibrary::open(dir.path() / "Library");
        ASSERT_TRUE(made.ok()) << made.error().description;
        // Taken before the value is moved into the shared library below, which holds the library
        // from then on; the tests use this pointer to set the access status and to count the saved
        // movies.
        library = made.value().get();
        // The controller is looked up when the question comes up, not now: `root` is still null at
        // this point, and by then the result screen is the topmost one, so the alert is presented
        // on it.
        library->setAuthorizationPrompt(platform::makeAlertAuthorizationPrompt([this] { return root->topPresentedViewController(); }));
        platform::setSharedPhotoLibrary(std::move(made.value()));
        registerScreens(storyboard);
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
        // Stands in for the desktop's browser: addresses are recorded and reported as opened.
        platform::setURLOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override {
        // The opener captured this fixture, so it must be removed before the fixture is destroyed.
        platform::setURLOpener({});
        platform::setSharedPhotoLibrary(nullptr);
    }

    // What the editor does: the screen from the storyboard, `sharevideoURL`, presented.
    RateShareController* present(const QUrl& url) {
        platform::ViewController* screen = storyboard.instantiateViewControllerWithIdentifier("RateShareController");
        auto* result = qobject_cast<RateShareController*>(screen);
        EXPECT_NE(result, nullptr);
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and null is returned.
        if (!result) return nullptr;
        // The movie has to be set before the screen is presented, because presenting it starts
        // playback and the save.
        screen->setProperty("sharevideoURL", url);
        screen->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
        root->presentViewController(screen, true, [] {});
        return result;
    }
    RateShareController* presentMovie() { return present(QUrl::fromLocalFile(QString::fromStdString(movie.string()))); }

    // Answers the access question with `button` ("Allow" or "Don't Allow").
    void answerAccessQuestion(RateShareController* screen, const QString& button) {
        // The question does not have to be up when presentMovie returns, so the helper waits for
        // an alert to appear on the result screen.
        ASSERT_TRUE(waitUntil([&] {
            return qobject_cast<platform::AlertController*>(screen->presentedViewController()) != nullptr;
        }));
        auto* alert = qobject_cast<platform::AlertController*>(screen->presentedViewController());
        // Lets the alert finish appearing before its button is tapped.
        waitUntil([&] { return !alert->isBeingPresented(); });
        // The button is found by its title, so the order of the actions does not matter. If no
        // title matches, nothing is tapped and the caller's wait for the outcome runs out.
        for (int i = 0; i < alert->actions().size(); ++i)
            if (alert->actions()[i].title == button) vf::test::tap(alert->buttonForAction(i));
    }

    // True means that the save has ended, not that it succeeded: the text is filled in for a
    // refusal as well, so callers check what it says.
    bool saveFinished(RateShareController* screen, int ms = 10000) {
        return waitUntil([&] { return !screen->saveOutcomeText().isEmpty(); }, ms);
    }

    // Returns once the screen has been deleted, so `screen` must not be used afterwards.
    void back(RateShareController* screen) {
        QPointer<RateShareController> guard(screen);
        vf::test::tap(screen->backButton);
        ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    }

    static inline vf::test::TempDir* clips = nullptr;
    static inline std::filesystem::path movie;
    vf::test::TempDir dir;
    photos::PhotoLibrary* library = nullptr;
    platform::Storyboard storyboard;
    platform::Window window;
    platform::ViewController* root = nullptr;
    QList<QUrl> opened;
};

// The second presentation has no answering step. If the question came up again, the save would
// wait for it and saveFinished would time out.
TEST_F(RateShareTest, AsksForAccessOnFirstUseThenSavesOneNewVideoPerPresentation) {
    ASSERT_EQ(library->authorizationStatus(), AuthorizationStatus::NotDetermined);
    RateShareController* first = presentMovie();
    answerAccessQuestion(first, "Allow");
    ASSERT_TRUE(saveFinished(first));
    EXPECT_EQ(first->saveOutcomeText(), kSavedToastText);
    auto movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(movies[0].mediaType, photos::MediaType::Video);
    // The clip lasts two seconds; anything from 1.9 to 2.1 is accepted.
    EXPECT_NEAR(movies[0].duration, 2.0, 0.1);
    back(first);

    // The same movie again: a second, separate asset, and no second question.
    RateShareController* second = presentMovie();
    ASSERT_TRUE(saveFinished(second));
    EXPECT_EQ(second->saveOutcomeText(), kSavedToastText);
    EXPECT_FALSE(qobject_cast<platform::AlertController*>(second->presentedViewController()));
    platform::test::settle(300);  // nothing more arrives late
    movies = library->fetchMovies();
    ASSERT_EQ(movies.size(), 2u);
    // Equal contents are not merged: each save has its own identifier and its own file.
    EXPECT_NE(movies[0].localIdentifier, movies[1].localIdentifier);
    EXPECT_NE(movies[0].fileURL, movies[1].fileURL);
}

// Access refused now or earlier, restricted, a file that is no movie, no movie at all: nothing
// is added and the toast says why instead of claiming success.
TEST_F(RateShareTest, NothingIsSavedWhenTheSaveCannotHappenAndTheToastSaysSo) {
    // The name ends like a movie's but the contents are plain text, so the save has to fail on
    // what is in the file.
    const std::filesystem::path notAMovie = dir / "notes.mov";
    {
        // The inner block destroys the QFile, which closes it and writes out the buffered text
        // before the screen opens the file.
        QFile f(QString::fromStdString(notAMovie.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie at all");
    }
    const QUrl movieUrl = QUrl::fromLocalFile(QString::fromStdString(movie.string()));
    // One way for a save to fail, with what the user answers, what the toast must contain and
    // whether Ask Again is offered.
    struct Case {
        const char* name;
        AuthorizationStatus status;
        QString answer;  // to the access question, when it comes up
        QUrl url;
        QString toastPart;
        bool offersToAskAgain;  // the user's own refusal can be taken back from here
    };
    const std::vector<Case> cases = {
        {"Don't Allow", AuthorizationStatus::NotDetermined, "Don't Allow", movieUrl, "you chose not to", true},
        {"denied earlier", AuthorizationStatus::Denied, {}, movieUrl, "you chose not to", true},
        {"restricted", AuthorizationStatus::Restricted, {}, movieUrl, "not allowed on this computer", false},
        {"not a movie", AuthorizationStatus::Authorized, {}, QUrl::fromLocalFile(QString::fromStdString(notAMovie.string())), "Video not saved", false},
        {"no movie", AuthorizationStatus::Authorized, {}, QUrl(), "Video not saved", false},
    };
    // The cases share one library, and their order matters: the first relies on the untouched
    // NotDetermined status, which is never set here, while the later ones set theirs. The library
    // must stay empty throughout, so a movie added by one case would fail the following ones too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.status != AuthorizationStatus::NotDetermined) library->setAuthorizationStatus(c.status);
        RateShareController* screen = present(c.url);
        if (!c.answer.isEmpty()) answerAccessQuestion(screen, c.answer);
        ASSERT_TRUE(saveFinished(screen));
        EXPECT_TRUE(screen->saveOutcomeText().startsWith("Video not saved")) << screen->saveOutcomeText().toStdString();
        // For the last two cases this repeats the check above; the three refusals need their
        // particular reason in the text.
        EXPECT_TRUE(screen->saveOutcomeText().contains(c.toastPart)) << screen->saveOutcomeText().toStdString();
        // The toast shows that text, not the success line.
        ASSERT_TRUE(waitUntil([&] { return screen->toastAlpha() > 0.99; }, 2000));
        EXPECT_EQ(screen->toastLbl->text(), screen->saveOutcomeText());
        EXPECT_FALSE(screen->toastLbl->text().contains("videofilters-cli")) << "no command to type";
        EXPECT_EQ(screen->askAgainButton->isVisible(), c.offersToAskAgain);
        // Gives a save that wrongly went ahead time to show up before the movies are counted.
        platform::test::settle(200);
        EXPECT_TRUE(library->fetchMovies().empty());
        back(screen);
    }
}

// After "Don't Allow", Ask Again brings the question back; allowed this time, the movie is saved
// and the toast says so.
TEST_F(RateShareTest, AskAgainAfterARefusalAsksAndSaves) {
    RateShareController* screen = presentMovie();
    answerAccessQuestion(screen, "Don't Allow");
    ASSERT_TRUE(saveFinished(screen));
    ASSERT_TRUE(waitUntil([&] { return screen->askAgainButton->isVisible(); }, 2000));
    // A success toast would be gone by now: it stays full for about a second and fades over three.
    // Waiting 4.5 seconds after the outcome therefore tells the lasting refusal from the passing
    // success.
    platform::test::settle(4500);
    EXPECT_GT(screen->toastAlpha(), 0.99) << "the refusal stays on screen with its button";
    vf::test::tap(screen->askAgainButton);
    // Checked without a wait: the tap itself has to hide the button.
    EXPECT_FALSE(screen->askAgainButton->isVisible());
    answerAccessQuestion(screen, "Allow");
    // saveFinished would be no use here, since the outcome text may still hold the first refusal;
    // the wait is for the success text itself.
    ASSERT_TRUE(waitUntil([&] { return screen->saveOutcomeText() == kSavedToastText; }, 10000));
    // One movie: the refused attempt left nothing behind, and the second saved it once.
    ASSERT_EQ(library->fetchMovies().size(), 1u);
    EXPECT_NEAR(library->fetchMovies()[0].duration, 2.0, 0.1);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::Authorized);
    back(screen);
}

// The toast is light text on an opaque dark box: at least 7:1 between its text and its
// background as drawn on the screen, for the success and the refusal alike.
TEST_F(RateShareTest, ToastTextContrastsWithItsBackground) {
    // Relative luminance as used for contrast ratios: each sRGB channel is made linear and then
    // weighted, giving 0 for black and 1 for white.
    auto luminance = [](QColor c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Authorized leads to the success text and Denied to the refusal, neither of them by way of
    // the access question.
    for (AuthorizationStatus status : {AuthorizationStatus::Authorized, AuthorizationStatus::Denied}) {
        SCOPED_TRACE(int(status));
        library->setAuthorizationStatus(status);
        RateShareController* screen = presentMovie();
        ASSERT_TRUE(saveFinished(screen));
        // While the toast is still fading in, its colours are mixed with what lies behind it, and
        // the measured contrast would be wrong.
        ASSERT_TRUE(waitUntil([&] { return screen->toastAlpha() > 0.99; }, 3000));
        platform::test::settle(100);
        // The whole window is grabbed, not the label alone, so the colours include whatever shows
        // through the toast.
        const QImage shown = window.grab().toImage();
        const QPoint origin = screen->toastLbl->mapTo(&window, QPoint(0, 0));
        // A point four pixels in from the left edge at half height, taken to lie in the box beside
        // the text.
        const QColor background = shown.pixelColor(origin + QPoint(4, screen->toastLbl->height() / 2));
        // The text's own pixels: the one that differs most from the background.
        QColor text = background;
        for (int y = 0; y < screen->toastLbl->height(); ++y)
            for (int x = 0; x < screen->toastLbl->width(); ++x) {
                const QColor c = shown.pixelColor(origin + QPoint(x, y));
                // Smoothed letter edges are blends of text and background, so the pixel furthest
                // from the background in luminance comes closest to the true text colour.
                if (std::abs(luminance(c) - luminance(background)) > std::abs(luminance(text) - luminance(background))) text = c;
            }
        const double hi = std::max(luminance(text), luminance(background)), lo = std::min(luminance(text), luminance(background));
        // White text on a background of luminance 0.05 gives 1.05 / 0.10 = 10.5 and passes; on a
        // background of 0.2 it gives 1.05 / 0.25 = 4.2 and fails.
        EXPECT_GE((hi + 0.05) / (lo + 0.05), 7.0) << "text " << text.name().toStdString() << " on "
                                                 << background.name().toStdString();
        back(screen);
    }
}

// The clock starts before the screen exists, so each elapsed time is at least the toast's own age.
// Access is granted beforehand, as an open question would hold up the save.
TEST_F(RateShareTest, ToastFollowsItsTimeline) {
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    QElapsedTimer clock;
    clock.start();
    RateShareController* screen = presentMovie();
    EXPECT_EQ(screen->toastAlpha(), 0.0);  // invisible at load
    ASSERT_TRUE(waitUntil([&] { return screen->toastAlpha() > 0.99; }, 3000));
    // Half a second less 50 ms of tolerance.
    EXPECT_GE(clock.elapsed(), 450);  // not before half a second
    ASSERT_TRUE(saveFinished(screen));
    EXPECT_EQ(screen->toastLbl->text(), kSavedToastText);
    // Fully visible for a second, then fading out for three.
    waitUntil([&] { return clock.elapsed() >= 1300; }, 3000);
    EXPECT_GT(screen->toastAlpha(), 0.99);
    // The first drop below 0.99 marks the start of the fade; the wait after it follows the fade to
    // its end.
    ASSERT_TRUE(waitUntil([&] { return screen->toastAlpha() < 0.99; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return screen->toastAlpha() == 0.0; }, 6000));
    // Half a second hidden, one second full and three seconds fading make 4.5 seconds; 200 ms are
    // allowed as tolerance.
    EXPECT_GE(clock.elapsed(), 4300);
}

// Checks first that the player is built into the screen, then that being covered by another screen
// pauses it.
TEST_F(RateShareTest, PlaysWithControlsAndPausesWhenLeftWhilePlaying) {
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    RateShareController* screen = presentMovie();
    ASSERT_NE(screen->playerController, nullptr);
    EXPECT_EQ(screen->playerController->parentWidget(), screen->playerView);
    EXPECT_TRUE(screen->playerController->showsPlaybackControls());
    ASSERT_TRUE(screen->avplayer);
    EXPECT_EQ(screen->playerController->player(), screen->avplayer);
    ASSERT_TRUE(screen->avplayer->currentItem() && screen->avplayer->currentItem()->asset());
    // The finished movie as kept in My Videos.
    EXPECT_EQ(screen->avplayer->currentItem()->asset()->location(), screen->sharevideoURL.toLocalFile().toStdString());
    EXPECT_EQ(QFileInfo(screen->sharevideoURL.toLocalFile()).absolutePath(), QDir(finishedMoviesDirectory()).absolutePath());
    EXPECT_EQ(screen->playerController->geometry(), screen->playerView->rect());
    ASSERT_TRUE(waitUntil([&] { return screen->avplayer->timeControlStatus() == playback::TimeControlStatus::Playing; }));
    ASSERT_TRUE(saveFinished(screen));
    // The screen's own presentation has to be over before it presents another one.
    waitUntil([&] { return !screen->isBeingPresented(); });
    // Another screen covering this one makes it disappear: the movie pauses.
    auto* cover = new platform::ViewController;
    screen->presentViewController(cover, false);
    ASSERT_TRUE(waitUntil([&] { return !cover->isBeingPresented(); }));
    EXPECT_EQ(screen->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    // Two equal readings 300 ms apart show that the movie really stands still and not only that
    // the status says so.
    const media::Time pausedAt = screen->avplayer->currentTime();
    platform::test::settle(300);
    EXPECT_EQ(screen->avplayer->currentTime().seconds(), pausedAt.seconds());
    cover->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() == nullptr; }));
    back(screen);
}

// The first presentation runs with no address set for the more-apps button, the second with one,
// because a hidden and a shown button both have to be seen.
TEST_F(RateShareTest, ShareOffersTheMovieAndMoreAppsOpensItsAddress) {
    library->setAuthorizationStatus(AuthorizationStatus::Authorized);
    RateShareController* screen = presentMovie();
    ASSERT_TRUE(saveFinished(screen));
    waitUntil([&] { return !screen->isBeingPresented(); });
    // A picture of the screen for the documentation when VF_SCREEN_PICTURES names a folder.
    const QString pictures = qEnvironmentVariable("VF_SCREEN_PICTURES");
    // The variable is unset in an ordinary run, which gives an empty string and skips the
    // pictures.
    if (!pictures.isEmpty()) {
        waitUntil([&] { return screen->toastAlpha() > 0.99; });
        platform::test::settle(300);
        window.grab().save(pictures + "/result.png");
    }

    vf::test::tap(screen->shareButton);
    // Read directly after the tap, so the sheet must exist by the time the button's action
    // returns.
    platform::ActivityViewController* sheet = screen->activeShareSheet();
    ASSERT_NE(sheet, nullptr);
    // The finished movie as kept in My Videos, under a name that says what it is.
    ASSERT_EQ(sheet->activityItems().size(), 1);
    const QString shared = sheet->activityItems().front().toLocalFile();
    EXPECT_EQ(QFileInfo(shared).absolutePath(), QDir(finishedMoviesDirectory()).absolutePath());
    // Only the date is compared, since the time in the name depends on when the test runs.
    EXPECT_TRUE(QFileInfo(shared).fileName().startsWith("Video " + QDate::currentDate().toString("yyyy-MM-dd") + " at "))
        << shared.toStdString();
    EXPECT_EQ(screen->sharevideoURL.toLocalFile(), shared) << "what the screen plays and saves";
    // Above 60 dB the pictures are practically identical, so the renamed file still holds the
    // movie that was handed in.
    EXPECT_GT(vf::test::moviePsnr(shared.toStdString(), movie), 60.0);
    EXPECT_EQ(sheet->message(), QFileInfo(shared).fileName());
    waitUntil([&] { return !sheet->isBeingPresented(); });
    EXPECT_EQ(sheet->geometry(), window.rect()) << "the sheet is on the screen";
    if (!pictures.isEmpty()) {
        platform::test::settle(300);
        window.grab().save(pictures + "/result-share-sheet.png");
    }
vf::test::tap(    sheet->buttonForAction(sheet->actions().size() - 1));  // Cancel
    ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() == nullptr; }));

    // The button is found by its tag even while it is hidden: without an address it exists but is
    // not shown.
    auto* more = qobject_cast<platform::Button*>(platform::viewWithTag(screen, 800));
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->isVisible()) << "no address set: no more-apps button";
    back(screen);

    // Set before the screen is presented again, so that the new screen finds the address when it
    // loads.
    platform::UserDefaults::standard().setString("https://example.com/our-apps", "moreAppsURL");
    screen = presentMovie();
    waitUntil([&] { return !screen->isBeingPresented(); });
    more = qobject_cast<platform::Button*>(platform::viewWithTag(screen, 800));
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(more->isVisible());
    vf::test::tap(more);
    // The standard defaults outlive this test, so the address is taken out as soon as the tap has
    // used it.
    platform::UserDefaults::standard().removeObjectForKey("moreAppsURL");
    EXPECT_TRUE(more->isSelected());
    // Comparing the whole list shows that the address was opened once and that nothing else was
    // opened, by the share sheet included.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.com/our-apps")});
    back(screen);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace vf::result
