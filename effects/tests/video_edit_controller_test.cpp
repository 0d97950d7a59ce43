// The effects editor driven headless as the main editor presents it: the strip of effects, the
// paused first picture and the play/pause toggle, the filtered preview (and that it looks like
// the render, shrunk), Apply through the real main editor (the movie comes back after the
// screen closed, with its length and sound, and becomes the current movie), failures that keep
// the screen open with a red toast, a movie that cannot be read, and another player's end.
#include "editor/edit_video_controller.h"
#include "editor/kor_object_protocol.h"
#include "editor/register_screens.h"
#include "effects/live_preview.h"
#include "effects/register_screens.h"
#include "effects/video_edit_controller.h"
#include "engine/reel_toast.h"
#include "engine/reel_video_editor.h"
#include "filters/effect_tables.h"
#include "filters/filter.h"
#include "media/asset.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"
#include "media/render_runner.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/dispatch.h"
#include "platform/image_view.h"
#include "platform/player/player_layer.h"
#include "platform/player/player_view_controller.h"
#include "platform/progress_indicator.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace vf::effects {
namespace {

namespace fs = std::filesystem;
using platform::test::settle;
using platform::test::waitUntil;

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
fs::path pathOf(const QUrl& u) { return fs::path(u.toLocalFile().toStdString()); }

// SetUp() and TearDown() both remove this file, so a movie found here during a test does not come
// from an earlier one.
QString effectResultPath() { return platform::documentsPath(QStringLiteral("EffectVideo/EffectVideo.m4v")); }

// Presents the effects editor and takes its result, noting whether the screen was still up.
class StandInPresenter : public platform::ViewController, public editor::SenderViewControllerDelegate {
    Q_OBJECT
    Q_INTERFACES(vf::editor::SenderViewControllerDelegate)
public:
    QList<QUrl> received;
    // It is also false when nothing was handed back at all, so a test has to check received first.
    bool screenStillShownAtHandBack = false;
    void messageDataWithData(const QUrl& url) override {
        // Read during the call itself; looked up later, it would tell nothing about whether the
        // screen closed before the hand-back.
        screenStillShownAtHandBack = presentedViewController() != nullptr;
        received << url;
    }
};

// Sends the press and release straight to the widget without looking at what lies on screen, so it
// also reaches a button scrolled out of view, such as effect 19 at x = 5 + 90 * 19 = 1715 in a
// window 375 wide. sendEvent() delivers at once, so a test can check the outcome on its next line.
void click(QWidget* w, QPoint at = {}) {
    // QPoint(0, 0) counts as null, so the default means the centre and a caller cannot ask for the
    // top left corner.
    if (at.isNull()) at = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The release names the left button as its cause but reports no button as held, which is how
    // Qt describes the last button going up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}


// Likeness of two pictures in decibels over red, green and blue; higher is more alike. A mean
// squared error of 65.025 gives 10 * log10(65025 / 65.025) = 30. The size of a sets the loop, so b
// must be at least as large, and a must not be empty or the mean becomes 0 / 0.
double psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) sum += double(d) * d;
            n += 3;
        }
    const double mse = sum / double(n);
    // Equal pictures would divide by zero; 99 lies well above the fixed limits the tests compare
    // with.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Turns a decoded frame into a QImage so that it can be scaled and compared with the player's
// picture. The index must be below frames.size(), so callers check first that the video has
// frames.
QImage frameImage(const test::DecodedVideo& video, size_t index) {
    QImage img(video.width, video.height, QImage::Format_RGB32);
    for (int y = 0; y < video.height; ++y)
        for (int x = 0; x < video.width; ++x) {
            const auto c = video.pixel(index, x, y);
            img.setPixel(x, y, qRgb(c.r, c.g, c.b));
        }
    return img;
}

