// The editor's colour filter panel driven headless: the colour button opens it, thumbnails show
// the first frame through each filter, a tap renders a preview at once, Apply commits only a
// completed preview, Cancel drops it and keeps the current movie, a failed render says so and
// keeps it.
#include "editor/edit_video_controller.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/button.h"
#include "platform/image_view.h"
#include "platform/progress_indicator.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "platform/player/player_view_controller.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QFile>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;

// A 160x120 test clip of `seconds`, with or without sound.
test::ClipOptions small(double seconds, bool audio = true) {
    test::ClipOptions o;
    o.seconds = seconds;
    o.width = 160;
    o.height = 120;
    o.audio = audio;
    return o;
}

using platform::test::waitUntil;

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

QUrl playing(EditVideoController* e) {
    if (!e->playerViewController || !e->playerViewController->player() ||
        !e->playerViewController->player()->currentItem())
        return {};
    const auto& asset = e->playerViewController->player()->currentItem()->asset();
    return asset ? QUrl::fromLocalFile(QString::fromStdString(asset->location())) : QUrl();
}

class FilterPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        clip = test::makeClip(dir / "clip.mov", small(1.0));
        ASSERT_FALSE(clip.empty());
        QFile::remove(platform::documentsPath("Movie.m4v"));
        QFile::remove(platform::documentsPath("MoviePreview.m4v"));
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
    }

    EditVideoController* open(const fs::path& movie) {
        auto* editor = new EditVideoController;
        editor->setStoryboard(&board);
        editor->setProperty("editurl", fileUrl(movie));
        root->presentViewController(editor, true);
        EXPECT_TRUE(waitUntil([&] { return editor->mainbuttontag == 10; }));
        return editor;
    }
    platform::ImageView* thumbnail(EditVideoController* e, int tag) {
        for (auto& t : e->filterThumbnails)
            if (t && platform::viewTag(t) == tag) return t;
        return nullptr;
    }
    void tap(EditVideoController* e, int tag) {
        auto* t = thumbnail(e, tag);
        ASSERT_NE(t, nullptr);
        vf::test::tap(t);
    }
    bool renderEnds(EditVideoController* e) {
        return waitUntil([&] { return !e->isProgressIndicatorShown() && !e->filterJob; }, 90000);
    }

    test::TempDir dir;
    fs::path clip;
    platform::Storyboard board;
    platform::Window window;
    platform::ViewController* root = nullptr;
};

TEST_F(FilterPanelTest, ThumbnailsShowTheFirstFrameThroughEachFilter) {
    auto* e = open(clip);
    vf::test::tap(e->colourButton);
    EXPECT_EQ(e->filterViewBottomConstraint.constant, 0);
    EXPECT_EQ(e->mainbuttontag, 4);
    ASSERT_EQ(e->filterThumbnails.size(), 17);
    for (int tag = 1000; tag <= 1016; ++tag) ASSERT_NE(thumbnail(e, tag), nullptr) << tag;
    ASSERT_TRUE(waitUntil([&] {
        for (auto& t : e->filterThumbnails)
            if (!t || t->image().isNull()) return false;
        return true;
    }, 20000));
    // Greyscale is grey; the hue rotation is not.
    const QImage grey = thumbnail(e, 1000)->image(), hue = thumbnail(e, 1005)->image();
    int coloured = 0;
    for (int y = 0; y < grey.height(); y += 7) {
        for (int x = 0; x < grey.width(); x += 7) {
            const QRgb g = grey.pixel(x, y);
            EXPECT_LE(std::abs(qRed(g) - qBlue(g)), 2);
            if (hue.pixel(x, y) != g) ++coloured;
        }
    }
    EXPECT_GT(coloured, 0);
    // Opened again, the strip holds one set, not two.
    vf::test::tap(e->colourButton);
    EXPECT_EQ(e->filterThumbnails.size(), 17);
}

