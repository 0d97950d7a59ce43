// The editor's Magic tool driven headless: the GIF strip, the preview a tap shows, apply and
// the render that follows, the done dispatch's GIF branch, and a failed render.
#include "editor/edit_video_controller.h"
#include "editor/movie_history.h"
#include "media/animated_image.h"
#include "platform/alert_controller.h"
#include "platform/animated_image_view.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/image_view.h"
#include "platform/player/player_view_controller.h"
#include "platform/progress_indicator.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;
using platform::test::waitUntil;

// Drives the editor through its own widgets: a test presents an editor on a clip, taps the tool
// with tag 2, picks a numbered GIF thumbnail, then taps Apply or Done and checks the views, urls
// and files that result. The clips are made once and shared by the suite, while the storyboard,
// window and root screen are new for each test. Renders finish later than the tap that starts
// them, so a test waits with renderEnds before it reads the outcome. ffprobe and a PSNR comparison
// judge the rendered file itself, apart from the editor's state.
QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
fs::path pathOf(const QUrl& u) { return fs::path(u.toLocalFile().toStdString()); }

// Reads the url back from the player's current item, not from the editor's fields, so a test can
// tell whether the player really switched movies. Without a controller, player, item or asset it
// returns an empty url, and the caller's comparison fails instead of crashing.
QUrl playing(EditVideoController* e) {
    if (!e->playerViewController || !e->playerViewController->player() ||
        !e->playerViewController->player()->currentItem())
        return {};
    const auto& asset = e->playerViewController->player()->currentItem()->asset();
    return asset ? QUrl::fromLocalFile(QString::fromStdString(asset->location())) : QUrl();
}

std::string probe(const fs::path& file, const std::string& entries, const std::string& streams) {
    std::string out = test::runCommand({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries", entries,
                                        "-of", "default=nw=1:nk=1", file.string()})
                          .output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // The output format leaves bare values, one to a line, so a 160 by 120 clip gives 160, a
    // newline and 120 once the last newline is gone. The exit code is not checked here; a failed
    // probe surfaces as a mismatch in the caller.
    return out;
}

class MagicToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        o.width = 160;
        o.height = 120;
        movie = test::makeClip(*clips / "movie.mp4", o);
        soundOnly = *clips / "sound.m4a";
        // A sine tone with no video stream: the editor can open it, but there is no picture for a
        // GIF to lie over.
        const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=1", "-c:a", "aac", soundOnly.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        // The result screen: a plain screen that takes the movie as a dynamic property.
        board.registerViewController("RateShareController", [] { return new platform::ViewController; });
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
    }

    // The storyboard and the movie are set before the editor is presented. A timeout while waiting
    // for tag 10 is recorded as a failure, yet the editor is still returned and the test runs on.
    EditVideoController* open(const fs::path& source) {
        auto* editor = new EditVideoController;
        editor->setStoryboard(&board);
        editor->setProperty("editurl", fileUrl(source));
        root->presentViewController(editor, true);
        EXPECT_TRUE(waitUntil([&] { return editor->mainbuttontag == 10; }));
        return editor;
    }

    void tapTool(EditVideoController* e, int tag) {
        auto* b = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
        // ASSERT returns from this helper alone: a missing button marks the test failed, but the
        // caller carries on.
        ASSERT_NE(b, nullptr);
        vf::test::tap(b);
    }

    QList<platform::ImageView*> thumbnails(EditVideoController* e) {
        // Direct children come in stacking order, later ones on top. The checks by index and the
        // backward search in tapThumbnail both rely on that order.
        return e->gifscrollview->contentView()->findChildren<platform::ImageView*>(Qt::FindDirectChildrenOnly);
    }

    void tapThumbnail(EditVideoController* e, int number) {
        // The topmost of its kind: each opening of the panel lays a new strip over the last.
        const auto all = thumbnails(e);
        // After a second opening, number 7 exists twice. Walking backwards meets the newer one
        // first; the older one is covered and a tap through the window would not reach it.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            platform::ImageView* thumb = *it;
            // QRect's bottom is y + height - 1, so the panel is fully up when its last row touches
            // the tool strip: with the strip at y 500, bottom has to be 499.
            if (platform::viewTag(thumb) == number) {
                // Through the window, as a finger finds the view under it, once the panel is up.
                EXPECT_TRUE(waitUntil([&] { return e->gifview->geometry().bottom() == e->editscrollview->y() - 1; }, 3000));
                // The middle of a 50 by 70 thumbnail.
                vf::test::tapAt(thumb, QPoint(25, 35));
                return;
            }
        }
        ADD_FAILURE() << "no thumbnail " << number;
    }

    bool renderEnds(EditVideoController* e) {
        // This also holds when no render has started, so it does not prove by itself that one ran;
        // the checks on the indicator or on the new file do that.
        return waitUntil([&] { return !e->isProgressIndicatorShown() && !e->exporter; }, 90000);
    }

    static test::TempDir* clips;
    static fs::path movie, soundOnly;
    // Editors are given this object's address. Declared before the window, it is destroyed after
    // it.
    platform::Storyboard board;
    platform::Window window;
    platform::ViewController* root = nullptr;
};
test::TempDir* MagicToolTest::clips = nullptr;
fs::path MagicToolTest::movie, MagicToolTest::soundOnly;