// The clips are made once for the suite, while GoogleTest builds a new fixture object for each
// test, so storyboard, window and presenter start afresh.
class EffectsEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        // One options object serves the clips in turn, and a value holds until it is set again, so
        // the order of these steps matters: short.mov takes its 320 x 180 at 15 frames a second
        // from the settings for movie.mov.
        test::ClipOptions o;
        o.seconds = 2.5;
        o.width = 320;
        o.height = 180;
        o.fps = 15;
        movie = test::makeClip(*clips / "movie.mov", o);
        o.seconds = 0.5;
        shortMovie = test::makeClip(*clips / "short.mov", o);
        // Larger than the player view, so the preview shrinks it.
        o.seconds = 0.6;
        o.width = 960;
        o.height = 540;
        o.fps = 10;
        largeMovie = test::makeClip(*clips / "large.mov", o);
        // Back to the small format; without these three lines the clip to be cut would be 960 x
        // 540 at 10 frames a second.
        o.width = 320;
        o.height = 180;
        o.fps = 15;
        // Its index first, then a cut-off body: it opens, but reading it fails part way.
        o.seconds = 2.5;
        // The index would otherwise be written at the end of the file, and the cut below would
        // take it away, leaving a movie that cannot even be opened.
        o.extraOutputArgs = {"-movflags", "+faststart"};
        const auto whole = test::makeClip(*clips / "whole.mov", o);
        damaged = *clips / "damaged.mov";
        fs::copy_file(whole, damaged);
        // With half the bytes gone, the index still lists pictures whose data lies past the end of
        // the file, so reading fails after a good start.
        fs::resize_file(damaged, fs::file_size(whole) / 2);
        notAMovie = *clips / "notes.mov";
        QFile f(QString::fromStdString(notAMovie.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name says movie but the content is plain text, so this file exists and still cannot
        // be opened as one; missing.mov covers the case of no file.
        f.write("these are not pictures");
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        // An empty path is taken as a clip that could not be made. A fatal failure in SetUp()
        // makes GoogleTest skip the test body.
        ASSERT_FALSE(movie.empty());
        platform::Screen::mainScreen().setSize({375, 812});
        registerScreens(board);
        editor::registerScreens(board);
        // A bare view controller answers to this name, so creating that screen here brings up an
        // empty one.
        board.registerViewController(QStringLiteral("RateShareController"), [] { return new platform::ViewController; });
        presenter = new StandInPresenter;
        presenter->setStoryboard(&board);
        window.setRootViewController(presenter);
        window.resize(375, 812);
        window.makeKeyAndVisible();
        QFile::remove(effectResultPath());
    }
    void TearDown() override {
        // Renders and background work must end before the result is removed; a render still
        // running could write the file again afterwards and leave it for the next test.
        media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60));
        platform::waitForGlobalQueues(std::chrono::seconds(10));
        QFile::remove(effectResultPath());
    }

    // The screen as the main editor presents it, once it is on screen.
    VideoEditController* open(const QUrl& url) {
        auto* screen = qobject_cast<VideoEditController*>(
            board.instantiateViewControllerWithIdentifier(QStringLiteral("VideoEditController")));
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded
        // here, null is returned, and the tests assert on the pointer.
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        // The presenter has two base classes; the cast picks its QObject part, so the variant
        // holds a QObject pointer. Both properties are set before presenting, because loading the
        // screen starts the opening of its movie.
        screen->setProperty("delegate", QVariant::fromValue(static_cast<QObject*>(presenter)));
        screen->setProperty("videoURL", url);
        screen->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
        presenter->presentViewController(screen, true);
        EXPECT_TRUE(waitUntil([&] { return !screen->isBeingPresented() && screen->isVisible(); }));
        // Opening goes on in a worker after the screen is up, hence a second wait. The test with
        // unreadable files also comes through here, so it relies on isMovieOpen() turning true for
        // them too, with the failure told by movieProblem().
        EXPECT_TRUE(waitUntil([&] { return screen->isMovieOpen(); }, 10000));
        return screen;
    }
    // Waits until the preview shows a picture.
    static bool pictureShown(VideoEditController* s) {
        // Tapping an effect replaces avplayer, so the pointer is read again at each poll and the
        // wait follows the new player. A player can exist before it has a picture, hence both
        // checks.
        return waitUntil([&] { return s->avplayer && !s->avplayer->currentImage().isNull(); }, 10000);
    }
    static bool renderEnds(VideoEditController* s) {
        // The indicator's absence is taken as the end, for success and failure alike. Call this
        // after Apply has put the indicator up, or it returns at once.
        return waitUntil([&] { return !platform::ProgressIndicator::indicatorFor(s); }, 120000);
    }
    // findChildren() goes through the whole widget tree, so a toast is found whichever screen
    // below the window holds it.
    QList<engine::ToastLabel*> toasts() const { return window.findChildren<engine::ToastLabel*>(); }

    // Shared by the tests of the suite, so a test must not change these files.
    static test::TempDir* clips;
    static fs::path movie, shortMovie, largeMovie, damaged, notAMovie;
    // Members are destroyed in reverse order, so the window goes before the storyboard whose
    // address the presenter was given.
    platform::Storyboard board;
    platform::Window window;
    StandInPresenter* presenter = nullptr;
};

test::TempDir* EffectsEditorTest::clips = nullptr;
fs::path EffectsEditorTest::movie, EffectsEditorTest::shortMovie, EffectsEditorTest::largeMovie, EffectsEditorTest::damaged,
    EffectsEditorTest::notAMovie;

