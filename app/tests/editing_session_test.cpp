// One editing session as a person lives it, at each phone size: a portrait phone movie with
// stereo sound picked from the gallery and taken through Trim, Ratio 9:16, Magic, Music,
// Sticker, Text, Colour and Effects, then Done, the result screen's save and My Videos, every
// step a tap through the window at the control a person sees. The finished movie is decoded:
// it carries every edit at once (the trimmed length, the full-resolution 9:16 frame, the song in
// both channels, the GIF, the sticker, the caption's ink, the colour filter and the effect under
// one another). A second session then writes the same working files again: My Videos still has
// the first movie, decoding the same.
//
// With VF_SCREEN_PICTURES naming a folder, each step's screen is saved there as
// "session-NN-step-WxH.png".
#include "app/app_screens.h"
#include "app/first_page_controller.h"
#include "editor/edit_video_controller.h"
#include "editor/render/colour_filter_render.h"
#include "editor/scroll_view.h"
#include "effects/video_edit_controller.h"
#include "filters/filter.h"
#include "media/render_runner.h"
#include "platform/alert_controller.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/crop_view.h"
#include "platform/image_view.h"
#include "platform/music/media_picker_controller.h"
#include "platform/navigation_controller.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/image_picker_controller.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/sticker_view.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/trimmer/trimmer_view.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "result/finished_movies.h"
#include "result/my_videos_controller.h"
#include "result/rate_share_controller.h"
#include "stickers/sticker_controller.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"
#include "trim/video_trimming_controller.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace vf::app {
namespace {

namespace fs = std::filesystem;
using platform::test::settle;
using platform::test::waitUntil;

constexpr int kSongHz = 1000;  // the picked song: one tone in both channels
constexpr QRgb kSourceGrey = 0xff404040;
constexpr int kColourTag = 1001;   // the tint: the dark grey turns purple
constexpr int kEffectIndex = 7;    // Transfer: the purple warms up
const char* const kEffectName = "CIPhotoEffectTransfer";

// --- Taps as a person makes them -------------------------------------------------------------

// Taps go through the window at a control's centre, once whatever moves over it has come to
// rest and its strip has brought it into view (vf::test::tap).
using vf::test::tap;

// A drag through the window from the centre of `what` by `by`.
void dragThroughWindow(QWidget* what, QPoint by) {
    QWindow* window = what->window()->windowHandle();
    const QPoint from = what->mapTo(what->window(), what->rect().center());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(window, from + by * i / 8);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + by);
}

platform::Button* toolButton(editor::EditVideoController* e, int tag) {
    return qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
}

// --- Reading the finished movie --------------------------------------------------------------

double probeNumber(const fs::path& movie, const std::string& entries, const std::string& streams = {}) {
    std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
    if (!streams.empty()) cmd.insert(cmd.end(), {"-select_streams", streams});
    cmd.insert(cmd.end(), {"-show_entries", entries, "-of", "default=nw=1:nk=1", movie.string()});
    return std::atof(test::runCommand(cmd).output.c_str());
}

// The power of `hz` in a channel's samples (Goertzel), relative to the samples' own power.
double toneShare(const std::vector<float>& samples, int rate, double hz) {
    double s1 = 0, s2 = 0, energy = 0;
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    for (float x : samples) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double(x) * x;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return energy > 0 ? 2 * power / (double(samples.size()) * energy) : 0;
}

// Both channels of the first sound, at 8 kHz.
std::array<std::vector<float>, 2> decodeStereo(const fs::path& movie) {
    const fs::path raw = fs::path(movie.string() + ".raw");
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", movie.string(), "-map",
                                     "0:a:0", "-ac", "2", "-ar", "8000", "-f", "s16le", raw.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::array<std::vector<float>, 2> channels;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        int16_t l, rr;
        std::memcpy(&l, bytes.data() + i, 2);
        std::memcpy(&rr, bytes.data() + i + 2, 2);
        channels[0].push_back(l / 32768.0f);
        channels[1].push_back(rr / 32768.0f);
    }
    fs::remove(raw);
    return channels;
}

int distance(test::DecodedVideo::Rgb c, QRgb e) {
    return std::max({std::abs(c.r - qRed(e)), std::abs(c.g - qGreen(e)), std::abs(c.b - qBlue(e))});
}
int distance(QRgb a, QRgb b);

