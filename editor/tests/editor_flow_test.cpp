// The editor used one tool after another, headless: what the general Done does after a panel's
// Apply and with a choice still waiting in an open panel, colour previews that never touch the
// current movie, panels that Done put away staying away, and the trimmer strip that follows the
// current movie and bounds playback.
#include "editor/edit_video_controller.h"
#include "editor/movie_history.h"
#include "editor/render/colour_filter_render.h"
#include "editor/render/gif_overlay.h"
#include "media/asset.h"
#include "media/playback/player.h"
#include "media/render_runner.h"
#include "platform/app_folders.h"
#include "platform/button.h"
#include "platform/crop_view.h"
#include "platform/image_view.h"
#include "platform/player/player_view_controller.h"
#include "platform/progress_indicator.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/trimmer/trimmer_view.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QFile>
#include <QPropertyAnimation>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;
using platform::test::settle;
using platform::test::waitUntil;

// Registered under "RateShareController": records what the editor hands over.
class FlowResult : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl sharevideoURL MEMBER sharevideoURL)
public:
    QUrl sharevideoURL;
};

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
fs::path pathOf(const QUrl& u) { return fs::path(u.toLocalFile().toStdString()); }
QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

QByteArray bytesOf(const QUrl& u) {
    QFile f(u.toLocalFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The movie the embedded player plays.
QUrl playing(EditVideoController* e) {
    if (!e->playerViewController || !e->playerViewController->player() ||
        !e->playerViewController->player()->currentItem())
        return {};
    const auto& asset = e->playerViewController->player()->currentItem()->asset();
    return asset ? QUrl::fromLocalFile(QString::fromStdString(asset->location())) : QUrl();
}

// One render with the editor's own render functions, the reference a movie is held against.
bool waitFor(const std::shared_ptr<media::RenderJob>& job) { return job && job->wait().succeeded(); }
fs::path colourReference(int tag, const fs::path& source, const fs::path& out) {
    EXPECT_TRUE(waitFor(applyFiltersToVideo(tag, qpath(source), qpath(out), [](const media::RenderOutcome&) {})));
    return out;
}
fs::path gifReference(int gif, const fs::path& source, const fs::path& out) {
    EXPECT_TRUE(waitFor(
        mixVideoAsset(fileUrl(source), gifResourcePath(gif), qpath(out), [](const media::RenderOutcome&) {})));
    return out;
}
fs::path cropReference(const QRectF& rect, const fs::path& source, const fs::path& out) {
    const std::string crop = "crop=" + std::to_string(int(rect.width())) + ":" + std::to_string(int(rect.height())) +
                             ":" + std::to_string(int(rect.x())) + ":" + std::to_string(int(rect.y()));
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source.string(), "-vf",
                                     crop, "-an", "-c:v", "libx264", "-crf", "12", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

void tool(EditVideoController* e, int tag) {
    auto* b = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
    ASSERT_NE(b, nullptr) << tag;
    vf::test::tap(b);
}

void chooseRatio(EditVideoController* e, int tag) {
    tool(e, 1);
    for (auto* b : e->ratioscrollview->contentView()->findChildren<platform::Button*>(Qt::FindDirectChildrenOnly)) {
        if (platform::viewTag(b) == tag) {
            vf::test::tap(b);
            return;
        }
    }
    ADD_FAILURE() << "no ratio button " << tag;
}

// A tap through the window, as a finger finds the thumbnail, once the panel is up.
void chooseGif(EditVideoController* e, int number) {
    tool(e, 2);
    ASSERT_TRUE(waitUntil([&] { return e->gifview->geometry().bottom() == e->editscrollview->y() - 1; }));
    // The topmost of its kind: each opening of the panel lays a new strip over the last.
    const auto thumbs = e->gifscrollview->contentView()->findChildren<platform::ImageView*>(Qt::FindDirectChildrenOnly);
    for (auto it = thumbs.rbegin(); it != thumbs.rend(); ++it) {
        platform::ImageView* thumb = *it;
        if (platform::viewTag(thumb) != number) continue;
        vf::test::tapAt(thumb, QPoint(25, 35));
        return;
    }
    ADD_FAILURE() << "no GIF thumbnail " << number;
}

bool renderEnds(EditVideoController* e) {
    return waitUntil([&] { return !e->isProgressIndicatorShown() && !e->exporter && !e->filterJob; }, 90000);
}

// Taps a thumbnail of the open colour panel and waits for its preview.
void tapColour(EditVideoController* e, int tag) {
    for (auto& thumb : e->filterThumbnails) {
        if (!thumb || platform::viewTag(thumb) != tag) continue;
        vf::test::tap(thumb);
        ASSERT_TRUE(renderEnds(e));
        return;
    }
    ADD_FAILURE() << "no colour thumbnail " << tag;
}

FlowResult* shownResult(EditVideoController* e) { return qobject_cast<FlowResult*>(e->presentedViewController()); }

class EditorFlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        o.width = 160;
        o.height = 120;
        clip = test::makeClip(*clips / "clip.mp4", o);
        o.seconds = 4;
        longClip = test::makeClip(*clips / "long.mp4", o);
        o.seconds = 0.5;
        o.width = 120;
        squareClip = test::makeClip(*clips / "square.mp4", o);
        ASSERT_FALSE(clip.empty());
        ASSERT_FALSE(longClip.empty());
        ASSERT_FALSE(squareClip.empty());
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        board.registerViewController("RateShareController", [] { return new FlowResult; });
        for (const char* name : {"croppedvideo1.mp4", "Movie.m4v", "MoviePreview.m4v", "FinalVideo.mov"})
            QFile::remove(platform::documentsPath(QString::fromLatin1(name)));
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

    static test::TempDir* clips;
    static fs::path clip, longClip, squareClip;
    test::TempDir dir;
    platform::Storyboard board;
    platform::Window window;
    platform::ViewController* root = nullptr;
};
test::TempDir* EditorFlowTest::clips = nullptr;
fs::path EditorFlowTest::clip, EditorFlowTest::longClip, EditorFlowTest::squareClip;

// ---------------------------------------------------------------------------------------------
// The general Done: after a panel's Apply it hands that movie on without rendering again; with
// a choice still waiting in the open panel it renders it once, then hands it on.

enum class Tool { Ratio, Magic, Colour };

std::string toolName(Tool t) {
    switch (t) {
    case Tool::Ratio: return "Ratio";
    case Tool::Magic: return "Magic";
    case Tool::Colour: return "Colour";
    }
    return {};
}

class DoneFlowTest : public EditorFlowTest, public ::testing::WithParamInterface<std::tuple<Tool, bool>> {};

TEST_P(DoneFlowTest, DoneReachesTheResultScreenAfterExactlyOneRender) {
    const auto [kind, applyFirst] = GetParam();
    auto* e = open(clip);
    const size_t before = e->history().size();

    // The choice, and the reference: the same edit rendered once, straight from the clip.
    std::function<fs::path()> reference;
    switch (kind) {
    case Tool::Ratio: {
        chooseRatio(e, 2);  // 1:1
        const QRectF rect = e->showratioview->zoomedCropRect();
        reference = [this, rect] { return cropReference(rect, clip, dir / "ref.mp4"); };
        break;
    }
    case Tool::Magic:
        chooseGif(e, 4);
        reference = [this] { return gifReference(4, clip, dir / "ref.mp4"); };
        break;
    case Tool::Colour:
        vf::test::tap(e->colourButton);
        tapColour(e, 1002);  // sepia; its preview is ready
        reference = [this] { return colourReference(1002, clip, dir / "ref.mov"); };
        break;
    }

    if (applyFirst) {
        switch (kind) {
        case Tool::Ratio: vf::test::tap(e->ratioApplyButton); break;
        case Tool::Magic: vf::test::tap(e->gifApplyButton); break;
        case Tool::Colour: vf::test::tap(e->filterApplyButton); break;
        }
        ASSERT_TRUE(renderEnds(e));
        ASSERT_EQ(e->history().size(), before + 1);
        ASSERT_EQ(e->presentedViewController(), nullptr) << "no alert";
        const QUrl applied = e->myurl;
        // Done renders nothing more: the result screen has the applied movie at once.
        vf::test::tap(e->doneButton);
        EXPECT_FALSE(e->isProgressIndicatorShown());
        ASSERT_NE(shownResult(e), nullptr);
        EXPECT_EQ(shownResult(e)->sharevideoURL, applied);
    } else {
        // Done with the choice waiting in the open panel: it renders (the colour preview is
        // that render already), then the result screen follows.
        vf::test::tap(e->doneButton);
        ASSERT_TRUE(waitUntil([&] { return shownResult(e) != nullptr; }, 90000));
        EXPECT_EQ(shownResult(e)->sharevideoURL, e->myurl);
    }
    EXPECT_EQ(e->history().size(), before + 1) << "one render in all";
    EXPECT_FALSE(e->isProgressIndicatorShown());

    // The movie handed on is the edit made once: a second crop, overlay or filter would differ.
    const fs::path handed = pathOf(shownResult(e)->sharevideoURL);
    ASSERT_TRUE(fs::exists(handed));
    const double psnr = test::moviePsnr(handed, reference());
    EXPECT_GT(psnr, 35.0) << toolName(kind);
}

INSTANTIATE_TEST_SUITE_P(EachPanel, DoneFlowTest, ::testing::Combine(::testing::Values(Tool::Ratio, Tool::Magic, Tool::Colour),
                                                                    ::testing::Bool()),
                         [](const auto& param) {
                             return toolName(std::get<0>(param.param)) +
                                    (std::get<1>(param.param) ? "ThenApplyThenDone" : "ThenDone");
                         });

// ---------------------------------------------------------------------------------------------
// Colour previews

TEST_F(EditorFlowTest, ColourTapsFilterThePanelsMovieAndOnlyApplyCommitsAsAnUndoStep) {
    auto* e = open(clip);
    const QByteArray clipBytes = bytesOf(fileUrl(clip));

    // Taps, then Cancel: the current movie is the clip, byte for byte, and plays again.
    vf::test::tap(e->colourButton);
    tapColour(e, 1002);
    tapColour(e, 1005);
    EXPECT_EQ(playing(e), e->blurVideoUrl);
    EXPECT_NE(e->blurVideoUrl, e->myurl);
    vf::test::tap(e->filterCancelButton);
    EXPECT_EQ(e->myurl, fileUrl(clip));
    EXPECT_EQ(bytesOf(e->myurl), clipBytes);
    EXPECT_EQ(playing(e), fileUrl(clip));
    EXPECT_FALSE(e->undoButton->isEnabled());
    // Apply after Cancel commits nothing: the cancelled preview is gone. (The action itself: with
    // its panel closed no tap can reach the button.)
    e->filterApplyButton->click();
    EXPECT_EQ(e->myurl, fileUrl(clip));
    EXPECT_FALSE(e->undoButton->isEnabled());

    // A, Apply: the current movie is A once.
    vf::test::tap(e->colourButton);
    tapColour(e, 1002);
    vf::test::tap(e->filterApplyButton);
    ASSERT_NE(e->myurl, fileUrl(clip));
    const QUrl applied = e->myurl;
    const QByteArray appliedBytes = bytesOf(applied);
    const fs::path refA = colourReference(1002, clip, dir / "a.mov");
    EXPECT_GT(test::moviePsnr(pathOf(applied), refA), 35.0);

    // Two taps on the applied movie, then Cancel: the applied movie is untouched.
    vf::test::tap(e->colourButton);
    tapColour(e, 1005);
    tapColour(e, 1000);
    vf::test::tap(e->filterCancelButton);
    EXPECT_EQ(e->myurl, applied);
    EXPECT_EQ(bytesOf(e->myurl), appliedBytes);

    // B twice, then Apply: B over A, once (each tap filters the movie the panel opened with).
    vf::test::tap(e->colourButton);
    tapColour(e, 1005);
    tapColour(e, 1005);
    vf::test::tap(e->filterApplyButton);
    const fs::path refBA = colourReference(1005, refA, dir / "ba.mov");
    const fs::path refBBA = colourReference(1005, refBA, dir / "bba.mov");
    const double once = test::moviePsnr(pathOf(e->myurl), refBA);
    const double stacked = test::moviePsnr(pathOf(e->myurl), refBBA);
    EXPECT_GT(once, 35.0);
    EXPECT_LT(stacked, once - 10.0);

    // Undo: A; Undo again: the clip.
    vf::test::tap(e->undoButton);
    EXPECT_GT(test::moviePsnr(pathOf(e->myurl), refA), 35.0);
    EXPECT_EQ(playing(e), e->myurl);
    vf::test::tap(e->undoButton);
    EXPECT_EQ(bytesOf(e->myurl), clipBytes);
    EXPECT_FALSE(e->undoButton->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Panels that Done put away

struct AwayCase {
    const char* name;
    int firstTool;  // the panel open when Done is pressed (7: the text panel)
    int thenTool;   // the panel opened after coming back from the result screen
};

class PanelsAwayTest : public EditorFlowTest, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(PanelsAwayTest, APanelDonePutAwayDoesNotRiseWithTheNextOne) {
    const AwayCase c = GetParam();
    auto* e = open(clip);
    tool(e, c.firstTool);
    vf::test::tap(e->doneButton);
    ASSERT_TRUE(waitUntil([&] { return shownResult(e) != nullptr; }, 90000));
    // Back from the result screen, and straight on to the next panel.
    shownResult(e)->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr && e->mainbuttontag == 10; }));
    // Straight on to the next panel, before Done's late slide has put the first one away: no tap
    // reaches the tool bar under that panel yet, so the tool's own action is called.
    auto* next = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), c.thenTool));
    ASSERT_NE(next, nullptr);
    next->click();

    // Past Done's late slide and every panel slide: only the panel asked for is up.
    settle(2800);
    const QList<QWidget*> panels = {e->ratioview, e->gifview, e->filterview, e->Stickertextview};
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* p : panels)
            for (auto* slide : p->findChildren<QPropertyAnimation*>())
                if (slide->state() == QAbstractAnimation::Running) return false;
        return true;
    }, 5000));
    QWidget* asked = c.thenTool == 1 ? e->ratioview : e->gifview;
    for (QWidget* p : panels) {
        SCOPED_TRACE(p == e->ratioview ? "ratio" : p == e->gifview ? "magic" : p == e->filterview ? "filter" : "text");
        if (p == asked) {
            EXPECT_EQ(p->geometry().bottom(), e->editscrollview->y() - 1);
        } else {
            EXPECT_GE(p->geometry().top(), e->height());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PanelsAwayTest,
                         ::testing::Values(AwayCase{"MagicThenRatio", 2, 1}, AwayCase{"TextThenRatio", 7, 1},
                                           AwayCase{"RatioThenMagic", 1, 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// The trimmer strip

struct StripCase {
    const char* name;
    std::function<void(EditVideoController*, const fs::path& squareClip)> act;  // changes the current movie
    double aspect;  // of the current movie's picture afterwards
    bool grey;      // its picture is grey
};

class TrimmerStripTest : public EditorFlowTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(TrimmerStripTest, TheStripShowsThumbnailsOfTheCurrentMovie) {
    const StripCase c = GetParam();
    auto* e = open(clip);
    c.act(e, squareClip);
    ASSERT_TRUE(renderEnds(e));
    ASSERT_EQ(e->presentedViewController(), nullptr) << "no alert";

    auto* strip = e->trimmerView;
    ASSERT_TRUE(strip->asset());
    EXPECT_EQ(QString::fromStdString(strip->asset()->location()), e->myurl.toLocalFile());
    EXPECT_NEAR(strip->duration(), media::Asset::assetWithURL(e->myurl)->duration().seconds(), 0.05);
    ASSERT_TRUE(waitUntil([&] { return strip->thumbnailCount() > 0 && strip->loadedThumbnailCount() == strip->thumbnailCount(); },
                          20000));
    for (int i = 0; i < strip->thumbnailCount(); ++i) {
        const QImage t = strip->thumbnailImage(i);
        EXPECT_NEAR(double(t.width()) / t.height(), c.aspect, 0.05) << i;
        int coloured = 0;
        for (int y = 0; y < t.height(); y += 3)
            for (int x = 0; x < t.width(); x += 3)
                if (std::abs(qRed(t.pixel(x, y)) - qBlue(t.pixel(x, y))) > 40) ++coloured;
        if (c.grey) EXPECT_EQ(coloured, 0) << i;
        else EXPECT_GT(coloured, 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AfterEachChange, TrimmerStripTest,
    ::testing::Values(StripCase{"Open", [](EditVideoController*, const fs::path&) {}, 160.0 / 120, false},
                      StripCase{"RatioApply",
                                [](EditVideoController* e, const fs::path&) {
                                    chooseRatio(e, 2);
                                    vf::test::tap(e->ratioApplyButton);
                                },
                                1.0, false},
                      StripCase{"MagicApply",
                                [](EditVideoController* e, const fs::path&) {
                                    chooseGif(e, 2);
                                    vf::test::tap(e->gifApplyButton);
                                },
                                160.0 / 120, false},
                      StripCase{"ColourApply",
                                [](EditVideoController* e, const fs::path&) {
                                    vf::test::tap(e->colourButton);
                                    tapColour(e, 1000);  // greyscale
                                    vf::test::tap(e->filterApplyButton);
                                },
                                160.0 / 120, true},
                      StripCase{"EffectsResult",
                                [](EditVideoController* e, const fs::path& square) {
                                    e->messageDataWithData(fileUrl(square));
                                },
                                1.0, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(EditorFlowTest, TrimmerHandlesSetWherePlayStartsAndStops) {
    auto* e = open(longClip);  // 4 s
    auto* strip = e->trimmerView;
    ASSERT_NEAR(strip->duration(), 4.0, 0.05);
    // At first the window is the whole movie.
    EXPECT_DOUBLE_EQ(e->startTime, 0.0);
    EXPECT_NEAR(e->stopTime, 4.0, 0.05);

    // Paused, drag the left handle to 1 s and the right one to 3 s.
    ASSERT_TRUE(e->playerViewController && e->playerViewController->player());
    e->playerViewController->player()->pause();
    const double perSecond = strip->xForTime(1) - strip->xForTime(0);
    ASSERT_GT(perSecond, 10);
    auto drag = [&](QPointF from, double dx) {
        QTest::mousePress(strip, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseRelease(strip, Qt::LeftButton, {}, (from + QPointF(dx, 0)).toPoint());
    };
    drag(strip->leftHandleRect().center(), perSecond);
    drag(strip->rightHandleRect().center(), -perSecond);
    EXPECT_NEAR(e->startTime, 1.0, 0.05);
    EXPECT_NEAR(e->stopTime, 3.0, 0.05);
    auto* pvc = e->playerViewController.data();
    ASSERT_NE(pvc, nullptr);
    EXPECT_DOUBLE_EQ(pvc->playbackWindowStart(), e->startTime);
    EXPECT_DOUBLE_EQ(pvc->playbackWindowEnd(), e->stopTime);
    // The player went to the left handle's picture.
    EXPECT_TRUE(waitUntil([&] {
        const auto shownTime = pvc->player()->currentImageTime();
        return shownTime.isNumeric() && std::abs(shownTime.seconds() - e->startTime) < 0.05;
    }));

    // From the beginning, play shows the window only, and stops at its end.
    auto player = pvc->player();
    player->pause();
    player->seekToTime(media::Time::zero());
    ASSERT_TRUE(waitUntil([&] { return player->currentImageTime().isNumeric() && player->currentImageTime().seconds() < 0.05; }));
    std::vector<double> shown;
    const auto watch = QObject::connect(player.get(), &playback::Player::currentImageChanged, e, [&] {
        if (player->rate() > 0) shown.push_back(player->currentImageTime().seconds());
    });
    for (int round = 0; round < 2; ++round) {  // the second play starts at the window again
        SCOPED_TRACE(round);
        shown.clear();
        vf::test::tap(pvc->playPauseButton());
        ASSERT_TRUE(waitUntil([&] { return player->rate() == 0 && shown.size() > 5; }, 30000));
        EXPECT_GE(shown.front(), e->startTime - 0.05);
        EXPECT_LE(shown.front(), e->startTime + 0.2);
        EXPECT_GE(shown.back(), e->stopTime - 0.05);
        EXPECT_LE(shown.back(), e->stopTime + 0.1);
        EXPECT_LT(player->currentTime().seconds(), e->stopTime + 0.2);
    }
    QObject::disconnect(watch);
}

}  // namespace
}  // namespace vf::editor

#include "editor_flow_test.moc"