TEST_F(EffectsEditorTest, StripHoldsTheTwentyOneEffectsWithTheirThumbnails) {
    auto* s = open(fileUrl(movie));
    ASSERT_TRUE(s);
    const auto buttons = s->effectContentView()->findChildren<EffectButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), filters::kEffectCount);
    for (int i = 0; i < filters::kEffectCount; ++i) {
        EffectButton* b = s->effectButton(i);
        ASSERT_TRUE(b) << i;
        // Buttons 80 wide with gaps of 10 give a step of 90. Button 20 starts at 5 + 1800 = 1805
        // and ends at 1885; a right margin of 5 makes the content width of 1890 checked below.
        EXPECT_EQ(b->geometry(), QRect(5 + 90 * i, 0, 80, 100)) << i;
        EXPECT_EQ(b->label()->text(), QLatin1String(filters::filterNames[static_cast<size_t>(i)]));
        // The label takes the lowest 21 rows of the button: 79 + 21 = 100.
        EXPECT_EQ(b->label()->geometry(), QRect(0, 79, 80, 21));
        // A fully transparent border counts as no outline; the border's width does not tell, as it
        // stays 1 after a button is deselected.
        EXPECT_EQ(b->borderColor().alpha(), 0) << "nothing is selected yet";
    }
    EXPECT_EQ(s->effectButton(0)->label()->text(), QStringLiteral("Luminance"));
    EXPECT_EQ(s->effectButton(20)->label()->text(), QStringLiteral("NoiseReduction"));
    EXPECT_EQ(s->effectContentView()->width(), 1890);
    // The strip scrolls as far as its last button, also by the mouse wheel.
    QScrollBar* bar = s->effectScrollView->horizontalScrollBar();
    // A scroll bar's maximum is the content width less the visible width: a viewport of 375 would
    // give 1515.
    EXPECT_EQ(bar->maximum(), 1890 - s->effectScrollView->viewport()->width());
    const QPointF at(100, 50);
    // A notch is 120 units, so -240 is two notches towards the user. The turn is vertical, yet the
    // strip has to move sideways.
    QWheelEvent wheel(at, s->effectScrollView->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s->effectScrollView->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);

    // Each thumbnail is the sample picture through its effect: Noir is grey, Invert turns the
    // sample's colours round, the masked blur softens the picture towards its edges.
    ASSERT_TRUE(waitUntil([&] { return s->thumbnailsShown() == filters::kEffectCount; }, 20000));
    for (int i = 0; i < filters::kEffectCount; ++i) ASSERT_FALSE(s->effectButton(i)->backgroundImage().isNull()) << i;
    const QImage noir = s->effectButton(4)->backgroundImage();
    for (QPoint p : {QPoint(20, 20), QPoint(40, 60), QPoint(70, 90)}) {
        const QRgb c = noir.pixel(p);
        // Grey has equal channels, so both differences should be near zero; 2 levels in total are
        // allowed.
        EXPECT_LE(std::abs(qRed(c) - qGreen(c)) + std::abs(qGreen(c) - qBlue(c)), 2);
    }
    const QImage chrome = s->effectButton(1)->backgroundImage();
    const QImage invert = s->effectButton(10)->backgroundImage();
    // Below 15 dB the root mean square difference is above about 45 of 255 levels, which two
    // thumbnails of the same look would not reach.
    EXPECT_LT(psnr(chrome, invert), 15.0);
    const QImage masked = s->effectButton(17)->backgroundImage();
    // The reference is made from the same sample picture at the same size, so that the comparison
    // pixel by pixel lines up.
    const QImage plain =
        effectThumbnail(QStringLiteral("CIColorClamp"), platform::Bundle::main().imageNamed("model"), masked.size());
    EXPECT_NE(masked, plain);
    // Being unequal could come down to one pixel. Below 45 dB the root mean square difference is
    // above about 1.4 levels over the whole picture.
    EXPECT_LT(psnr(masked, plain), 45.0);
}