// The share of the sampled pixels of `area` (in the picture) in frame `frame` that stand apart
// from `background` by more than `by`.
double shareApart(const test::DecodedVideo& v, size_t frame, QRect area, QRgb background, int by,
                  const QList<QRect>& skip = {}) {
    area &= QRect(0, 0, v.width, v.height);
    int apart = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            bool skipped = false;
            for (const QRect& s : skip) skipped = skipped || s.contains(x, y);
            if (skipped) continue;
            ++n;
            apart += distance(v.pixel(frame, x, y), background) > by;
        }
    return n ? double(apart) / n : 0;
}

// What the colour filter (when `colour`) and then the effect (when `effect`) make of a plain colour.
QRgb filteredColour(QRgb plain, bool colour, bool effect) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(plain);
    if (colour) image = editor::colourFilteredImage(kColourTag, image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (effect) {
        auto filter = filters::makeEffectFilter(QString::fromLatin1(kEffectName));
        EXPECT_TRUE(filter) << "the effect";
        if (filter) image = filter->apply(image).image;
    }
    return image.isNull() ? plain : image.pixel(8, 8);
}

// The median colour of the sampled pixels of frame `frame` outside `skip`.
QRgb medianColour(const test::DecodedVideo& v, size_t frame, const QList<QRect>& skip) {
    std::vector<int> r, g, b;
    for (int y = 1; y < v.height; y += 3)
        for (int x = 1; x < v.width; x += 3) {
            bool skipped = false;
            for (const QRect& s : skip) skipped = skipped || s.contains(x, y);
            if (skipped) continue;
            const auto c = v.pixel(frame, x, y);
            r.push_back(c.r), g.push_back(c.g), b.push_back(c.b);
        }
    if (r.empty()) return 0;
    for (auto* channel : {&r, &g, &b}) std::nth_element(channel->begin(), channel->begin() + long(channel->size() / 2), channel->end());
    return qRgb(r[r.size() / 2], g[g.size() / 2], b[b.size() / 2]);
}

int distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// --- The session -----------------------------------------------------------------------------