TEST_F(FilterPanelTest, ThreeTapsRenderAtOnceCancelDropsThemApplyCommitsTheLast) {
    auto* e = open(clip);
    const QUrl movie = QUrl::fromLocalFile(platform::documentsPath("Movie.m4v"));
    const QUrl preview = QUrl::fromLocalFile(platform::documentsPath("MoviePreview.m4v"));
    vf::test::tap(e->colourButton);
    // Each tap renders the current movie through its filter under the indicator into the
    // preview and shows it; none of them becomes the current movie.
    for (int tag : {1008, 1002, 1000}) {
        SCOPED_TRACE(tag);
        tap(e, tag);
        EXPECT_EQ(e->tagval, tag);
        EXPECT_TRUE(e->isFilter);
        auto* hud = platform::ProgressIndicator::indicatorFor(e);
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->labelText(), "Please Wait...");
        ASSERT_TRUE(renderEnds(e));
        EXPECT_EQ(e->presentedViewController(), nullptr);  // no alert
        EXPECT_EQ(e->blurVideoUrl, preview);
        EXPECT_EQ(playing(e), preview);
        EXPECT_EQ(e->myurl, fileUrl(clip));
    }

    // Cancel keeps the current movie and plays it again; a later Apply has nothing to commit.
    vf::test::tap(e->filterCancelButton);
    EXPECT_EQ(e->myurl, fileUrl(clip));
    EXPECT_EQ(playing(e), fileUrl(clip));
    // The Apply action itself: with its panel closed no tap can reach the button.
    e->filterApplyButton->click();
    EXPECT_EQ(e->myurl, fileUrl(clip));
    EXPECT_FALSE(e->undoButton->isEnabled());

    // Apply after a tap commits it as "Movie.m4v".
    vf::test::tap(e->colourButton);
    tap(e, 1000);
    ASSERT_TRUE(renderEnds(e));
    vf::test::tap(e->filterApplyButton);
    EXPECT_EQ(e->myurl, movie);
    EXPECT_EQ(playing(e), movie);
    EXPECT_EQ(e->demoUrl, movie) << "the effects editor starts from the filtered movie";
    EXPECT_FALSE(e->isFilter);
    EXPECT_TRUE(e->undoButton->isEnabled());
    // The last filter, greyscale, made the current movie: grey, at the source's size.
    auto decoded = test::decodeFrames(movie.toLocalFile().toStdString());
    ASSERT_FALSE(decoded.frames.empty());
    EXPECT_EQ(decoded.width, 160);
    for (int x : {20, 80, 140}) {
        const auto p = decoded.pixel(0, x, 60);
        EXPECT_LE(std::abs(p.r - p.b), 6) << x;
    }

    // A filter on the applied movie reads "Movie.m4v" and, once applied, replaces it: sepia
    // over the grey.
    vf::test::tap(e->colourButton);
    tap(e, 1002);
    ASSERT_TRUE(renderEnds(e));
    EXPECT_EQ(e->presentedViewController(), nullptr);
    vf::test::tap(e->filterApplyButton);
    EXPECT_EQ(e->myurl, movie);
    decoded = test::decodeFrames(movie.toLocalFile().toStdString());
    ASSERT_FALSE(decoded.frames.empty());
    // Sepia warms the picture: red well above blue on average.
    long red = 0, blue = 0;
    for (int y = 0; y < decoded.height; y += 4) {
        for (int x = 0; x < decoded.width; x += 4) {
            red += decoded.pixel(0, x, y).r;
            blue += decoded.pixel(0, x, y).b;
        }
    }
    EXPECT_GT(red, blue + blue / 5);
}

TEST_F(FilterPanelTest, DoneWithNoFilterChosenRendersNothingAndDoneAgainLeaves) {
    board.registerViewController("RateShareController", [] { return new platform::ViewController; });
    auto* e = open(clip);
    vf::test::tap(e->colourButton);
    vf::test::tap(e->doneButton);
    EXPECT_FALSE(e->isProgressIndicatorShown());
    EXPECT_EQ(e->filterJob, nullptr);
    EXPECT_EQ(e->presentedViewController(), nullptr);
    EXPECT_EQ(e->myurl, fileUrl(clip));
    EXPECT_EQ(e->filterViewBottomConstraint.constant, 300);  // put away
    vf::test::tap(e->doneButton);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    EXPECT_EQ(e->presentedViewController()->property("sharevideoURL").toUrl(), fileUrl(clip));
    EXPECT_FALSE(QFile::exists(platform::documentsPath("Movie.m4v")));
}

TEST_F(FilterPanelTest, AFailedRenderSaysSoKeepsTheMovieAndLeavesNothingToApply) {
    auto* e = open(clip);
    const QString movie = platform::documentsPath("MoviePreview.m4v");
    vf::test::tap(e->colourButton);
    tap(e, 1000);
    ASSERT_TRUE(renderEnds(e));
    ASSERT_TRUE(QFile::exists(movie));
    QFile earlier(movie);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = earlier.readAll();
    earlier.close();

    // The current movie turns unreadable after the editor opened it.
    const fs::path broken = dir / "broken.mov";
    {
        QFile f(QString::fromStdString(broken.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie");
    }
    e->myurl = fileUrl(broken);
    vf::test::tap(e->colourButton);  // the panel renders what it opened with
    tap(e, 1003);
    ASSERT_TRUE(renderEnds(e));
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    auto* alert = qobject_cast<platform::AlertController*>(e->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(e->myurl, fileUrl(broken));
    e->presentedViewController()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    // Apply takes neither the failed render nor the one before it.
    vf::test::tap(e->filterApplyButton);
    EXPECT_EQ(e->myurl, fileUrl(broken));
    EXPECT_FALSE(e->undoButton->isEnabled());
    // The earlier render's file is still there, untouched.
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), earlierBytes);
}

}  // namespace
}  // namespace vf::editor