TEST_F(EffectsEditorTest, OpensPausedOnTheFirstPictureAndTheToggleAndTapPlayAndPause) {
    auto* s = open(fileUrl(movie));
    ASSERT_TRUE(s);
    ASSERT_TRUE(pictureShown(s));
    // Gives a player that had started by itself time to move on, so the zero below shows that it
    // really stayed on the first picture.
    settle(300);
    EXPECT_EQ(s->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    EXPECT_DOUBLE_EQ(s->avplayer->currentTime().seconds(), 0.0);
    EXPECT_TRUE(s->playButton->isVisible());

    s->playAction(s->playButton);
    // Compared with Paused rather than with a playing state, so a player that is still getting
    // ready passes too.
    EXPECT_NE(s->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    ASSERT_TRUE(waitUntil([&] { return s->avplayer->currentTime().seconds() > 0.2; }, 5000));
    EXPECT_FALSE(s->playButton->isVisible());
    // A tap on the picture pauses, another plays on.
    click(s->playerController->playerLayer());
    EXPECT_EQ(s->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    const double stoppedAt = s->avplayer->currentTime().seconds();
    settle(300);
    // The same position after 300 ms shows that the movie has stopped, not just that the status
    // says so.
    EXPECT_DOUBLE_EQ(s->avplayer->currentTime().seconds(), stoppedAt);
    click(s->playerController->playerLayer());
    EXPECT_NE(s->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    // The same call that started the movie pauses it here, because the toggle goes by what the
    // player is doing.
    s->playAction(s->playButton);
    EXPECT_EQ(s->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);

    // Back closes the screen and hands nothing back.
    s->buttonClickAction(s->backButton);
    EXPECT_TRUE(waitUntil([&] { return presenter->presentedViewController() == nullptr; }));
    // A late hand-back would still arrive in this time; checked at once, the empty list would
    // prove less.
    settle(200);
    EXPECT_TRUE(presenter->received.isEmpty());
}

TEST_F(EffectsEditorTest, TappingAnEffectOutlinesItAndPlaysTheMovieFromTheStartThroughIt) {
    auto* s = open(fileUrl(movie));
    ASSERT_TRUE(s);
    ASSERT_TRUE(pictureShown(s));
    s->playAction(s->playButton);
    ASSERT_TRUE(waitUntil([&] { return s->avplayer->currentTime().seconds() > 0.3; }, 5000));
    // Remembered because a tap on an effect puts a new player in place of the old one, which the
    // comparison below checks.
    const auto before = s->avplayer;

    click(s->effectButton(4));  // Noir
    EXPECT_EQ(s->strSelectedEffect, QStringLiteral("CIPhotoEffectNoir"));
    EXPECT_EQ(s->effectButton(4)->borderColor(), QColor(Qt::black));
    EXPECT_EQ(s->effectButton(4)->borderWidth(), 1);
    for (int i : {0, 3, 5, 19}) EXPECT_EQ(s->effectButton(i)->borderColor().alpha(), 0) << i;
    ASSERT_NE(s->avplayer, before);
    // The old player was past 0.3 s, so a smaller time shows that the new one began at the start
    // and did not take over the position.
    EXPECT_LT(s->avplayer->currentTime().seconds(), 0.3);
    EXPECT_NE(s->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    // The colourful test pattern is shown in grey.
    ASSERT_TRUE(pictureShown(s));
    const QImage grey = s->avplayer->currentImage();
    int coloured = 0;
    for (int y = 0; y < grey.height(); y += 7)
        for (int x = 0; x < grey.width(); x += 7) {
            const QRgb c = grey.pixel(x, y);
            // Looser than the limit of 2 for the thumbnails, as this picture comes from an encoded
            // movie. A seventh of the columns and rows is looked at.
            if (std::abs(qRed(c) - qGreen(c)) + std::abs(qGreen(c) - qBlue(c)) > 6) ++coloured;
        }
    EXPECT_EQ(coloured, 0);

    click(s->effectButton(19));  // MotionBlur
    EXPECT_EQ(s->strSelectedEffect, QStringLiteral("CIMotionBlur"));
    EXPECT_EQ(s->effectButton(19)->borderColor(), QColor(Qt::black));
    EXPECT_EQ(s->effectButton(4)->borderColor().alpha(), 0);
    // Deselecting leaves the width at 1 and hides the outline through its transparent colour,
    // which is why the checks read the alpha.
    EXPECT_EQ(s->effectButton(4)->borderWidth(), 1);
}

TEST_F(EffectsEditorTest, PreviewPictureIsTheRenderedPictureShrunk) {
    // What the user sees while choosing is what Apply writes: frame 0 of the preview against
    // frame 0 of the render, shrunk to the preview's size.
    auto* s = open(fileUrl(largeMovie));
    ASSERT_TRUE(s);
    for (int tag : {16, 14, 12}) {  // GaussianBlur, BoxBlur, SpotLight: lengths in pixels
        click(s->effectButton(tag));
        // The tap has set the preview playing. Pausing and then seeking to zero with no tolerance
        // on either side brings back exactly frame 0, the one taken from the render.
        s->avplayer->pause();
        bool sought = false;
        s->avplayer->seekToTime(media::Time::zero(), media::Time::zero(), media::Time::zero(),
                                [&](bool finished) { sought = finished; });
        ASSERT_TRUE(waitUntil([&] { return sought; }, 10000));
        const QImage preview = s->avplayer->currentImage();
        ASSERT_FALSE(preview.isNull());
        // The movie is 960 wide, so a picture no wider than the view must have been shrunk.
        ASSERT_LE(preview.width(), s->playerView->width()) << "the preview filters the picture at the view's size";

        // A button's tag is also the index into the filter name table.
        const QString name = QLatin1String(filters::CIFilterNames[static_cast<size_t>(tag)]);
        test::TempDir out;
        // Three states: no value while the render runs, an empty URL after a failure, a real one
        // after success. The wait therefore ends on failure too, instead of running for its full
        // 120 seconds.
        std::optional<QUrl> rendered;
        // This editor is a temporary, gone at the end of the statement while the render may still
        // be running, so the render must not need it to stay alive.
        engine::ReelVideoEditor(QString::fromStdString(out.path().string()))
            .addfiltertoVideo(name, fileUrl(largeMovie), [&](const QUrl& u) { rendered = u; },
                              [&](const std::optional<QString>&) { rendered = QUrl(); });
        ASSERT_TRUE(waitUntil([&] { return rendered.has_value(); }, 120000));
        ASSERT_FALSE(rendered->isEmpty());
        const auto video = test::decodeFrames(pathOf(*rendered));
        ASSERT_FALSE(video.frames.empty());
        const QImage full = frameImage(video, 0);
        const QImage shrunk = full.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // 28 dB is a root mean square difference of about 10 levels, which leaves room for the
        // encoder and for filtering and shrinking in the other order.
        EXPECT_GT(psnr(preview, shrunk), 28.0) << name.toStdString();
        // The same effect with its full-size lengths on the small picture looks clearly different.
        if (tag != 12) {
            // A filter made by name keeps its full-size lengths: a blur of 10 pixels is twice as
            // strong, in proportion, on a picture shrunk to half. SpotLight is left out of this
            // comparison.
            auto plain = filters::makeEffectFilter(name);
            ASSERT_TRUE(plain);
            const QImage unscaledPreview =
                plain->apply(full.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)).image;
            // 3 dB is a factor of two, so the unscaled picture must have at least about twice the
            // mean squared error of the preview.
            EXPECT_GT(psnr(preview, shrunk), psnr(unscaledPreview, shrunk) + 3.0) << name.toStdString();
        }
    }
}

TEST_F(EffectsEditorTest, ApplyWithoutATapRendersLuminanceAndHandsItBackAfterTheScreenClosed) {
    auto* s = open(fileUrl(movie));
    ASSERT_TRUE(s);
    // Effect 0 is selected from the start although no button is outlined, so Apply has something
    // to render without a tap.
    EXPECT_EQ(s->strSelectedEffect, QStringLiteral("CISharpenLuminance"));
    s->buttonClickAction(s->applyButton);
    // Looked up without a wait, so the indicator must be up by the time buttonClickAction()
    // returns.
    auto* hud = platform::ProgressIndicator::indicatorFor(s);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), QStringLiteral("Processing..."));
    EXPECT_EQ(hud->style(), platform::ProgressIndicatorStyle::Dark);
    ASSERT_TRUE(waitUntil([&] { return !presenter->received.isEmpty(); }, 120000));
    // Noted during the call, so it proves the order: the screen closes first, then the movie is
    // handed back.
    EXPECT_FALSE(presenter->screenStillShownAtHandBack);
    ASSERT_EQ(presenter->received.size(), 1);
    EXPECT_EQ(QFileInfo(presenter->received.front().toLocalFile()).absoluteFilePath(),
              QFileInfo(effectResultPath()).absoluteFilePath());

    // The same movie as the engine's own Luminance render, and not another effect's.
    test::TempDir ref;
    // The reference render gets its own folder, apart from the result it is compared with.
    engine::ReelVideoEditor engine(QString::fromStdString(ref.path().string()));
    std::optional<QUrl> luminance;
    engine.addfiltertoVideo(QStringLiteral("CISharpenLuminance"), fileUrl(movie), [&](const QUrl& u) { luminance = u; },
                            [&](const std::optional<QString>&) { luminance = QUrl(); });
    ASSERT_TRUE(waitUntil([&] { return luminance.has_value(); }, 120000));
    ASSERT_FALSE(luminance->isEmpty());
    // 50 dB is a root mean square difference of about 0.8 levels, as good as the same picture.
    EXPECT_GT(test::moviePsnr(pathOf(presenter->received.front()), pathOf(*luminance)), 50.0);
    // The untouched movie has to miss the same limit; otherwise the check above would also pass
    // with no effect applied.
    EXPECT_LT(test::moviePsnr(pathOf(presenter->received.front()), movie), 50.0);
}

TEST_F(EffectsEditorTest, TheMainEditorGetsTheWholeMovieWithSoundAsItsCurrentMovie) {
    auto* e = new editor::EditVideoController;
    e->setStoryboard(&board);
    e->setProperty("editurl", fileUrl(movie));
    presenter->presentViewController(e, true);
    ASSERT_TRUE(waitUntil([&] { return e->mainbuttontag == 10; }));
    // Looked up by tag inside the tool strip's content, so a view elsewhere that has the tag 4 is
    // not picked up.
    auto* filterTool = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), 4));
    ASSERT_TRUE(filterTool);
    click(filterTool);
    // Read straight after the click, so the tool must present the screen at once; its animation is
    // awaited further down.
    auto* s = qobject_cast<VideoEditController*>(e->presentedViewController());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->videoURL, e->demoUrl);
    ASSERT_TRUE(waitUntil([&] { return !s->isBeingPresented(); }));
    click(s->effectButton(4));   // Noir
    click(s->effectButton(19));  // then MotionBlur
    // Turns null when the screen is destroyed, which shows below that it was deleted and not just
    // hidden. After Apply the plain pointer s must not be used any more.
    QPointer<VideoEditController> screen(s);
    s->buttonClickAction(s->applyButton);
    ASSERT_TRUE(waitUntil([&] { return e->myurl.toLocalFile().endsWith(QStringLiteral("EffectVideo.m4v")); }, 120000));
    EXPECT_FALSE(screen);
    EXPECT_EQ(e->presentedViewController(), nullptr);
    // The effects editor is given demoUrl, so leaving it alone makes the next visit start from the
    // movie without this effect.
    EXPECT_EQ(e->demoUrl, fileUrl(movie)) << "the effects start movie stays";

    const auto result = media::Asset::assetWithURL(e->myurl);
    ASSERT_TRUE(result->isReadable());
    const auto source = media::Asset::assetWithURL(fileUrl(movie));
    // A tenth of a second is one and a half pictures at 15 a second.
    EXPECT_NEAR(result->duration().seconds(), source->duration().seconds(), 0.1);
    EXPECT_EQ(result->tracksWithMediaType(media::MediaType::Audio).size(), 1u);
    const auto frames = test::decodeFrames(pathOf(e->myurl));
    EXPECT_EQ(frames.width, 320);
    EXPECT_EQ(frames.height, 180);
    // 2.5 * 15 = 37.5, so 36 to 39 pictures pass.
    EXPECT_NEAR(double(frames.frames.size()), 2.5 * 15, 2.0);
    // The editor's player shows the new movie.
    ASSERT_TRUE(e->playerViewController && e->playerViewController->player());
    const auto& item = e->playerViewController->player()->currentItem();
    ASSERT_TRUE(item && item->asset());
    EXPECT_EQ(QFileInfo(QString::fromStdString(item->asset()->location())).absoluteFilePath(),
              QFileInfo(effectResultPath()).absoluteFilePath());
}

