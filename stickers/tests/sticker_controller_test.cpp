// The sticker screen driven as the editor presents it: the workspace fitted to the frame on
// every screen, the five families, placing and stacking stickers by taps, and Done burning the
// stickers into the movie (the written movie is decoded: sizes, streams, sampled pixels), with
// the movie handed back only on success. The real editor takes the result as its current movie.
#include "app/app_delegate.h"
#include "editor/edit_video_controller.h"
#include "editor/kor_object_protocol.h"
#include "editor/render/sound_renders.h"
#include "media/asset.h"
#include "media/image_generator.h"
#include "media/render_runner.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/image_view.h"
#include "platform/log.h"
#include "platform/player/player_view_controller.h"
#include "platform/progress_indicator.h"
#include "platform/screen.h"
#include "platform/sticker_view.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "stickers/register_screens.h"
#include "stickers/sticker_controller.h"
#include "VideoResources/CustomFlowLayout/image_collection_view_cell.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>

namespace vf::stickers {
namespace {

namespace fs = std::filesystem;
using platform::StickerView;
using platform::test::settle;
using platform::test::waitUntil;

constexpr double kSeconds = 1.5;

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
fs::path pathOf(const QString& p) { return fs::path(p.toStdString()); }

std::string probe(const fs::path& file, const std::string& entries, const std::string& streams = "") {
    std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
    if (!streams.empty()) cmd.insert(cmd.end(), {"-select_streams", streams});
    cmd.insert(cmd.end(), {"-show_entries", entries, "-of", "default=nw=1:nk=1", file.string()});
    return test::runCommand(cmd).output;
}
int streamCount(const fs::path& file, const std::string& kind) {
    const std::string out = probe(file, "stream=index", kind);
    return int(std::count(out.begin(), out.end(), '\n'));
}
double formatDuration(const fs::path& file) { return std::atof(probe(file, "format=duration").c_str()); }

// A grey movie with a 440 Hz tone, 160x120 at 30 frames a second.
fs::path makeGreyClip(const fs::path& out, double seconds, const std::vector<std::string>& extra = {}) {
    const std::string d = std::to_string(seconds);
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=0x808080:s=160x120:r=30:d=" + d, "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=" + d, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                     "-c:a", "aac", "-shortest"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(out.string());
    const auto r = test::runCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

// The root mean square of a movie's first sound, decoded mono (0 when it has none).
double soundLevel(const fs::path& movie) {
    const fs::path raw = fs::path(movie.string() + ".raw");
    const auto r = test::runCommand({"ffmpeg", "-v", "error", "-y", "-i", movie.string(), "-map", "0:a:0", "-ac", "1",
                                     "-ar", "8000", "-f", "s16le", raw.string()});
    if (r.exitCode != 0) return 0;
    QFile f(QString::fromStdString(raw.string()));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    fs::remove(raw);
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
    const qsizetype n = bytes.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) sum += double(samples[i]) * samples[i] / (32768.0 * 32768.0);
    return n ? std::sqrt(sum / double(n)) : 0;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage solid(QColor colour) {
    QImage image(140, 140, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

bool isRed(test::DecodedVideo::Rgb c) { return c.r > 180 && c.g < 80 && c.b < 80; }
bool isBlue(test::DecodedVideo::Rgb c) { return c.b > 180 && c.r < 80 && c.g < 80; }
bool isGrey(test::DecodedVideo::Rgb c) {
    return c.r > 100 && c.r < 160 && std::abs(c.r - c.g) < 25 && std::abs(c.b - c.g) < 25;
}

// The editor as the sticker screen sees it: presents it by "stickercontrol" and takes what
// comes back.
class StandInEditor : public platform::ViewController, public editor::KorObjectProtocol {
    Q_OBJECT
    Q_INTERFACES(vf::editor::KorObjectProtocol)
public:
    QUrl myurl;
    QImage still;
    QList<QUrl> received;
    QStringList calls;
    bool childShownAtHandBack = false;

    void prepareForSegue(platform::StoryboardSegue& segue, QObject*) override {
        if (segue.identifier != QLatin1String("stickercontrol")) return;
        segue.destination->setProperty("updatedimage", still);
        segue.destination->setProperty("updateurl", myurl);
        segue.destination->setProperty("parent", QVariant::fromValue(static_cast<QObject*>(this)));
    }
    void geturl(const QUrl& url) override {
        calls << QStringLiteral("geturl");
        childShownAtHandBack = presentedViewController() != nullptr;
        received << url;
        myurl = url;
    }
    void didfinishObjectViewController(platform::ViewController* child) override {
        calls << QStringLiteral("didfinish");
        if (child == presentedViewController()) dismissViewControllerAnimated(true, [] {});
    }
    void getimage(const QImage&) override {}
    void gettext(const QString&) override {}
};

// Registered under "RateShareController" for the real editor.
class StandInResult : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl sharevideoURL MEMBER sharevideoURL)
public:
    QUrl sharevideoURL;
};

QImage firstFrame(const fs::path& movie) {
    media::ImageGenerator generator(media::Asset::assetWithURL(fileUrl(movie)));
    generator.setAppliesPreferredTrackTransform(true);
    return generator.copyImageAtTime(media::Time::make(0, 1), nullptr, nullptr);
}

// Mouse events on a sticker, given in its superview's coordinates (the sticker moves while it
// is dragged, so each event is placed from where the pointer is over the layer).
void send(StickerView* s, QEvent::Type type, QPointF inSuperview) {
    const QPointF global = s->parentWidget()->mapToGlobal(inSuperview);
    QMouseEvent e(type, s->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &e);
}

// A point of the sticker's picture area (its unturned frame, 0..1 across and down).
QPointF pointOf(StickerView* s, double fx = 0.5, double fy = 0.5) {
    const QPointF inWidget =
        s->mapFromFrame(QPointF(s->boundsSize().width() * fx, s->boundsSize().height() * fy));
    return s->mapTo(s->parentWidget(), inWidget);
}

void click(StickerView* s, QPointF at) {
    send(s, QEvent::MouseButtonPress, at);
    send(s, QEvent::MouseButtonRelease, at);
}

// A single tap shows the handles once a double tap is ruled out.
bool singleTap(StickerView* s, double fx = 0.5, double fy = 0.5) {
    click(s, pointOf(s, fx, fy));
    return waitUntil([&] { return s->isShowingEditingHandles(); });
}

void doubleTap(StickerView* s, double fx = 0.5, double fy = 0.5) {
    const QPointF at = pointOf(s, fx, fy);
    click(s, at);
    click(s, at);
}

// Drags the sticker by its middle (its handles must show).
void dragBy(StickerView* s, QPointF delta) {
    const QPointF from = pointOf(s);
    send(s, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 6; ++i) send(s, QEvent::MouseMove, from + delta * i / 6.0);
    send(s, QEvent::MouseButtonRelease, from + delta);
}

// The picture of a sticker (inside its 10-point inset) in the layer's coordinates.
QRectF pictureRect(StickerView* s) {
    const QSizeF inner = s->boundsSize() - QSizeF(2 * StickerView::kContentInset, 2 * StickerView::kContentInset);
    QRectF r(QPointF(0, 0), inner);
    r.moveCenter(s->centerPoint());
    return r;
}

class StickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        landscape = makeGreyClip(*clips / "grey.mov", kSeconds);
        silent = makeGreyClip(*clips / "silent.mov", kSeconds, {"-an"});
        // Stored 160x120 and shown a quarter turn round, as a phone records upright: 120x160.
        portrait = makeGreyClip(*clips / "portrait.mov", kSeconds);
        ASSERT_TRUE(test::setFirstTrackMatrix(portrait, 0, 1, -1, 0, 120, 0));
        // Its index first, then a body cut off half way: it opens, but reading it fails.
        const auto whole = makeGreyClip(*clips / "whole.mov", 6, {"-movflags", "+faststart"});
        damaged = *clips / "damaged.mov";
        fs::copy_file(whole, damaged);
        fs::resize_file(damaged, fs::file_size(whole) / 2);
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        platform::Screen::mainScreen().setSize({375, 812});
        window.setFixedSize(375, 812);
        registerScreens(board);
        board.registerViewController("RateShareController", [] { return new StandInResult; });
        editor = new StandInEditor;
        editor->setStoryboard(&board);
        window.setRootViewController(editor);
        window.show();
        output = editor::finalVideoPath();
        QFile::remove(output);
    }
    void TearDown() override {
        media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(60));
        settle(50);
        QFile::remove(output);
    }