class EditingSessionTest : public ::testing::TestWithParam<QSize> {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        // A portrait phone movie: stored 640x360, shown a quarter turn round (upright 360x640),
        // dark grey with a tone on each channel (440 Hz left, 660 Hz right).
        movie = *clips / "IMG_0001.MOV";
        const auto made = test::runCommand(
            {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "color=c=0x404040:s=640x360:r=15:d=4", "-f", "lavfi", "-i",
             "sine=frequency=440:duration=4", "-f", "lavfi", "-i", "sine=frequency=660:duration=4", "-filter_complex",
             "[1:a][2:a]join=inputs=2:channel_layout=stereo[a]", "-map", "0:v", "-map", "[a]", "-c:v", "libx264",
             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie.string()});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        ASSERT_TRUE(test::setFirstTrackMatrix(movie, 0, 1, -1, 0, 360, 0));
        // The user's own song, in the music folder: one tone in both channels.
        musicFolder = *clips / "Music";
        fs::create_directories(musicFolder);
        const auto song = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                            "sine=frequency=" + std::to_string(kSongHz) + ":duration=8", "-ac", "2",
                                            "-c:a", "aac", "-metadata", "title=Session Tone",
                                            (musicFolder / "session-tone.m4a").string()});
        ASSERT_EQ(song.exitCode, 0) << song.output;
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        // The desktop says where the user's music is (this test's own config folder).
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        ASSERT_TRUE(QDir().mkpath(config));
        QFile dirs(config + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write("XDG_MUSIC_DIR=\"" + QByteArray::fromStdString(musicFolder.string()) + "\"\n");
        dirs.close();
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::MusicLocation), QString::fromStdString(musicFolder.string()));
        size = GetParam();
        platform::Screen::mainScreen().setSize(size);
        auto opened = photos::PhotoLibrary::open(libraryDir / "Library");
        ASSERT_TRUE(opened.ok());
        library = std::move(opened.value());
        ASSERT_TRUE(library->importMovie(movie).ok());
        library->setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
        platform::setSharedPhotoLibrary(library);
        registerAppScreens(board);
        window = std::make_unique<platform::Window>();
        window->setFixedSize(size);
        home = new FirstPageController;
        home->setStoryboard(&board);
        window->setRootViewController(new platform::NavigationController(home));
        window->show();
        ASSERT_TRUE(waitUntil([&] { return home->isVisible(); }));
        pictures = qEnvironmentVariable("VF_SCREEN_PICTURES");
    }
    void TearDown() override {
        window.reset();
        media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60));
        platform::setSharedPhotoLibrary(nullptr);
    }

    // The window as the user sees it now, kept for the documentation when asked.
    void shot(const char* step) {
        if (pictures.isEmpty() || !recording) return;
        settle(250);
        window->grab().save(QStringLiteral("%1/session-%2-%3x%4.png")
                                .arg(pictures)
                                .arg(QString::fromLatin1(step))
                                .arg(size.width())
                                .arg(size.height()));
    }

    // The gallery, the movie's tile: the editor on it.
    editor::EditVideoController* openFromGallery() {
        if (!tap(home->galleryButton)) return nullptr;
        platform::ImagePickerController* picker = nullptr;
        if (!waitUntil([&] {
                picker = dynamic_cast<platform::ImagePickerController*>(home->presentedViewController());
                return picker && !picker->isBeingPresented();
            }))
            return nullptr;
        auto* grid = picker->gridScreen()->findChild<platform::CollectionView*>();
        if (!grid || !waitUntil([&] { return grid->numberOfItems() >= 1; })) return nullptr;
        settle(200);
        // The phone's movie is the oldest tile (saved results come before it).
        if (!tap(grid->cellForItemAtIndexPath(grid->numberOfItems() - 1))) return nullptr;
        editor::EditVideoController* e = nullptr;
        waitUntil(
            [&] {
                e = qobject_cast<editor::EditVideoController*>(home->presentedViewController());
                return e && !e->isBeingPresented() && e->mainbuttontag == 10;
            },
            10000);
        settle(editor::EditVideoController::kPanelAnimationMs);
        return e;
    }

    // A render under the editor's indicator has ended, and whatever screen it came from closed.
    static bool renderEnds(editor::EditVideoController* e) {
        return waitUntil(
            [&] {
                return !e->isProgressIndicatorShown() && !e->exporter && !e->filterJob &&
                       e->presentedViewController() == nullptr;
            },
            120000);
    }

    // The effects editor, one effect, Apply: back in the editor with its result.
    void applyEffect(editor::EditVideoController* e) {
        ASSERT_TRUE(tap(toolButton(e, 4)));
        effects::VideoEditController* fx = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                fx = qobject_cast<effects::VideoEditController*>(e->presentedViewController());
                return fx && !fx->isBeingPresented() && fx->isMovieOpen();
            },
            10000));
        EXPECT_EQ(fx->videoURL, e->demoUrl);
        ASSERT_TRUE(tap(fx->effectButton(kEffectIndex)));
        shot("09-effects");
        QPointer<effects::VideoEditController> screen(fx);
        ASSERT_TRUE(tap(fx->applyButton));
        ASSERT_TRUE(waitUntil([&] { return screen.isNull() && e->myurl.toLocalFile().endsWith("EffectVideo.m4v"); },
                              120000));
        ASSERT_TRUE(renderEnds(e));
    }

    // Done, the result screen's save: the finished movie.
    QUrl finish(editor::EditVideoController* e) {
        if (!tap(e->doneButton)) return {};
        result::RateShareController* r = nullptr;
        bool adClosed = false;
        if (!waitUntil(
                [&] {
                    platform::ViewController* shown = e->presentedViewController();
                    // The full-screen ad first, when one has loaded: its cross.
                    if (shown && shown->objectName() == "InterstitialAdScreen" && !shown->isBeingPresented() && !adClosed) {
                        shot("10-ad");
                        adClosed = tap(shown->findChild<QAbstractButton*>("adCloseButton"));
                    }
                    r = qobject_cast<result::RateShareController*>(shown);
                    return r && !r->isBeingPresented() && !r->saveOutcomeText().isEmpty();
                },
                20000)) {
            ADD_FAILURE() << "no saved result screen; shown: "
                          << (e->presentedViewController() ? e->presentedViewController()->metaObject()->className() : "nothing");
            return {};
        }
        EXPECT_EQ(r->saveOutcomeText(), result::kSavedToastText);
        shot("11-result-saved");
        const QUrl finished = r->sharevideoURL;
        // Back to the editor, Back home (the edits are the user's to throw away now).
        QPointer<result::RateShareController> gone(r);
        EXPECT_TRUE(tap(r->backButton));
        EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
        QPointer<editor::EditVideoController> editor(e);
        EXPECT_TRUE(tap(e->backButton));
        platform::AlertController* alert = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (alert = qobject_cast<platform::AlertController*>(e->presentedViewController())) &&
                                           !alert->isBeingPresented(); }));
        if (alert) {
            for (int i = 0; i < alert->actions().size(); ++i) {
                if (alert->actions()[i].title == "Discard") {
                    EXPECT_TRUE(tap(alert->buttonForAction(i)));
                }
            }
        }
        EXPECT_TRUE(waitUntil([&] { return editor.isNull() && home->presentedViewController() == nullptr; }));
        return finished;
    }

    QList<result::EditedMovie> myVideos() {
        QList<result::EditedMovie> listed;
        if (!tap(home->myVideosButton)) return listed;
        result::MyVideosController* list = nullptr;
        if (!waitUntil([&] {
                list = qobject_cast<result::MyVideosController*>(home->presentedViewController());
                return list && !list->isBeingPresented();
            }))
            return listed;
        listed = list->movies();
        waitUntil([&] { return listed.isEmpty() || !list->thumbnailFor(listed.front().path).isNull(); }, 10000);
        shot("12-my-videos");
        QPointer<result::MyVideosController> gone(list);
        tap(list->backButton);
        waitUntil([&] { return gone.isNull(); });
        return listed;
    }

    static inline test::TempDir* clips = nullptr;
    static inline fs::path movie, musicFolder;
    QSize size;
    test::TempDir libraryDir;
    std::shared_ptr<photos::PhotoLibrary> library;
    platform::Storyboard board;
    std::unique_ptr<platform::Window> window;
    FirstPageController* home = nullptr;
    QString pictures;
    bool recording = true;  // the first session's screens are kept
};