// Edits made before the effects editor stay under its effect: a colour filter applied in the
// main editor is in what the effects editor shows and in its result, and a second visit starts
// again from that filtered movie, so the second effect replaces the first.
TEST_F(EffectsEditorTest, TheEffectIsLaidOverTheEditsMadeBeforeIt) {
    // Removed first, so that the coloured movie read later must have been made by this test.
    QFile::remove(platform::documentsPath(QStringLiteral("Movie.m4v")));
    auto* e = new editor::EditVideoController;
    e->setStoryboard(&board);
    e->setProperty("editurl", fileUrl(movie));
    presenter->presentViewController(e, true);
    ASSERT_TRUE(waitUntil([&] { return e->mainbuttontag == 10 && !e->isBeingPresented(); }));

    // Greyscale, applied.
    ASSERT_TRUE(vf::test::tap(e->colourButton));
    QWidget* grey = nullptr;
    // The panel counts as open once it has a size and its top lies more than 100 pixels above the
    // editor's lower edge; a visible thumbnail alone does not show that.
    ASSERT_TRUE(waitUntil([&] {
        for (auto& t : e->filterThumbnails)
            if (t && platform::viewTag(t) == 1000 && t->isVisible()) grey = t;
        return grey && !e->filterview->geometry().isEmpty() && e->filterview->y() + 100 < e->height();
    }));
    // Lets the panel's slide finish, with 100 ms to spare, so the thumbnail is at rest when it is
    // tapped.
    settle(editor::EditVideoController::kPanelAnimationMs + 100);
    ASSERT_TRUE(vf::test::tap(grey));
    // Both are needed: the indicator is also absent when no render has run, and
    // filterRenderCompleted tells that one was finished.
    ASSERT_TRUE(waitUntil([&] { return !e->isProgressIndicatorShown() && e->filterRenderCompleted; }, 120000));
    ASSERT_TRUE(vf::test::tap(e->filterApplyButton));
    const QUrl coloured = QUrl::fromLocalFile(platform::documentsPath(QStringLiteral("Movie.m4v")));
    ASSERT_TRUE(waitUntil([&] { return e->myurl == coloured; }));
    settle(editor::EditVideoController::kPanelAnimationMs + 100);

    // Goes from the main editor to the effects editor, checks that it was given the grey movie,
    // scrolls to the effect and taps it, leaving Apply to the caller. A step that fails returns
    // null, since ASSERT_TRUE cannot be used in a lambda with a return value.
    const auto visitEffects = [&](int effect) -> VideoEditController* {
        auto* filterTool = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), 4));
        if (!filterTool || !vf::test::tap(filterTool)) return nullptr;
        VideoEditController* s = nullptr;
        if (!waitUntil([&] {
                // Looked up again at each poll, because the cast gives null as long as no effects
                // screen is presented.
                s = qobject_cast<VideoEditController*>(e->presentedViewController());
                return s && !s->isBeingPresented() && s->isMovieOpen();
            }, 10000))
            return nullptr;
        EXPECT_EQ(s->videoURL, coloured);
        // The strip scrolled by the wheel until the effect shows whole, as a person does.
        QWidget* viewport = s->effectScrollView->viewport();
        // One notch a turn; the limit of 40 keeps a strip that does not move from holding the test
        // for ever.
        for (int turn = 0; turn < 40; ++turn) {
            // The button's place is worked out afresh in the viewport's coordinates, as the last
            // notch has moved it. The whole button, 80 x 100, must lie inside.
            const QRect shown(s->effectButton(effect)->mapTo(viewport, QPoint(0, 0)), s->effectButton(effect)->size());
            if (viewport->rect().contains(shown)) break;
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        if (!vf::test::tap(s->effectButton(effect))) return nullptr;
        return s;
    };

    // Colour invert over the grey movie: still grey, and dark where the grey movie is light.
    VideoEditController* s = visitEffects(10);
    ASSERT_TRUE(s);
    QPointer<VideoEditController> screen(s);
    ASSERT_TRUE(vf::test::tap(s->applyButton));
    ASSERT_TRUE(waitUntil([&] { return screen.isNull() && e->myurl.toLocalFile().endsWith("EffectVideo.m4v"); }, 120000));
    // Applying the colour filter moved the start movie on to the grey one; applying an effect
    // leaves it there.
    EXPECT_EQ(e->demoUrl, coloured);
    // The green channel of the result against the grey movie's, over a grid of the first picture.
    const auto correlation = [](const test::DecodedVideo& a, const test::DecodedVideo& b) {
        std::vector<double> x, y;
        for (int row = 4; row < std::min(a.height, b.height); row += 16)
            for (int col = 4; col < std::min(a.width, b.width); col += 16) {
                x.push_back(a.pixel(0, col, row).g);
                y.push_back(b.pixel(0, col, row).g);
            }
        const double n = double(x.size());
        double mx = 0, my = 0;
        for (size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
            syy += (y[i] - my) * (y[i] - my);
        }
        // A picture of one flat tone has no spread to divide by; the 0 returned for it passes
        // neither the -0.8 nor the 0.8 limit.
        return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
    };
    {
        // Decoded now, before the second visit renders its own result.
        const auto result = test::decodeFrames(pathOf(e->myurl));
        const auto greyMovie = test::decodeFrames(pathOf(coloured));
        ASSERT_EQ(result.width, greyMovie.width);
        ASSERT_FALSE(result.frames.empty());
        ASSERT_FALSE(greyMovie.frames.empty());
        double spread = 0;
        int n = 0;
        for (int y = 4; y < result.height; y += 16)
            for (int x = 4; x < result.width; x += 16) {
                const auto r = result.pixel(0, x, y);
                // The gap between a pixel's largest and smallest channel is 0 for grey and 255 for
                // pure red, so a low average means little colour is left.
                spread += std::max({r.r, r.g, r.b}) - std::min({r.r, r.g, r.b});
                ++n;
            }
        EXPECT_LT(spread / n, 20.0) << "the colour filter is kept under the effect";
        EXPECT_LT(correlation(result, greyMovie), -0.8) << "the effect is there too: dark where the grey is light";
    }

    // A second visit starts from the grey movie again: sepia replaces the inversion.
    s = visitEffects(8);
    ASSERT_TRUE(s);
    // The guard is set again for the new screen; the first one is destroyed, so it holds null by
    // now.
    screen = s;
    ASSERT_TRUE(vf::test::tap(s->applyButton));
    // The first visit already left myurl ending in EffectVideo.m4v, so the name cannot tell when
    // the second render is done. The closing of the screen is awaited instead.
    ASSERT_TRUE(waitUntil([&] { return screen.isNull() && e->presentedViewController() == nullptr; }, 120000));
    ASSERT_TRUE(waitUntil([&] { return !e->isProgressIndicatorShown(); }));
    const auto sepia = test::decodeFrames(pathOf(e->myurl));
    const auto greyMovie = test::decodeFrames(pathOf(coloured));
    ASSERT_FALSE(sepia.frames.empty());
    // Sepia of the grey keeps light where the grey is light: no inversion is left under it.
    EXPECT_GT(correlation(sepia, greyMovie), 0.8) << "the second effect replaces the first";
}