    // The editor's "stickercontrol" transition on `movie`, with its upright first frame.
    StickerController* open(const fs::path& movie) {
        editor->myurl = fileUrl(movie);
        editor->still = firstFrame(movie);
        EXPECT_TRUE(editor->performSegueWithIdentifier("stickercontrol", nullptr));
        auto* screen = qobject_cast<StickerController*>(editor->presentedViewController());
        EXPECT_NE(screen, nullptr);
        if (screen) waitUntil([&] { return !screen->isBeingPresented(); });
        return screen;
    }

    // A grid tap on `item`; the placed sticker shows `colour`.
    StickerView* place(StickerController* screen, int item, QColor colour) {
        screen->mycollectionview->scrollToItem(item);
        vf::test::tap(screen->mycollectionview->cellForItemAtIndexPath(item));
        StickerView* sticker = screen->userResizableView1;
        EXPECT_NE(sticker, nullptr);
        if (sticker) sticker->setDoubleTapInterval(120);
        if (screen->stickerimageview) screen->stickerimageview->setImage(solid(colour));
        return sticker;
    }

    // Done, then waits until the screen has closed with the movie or an alert shows on it.
    void doneAndWait(StickerController* screen) {
        QPointer<StickerController> guard(screen);
        const qsizetype before = editor->received.size();
        vf::test::tap(screen->doneButton);
        ASSERT_TRUE(waitUntil(
            [&] {
                if (guard && qobject_cast<platform::AlertController*>(guard->presentedViewController())) return true;
                return editor->received.size() > before && editor->presentedViewController() == nullptr;
            },
            60000));
    }

