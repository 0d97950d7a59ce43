// The main editor driven headless: tool bar, panels, the done dispatch, the current movie after
// each kind of result, the ratio render on real movies, render failure and Undo.
#include "editor/edit_video_controller.h"
#include "platform/music/media_picker_controller.h"
#include "editor/movie_history.h"
#include "platform/crop_view.h"
#include "platform/trimmer/trimmer_view.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/log.h"
#include "platform/navigation_item.h"
#include "media/render_runner.h"
#include "media/export_session.h"
#include "platform/progress_indicator.h"
#include "platform/render_progress.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "platform/player/player_layer.h"
#include "platform/player/player_view_controller.h"
#include "media/playback/player.h"
#include "testsupport/qt_printers.h"
#include "testsupport/render_latch.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QApplication>

#include <gtest/gtest.h>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;
using platform::test::settle;
using platform::test::waitUntil;

// Registered under "RateShareController": records what the editor hands over.
class StandInResult : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl sharevideoURL MEMBER sharevideoURL)
public:
    QUrl sharevideoURL;
};

// Registered under "VideoEditController".
class StandInEffects : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl videoURL MEMBER videoURL)
    Q_PROPERTY(QObject* delegate MEMBER delegate)
public:
    QUrl videoURL;
    QObject* delegate = nullptr;
};

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
fs::path pathOf(const QUrl& u) { return fs::path(u.toLocalFile().toStdString()); }

// The movie the editor's embedded player plays.
QUrl playing(EditVideoController* e) {
    if (!e->playerViewController || !e->playerViewController->player() ||
        !e->playerViewController->player()->currentItem())
        return {};
    const auto& asset = e->playerViewController->player()->currentItem()->asset();
    return asset ? QUrl::fromLocalFile(QString::fromStdString(asset->location())) : QUrl();
}


class EditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        landscape = test::makeClip(*clips / "landscape.mp4", o);
        // Stored 320x240, shown turned a quarter turn as a phone records upright: 240x320.
        portrait = test::makeClip(*clips / "portrait.mov", o);
        ASSERT_TRUE(test::setFirstTrackMatrix(portrait, 0, 1, -1, 0, 240, 0));
            soundOnly = *clips / "sound.m4a";
        const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=1", "-c:a", "aac", soundOnly.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_FALSE(landscape.empty());
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        board.registerViewController("RateShareController", [] { return new StandInResult; });
        board.registerViewController("VideoEditController", [] { return new StandInEffects; });
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
        QFile::remove(platform::documentsPath("croppedvideo1.mp4"));
    }

    // Presents a new editor on `movie` and waits until it is on screen.
    EditVideoController* open(const fs::path& movie) {
        auto* editor = new EditVideoController;
        editor->setStoryboard(&board);
        editor->setProperty("editurl", fileUrl(movie));
        root->presentViewController(editor, true);
        EXPECT_TRUE(waitUntil([&] { return editor->mainbuttontag == 10; }));
        return editor;
    }

    platform::Button* toolButton(EditVideoController* e, int tag) {
        return qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
    }
    QList<platform::Button*> ratioButtons(EditVideoController* e) {
        return e->ratioscrollview->contentView()->findChildren<platform::Button*>(Qt::FindDirectChildrenOnly);
    }
    // The ratio button a person sees: a second row of buttons lies over the first.
    platform::Button* ratioButton(EditVideoController* e, int tag) {
        const auto buttons = ratioButtons(e);
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
            if (platform::viewTag(*it) == tag) return *it;
        return nullptr;
    }
    StandInResult* shownResult(EditVideoController* e) {
        return qobject_cast<StandInResult*>(e->presentedViewController());
    }
    // Waits for a render to end: the indicator comes down.
    bool renderEnds(EditVideoController* e) {
        return waitUntil([&] { return !e->isProgressIndicatorShown() && !e->exporter; }, 90000);
    }

    static test::TempDir* clips;
    static fs::path landscape, portrait, soundOnly;
    platform::Storyboard board;
    platform::Window window;
    platform::ViewController* root = nullptr;
};
test::TempDir* EditorTest::clips = nullptr;
fs::path EditorTest::landscape, EditorTest::portrait, EditorTest::soundOnly;

// The tool bar's hidden tools are announced: the edge with tools beyond it fades out, at the
// end and, once scrolled, at the start; the fades take no tap, so the tool under one still gets it.
TEST_F(EditorTest, TheToolBarFadesOutAtAnEdgeWithMoreToolsBeyondIt) {
    auto* e = open(landscape);
    settle(EditVideoController::kPanelAnimationMs);
    ScrollView* bar = e->editscrollview;
    ASSERT_GT(bar->contentSize().width(), bar->viewport()->width()) << "more tools than the window shows";
    EXPECT_TRUE(bar->trailingFade()->isVisible());
    EXPECT_FALSE(bar->leadingFade()->isVisible());
    EXPECT_EQ(bar->trailingFade()->geometry().right(), bar->viewport()->geometry().right());
    const QPoint fadeCentre = bar->trailingFade()->mapTo(&window, bar->trailingFade()->rect().center());
    QWidget* under = window.childAt(fadeCentre);
    EXPECT_NE(under, bar->trailingFade()) << "a tap there reaches what is under the fade";

    // Scrolled to the end: the start fades instead.
    for (int turn = 0; turn < 20 && bar->horizontalScrollBar()->value() < bar->horizontalScrollBar()->maximum(); ++turn) {
        const QPointF at(bar->viewport()->width() / 2.0, bar->viewport()->height() / 2.0);
        QWheelEvent wheel(at, bar->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar->viewport(), &wheel);
    }
    ASSERT_EQ(bar->horizontalScrollBar()->value(), bar->horizontalScrollBar()->maximum());
    EXPECT_FALSE(bar->trailingFade()->isVisible());
    EXPECT_TRUE(bar->leadingFade()->isVisible());
    // The last tool is whole and can be tapped.
    platform::Button* text = toolButton(e, EditVideoController::kTextToolTag);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(bar->viewport()->rect().contains(QRect(text->mapTo(bar->viewport(), QPoint(0, 0)), text->size())));
    EXPECT_TRUE(vf::test::tap(text));
}