TEST_F(EffectsEditorTest, AFailedRenderKeepsTheScreenOpenWithOneRedToast) {
    // prepare runs when the turn of its case comes, so the blocked folder does not exist yet while
    // the damaged movie is tried.
    struct Case {
        const char* what;
        std::function<QUrl()> prepare;
    };
    const QString folder = platform::documentsPath(QStringLiteral("EffectVideo"));
    const Case cases[] = {
        {"a movie that breaks off part way", [&] { return fileUrl(damaged); }},
        {"no folder for the result", [&] {
             // The folder goes first so that a plain file can take its name; no folder can then be
             // created there. The file stays after the lambda has closed it.
             QDir(folder).removeRecursively();
             QFile blocker(folder);  // a file where the folder should be
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             return fileUrl(movie);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Toasts left from the case before would spoil the count of one. toasts() returns its own
        // list, so deleting the widgets does not disturb the loop.
        for (auto* t : toasts()) delete t;
        const QUrl url = c.prepare();
        auto* s = open(url);
        ASSERT_TRUE(s);
        s->buttonClickAction(s->applyButton);
        ASSERT_TRUE(renderEnds(s));
        ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
        // Waiting on after the first toast gives a second toast or a late hand-back the chance to
        // show up before they are counted.
        media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60));
        settle(500);
        EXPECT_EQ(presenter->presentedViewController(), s) << "the screen stays open";
        EXPECT_TRUE(presenter->received.isEmpty());
        ASSERT_EQ(toasts().size(), 1);
        const auto* toast = toasts().front();
        EXPECT_EQ(toast->palette().color(QPalette::Window), QColor(Qt::red));
        EXPECT_FALSE(toast->text().trimmed().isEmpty());
        // Still usable: another effect, then Back.
        click(s->effectButton(8));
        EXPECT_EQ(s->strSelectedEffect, QStringLiteral("CISepiaTone"));
        s->buttonClickAction(s->backButton);
        ASSERT_TRUE(waitUntil([&] { return presenter->presentedViewController() == nullptr; }));
    }
    // Takes the blocking file away again, so the folder can be created for later tests.
    QFile::remove(folder);
}