    // Checks the written movie's upright pictures: inside each expected picture (shrunk by a
    // margin for the resampling) its colour, outside every one (grown by it) the grey movie.
    struct Expected {
        QRectF inLayer;  // the sticker's picture in the layer's coordinates
        bool (*colour)(test::DecodedVideo::Rgb);
    };
    void expectPictures(QSizeF layer, const fs::path& movie, QSize upright, const std::vector<Expected>& expected) {
        ASSERT_EQ(test::displayRotation(movie), 0);
        const test::DecodedVideo video = test::decodeFrames(movie);
        ASSERT_EQ(QSize(video.width, video.height), upright);
        ASSERT_GE(video.frames.size(), 40u);
        const double sx = upright.width() / layer.width(), sy = upright.height() / layer.height();
        std::vector<QRectF> rects;
        for (const Expected& e : expected)
            rects.push_back(QRectF(e.inLayer.x() * sx, e.inLayer.y() * sy, e.inLayer.width() * sx,
                                   e.inLayer.height() * sy));
        constexpr double kMargin = 3;
        for (size_t frame : {size_t(0), video.frames.size() / 2, video.frames.size() - 1}) {
            int wrong = 0, checked = 0;
            for (int y = 1; y < upright.height(); y += 2) {
                for (int x = 1; x < upright.width(); x += 2) {
                    const QPointF p(x + 0.5, y + 0.5);
                    const auto c = video.pixel(frame, x, y);
                    bool near = false, inside = false;
                    for (size_t i = 0; i < rects.size(); ++i) {
                        near |= rects[i].adjusted(-kMargin, -kMargin, kMargin, kMargin).contains(p);
                        // The later (upper) sticker decides what is seen.
                        if (rects[i].adjusted(kMargin, kMargin, -kMargin, -kMargin).contains(p)) {
                            inside = true;
                            bool upper = false;
                            for (size_t j = i + 1; j < rects.size(); ++j)
                                upper |= rects[j].adjusted(-kMargin, -kMargin, kMargin, kMargin).contains(p);
                            if (!upper) {
                                ++checked;
                                if (!expected[i].colour(c)) ++wrong;
                            }
                        }
                    }
                    if (!near && !inside) {
                        ++checked;
                        if (!isGrey(c)) ++wrong;
                    }
                }
            }
            EXPECT_GT(checked, upright.width() * upright.height() / 8) << "frame " << frame;
            EXPECT_EQ(wrong, 0) << "frame " << frame;
        }
    }

    static inline test::TempDir* clips = nullptr;
    static inline fs::path landscape, silent, portrait, damaged;
    app::AppDelegate appDelegate;
    platform::Storyboard board;
    platform::Window window;
    StandInEditor* editor = nullptr;
    QString output;
};

// ---------------------------------------------------------------------------------------------
// Screen