TEST_F(EditorTest, LoadsWithTheInputAsCurrentMovieAndBuildsSixToolsEightyPointsApart) {
    auto* e = open(landscape);
    EXPECT_EQ(e->myurl, fileUrl(landscape));
    EXPECT_EQ(e->demoUrl, fileUrl(landscape));
    EXPECT_EQ(e->currentstickerTag, 1700);
    EXPECT_EQ(e->navigationItem()->title(), "Edit Video");
    EXPECT_EQ(e->ratioarray, (QStringList{"Original", "1:1", "3:5", "4:5", "9:16"}));
    EXPECT_EQ(e->gifarray.size(), 10);
    EXPECT_EQ(e->stickertextarray.size(), 30);
    EXPECT_FALSE(e->templatetextarray.isEmpty());
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showratioview->isVisible());
    ASSERT_TRUE(e->playerViewController);
    EXPECT_EQ(playing(e), fileUrl(landscape));
    // The first picture is grabbed on a worker and arrives after the screen is up.
    EXPECT_TRUE(waitUntil([&] { return !e->getImage.isNull(); }));

    const QStringList labels = {"Ratio", "Magic", "Music", "Filter", "Sticker", "Trim"};
    const QStringList images = {"ratio", "magic", "music", "filter", "sticker", "trim"};
    QList<QLabel*> shown = e->editscrollview->contentView()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // The six tools, then the Text tool that opens the caption panel.
    ASSERT_EQ(shown.size(), 7);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(labels[i].toStdString());
        auto* b = toolButton(e, i + 1);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->geometry(), QRect(80 * i + 8, 4, 35, 35));
        EXPECT_EQ(b->image(platform::ControlState::Normal), platform::Bundle::main().imageNamed(images[i]));
        EXPECT_EQ(b->image(platform::ControlState::Selected),
                  platform::Bundle::main().imageNamed(images[i] + "1"));
        EXPECT_FALSE(b->image(platform::ControlState::Normal).isNull());
        QLabel* label = shown[i];
        EXPECT_EQ(label->text(), labels[i]);
        EXPECT_EQ(label->geometry(), QRect(80 * i, 50, 50, 16));
        EXPECT_EQ(QFontInfo(label->font()).family(),
                  QFontInfo(platform::Bundle::main().fontNamed("Poppins-Regular", 13)).family());
    }
    EXPECT_EQ(shown[6]->text(), "Text");
    EXPECT_EQ(shown[6]->geometry(), QRect(480, 50, 50, 16));
    EXPECT_EQ(e->editscrollview->contentSize().width(), 560);
    EXPECT_FALSE(e->editscrollview->showsHorizontalScrollIndicator());

    // Each tool tap sets the done-dispatch tag to the tool's tag (Music last: its screen covers
    // the tool bar).
    for (int tag : {6, 5, 3}) {
        vf::test::tap(toolButton(e, tag));
        EXPECT_EQ(e->mainbuttontag, tag);
    }
}

TEST_F(EditorTest, PanelsSlideByTheirBottomConstants) {
    auto* e = open(landscape);
    EXPECT_EQ(e->ratioViewBottomConstraint.constant, 300);
    EXPECT_EQ(e->magicViewBottomConstraint.constant, 300);
    EXPECT_EQ(e->filterViewBottomConstraint.constant, 300);
    EXPECT_EQ(e->stickerTextViewBottomConstraint.constant, 500);
    EXPECT_GE(e->ratioview->y(), e->height());  // closed panels are below the screen

    vf::test::tap(toolButton(e, 1));
    EXPECT_EQ(e->ratioViewBottomConstraint.constant, 0);
    EXPECT_TRUE(e->showratioview->isVisible());
    EXPECT_FALSE(e->playerview->isVisible());
    ASSERT_TRUE(waitUntil([&] { return e->ratioview->geometry().bottom() == e->editscrollview->y() - 1; }, 3000));
    vf::test::tap(e->ratioCancelButton);
    EXPECT_EQ(e->ratioViewBottomConstraint.constant, 300);
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showratioview->isVisible());
    ASSERT_TRUE(waitUntil([&] { return e->ratioview->y() >= e->height(); }, 3000));

    vf::test::tap(toolButton(e, 2));
    EXPECT_EQ(e->magicViewBottomConstraint.constant, 0);
    EXPECT_TRUE(e->showgifview->isVisible());
    EXPECT_EQ(e->gifscrollview->contentSize().width(), 620);
    vf::test::tap(e->gifCancelButton);
    EXPECT_EQ(e->magicViewBottomConstraint.constant, 300);
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_EQ(e->myurl, fileUrl(landscape));
}