// Loading the screen does not read the movie: a worker opens it and the screen shows it once
// it is open, paused on its first picture.
TEST_F(EffectsEditorTest, OpensItsMovieOffTheMainThreadAndShowsItWhenOpen) {
    // Done without open(), which waits until the movie is open and would hide the state this test
    // looks at.
    auto* screen = qobject_cast<VideoEditController*>(
        board.instantiateViewControllerWithIdentifier(QStringLiteral("VideoEditController")));
    ASSERT_TRUE(screen);
    screen->setProperty("videoURL", fileUrl(largeMovie));
    // Connected before the screen is presented, as a spy records nothing sent before it exists.
    QSignalSpy opened(screen, &VideoEditController::movieOpened);
    presenter->presentViewController(screen, true);
    EXPECT_TRUE(screen->isViewLoaded());
    // No wait comes before these checks, so they see the screen as presentViewController() leaves
    // it.
    EXPECT_FALSE(screen->isMovieOpen()) << "the screen came up before the movie was read";
    EXPECT_EQ(screen->videoAsset, nullptr);
    // wait() returns true for a signal that arrives while it is waiting, so this also shows that
    // the movie was opened after the checks above.
    ASSERT_TRUE(opened.wait(10000));
    EXPECT_EQ(opened.count(), 1);
    ASSERT_TRUE(screen->videoAsset);
    EXPECT_EQ(screen->videoAsset->location(), largeMovie.string());
    EXPECT_TRUE(screen->movieProblem().isEmpty());
    ASSERT_TRUE(pictureShown(screen));
    EXPECT_EQ(screen->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    screen->buttonClickAction(screen->backButton);
    ASSERT_TRUE(waitUntil([&] { return presenter->presentedViewController() == nullptr; }));
}

TEST_F(EffectsEditorTest, AMovieThatCannotBeReadIsToldAndBackStillWorks) {
    for (const fs::path& bad : {*clips / "missing.mov", notAMovie}) {
        SCOPED_TRACE(bad.string());
        auto* s = open(fileUrl(bad));
        ASSERT_TRUE(s);
        // The alert is presented by the effects screen itself, so it is looked up there and not on
        // the presenter.
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<platform::AlertController*>(s->presentedViewController()); }));
        auto* alert = qobject_cast<platform::AlertController*>(s->presentedViewController());
        EXPECT_FALSE(alert->message().trimmed().isEmpty());
        EXPECT_FALSE(s->movieProblem().isEmpty());
        alert->dismissViewControllerAnimated(false);
        // The alert lies over the effects screen and has to be gone before the screen is used
        // again.
        ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
        click(s->effectButton(4));  // nothing to preview; nothing breaks
        s->playAction(s->playButton);
        s->buttonClickAction(s->backButton);
        ASSERT_TRUE(waitUntil([&] { return presenter->presentedViewController() == nullptr; }));
        EXPECT_TRUE(presenter->received.isEmpty());
    }
}