// The workspace keeps the frame's shape on every screen, tall or short, portrait or
// landscape; the family bar and a row of the grid fit below it.
TEST_F(StickerTest, WorkspaceIsTheFrameFittedIntoTheSquareBelowTheTop) {
    // On the usual screens: the frame fitted and centred into (0, 70, width, width).
    EXPECT_EQ(StickerController::workspaceFrame({160, 120}, {375, 812}), QRectF(0, 70 + (375 - 281.25) / 2, 375, 281.25));
    EXPECT_EQ(StickerController::workspaceFrame({120, 160}, {375, 667}), QRectF((375 - 281.25) / 2, 70, 281.25, 375));

    struct Case {
        QSize screen;
        fs::path movie;
    };
    const Case cases[] = {{{375, 812}, landscape}, {{375, 812}, portrait}, {{375, 667}, portrait},
                          {{320, 480}, landscape}, {{320, 480}, portrait}, {{414, 896}, portrait}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()) + " " +
                     c.movie.filename().string());
        platform::Screen::mainScreen().setSize(c.screen);
        window.setFixedSize(c.screen);
        StickerController* screen = open(c.movie);
        ASSERT_NE(screen, nullptr);
        const QImage still = firstFrame(c.movie);
        const QRect work = screen->updateview->geometry();
        EXPECT_NEAR(double(work.width()) / work.height(), double(still.width()) / still.height(), 0.01);
        EXPECT_GE(work.top(), 70);
        EXPECT_LE(work.right(), c.screen.width());
        EXPECT_TRUE(work.width() == c.screen.width() || work.top() == 70) << "fills the square one way";
        EXPECT_EQ(screen->updateimaeview->geometry(), QRect(QPoint(0, 0), work.size()));
        EXPECT_EQ(screen->stickerviewcontainerview->geometry(), QRect(QPoint(0, 0), work.size()));
        EXPECT_EQ(screen->updateimaeview->image(), still);
        const QRect bar = screen->stickCatView->geometry();
        const QRect grid = screen->mycollectionview->geometry();
        EXPECT_GE(bar.top(), work.bottom());
        EXPECT_GE(grid.top(), bar.bottom());
        EXPECT_GE(grid.height(), 100);
        EXPECT_LE(grid.bottom(), c.screen.height());
        QPointer<StickerController> guard(screen);
        vf::test::tap(screen->backButton);
        ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    }
}

// The screen opens on "r_1".."r_50"; family buttons 1 to 5 show their 45 pictures.
TEST_F(StickerTest, FamilyButtonsChooseTheCatalogue) {
    StickerController* screen = open(landscape);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->currentstickerTag, 1700);
    ASSERT_EQ(screen->mycollectionview->numberOfItems(), 50);
    EXPECT_EQ(screen->stickerarray.first(), "r_1");
    EXPECT_EQ(screen->stickerarray.last(), "r_50");

    struct Case {
        int tag;
        const char* first;
        const char* last;
    };
    for (const Case& c : {Case{1, "r_1", "r_45"}, Case{2, "l1", "l45"}, Case{3, "ey_1", "ey_45"},
                          Case{4, "e_1", "e_45"}, Case{5, "b_1", "b_45"}}) {
        SCOPED_TRACE(c.tag);
        auto* button = qobject_cast<platform::Button*>(platform::viewWithTag(screen->stickCatView, c.tag));
        ASSERT_NE(button, nullptr);
        vf::test::tap(button);
        ASSERT_EQ(screen->mycollectionview->numberOfItems(), 45);
        EXPECT_EQ(screen->stickerarray.first(), c.first);
        EXPECT_EQ(screen->stickerarray.last(), c.last);
        EXPECT_FALSE(screen->stickerarray.contains("r_46"));
        for (const QString& name : screen->stickerarray)
            EXPECT_FALSE(platform::Bundle::main().imageNamed(name).isNull()) << name.toStdString();
        auto* cell = static_cast<videoresources::ImageCollectionViewCell*>(screen->mycollectionview->cellForItemAtIndexPath(0));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->imageView()->image(), platform::Bundle::main().imageNamed(c.first));
    }
    // A button with any other tag changes nothing.
    platform::Button other;
    platform::setViewTag(&other, 7);
    screen->commonstickerbutton(&other);
    EXPECT_EQ(screen->stickerarray.first(), "b_1");
    vf::test::tap(screen->backButton);
}