TEST_F(EditorTest, TappingRatioTwiceAddsASecondRowOverTheFirst) {
    auto* e = open(landscape);
    vf::test::tap(toolButton(e, 1));
    ASSERT_EQ(ratioButtons(e).size(), 5);
    EXPECT_EQ(e->ratioscrollview->contentSize().width(), 460);
    vf::test::tap(e->ratioCancelButton);
    vf::test::tap(toolButton(e, 1));
    const auto buttons = ratioButtons(e);
    ASSERT_EQ(buttons.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(buttons[i]->geometry(), QRect(92 * (i % 5), 7, 80, 80));
        EXPECT_EQ(platform::viewTag(buttons[i]), i % 5 + 1);
        EXPECT_EQ(buttons[i]->title(), e->ratioarray[i % 5]);
    }
    EXPECT_EQ(e->ratioscrollview->contentSize().width(), 460);
}

TEST_F(EditorTest, RatioButtonsShapeTheCropRectangle) {
    auto* e = open(landscape);  // 320x240
    vf::test::tap(toolButton(e, 1));
    struct Case {
        int tag;
        double ratio;  // width / height of the rectangle in picture pixels
    } cases[] = {{2, 1.0}, {3, 0.6}, {4, 0.8}};
    for (const auto& c : cases) {
        vf::test::tap(ratioButton(e, c.tag));
        const QRectF r = e->showratioview->zoomedCropRect();
        EXPECT_NEAR(r.width() / r.height(), c.ratio, 0.02) << c.tag;
        EXPECT_TRUE(QRectF(0, 0, 320, 240).contains(r));
    }
    // "9:16": a tall frame about the same centre. On this landscape picture width x 16/9 is
    // taller than the picture, so the frame is the picture's height and 9/16 of it wide.
    e->showratioview->setCropAspectRatio(0);
    e->showratioview->setCropRect(e->showratioview->imageRect().adjusted(10, 10, -60, -10));
    const QRectF before = e->showratioview->cropRect();
    vf::test::tap(ratioButton(e, 5));
    const QRectF after = e->showratioview->cropRect();
    EXPECT_NEAR(after.center().x(), before.center().x(), 1e-9);
    EXPECT_NEAR(after.center().y(), before.center().y(), 1e-9);
    EXPECT_DOUBLE_EQ(after.height(), e->showratioview->imageRect().height());
    EXPECT_DOUBLE_EQ(after.width(), after.height() * 9.0 / 16.0);
    const QRectF pixels = e->showratioview->zoomedCropRect();
    EXPECT_NEAR(pixels.width() / pixels.height(), 9.0 / 16.0, 1e-6);
    EXPECT_TRUE(QRectF(0, 0, 320, 240).contains(pixels));
    // "Original" gives the crop view the first frame again and imposes no shape.
    vf::test::tap(ratioButton(e, 1));
    EXPECT_EQ(e->showratioview->image(), e->getImage);
    EXPECT_TRUE(QRectF(0, 0, 320, 240).contains(e->showratioview->zoomedCropRect()));
}

// "Original" after a ratio: the aspect is free again and the rectangle is the whole picture, so
// Apply renders the whole picture.
TEST_F(EditorTest, OriginalAfterARatioFramesTheWholePictureFreely) {
    auto* e = open(landscape);  // 320x240
    auto* ratioTool = toolButton(e, 1);
    ASSERT_TRUE(vf::test::tap(ratioTool));
    ASSERT_TRUE(waitUntil([&] { return e->ratioview->geometry().bottom() == e->editscrollview->y() - 1; }));
    for (int shape : {2, 5}) {  // 1:1, then 9:16
        SCOPED_TRACE(shape);
        e->ratioscrollview->ensureWidgetVisible(ratioButton(e, shape));
        ASSERT_TRUE(vf::test::tap(ratioButton(e, shape)));
        ASSERT_LT(e->showratioview->zoomedCropRect().width(), 300);
        e->ratioscrollview->ensureWidgetVisible(ratioButton(e, 1));
        ASSERT_TRUE(vf::test::tap(ratioButton(e, 1)));
        EXPECT_EQ(e->showratioview->cropAspectRatio(), 0.0);
        const QRectF whole = e->showratioview->zoomedCropRect();
        EXPECT_NEAR(whole.x(), 0, 0.5);
        EXPECT_NEAR(whole.y(), 0, 0.5);
        EXPECT_NEAR(whole.width(), 320, 0.5);
        EXPECT_NEAR(whole.height(), 240, 0.5);
    }
    ASSERT_TRUE(vf::test::tap(e->ratioApplyButton));
    ASSERT_TRUE(renderEnds(e));
    ASSERT_EQ(e->presentedViewController(), nullptr);  // no alert
    const auto decoded = test::decodeFrames(pathOf(e->myurl));
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
    EXPECT_GE(decoded.frames.size(), 25u);
}