TEST_F(EffectsEditorTest, OnlyItsOwnEndRewindsThePreview) {
    auto* s = open(fileUrl(movie));
    ASSERT_TRUE(s);
    click(s->effectButton(8));
    ASSERT_TRUE(waitUntil([&] { return s->avplayer->currentTime().seconds() > 0.1; }, 5000));
    // Another player's movie ends while this preview plays.
    auto other = playback::Player::playerWithURL(fileUrl(shortMovie));
    other->setMuted(true);
    bool otherEnded = false;
    // Declared after otherEnded, so it is destroyed before the flag that the callback writes to.
    QObject guard;
    playback::observePlayerItemDidPlayToEndTime(&guard, other->currentItem().get(),
                                                [&](playback::PlayerItem*) { otherEnded = true; });
    // Taken before the other movie starts. The preview plays forward, so a rewind would show as an
    // earlier time. The other movie lasts 0.5 s against 2.5 s here, which leaves room for it to
    // end first.
    const double before = s->avplayer->currentTime().seconds();
    other->play();
    ASSERT_TRUE(waitUntil([&] { return otherEnded; }, 10000));
    settle(100);
    // Not sent back to the start (how far it got meanwhile depends on the machine's load).
    EXPECT_GE(s->avplayer->currentTime().seconds(), before);
    EXPECT_NE(s->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    // Its own end: back to the start, paused.
    ASSERT_TRUE(waitUntil([&] { return s->avplayer->timeControlStatus() == playback::TimeControlStatus::Paused; }, 15000));
    // Awaited apart from the pause, since a seek can finish later than the status changes.
    ASSERT_TRUE(waitUntil([&] { return s->avplayer->currentTime().seconds() == 0.0; }, 5000));
    // Checked once more after a pause, so a preview that started over from the beginning would be
    // noticed.
    settle(300);
    EXPECT_EQ(s->avplayer->timeControlStatus(), playback::TimeControlStatus::Paused);
    EXPECT_EQ(s->avplayer->currentTime().seconds(), 0.0);
}

}  // namespace
}  // namespace vf::effects

#include "video_edit_controller_test.moc"