// Each grid tap places a 140-point sticker at (50, 50), tagged from 1700 and registered; the
// newest is on top and every handle is hidden. A single tap shows a sticker's handles (without
// the custom one), a double tap hides them and brings it to the front.
TEST_F(StickerTest, PlacingAndTappingStickers) {
    StickerController* screen = open(landscape);
    ASSERT_NE(screen, nullptr);
    const qsizetype registered = appDelegate.stickertagarray.size();
    StickerView* a = place(screen, 0, Qt::red);
    StickerView* b = place(screen, 3, Qt::blue);
    StickerView* c = place(screen, 7, Qt::green);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(screen->stickers(), (QList<StickerView*>{a, b, c}));
    for (StickerView* s : {a, b, c}) {
        EXPECT_EQ(s->parentWidget(), screen->stickerviewcontainerview);
        EXPECT_EQ(s->geometry(), QRect(50, 50, 140, 140));
        EXPECT_FALSE(s->isShowingEditingHandles());
        EXPECT_FALSE(s->preventsPositionOutsideSuperview());
        EXPECT_FALSE(s->translucencySticker());
    }
    EXPECT_EQ(appDelegate.stickertagarray.mid(registered), (QList<qint32>{1700, 1701, 1702}));
    EXPECT_EQ(screen->currentstickerTag, 1703);
    EXPECT_EQ(platform::viewWithTag(screen, 1701), b) << "the tag finds the sticker, not its picture";
    EXPECT_EQ(platform::viewTag(screen->stickerimageview), 1702);

    // Taps reach the lowest sticker where nothing lies over it: move it aside first.
    ASSERT_TRUE(singleTap(a));
    EXPECT_FALSE(a->isShowingCustomHandle());
    dragBy(a, QPointF(150, 0));
    EXPECT_NEAR(a->centerPoint().x(), 120 + 150, 1);
    doubleTap(a);
    EXPECT_FALSE(a->isShowingEditingHandles());
    EXPECT_EQ(screen->stickers(), (QList<StickerView*>{b, c, a}));
    EXPECT_EQ(screen->userResizableView1, a);

    // The delete handle removes a sticker; its tag stays registered.
    ASSERT_TRUE(singleTap(c));
    click(c, c->mapTo(c->parentWidget(), c->mapFromFrame(c->deleteControlRect().center())));
    ASSERT_TRUE(waitUntil([&] { return screen->stickers().size() == 2; }));
    EXPECT_EQ(appDelegate.stickertagarray.size(), registered + 3);
    vf::test::tap(screen->backButton);
}

// Back after placing stickers hands nothing back and writes nothing.
TEST_F(StickerTest, BackHandsNothingBack) {
    StickerController* screen = open(landscape);
    ASSERT_NE(screen, nullptr);
    place(screen, 0, Qt::red);
    QPointer<StickerController> guard(screen);
    vf::test::tap(screen->backButton);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    settle(300);
    EXPECT_TRUE(editor->received.isEmpty());
    EXPECT_TRUE(editor->calls.isEmpty());
    EXPECT_FALSE(QFile::exists(output));
}

// ---------------------------------------------------------------------------------------------
// Done

// With no sticker the movie is still rendered: the same picture and sound (none for a movie
// without sound), handed back.
TEST_F(StickerTest, DoneWithNoStickerStillRenders) {
    struct Case {
        const char* name;
        fs::path movie;
        bool sound;
    };
    for (const Case& c : {Case{"with sound", landscape, true}, Case{"without sound", silent, false}}) {
        SCOPED_TRACE(c.name);
        StickerController* screen = open(c.movie);
        ASSERT_NE(screen, nullptr);
        const QSize layer = screen->stickerviewcontainerview->size();
        const qsizetype before = editor->received.size();
        doneAndWait(screen);
        ASSERT_EQ(editor->received.size(), before + 1);
        EXPECT_EQ(editor->received.back(), QUrl::fromLocalFile(output));
        EXPECT_NEAR(formatDuration(pathOf(output)), kSeconds, 0.1);
        EXPECT_EQ(streamCount(pathOf(output), "a"), c.sound ? 1 : 0);
        if (c.sound) {
            EXPECT_GT(soundLevel(pathOf(output)), 0.03) << "the movie's own tone";
        }
        expectPictures(layer, pathOf(output), {160, 120}, {});
    }
}