TEST_F(MagicToolTest, TapPreviewsTheGifAndApplyMakesTheOverlaidMovieCurrent) {
    auto* e = open(movie);
    tapTool(e, 2);
    const auto thumbs = thumbnails(e);
    ASSERT_EQ(thumbs.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // The step of 62 is a 50 wide thumbnail and a gap of 12: the third starts at x 124 and the
        // tenth at 558. The gap follows the last one too, which gives the content width of 620.
        EXPECT_EQ(thumbs[i]->geometry(), QRect(62 * i, 10, 50, 70));
        // Tags start at 1, so index 2 carries tag 3 and shows th_3.gif.
        EXPECT_EQ(platform::viewTag(thumbs[i]), i + 1);
        EXPECT_EQ(thumbs[i]->image(), platform::Bundle::main().imageNamed(QStringLiteral("th_%1.gif").arg(i + 1)));
        EXPECT_FALSE(thumbs[i]->image().isNull());
    }
    EXPECT_EQ(e->gifscrollview->contentSize().width(), 620);

    tapThumbnail(e, 3);
    EXPECT_EQ(e->tagval, 3);
    EXPECT_EQ(e->gifNumber, 3);
    EXPECT_EQ(e->mainbuttontag, 2);
    EXPECT_TRUE(e->isMagic);
    EXPECT_FALSE(e->playerview->isVisible());
    // The still first frame, fitted to the preview area with its aspect, and the GIF playing
    // over the same rectangle at half alpha.
    EXPECT_TRUE(e->showgifview->isVisible());
    EXPECT_EQ(e->showgifimageview->image().size(), QSize(160, 120));
    const QRect still = e->showgifimageview->geometry();
    EXPECT_TRUE(e->showgifview->rect().contains(still));
    // The fitted size is in whole pixels, so the ratio of 1.333 gets a tolerance of 0.02.
    EXPECT_NEAR(double(still.width()) / still.height(), 160.0 / 120.0, 0.02);
    // One side has to fill the area; the containment check alone would accept a picture that is
    // far too small.
    EXPECT_TRUE(still.width() == e->showgifview->width() || still.height() == e->showgifview->height());
    EXPECT_EQ(e->showgifupperimageview->geometry(), still);
    EXPECT_DOUBLE_EQ(e->showgifupperimageview->alpha(), 0.5);
    ASSERT_NE(e->showgifupperimageview->animatedImage(), nullptr);
    media::MediaError error;
    // The reference is loaded from the bundle, so the expected frame count follows the file if the
    // GIF is replaced.
    const auto gif3 = media::AnimatedImage::load(
        platform::Bundle::main().pathForResource("gif_3", "gif").toStdString(), &error);
    ASSERT_NE(gif3, nullptr);
    EXPECT_EQ(e->showgifupperimageview->animatedImage()->frameCount(), gif3->frameCount());
    EXPECT_TRUE(e->showgifupperimageview->isAnimating());

    vf::test::tap(e->gifApplyButton);
    // There is no wait after the tap: the indicator has to be up by the time the tap returns.
    auto* hud = platform::ProgressIndicator::indicatorFor(e);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), "Please Wait");
    EXPECT_EQ(hud->minSize(), QSize(150, 100));
    // Checked before renderEnds, because the panel closes on the tap and not when the render ends.
    EXPECT_FALSE(e->isMagic);
    EXPECT_EQ(e->magicViewBottomConstraint.constant, 300);
    ASSERT_TRUE(renderEnds(e));

    const QFileInfo out(e->myurl.toLocalFile());
    EXPECT_EQ(out.absolutePath(), QFileInfo(platform::documentsDirectory()).absoluteFilePath());
    // The middle of the name is left open, since each render needs a name of its own.
    EXPECT_TRUE(out.fileName().startsWith("FinalVideo-") && out.fileName().endsWith(".mov")) << out.fileName().toStdString();
    EXPECT_TRUE(out.exists());
    EXPECT_EQ(e->myPathDocs, out.absoluteFilePath());
    EXPECT_TRUE(e->fileUrl.toLocalFile().endsWith("gif_3.gif"));
    // Both urls move to the render. After a failed render both stay on the source.
    EXPECT_EQ(e->demoUrl, e->myurl);
    EXPECT_EQ(playing(e), e->myurl);
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showgifview->isVisible());
    EXPECT_EQ(e->presentedViewController(), nullptr);  // no alert
    EXPECT_EQ(probe(pathOf(e->myurl), "stream=width,height", "v"), "160\n120");
    EXPECT_EQ(probe(pathOf(e->myurl), "stream=avg_frame_rate", "v"), "30/1");
    // The GIF lies over the picture: not the source's frames.
    EXPECT_LT(test::moviePsnr(pathOf(e->myurl), movie), 30.0);
    // Undo takes the source back.
    EXPECT_TRUE(e->history().canUndo());
}