TEST_P(EditingSessionTest, EveryEditIsInTheFinishedMovieAndMyVideosKeepsIt) {
    editor::EditVideoController* e = openFromGallery();
    ASSERT_NE(e, nullptr);
    shot("01-editor");

    // Trim: the left handle dragged in; Done.
    ASSERT_TRUE(tap(toolButton(e, 6)));
    trim::VideoTrimmingcontroller* trimScreen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        trimScreen = qobject_cast<trim::VideoTrimmingcontroller*>(e->presentedViewController());
        return trimScreen && !trimScreen->isBeingPresented();
    }));
    {
        QWindow* w = window->windowHandle();
        const QPoint grip =
            trimScreen->trimmerView->mapTo(window.get(), trimScreen->trimmerView->leftHandleRect().center().toPoint());
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, grip);
        for (int i = 1; i <= 6; ++i) QTest::mouseMove(w, grip + QPoint(8 * i, 0));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, grip + QPoint(48, 0));
    }
    const double trimmedLength = trimScreen->stopTime - trimScreen->startTime;
    ASSERT_GT(trimScreen->startTime, 0.2);
    ASSERT_LT(trimmedLength, 3.9);
    shot("02-trim");
    ASSERT_TRUE(tap(trimScreen->doneButton));
    ASSERT_TRUE(waitUntil([&] { return e->myurl.toLocalFile().endsWith("tmpMov.mov"); }, 30000));
    ASSERT_TRUE(renderEnds(e));

    // Ratio 9:16, Apply.
    ASSERT_TRUE(tap(toolButton(e, 1)));
    settle(editor::EditVideoController::kPanelAnimationMs + 100);
    platform::Button* nineSixteen = nullptr;
    for (auto* b : e->ratioscrollview->contentView()->findChildren<platform::Button*>(Qt::FindDirectChildrenOnly))
        if (b->title() == "9:16") nineSixteen = b;
    ASSERT_TRUE(tap(nineSixteen));
    shot("03-ratio");
    ASSERT_TRUE(tap(e->ratioApplyButton));
    ASSERT_TRUE(renderEnds(e));
    ASSERT_TRUE(e->myurl.toLocalFile().endsWith("croppedvideo1.mp4"));

    // Magic: the first GIF, Apply.
    ASSERT_TRUE(tap(toolButton(e, 2)));
    settle(editor::EditVideoController::kPanelAnimationMs + 100);
    QWidget* gif = nullptr;
    for (auto* w : e->gifscrollview->contentView()->findChildren<QWidget*>())
        if (w->property("vfGifThumbnail").toBool() && platform::viewTag(w) == 1) gif = w;
    ASSERT_TRUE(tap(gif));
    shot("04-magic");
    ASSERT_TRUE(tap(e->gifApplyButton));
    ASSERT_TRUE(renderEnds(e));

    // Music: the user's song.
    ASSERT_TRUE(tap(toolButton(e, 3)));
    platform::MediaPickerController* picker = nullptr;
    int row = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            picker = qobject_cast<platform::MediaPickerController*>(e->presentedViewController());
            if (!picker || picker->isBeingPresented()) return false;
            const auto items = picker->visibleItems();
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].title == "Session Tone") row = int(i);
            return row >= 0;
        },
        30000));
    auto* list = picker->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    list->scrollToItem(list->item(row));
    shot("05-music");
    {
        const QPoint at = list->viewport()->mapTo(window.get(), list->visualItemRect(list->item(row)).center());
        ASSERT_TRUE(list->viewport()->isAncestorOf(window->childAt(at)) || window->childAt(at) == list->viewport());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }
    ASSERT_TRUE(waitUntil([&] { return e->myurl.toLocalFile().endsWith("FinalVideo.mov"); }, 60000));
    ASSERT_TRUE(renderEnds(e));

    // Sticker: the first one, dragged up and left at once, Done.
    ASSERT_TRUE(tap(toolButton(e, 5)));
    stickers::StickerController* stickerScreen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        stickerScreen = qobject_cast<stickers::StickerController*>(e->presentedViewController());
        return stickerScreen && !stickerScreen->isBeingPresented();
    }));
    settle(200);
    ASSERT_TRUE(tap(stickerScreen->mycollectionview->cellForItemAtIndexPath(0)));
    ASSERT_TRUE(waitUntil([&] { return stickerScreen->userResizableView1 != nullptr; }));
    platform::StickerView* sticker = stickerScreen->userResizableView1;
    const QSizeF stickerLayer = stickerScreen->stickerviewcontainerview->size();
    const QPointF before = sticker->centerPoint();
    dragThroughWindow(sticker, QPoint(-int(stickerLayer.width() / 5), -int(stickerLayer.height() / 4)));
    ASSERT_LT(sticker->centerPoint().y(), before.y() - 10) << "the sticker moved at once";
    const QRectF stickerInLayer = sticker->geometry();
    shot("06-sticker");
    QPointer<stickers::StickerController> stickerGone(stickerScreen);
    ASSERT_TRUE(tap(stickerScreen->doneButton));
    ASSERT_TRUE(waitUntil([&] { return stickerGone.isNull(); }, 120000));
    ASSERT_TRUE(renderEnds(e));

    // Text: the first template caption, Apply.
    ASSERT_TRUE(tap(toolButton(e, editor::EditVideoController::kTextToolTag)));
    settle(editor::EditVideoController::kPanelAnimationMs + 200);
    ASSERT_TRUE(tap(e->stickertextcollection->cellForItemAtIndexPath(0)));
    ASSERT_TRUE(waitUntil([&] { return e->userResizableView1 != nullptr; }));
    const QSizeF captionLayer = e->mergetextview->size();
    const QRectF captionInLayer = QRectF(e->userResizableView1->mapTo(e->mergetextview, QPoint(0, 0)),
                                         QSizeF(e->userResizableView1->size()));
    shot("07-text");
    platform::Button* applyText = nullptr;
    for (auto* b : e->textPanelButtons)
        if (platform::viewTag(b) == 103) applyText = b;
    ASSERT_TRUE(tap(applyText));
    ASSERT_TRUE(renderEnds(e));

    // Colour: sepia, Apply.
    settle(editor::EditVideoController::kPanelAnimationMs);
    ASSERT_TRUE(tap(e->colourButton));
    settle(editor::EditVideoController::kPanelAnimationMs + 100);
    QWidget* sepia = nullptr;
    for (auto& t : e->filterThumbnails)
        if (t && platform::viewTag(t) == kColourTag) sepia = t;
    ASSERT_TRUE(tap(sepia));
    ASSERT_TRUE(waitUntil([&] { return e->filterRenderCompleted && !e->isProgressIndicatorShown(); }, 120000));
    shot("08-colour");
    ASSERT_TRUE(tap(e->filterApplyButton));
    ASSERT_TRUE(waitUntil([&] { return e->myurl.toLocalFile().endsWith("Movie.m4v"); }));
    settle(editor::EditVideoController::kPanelAnimationMs);

    // Effects: colour invert over everything before it.
    ASSERT_NO_FATAL_FAILURE(applyEffect(e));

    // Done, saved, home, My Videos.
    const QUrl finished = finish(e);
    ASSERT_FALSE(finished.isEmpty());
    const fs::path out = finished.toLocalFile().toStdString();
    QList<result::EditedMovie> listed = myVideos();
    ASSERT_EQ(listed.size(), 1) << "the finished movie and nothing else";
    EXPECT_EQ(listed.front().path, finished.toLocalFile());

    // The finished movie carries every edit.
    // (Each re-encode may round the length up to a whole frame of its own rate: three frames
    // of the phone's 15 at most, over the seven renders.)
    EXPECT_NEAR(probeNumber(out, "format=duration"), trimmedLength, 0.2) << "the trimmed length";
    EXPECT_EQ(test::displayRotation(out), 0);
    const test::DecodedVideo video = test::decodeFrames(out);
    EXPECT_EQ(QSize(video.width, video.height), QSize(360, 640)) << "the 9:16 frame at full resolution, upright";
    ASSERT_GE(video.frames.size(), 10u);
    const auto sound = decodeStereo(out);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        ASSERT_GT(sound[size_t(c)].size(), 4000u);
        EXPECT_GT(toneShare(sound[size_t(c)], 8000, kSongHz), 0.5) << "the song";
        EXPECT_LT(toneShare(sound[size_t(c)], 8000, c == 0 ? 440 : 660), 0.05) << "not the movie's own sound";
    }
    // Where the sticker and the caption stand in the picture (their layers have its shape).
    const auto inPicture = [&](QRectF r, QSizeF layer) {
        const double sx = video.width / layer.width(), sy = video.height / layer.height();
        return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).toRect();
    };
    const QRect stickerArea = inPicture(stickerInLayer, stickerLayer).adjusted(8, 8, -8, -8);
    const QRect captionArea = inPicture(captionInLayer, captionLayer).adjusted(6, 6, -6, -6);
    // The grey movie through the colour filter and then the effect; neither alone gives it.
    const QRgb background = filteredColour(kSourceGrey, true, true);
    const QRgb colourOnly = filteredColour(kSourceGrey, true, false), effectOnly = filteredColour(kSourceGrey, false, true);
    ASSERT_GT(distance(background, colourOnly), 30);
    ASSERT_GT(distance(background, effectOnly), 30);
    const size_t middle = video.frames.size() / 2;
    const QRect picture(0, 0, video.width, video.height);
    const QRgb seen = medianColour(video, middle, {stickerArea, captionArea});
    EXPECT_LE(distance(seen, background), 12) << "the movie under the colour filter and the effect: "
                                              << QColor(seen).name().toStdString() << " for "
                                              << QColor(background).name().toStdString();
    EXPECT_GT(1.0 - shareApart(video, middle, picture, background, 16, {stickerArea, captionArea}), 0.7);
    double gifShare = 0;
    for (size_t f : {size_t(0), middle, video.frames.size() - 1})
        gifShare = std::max(gifShare, shareApart(video, f, picture, background, 40, {stickerArea, captionArea}));
    EXPECT_GT(gifShare, 0.004) << "the GIF";
    EXPECT_GT(shareApart(video, middle, stickerArea, background, 40), 0.25) << "the sticker";
    EXPECT_GT(shareApart(video, middle, captionArea, background, 40), 0.05) << "the caption's ink";

    // A second session writes the working files again (the same effect over the movie): the
    // first finished movie is still listed, and decodes the same.
    const std::vector<std::vector<uint8_t>> firstFrames = video.frames;
    recording = false;
    editor::EditVideoController* second = openFromGallery();
    ASSERT_NE(second, nullptr);
    ASSERT_NO_FATAL_FAILURE(applyEffect(second));
    const QUrl secondFinished = finish(second);
    ASSERT_FALSE(secondFinished.isEmpty());
    EXPECT_NE(secondFinished, finished);
    listed = myVideos();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].path, secondFinished.toLocalFile()) << "newest first";
    EXPECT_EQ(listed[1].path, finished.toLocalFile());
    const test::DecodedVideo again = test::decodeFrames(out);
    EXPECT_EQ(again.frames, firstFrames) << "the first movie decodes the same";
}

INSTANTIATE_TEST_SUITE_P(PhoneSizes, EditingSessionTest,
                         ::testing::Values(QSize(375, 812), QSize(375, 667), QSize(320, 480)),
                         [](const ::testing::TestParamInfo<QSize>& param) {
                             return "At" + std::to_string(param.param.width()) + "x" + std::to_string(param.param.height());
                         });

}  // namespace
}  // namespace vf::app