// Two overlapping stickers, the lower one brought to the front by a double tap, the other
// with its handles on: the movie (HighestQuality) shows them as on screen without any handle,
// keeps its sound, and comes back through geturl, then the screen is closed through didfinish.
TEST_F(StickerTest, DoneBurnsTheStickersInAsStackedAndHandsTheMovieBack) {
    StickerController* screen = open(landscape);
    ASSERT_NE(screen, nullptr);
    StickerView* red = place(screen, 0, Qt::red);
    ASSERT_TRUE(singleTap(red));
    dragBy(red, QPointF(60, 0));
    StickerView* blue = place(screen, 1, Qt::blue);  // on top, covering red's left half
    doubleTap(red, 0.8, 0.5);                        // where only red is
    EXPECT_EQ(screen->stickers().last(), red);
    ASSERT_TRUE(singleTap(blue, 0.2, 0.5));          // handles on at Done
    const std::vector<Expected> expected = {{pictureRect(blue), isBlue}, {pictureRect(red), isRed}};
    // Where blue's delete control is drawn, outside its picture, and the middle of its picture.
    const QPoint handle = blue->mapTo(screen->stickerviewcontainerview, blue->mapFromFrame({7, 18}).toPoint());
    const QPoint middle = pictureRect(blue).center().toPoint() - QPoint(30, 0);
    const QSize layerSize = screen->stickerviewcontainerview->size();

    QPointer<StickerController> guard(screen);
    vf::test::tap(screen->doneButton);
    // The overlay picture: the layer's size, no handle, transparent where no sticker is.
    const QImage overlay = screen->saveimage;
    ASSERT_EQ(overlay.deviceIndependentSize().toSize(), layerSize);
    const double dpr = overlay.devicePixelRatio();
    EXPECT_EQ(overlay.pixelColor((QPointF(handle) * dpr).toPoint()).alpha(), 0) << "no delete control";
    EXPECT_EQ(overlay.pixelColor((QPointF(middle) * dpr).toPoint()), QColor(Qt::blue));
    EXPECT_EQ(overlay.pixelColor(int(5 * dpr), int(5 * dpr)).alpha(), 0);
    auto* hud = platform::ProgressIndicator::indicatorFor(screen);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), "Please Wait...");
    EXPECT_EQ(hud->labelColor(), QColor(Qt::black));
    EXPECT_TRUE(hud->minSize().isEmpty()) << "no minimum size";
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }, 60000));

    EXPECT_EQ(editor->calls, (QStringList{"geturl", "didfinish"}));
    EXPECT_TRUE(editor->childShownAtHandBack) << "geturl comes first, then the editor closes the screen";
    EXPECT_EQ(editor->received.value(0), QUrl::fromLocalFile(output));
    const fs::path out = pathOf(output);
    EXPECT_EQ(streamCount(out, "v"), 1);
    EXPECT_EQ(streamCount(out, "a"), 1) << "the movie's own sound is kept";
    EXPECT_GT(soundLevel(out), 0.03);
    EXPECT_NEAR(formatDuration(out), kSeconds, 0.1);
    EXPECT_EQ(probe(out, "stream=profile", "v:0"), "High\n") << "the merge writes HighestQuality";
    expectPictures(layerSize, out, {160, 120}, expected);
}