// "9:16" on a tall, a landscape and a phone-turned movie renders a tall 9:16 movie, as tall as
// the picture allows.
TEST_F(EditorTest, NineBySixteenRendersATallMovie) {
    test::TempDir dir;
    test::ClipOptions o;
    o.seconds = 1;
    o.width = 270;
    o.height = 480;
    const fs::path tall = test::makeClip(dir / "tall.mp4", o);
    ASSERT_FALSE(tall.empty());
    struct Case {
        fs::path movie;
        int height;  // the rendered picture's height: the shown picture's
    };
    const Case cases[] = {{tall, 480}, {landscape, 240}, {portrait, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie.filename().string());
        QFile::remove(platform::documentsPath("croppedvideo1.mp4"));
        auto* e = open(c.movie);
        vf::test::tap(toolButton(e, 1));
        vf::test::tap(ratioButton(e, 5));
        vf::test::tap(e->ratioApplyButton);
        ASSERT_TRUE(renderEnds(e));
        ASSERT_EQ(e->presentedViewController(), nullptr);  // no alert
        const fs::path out = pathOf(e->myurl);
        ASSERT_EQ(out, fs::path(platform::documentsPath("croppedvideo1.mp4").toStdString()));
        const auto decoded = test::decodeFrames(out);
        EXPECT_EQ(test::displayRotation(out), 0);
        EXPECT_GE(decoded.frames.size(), 25u);
        EXPECT_NEAR(decoded.height, c.height, 1);
        // Within the pixel or two that even picture sizes round to.
        EXPECT_NEAR(decoded.width, decoded.height * 9.0 / 16.0, 2.0);
        EXPECT_LT(decoded.width, decoded.height);
        e->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }
}

TEST_F(EditorTest, RatioApplyRendersAnUprightMovieOfTheRectangleThatBecomesTheCurrentMovie) {
    auto* e = open(portrait);  // shown 240x320
    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 2));  // 1:1
    const QRectF rect = e->showratioview->zoomedCropRect();
    ASSERT_EQ(rect.size(), QSizeF(240, 240));
    vf::test::tap(e->ratioApplyButton);
    auto* hud = platform::ProgressIndicator::indicatorFor(e);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), "Please Wait...");
    EXPECT_EQ(hud->labelColor(), QColor(Qt::black));
    EXPECT_EQ(hud->minSize(), QSize(150, 100));
    EXPECT_EQ(e->ratioViewBottomConstraint.constant, 300);
    ASSERT_TRUE(renderEnds(e));

    const QUrl cropped = QUrl::fromLocalFile(platform::documentsPath("croppedvideo1.mp4"));
    EXPECT_EQ(e->myurl, cropped);
    EXPECT_EQ(e->demoUrl, cropped);
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showratioview->isVisible());
    EXPECT_EQ(playing(e), cropped);
    EXPECT_EQ(e->presentedViewController(), nullptr);  // no alert

    const auto decoded = test::decodeFrames(pathOf(cropped));
    EXPECT_EQ(decoded.width, 240);
    EXPECT_EQ(decoded.height, 240);
    EXPECT_EQ(test::displayRotation(pathOf(cropped)), 0);
    EXPECT_GE(decoded.frames.size(), 25u);
    // The same square cut by the ffmpeg program from the upright picture.
    test::TempDir dir;
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", portrait.string(),
                                     "-vf", "crop=240:240:0:" + std::to_string(int(rect.y())), "-an", "-c:v",
                                     "libx264", "-crf", "18", (dir / "ref.mp4").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GT(test::moviePsnr(pathOf(cropped), dir / "ref.mp4"), 30.0);
}

TEST_F(EditorTest, DoneDispatchByTag) {
    auto* e = open(landscape);
    // 10 (the screen came on screen) and 3 (Music): the current movie goes to the result screen.
    for (int tag : {10, 3}) {
        SCOPED_TRACE(tag);
        e->mainbuttontag = tag;
        vf::test::tap(e->doneButton);
        ASSERT_TRUE(waitUntil([&] { return shownResult(e) != nullptr; }));
        EXPECT_EQ(shownResult(e)->sharevideoURL, fileUrl(landscape));
        EXPECT_FALSE(e->isProgressIndicatorShown());
        e->presentedViewController()->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    }
    // 4 with no filter thumbnail tapped: nothing renders and the editor stays; the panels go down.
    for (int tagval : {0, 999, 1017}) {
        SCOPED_TRACE(tagval);
        vf::test::tap(toolButton(e, 1));
        ASSERT_TRUE(waitUntil([&] { return e->ratioview->geometry().bottom() == e->editscrollview->y() - 1; }));
        e->mainbuttontag = 4;
        e->tagval = tagval;
        vf::test::tap(e->doneButton);
        settle(100);
        EXPECT_EQ(e->presentedViewController(), nullptr);
        EXPECT_FALSE(e->isProgressIndicatorShown());
        EXPECT_EQ(e->myurl, fileUrl(landscape));
        ASSERT_TRUE(waitUntil([&] { return e->ratioview->y() >= e->height(); }, 5000));
    }

    // 1: the crop of the framed rectangle renders, then the result screen gets it.
    platform::LogCapture log;
    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 2));
    vf::test::tap(e->doneButton);
    auto* hud = platform::ProgressIndicator::indicatorFor(e);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), "Please Wait");
    EXPECT_EQ(hud->minSize(), QSize(150, 100));
    ASSERT_TRUE(waitUntil([&] { return shownResult(e) != nullptr; }, 90000));
    const QUrl cropped = QUrl::fromLocalFile(platform::documentsPath("croppedvideo1.mp4"));
    EXPECT_EQ(shownResult(e)->sharevideoURL, cropped);
    EXPECT_EQ(e->myurl, cropped);
    EXPECT_EQ(e->demoUrl, cropped);
    EXPECT_FALSE(e->isProgressIndicatorShown());
    EXPECT_TRUE(log.contains("IT WORKED"));
    const auto decoded = test::decodeFrames(pathOf(cropped));
    EXPECT_EQ(decoded.width, 240);
    EXPECT_EQ(decoded.height, 240);
}