TEST_F(MagicToolTest, DoneRendersTheChosenGifWhateverTheLastFilterTapAndNeverOverwritesTheCurrentMovie) {
    auto* e = open(movie);
    tapTool(e, 2);
    tapThumbnail(e, 5);
    vf::test::tap(e->gifApplyButton);
    ASSERT_TRUE(renderEnds(e));
    const QUrl first = e->myurl;
    ASSERT_TRUE(QFile::exists(first.toLocalFile()));
    // Read in full before the second render, so the comparison at the end catches a rewrite under
    // the same name.
    const QByteArray firstBytes = [&] {
        QFile f(first.toLocalFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // The Magic panel again, a GIF, then a filter thumbnail's tag in the shared tag: Done still
    // lays GIF 7 over the current movie, into a new file.
    tapTool(e, 2);
    tapThumbnail(e, 7);
    // GIF tags run from 1 to 10, so a Done that went by tagval instead of the chosen GIF would not
    // arrive at gif_7.
    e->tagval = 1008;
    vf::test::tap(e->doneButton);
    auto* hud = platform::ProgressIndicator::indicatorFor(e);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), "Please Wait");
    EXPECT_TRUE(e->showgifview->isVisible());
    ASSERT_TRUE(renderEnds(e));
    // The render done, the result screen (not an alert) gets the overlaid movie.
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    EXPECT_EQ(e->presentedViewController()->property("sharevideoURL").toUrl(), e->myurl);
    EXPECT_TRUE(e->fileUrl.toLocalFile().endsWith("gif_7.gif"));
    // The first render is the current movie that the second one reads, so reusing its name would
    // mean writing over the input.
    EXPECT_NE(e->myurl, first);
    EXPECT_TRUE(QFile::exists(e->myurl.toLocalFile()));
    QFile f(first.toLocalFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), firstBytes);  // the earlier render is untouched
}

TEST_F(MagicToolTest, ApplyWithoutAChoiceOnlyPlaysTheMovieAgainAndDoneWithoutOneRendersNothing) {
    auto* e = open(movie);
    tapTool(e, 2);
    vf::test::tap(e->gifApplyButton);
    // Nothing is waited for here: an Apply without a choice must not even begin a render.
    EXPECT_FALSE(e->isProgressIndicatorShown());
    EXPECT_EQ(e->exporter, nullptr);
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showgifview->isVisible());
    EXPECT_EQ(playing(e), fileUrl(movie));

    // Tool tag 2 with no GIF ever chosen: the movie goes to the result screen as it is.
    tapTool(e, 2);
    vf::test::tap(e->doneButton);
    // Checked right after the tap, before the result screen is awaited, so a render started by
    // Done would show here.
    EXPECT_EQ(e->exporter, nullptr);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    EXPECT_EQ(e->presentedViewController()->property("sharevideoURL").toUrl(), fileUrl(movie));
    EXPECT_EQ(e->myurl, fileUrl(movie));
}

TEST_F(MagicToolTest, FailedRenderKeepsTheMovieTakesTheIndicatorDownAndSaysSo) {
    // A movie without a picture: the render fails.
    auto* e = open(soundOnly);
    tapTool(e, 2);
    tapThumbnail(e, 1);
    vf::test::tap(e->gifApplyButton);
    ASSERT_TRUE(renderEnds(e));
    // The alert may come after the indicator has gone, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    auto* alert = qobject_cast<platform::AlertController*>(e->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(e->myurl, fileUrl(soundOnly));
    EXPECT_EQ(e->demoUrl, fileUrl(soundOnly));
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showgifview->isVisible());
    // A failed render adds no state to the history, so there is no step for Undo to take back.
    EXPECT_FALSE(e->history().canUndo());
    // After a successful Apply this path is the finished movie, so a failed render must leave no
    // partial file there.
    EXPECT_FALSE(QFile::exists(e->myPathDocs));
}

}  // namespace
}  // namespace vf::editor