// A sticker costs the movie nothing of its size: a movie larger than 1280 x 720, landscape or
// upright portrait, comes back at its own upright size with the sticker where it was placed.
TEST_F(StickerTest, TheBurntInMovieKeepsItsOwnSize) {
    struct Case {
        const char* name;
        QSize stored;
        bool turned;  // shown a quarter turn round, as a phone records upright
        QSize upright;
    };
    const Case cases[] = {
        {"landscape 1440x816", {1440, 816}, false, {1440, 816}},
        {"portrait phone movie, stored 1344x768", {1344, 768}, true, {768, 1344}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path movie = *clips / (std::string(c.turned ? "big-portrait" : "big-landscape") + ".mov");
        const std::string size = std::to_string(c.stored.width()) + "x" + std::to_string(c.stored.height());
        const auto r = test::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "color=c=0x808080:s=" + size + ":r=10:d=0.5", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=0.5", "-c:v", "libx264", "-preset", "ultrafast",
                                         "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest", movie.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        if (c.turned) {
            ASSERT_TRUE(test::setFirstTrackMatrix(movie, 0, 1, -1, 0, c.stored.height(), 0));
        }

        StickerController* screen = open(movie);
        ASSERT_NE(screen, nullptr);
        StickerView* sticker = place(screen, 0, Qt::red);
        ASSERT_NE(sticker, nullptr);
        const QSizeF layer = screen->stickerviewcontainerview->size();
        const QPointF centre = sticker->centerPoint();
        doneAndWait(screen);
        ASSERT_FALSE(editor->received.isEmpty());
        const fs::path out = pathOf(output);
        EXPECT_EQ(probe(out, "stream=profile", "v:0"), "High\n");
        ASSERT_EQ(test::displayRotation(out), 0);
        const test::DecodedVideo video = test::decodeFrames(out);
        EXPECT_EQ(QSize(video.width, video.height), c.upright);
        ASSERT_FALSE(video.frames.empty());
        const int x = int(centre.x() / layer.width() * video.width), y = int(centre.y() / layer.height() * video.height);
        EXPECT_TRUE(isRed(video.pixel(0, x, y))) << "the sticker at its place";
        EXPECT_TRUE(isGrey(video.pixel(0, 4, 4))) << "the movie around it";
        editor->received.clear();
    }
}

// What is on screen is what the upright movie shows, at the same place and relative size: a
// sticker dragged half past the left edge is cut there, and on a portrait movie a sticker in
// the top-left corner lands in the top-left corner.
TEST_F(StickerTest, StickersLandWhereTheyShowInTheUprightFrame) {
    struct Case {
        const char* name;
        fs::path movie;
        QSize upright;
        // Where the sticker's picture should end up, given its layer's size.
        std::function<QPointF(QSizeF)> pictureTopLeft;
    };
    const double inner = StickerController::kStickerSide - 2 * StickerView::kContentInset;
    const Case cases[] = {
        {"half outside the left edge", landscape, {160, 120}, [&](QSizeF) { return QPointF(-inner / 2, 80); }},
        {"portrait, top-left corner", portrait, {120, 160}, [](QSizeF) { return QPointF(0, 0); }},
        {"portrait, half past the bottom", portrait, {120, 160},
         [&](QSizeF layer) { return QPointF(layer.width() - inner, layer.height() - inner / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StickerController* screen = open(c.movie);
        ASSERT_NE(screen, nullptr);
        const QSizeF layer = screen->stickerviewcontainerview->size();
        StickerView* sticker = place(screen, 0, Qt::red);
        ASSERT_TRUE(singleTap(sticker));
        dragBy(sticker, c.pictureTopLeft(layer) - pictureRect(sticker).topLeft());
        const QRectF picture = pictureRect(sticker);
        ASSERT_NEAR(picture.left(), c.pictureTopLeft(layer).x(), 1.0);
        ASSERT_NEAR(picture.top(), c.pictureTopLeft(layer).y(), 1.0);

        doneAndWait(screen);
        ASSERT_FALSE(editor->received.isEmpty());
        expectPictures(layer, pathOf(output), c.upright, {{picture, isRed}});

        // The same share of the frame's width and height as on screen.
        const test::DecodedVideo video = test::decodeFrames(pathOf(output));
        const QRectF visible = picture.intersected(QRectF(QPointF(0, 0), layer));
        const int row = int((visible.center().y() / layer.height()) * c.upright.height());
        int redRun = 0;
        for (int x = 0; x < video.width; ++x) redRun += isRed(video.pixel(0, x, row));
        EXPECT_NEAR(double(redRun) / video.width, visible.width() / layer.width(), 0.04);
    }
}

// The editor's movie is Documents "FinalVideo.mov" itself (right after a burn-in): Done reads
// it to the end and replaces it, so a second visit adds to the first visit's stickers.
TEST_F(StickerTest, BurnInOfItsOwnOutputWorks) {
    ASSERT_TRUE(QFile::copy(QString::fromStdString(landscape.string()), output));
    StickerController* first = open(pathOf(output));
    ASSERT_NE(first, nullptr);
    StickerView* red = place(first, 0, Qt::red);
    const QRectF redPicture = pictureRect(red);
    doneAndWait(first);
    ASSERT_EQ(editor->received.size(), 1);

    StickerController* second = open(pathOf(output));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->currentstickerTag, 1700);
    const QSize layer = second->stickerviewcontainerview->size();
    StickerView* blue = place(second, 0, Qt::blue);
    ASSERT_TRUE(singleTap(blue));
    dragBy(blue, QPointF(170, 0));
    const QRectF bluePicture = pictureRect(blue);
    doneAndWait(second);
    ASSERT_EQ(editor->received.size(), 2);
    EXPECT_EQ(editor->received.back(), QUrl::fromLocalFile(output));
    EXPECT_NEAR(formatDuration(pathOf(output)), kSeconds, 0.1);
    EXPECT_EQ(streamCount(pathOf(output), "a"), 1);
    expectPictures(layer, pathOf(output), {160, 120}, {{redPicture, isRed}, {bluePicture, isBlue}});
}

// A burn-in that fails part way (the movie's body is cut off): the indicator comes down, one
// alert says so on the sticker screen, the stickers stay, nothing is handed back, and the
// earlier "FinalVideo.mov" is untouched.
TEST_F(StickerTest, FailedBurnInKeepsTheStickersAndTheMovie) {
    ASSERT_TRUE(QFile::copy(QString::fromStdString(landscape.string()), output));
    const QByteArray before = bytesOf(output);
    platform::LogCapture log;
    StickerController* screen = open(damaged);
    ASSERT_NE(screen, nullptr);
    StickerView* sticker = place(screen, 0, Qt::red);
    const QRect where = sticker->geometry();
    doneAndWait(screen);
    auto* alert = qobject_cast<platform::AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(platform::ProgressIndicator::indicatorFor(screen), nullptr);
    EXPECT_TRUE(log.contains("Export failed: "));
    EXPECT_EQ(editor->presentedViewController(), screen);
    EXPECT_EQ(screen->stickers(), QList<StickerView*>{sticker});
    EXPECT_EQ(sticker->geometry(), where);
    EXPECT_TRUE(editor->received.isEmpty());
    EXPECT_TRUE(editor->calls.isEmpty());
    EXPECT_EQ(bytesOf(output), before);
}

// The output cannot be written the first time (a folder stands in its way): the stickers stay
// and Done, tried again once the way is clear, burns them in.
TEST_F(StickerTest, DoneCanBeTriedAgainAfterAFailure) {
    ASSERT_TRUE(QDir().mkpath(output + "/blocked"));
    StickerController* screen = open(landscape);
    ASSERT_NE(screen, nullptr);
    StickerView* sticker = place(screen, 0, Qt::red);
    const QRectF picture = pictureRect(sticker);
    const QSize layer = screen->stickerviewcontainerview->size();
    doneAndWait(screen);
    auto* alert = qobject_cast<platform::AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(editor->received.isEmpty());
    QPointer<platform::AlertController> alertGuard(alert);
    alert->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return alertGuard.isNull(); }));
    ASSERT_TRUE(QDir(output).removeRecursively());

    doneAndWait(screen);
    ASSERT_EQ(editor->received.size(), 1);
    expectPictures(layer, pathOf(output), {160, 120}, {{picture, isRed}});
}