TEST_F(EditorTest, CurrentMovieAfterEachKindOfResult) {
    auto* e = open(landscape);
    test::TempDir dir;
    test::ClipOptions half;
    half.seconds = 0.5;
    half.audio = false;
    const QUrl trimmed = fileUrl(test::makeClip(dir / "trimmed.mov", half));
    const QUrl effected = fileUrl(test::makeClip(dir / "effected.m4v", half));

    // A trim (or sticker) result: the current movie, and the effects editor starts from it.
    e->geturl(trimmed);
    EXPECT_EQ(e->myurl, trimmed);
    EXPECT_EQ(e->demoUrl, trimmed);
    EXPECT_EQ(playing(e), trimmed);
    EXPECT_NEAR(e->trimmerView->duration(), 0.5, 0.1);

    // An effects result: the current movie only, so a second effect replaces it.
    e->messageDataWithData(effected);
    EXPECT_EQ(e->myurl, effected);
    EXPECT_EQ(e->demoUrl, trimmed);
    EXPECT_EQ(playing(e), effected);

    // The effects editor starts from the movie before the last effect, trim kept.
    vf::test::tap(toolButton(e, 4));
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    auto* effects = qobject_cast<StandInEffects*>(e->presentedViewController());
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(effects->videoURL, trimmed);
    EXPECT_EQ(effects->delegate, e);
    EXPECT_EQ(effects->modalPresentationStyle(), platform::ModalPresentationStyle::CurrentContext);
    effects->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));

    // A crop: both movies.
    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 2));
    vf::test::tap(e->ratioApplyButton);
    ASSERT_TRUE(renderEnds(e));
    const QUrl cropped = QUrl::fromLocalFile(platform::documentsPath("croppedvideo1.mp4"));
    EXPECT_EQ(e->myurl, cropped);
    EXPECT_EQ(e->demoUrl, cropped);

    // The text entry screen's caption is recorded; a picture changes nothing.
    e->gettext("Happy birthday");
    EXPECT_EQ(e->pendingText, "Happy birthday");
    e->getimage(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(e->myurl, cropped);
}

// Back with nothing changed goes home at once; once an edit is made (Undo lit) it asks first:
// "Keep Editing" keeps the editor and every edit, "Discard" goes home. Undone back to the
// picked movie, nothing is lost and nothing is asked.
TEST_F(EditorTest, BackAsksBeforeEditsAreThrownAway) {
    test::TempDir dir;
    test::ClipOptions half;
    half.seconds = 0.5;
    const QUrl trimmed = fileUrl(test::makeClip(dir / "trimmed.mov", half));
    const auto alertShown = [](EditVideoController* e) {
        return qobject_cast<platform::AlertController*>(e->presentedViewController());
    };
    const auto tapAnswer = [](platform::AlertController* alert, const QString& title) {
        for (int i = 0; i < alert->actions().size(); ++i)
            if (alert->actions()[i].title == title) return vf::test::tap(alert->buttonForAction(i));
        ADD_FAILURE() << "no " << title.toStdString();
        return false;
    };
    struct Case {
        const char* name;
        bool edit, undo;
    };
    for (const Case c : {Case{"nothing changed", false, false}, Case{"an edit undone", true, true}}) {
        SCOPED_TRACE(c.name);
        auto* e = open(landscape);
        settle(EditVideoController::kPanelAnimationMs);
        if (c.edit) e->geturl(trimmed);
        if (c.undo) {
            ASSERT_TRUE(vf::test::tap(e->undoButton));
        }
        ASSERT_TRUE(vf::test::tap(e->backButton));
        EXPECT_FALSE(alertShown(e));
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }

    auto* e = open(landscape);
    QPointer<EditVideoController> editor(e);
    settle(EditVideoController::kPanelAnimationMs);
    e->geturl(trimmed);
    ASSERT_TRUE(e->undoButton->isEnabled());
    ASSERT_TRUE(vf::test::tap(e->backButton));
    platform::AlertController* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = alertShown(e)) && !alert->isBeingPresented(); }));
    EXPECT_EQ(alert->title(), "Discard Edits?");
    QStringList answers;
    for (const auto& a : alert->actions()) answers << a.title;
    EXPECT_EQ(answers, (QStringList{"Keep Editing", "Discard"}));
    ASSERT_TRUE(tapAnswer(alert, "Keep Editing"));
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    settle();
    EXPECT_EQ(root->presentedViewController(), e);
    EXPECT_EQ(e->myurl, trimmed);
    EXPECT_TRUE(e->undoButton->isEnabled());

    ASSERT_TRUE(vf::test::tap(e->backButton));
    ASSERT_TRUE(waitUntil([&] { return (alert = alertShown(e)) && !alert->isBeingPresented(); }));
    ASSERT_TRUE(tapAnswer(alert, "Discard"));
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
}