// The editor is gone by the time the burn-in ends: nothing is sent to it, the screen closes.
TEST_F(StickerTest, ParentGoneBeforeTheEndIsNotCalled) {
    StickerController* screen = open(landscape);
    ASSERT_NE(screen, nullptr);
    auto* other = new StandInEditor;
    screen->setProperty("parent", QVariant::fromValue(static_cast<QObject*>(other)));
    place(screen, 0, Qt::red);
    QPointer<StickerController> guard(screen);
    vf::test::tap(screen->doneButton);
    delete other;
    EXPECT_EQ(screen->parentController(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }, 60000));
    EXPECT_TRUE(editor->received.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// With the editor

class StickerEditorTest : public StickerTest {};

// The editor's Sticker tool opens the screen on its movie; after Done the screen closes and
// the burnt-in movie is the editor's current movie, playing, and kept for Undo. Back keeps
// the movie.
TEST_F(StickerEditorTest, EditorTakesTheMovieBackAsItsCurrentMovie) {
    auto* e = new editor::EditVideoController;
    e->setStoryboard(&board);
    e->setProperty("editurl", fileUrl(landscape));
    editor->presentViewController(e, true);
    ASSERT_TRUE(waitUntil([&] { return e->mainbuttontag == 10; }));
    auto toolButton = [&](int tag) {
        return qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), tag));
    };

    // Back: nothing changes.
    vf::test::tap(toolButton(5));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<StickerController*>(e->presentedViewController()); }));
    auto* screen = qobject_cast<StickerController*>(e->presentedViewController());
    place(screen, 0, Qt::red);
    vf::test::tap(screen->backButton);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    EXPECT_EQ(e->myurl, fileUrl(landscape));

    vf::test::tap(toolButton(5));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<StickerController*>(e->presentedViewController()); }));
    screen = qobject_cast<StickerController*>(e->presentedViewController());
    ASSERT_TRUE(waitUntil([&] { return !screen->isBeingPresented(); }));
    EXPECT_EQ(screen->updateurl, fileUrl(landscape));
    EXPECT_EQ(screen->updatedimage.size(), QSize(160, 120));
    EXPECT_EQ(screen->parentController(), e);
    place(screen, 0, Qt::red);
    QPointer<StickerController> guard(screen);
    vf::test::tap(screen->doneButton);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }, 60000));

    const QUrl result = QUrl::fromLocalFile(output);
    EXPECT_EQ(e->myurl, result);
    EXPECT_EQ(e->demoUrl, result) << "the effects editor starts from the movie with the sticker";
    ASSERT_TRUE(e->playerViewController && e->playerViewController->player() &&
                e->playerViewController->player()->currentItem());
    EXPECT_EQ(QString::fromStdString(e->playerViewController->player()->currentItem()->asset()->location()), output);
    EXPECT_TRUE(e->undoButton->isEnabled());
    EXPECT_EQ(e->presentedViewController(), nullptr);
    e->dismissViewControllerAnimated(false);
}

}  // namespace
}  // namespace vf::stickers

#include "sticker_controller_test.moc"