// The running editor's player: it plays at once with the play button away and the trimmer's
// marker following it; a tap on the picture pauses it and shows "Play" on the middle of the
// picture; a tap there plays again from the window's start; the end shows "Play" again.
TEST_F(EditorTest, PlayerPlaysAndPausesByTapsAndTheMarkerFollowsIt) {
    test::TempDir dir;
    test::ClipOptions o;
    o.seconds = 3;
    const fs::path movie = test::makeClip(dir / "three.mp4", o);
    ASSERT_FALSE(movie.empty());
    auto* e = open(movie);
    const QImage play = platform::Bundle::main().imageNamed("Play");
    const QImage pause = platform::Bundle::main().imageNamed("Pause");
    ASSERT_NE(e->playbutton, nullptr);
    EXPECT_EQ(platform::viewTag(e->playbutton), 10);
    EXPECT_EQ(e->playbutton->size(), QSize(50, 50));
    EXPECT_LE((QRectF(e->playbutton->geometry()).center() - QRectF(e->playerview->rect()).center()).manhattanLength(), 1.0);
    EXPECT_EQ(e->playbutton->image(platform::ControlState::Selected), pause);
    EXPECT_NEAR(e->trimmerView->duration(), 3.0, 0.1);
    EXPECT_TRUE(e->trimmerView->showsRulerView());
    EXPECT_EQ(e->trimmerView->thumbWidth(), 15);
    EXPECT_EQ(e->trimmerView->delegate(), e);
    auto player = [&] { return e->playerViewController->player(); };

    // Playing: no button, and the marker moves with the player.
    ASSERT_TRUE(waitUntil([&] { return player()->rate() != 0; }));
    EXPECT_FALSE(e->playbutton->isVisible());
    EXPECT_EQ(e->playbutton->image(platform::ControlState::Normal), pause);
    ASSERT_NE(e->playbackTimeCheckerTimer, nullptr);
    EXPECT_EQ(e->playbackTimeCheckerTimer->interval(), 100);
    ASSERT_TRUE(waitUntil([&] { return e->trimmerView->markerTime() > 0.3; }, 10000));

    // A tap on the picture pauses: "Play" shows on the middle of the picture, the timer stops.
    ASSERT_TRUE(vf::test::tap(e->playerViewController->playerLayer()));
    EXPECT_EQ(player()->rate(), 0);
    EXPECT_TRUE(e->playbutton->isVisible());
    EXPECT_EQ(e->playbutton->image(platform::ControlState::Normal), play);
    EXPECT_EQ(e->playbackTimeCheckerTimer, nullptr);
    const double pausedAt = player()->currentTime().seconds();
    EXPECT_NEAR(e->trimmerView->markerTime(), pausedAt, 0.25);

    // A tap on the button plays again, the marker from the window's start on.
    ASSERT_TRUE(vf::test::tap(e->playbutton));
    EXPECT_NE(player()->rate(), 0);
    EXPECT_FALSE(e->playbutton->isVisible());
    ASSERT_NE(e->playbackTimeCheckerTimer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return e->trimmerView->markerTime() > pausedAt + 0.2; }, 10000));

    // The end of the movie shows "Play" again.
    ASSERT_TRUE(waitUntil([&] { return e->playbutton->isVisible(); }, 15000));
    EXPECT_EQ(e->playbutton->image(platform::ControlState::Normal), play);
}

TEST_F(EditorTest, FailedRenderKeepsTheCurrentMovieClearsTheIndicatorAndSaysSo) {
    // A movie without a picture cannot be cropped.
    auto* e = open(soundOnly);
    platform::LogCapture log;
    e->mainbuttontag = 1;
    vf::test::tap(e->doneButton);
    ASSERT_TRUE(renderEnds(e));
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    auto* alert = qobject_cast<platform::AlertController*>(e->presentedViewController());
    ASSERT_NE(alert, nullptr);  // an alert, not the result screen
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(e->myurl, fileUrl(soundOnly));
    EXPECT_EQ(e->demoUrl, fileUrl(soundOnly));
    EXPECT_TRUE(log.contains("IF FAILED"));
    EXPECT_FALSE(QFile::exists(platform::documentsPath("croppedvideo1.mp4")));
}

TEST_F(EditorTest, CancelledCropOfTheCroppedMovieKeepsAPlayableCurrentMovie) {
    auto* e = open(landscape);
    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 2));
    vf::test::tap(e->ratioApplyButton);
    ASSERT_TRUE(renderEnds(e));
    const QUrl cropped = QUrl::fromLocalFile(platform::documentsPath("croppedvideo1.mp4"));
    ASSERT_EQ(e->myurl, cropped);

    // Crop the cropped movie again and cancel: whatever happened to the working file, the
    // current movie still plays the first crop.
    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 3));
    vf::test::tap(e->ratioApplyButton);
    ASSERT_TRUE(e->exporter);
    e->exporter->cancel();
    ASSERT_TRUE(renderEnds(e));
    EXPECT_FALSE(e->isProgressIndicatorShown());
    ASSERT_TRUE(QFile::exists(e->myurl.toLocalFile()));
    const auto decoded = test::decodeFrames(pathOf(e->myurl));
    EXPECT_EQ(decoded.width, 240);
    EXPECT_EQ(decoded.height, 240);
}

// The tool bar scrolls when the mouse presses and drags it, as a finger does; a press released
// where it began is still a tap on the tool under it.
TEST_F(EditorTest, ToolBarScrollsByPressAndDragAndATapStillChoosesATool) {
    auto* e = open(landscape);
    QScrollBar* bar = e->editscrollview->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the tool bar is wider than the screen";
    ASSERT_EQ(bar->value(), 0);
    // The events go where the platform sends them: to the control under the pointer, which
    // keeps them while the button is down.
    const QPoint start = e->editscrollview->mapTo(&window, QPoint(e->editscrollview->width() - 30, 20));
    QWidget* pressed = window.childAt(start);
    ASSERT_NE(pressed, nullptr);
    ASSERT_TRUE(e->editscrollview->isAncestorOf(pressed));
    const QPoint local = pressed->mapFrom(&window, start);
    QTest::mousePress(pressed, Qt::LeftButton, {}, local);
    for (int dx = 10; dx <= 200; dx += 10) QTest::mouseMove(pressed, local - QPoint(dx, 0), 15);
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, local - QPoint(200, 0), 15);
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 60; }, 3000)) << bar->value();
    settle(200);
    EXPECT_EQ(e->ratioViewBottomConstraint.constant, 300) << "a drag is no tap";

    platform::Button* tool = toolButton(e, 1);
    bar->setValue(0);
    settle(100);
    vf::test::tap(tool);
    ASSERT_TRUE(waitUntil([&] { return e->ratioViewBottomConstraint.constant == 0; }, 3000)) << "the tap chose Ratio";
    EXPECT_TRUE(e->showratioview->isVisible());
}

QByteArray fileBytes(const QUrl& url) {
    QFile f(url.toLocalFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList documentsEntries() {
    return QDir(platform::documentsDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A render watched step by step: its indicator shows the fraction done, rising to the end, and
// offers Cancel after a moment; Cancel ends the render with the current movie untouched (byte
// for byte, though the render wrote to that very file's name), no alert and no stray file.
// The render is held at each tenth of the way until the test has seen the indicator show it,
// so what the test sees does not depend on how fast the machine encodes.
TEST_F(EditorTest, RenderShowsRisingProgressAndItsCancelKeepsTheCurrentMovie) {
    test::ClipOptions o;
    o.seconds = 4;
    o.width = 640;
    o.height = 360;
    const fs::path longer = test::makeClip(*clips / "longer.mp4", o);
    ASSERT_FALSE(longer.empty());
    auto* e = open(longer);

    std::optional<test::RenderLatch> latch(std::in_place, 0.1f);
    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 2));  // 1:1
    vf::test::tap(e->ratioApplyButton);
    QList<double> samples;
    QPointer<platform::ProgressIndicator> hud = platform::ProgressIndicator::indicatorFor(e);
    ASSERT_FALSE(hud.isNull());
    const bool hudShowedCancelEarly = hud->isCancelButtonShown();
    // At each stop: the indicator comes to show where the render waits, then the render goes on.
    for (;;) {
        ASSERT_TRUE(waitUntil(
            [&] { return !e->isProgressIndicatorShown() || (latch->isHolding() && hud && hud->progress() >= latch->heldAt()); },
            60000));
        if (!e->isProgressIndicatorShown()) break;
        if (samples.isEmpty() || samples.last() != hud->progress()) samples << hud->progress();
        latch->openOnce();
        ASSERT_TRUE(waitUntil([&] { return !latch->isHolding(); }, 60000));
    }
    ASSERT_TRUE(renderEnds(e));
    ASSERT_GE(samples.size(), 3) << "the fraction done was shown as it grew";
    for (int i = 1; i < samples.size(); ++i) EXPECT_GT(samples[i], samples[i - 1]);
    EXPECT_LT(samples.first(), 0.5);
    EXPECT_FALSE(hudShowedCancelEarly) << "Cancel waits a moment";
    const QUrl cropped = QUrl::fromLocalFile(platform::documentsPath("croppedvideo1.mp4"));
    ASSERT_EQ(e->myurl, cropped);
    // Decoded: the square picture, every frame of the 4 s.
    const auto probe = test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                         "-show_entries", "stream=width,height,nb_read_frames", "-of", "csv=p=0",
                                         pathOf(cropped).string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    const QStringList fields = QString::fromStdString(probe.output).trimmed().split(',');
    ASSERT_EQ(fields.size(), 3) << probe.output;
    EXPECT_EQ(fields[0].toInt(), 360);
    EXPECT_EQ(fields[1].toInt(), 360);
    EXPECT_NEAR(fields[2].toInt(), 4 * 30, 3);

    // The same tool again on the cropped movie, cancelled from the indicator while the render
    // waits at its first stop.
    const QByteArray before = fileBytes(cropped);
    const QStringList filesBefore = documentsEntries();
    latch.emplace(0.1f);
    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 3));
    vf::test::tap(e->ratioApplyButton);
    hud = platform::ProgressIndicator::indicatorFor(e);
    ASSERT_FALSE(hud.isNull());
    ASSERT_TRUE(waitUntil([&] { return latch->isHolding() && hud && hud->isCancelButtonShown(); }, 60000));
    vf::test::tap(hud->cancelButton());
    ASSERT_TRUE(renderEnds(e));
    latch.reset();
    platform::test::settle(300);
    EXPECT_EQ(e->presentedViewController(), nullptr) << "no alert for the user's own cancel";
    EXPECT_EQ(e->myurl, cropped);
    EXPECT_EQ(e->demoUrl, cropped);
    EXPECT_EQ(playing(e), cropped);
    EXPECT_TRUE(fileBytes(cropped) == before) << "the current movie is byte for byte as it was";
    EXPECT_EQ(documentsEntries(), filesBefore) << "nothing half written is left";
}

TEST_F(EditorTest, MusicToolPutsThePickedSongUnderTheMovie) {
    auto* e = open(portrait);
    const QUrl before = e->myurl;
    vf::test::tap(toolButton(e, 3));
    auto* picker = qobject_cast<platform::MediaPickerController*>(e->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->prompt(), "Select any song from the list");
    EXPECT_FALSE(picker->allowsPickingMultipleItems());
    picker->cancel();
    EXPECT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    EXPECT_EQ(e->myurl, before);

    vf::test::tap(toolButton(e, 3));
    picker = qobject_cast<platform::MediaPickerController*>(e->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->setItems({platform::readMediaItem(QString::fromStdString(soundOnly.string()))});
    ASSERT_TRUE(picker->pickRow(0));
    // Once the picker has gone, the merge covers the screen with its own indicator: no label,
    // the minimum size.
    ASSERT_TRUE(waitUntil([&] { return platform::ProgressIndicator::indicatorFor(e) != nullptr; }));
    auto* hud = platform::ProgressIndicator::indicatorFor(e);
    EXPECT_EQ(hud->labelText(), "");
    EXPECT_EQ(hud->minSize(), QSize(150, 100));
    ASSERT_TRUE(renderEnds(e));

    const QUrl merged = QUrl::fromLocalFile(platform::documentsPath("FinalVideo.mov"));
    EXPECT_EQ(e->selectmusicurl, fileUrl(soundOnly));
    EXPECT_EQ(e->myurl, merged);
    EXPECT_EQ(e->demoUrl, merged);
    EXPECT_EQ(playing(e), merged);
    EXPECT_EQ(test::displayRotation(pathOf(merged)), test::displayRotation(portrait));
    const auto streams = test::runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                                           "csv=p=0", pathOf(merged).string()});
    EXPECT_NE(streams.output.find("audio"), std::string::npos);
    EXPECT_NE(streams.output.find("video"), std::string::npos);
}

TEST_F(EditorTest, UndoStepsBackThroughTheSessionsMovies) {
    auto* e = open(landscape);
    EXPECT_FALSE(e->undoButton->isEnabled());
    const QUrl cropped = QUrl::fromLocalFile(platform::documentsPath("croppedvideo1.mp4"));

    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 2));  // 240x240
    vf::test::tap(e->ratioApplyButton);
    ASSERT_TRUE(renderEnds(e));
    ASSERT_EQ(e->myurl, cropped);
    EXPECT_TRUE(e->undoButton->isEnabled());

    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 4));  // 4:5 of the square: 192x240, written over the same file
    vf::test::tap(e->ratioApplyButton);
    ASSERT_TRUE(renderEnds(e));
    ASSERT_EQ(e->myurl, cropped);
    EXPECT_EQ(test::decodeFrames(pathOf(cropped)).width, 192);

    vf::test::tap(e->undoButton);  // back to the square, though its file was overwritten
    auto square = test::decodeFrames(pathOf(e->myurl));
    EXPECT_EQ(square.width, 240);
    EXPECT_EQ(square.height, 240);
    EXPECT_EQ(e->demoUrl, e->myurl);
    EXPECT_EQ(playing(e), e->myurl);
    EXPECT_TRUE(e->undoButton->isEnabled());

    vf::test::tap(e->undoButton);  // back to the picked movie
    auto original = test::decodeFrames(pathOf(e->myurl));
    EXPECT_EQ(original.width, 320);
    EXPECT_EQ(original.height, 240);
    EXPECT_FALSE(e->undoButton->isEnabled());

    // The next render starts from the restored movie (a square of it, not of the 4:5 movie).
    vf::test::tap(toolButton(e, 1));
    vf::test::tap(ratioButton(e, 2));
    vf::test::tap(e->ratioApplyButton);
    ASSERT_TRUE(renderEnds(e));
    EXPECT_EQ(test::decodeFrames(pathOf(e->myurl)).width, 240);
    EXPECT_EQ(test::decodeFrames(pathOf(e->myurl)).height, 240);
}

TEST_F(EditorTest, ChildScreensThatAreNotThereLogAndShowNothing) {
    auto* e = open(landscape);
    platform::LogCapture log;
    vf::test::tap(toolButton(e, 6));  // "trimcontrol" is not in this storyboard
    vf::test::tap(toolButton(e, 5));  // nor "stickercontrol"
    settle(50);
    EXPECT_EQ(e->presentedViewController(), nullptr);
    EXPECT_TRUE(log.contains("trimcontrol"));
    EXPECT_TRUE(log.contains("stickercontrol"));

    // With a trim screen registered, it gets the current movie and the editor as its parent.
    board.registerViewController("VideoTrimmingcontroller", [] { return new StandInEffects; });
    board.registerSegue("trimcontrol", "VideoTrimmingcontroller");
    vf::test::tap(toolButton(e, 6));
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    auto* trim = e->presentedViewController();
    EXPECT_EQ(trim->property("trimurl").toUrl(), e->myurl);
    auto* parent = qobject_cast<KorObjectProtocol*>(trim->property("parent").value<QObject*>());
    ASSERT_NE(parent, nullptr);
    parent->didfinishObjectViewController(trim);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    // Coming back on screen resets the done-dispatch tag.
    EXPECT_TRUE(waitUntil([&] { return e->mainbuttontag == 10; }));
}

}  // namespace
}  // namespace vf::editor

#include "edit_video_controller_test.moc"
