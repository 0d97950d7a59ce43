// The player against generated movies whose every frame carries its own number as a colour:
// the picture shown after a seek must be the frame asked for.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "media/compose/filtering_composition.h"
#include "media/export_session.h"
#include "media/playback/player.h"
#include "media/playback/thumbnails.h"
#include "testsupport/test_support.h"

namespace vf::playback {
namespace {

using media::Time;

constexpr int kFps = 30;

// Frame n is filled with red 16 + 32·(n mod 8), green 16 + 32·floor(n / 8), blue `blue`.
std::filesystem::path makeNumberedClip(const std::filesystem::path& out, double seconds, int blue, bool sound = true,
                                       int gop = 12) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "color=black:s=64x48:r=" + std::to_string(kFps) + ":d=" + std::to_string(seconds) +
                                         ",format=rgb24,geq=r='16+32*mod(N\\,8)':g='16+32*floor(N/8)':b=" +
                                         std::to_string(blue)};
    if (sound) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds)});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-qp", "4", "-g", std::to_string(gop), "-sc_threshold", "0", "-bf", "2", "-pix_fmt", "yuv420p"});
    if (sound) args.insert(args.end(), {"-c:a", "aac", "-shortest"});
    args.push_back(out.string());
    const auto result = test::runCommand(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return out;
}

// The frame number a picture shows (-1 when it shows none).
int frameNumberOf(const QImage& image) {
    if (image.isNull()) return -1;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    const int low = int(std::lround((c.red() - 16) / 32.0));
    const int high = int(std::lround((c.green() - 16) / 32.0));
    return high * 8 + low;
}

// The limit only bounds how long a failing test takes to say so: generous, for loaded machines.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        twoSeconds_ = makeNumberedClip(*dir_ / "numbered.mp4", 2.0, 40);
        shortClip_ = makeNumberedClip(*dir_ / "short.mp4", 0.5, 200);
        silent_ = makeNumberedClip(*dir_ / "silent.mp4", 0.6, 120, false);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QUrl url(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

    static inline test::TempDir* dir_ = nullptr;
    static inline std::filesystem::path twoSeconds_, shortClip_, silent_;
};

TEST_F(PlayerTest, ExactSeekShowsTheFrameAskedFor) {
    auto player = Player::playerWithURL(url(twoSeconds_));
    struct Case {
        double seconds;
        int frame;
    };
    // Key frames every 12 frames and B-frames: most targets need decoding past a key frame;
    // a seek backwards and one to the same GOP reuse the open decoder.
    const Case cases[] = {{0.0, 0}, {1.0, 30}, {0.5 + 1.0 / 60, 15}, {1.95, 58}, {0.4, 12}, {0.41, 12}, {1.0 / 30 * 59, 59}};
    for (const Case& c : cases) {
        bool finished = false, done = false;
        player->seekToTime(Time::makeWithSeconds(c.seconds, 600), Time::zero(), Time::zero(), [&](bool f) {
            finished = f;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; })) << c.seconds;
        EXPECT_TRUE(finished);
        EXPECT_EQ(frameNumberOf(player->currentImage()), c.frame) << "seek to " << c.seconds;
        EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::Paused);
        EXPECT_NEAR(player->currentTime().seconds(), c.seconds, 0.002);
    }
    // A seek overtaken by another reports false; the later one wins.
    bool firstFinished = true, firstDone = false, secondDone = false;
    player->seekToTime(Time::make(1, 2), [&](bool f) {
        firstFinished = f;
        firstDone = true;
    });
    player->seekToTime(Time::make(3, 2), [&](bool) { secondDone = true; });
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_FALSE(firstFinished);
    EXPECT_EQ(frameNumberOf(player->currentImage()), 45);
}

TEST_F(PlayerTest, EndOfItemIsAnnouncedOnTheMainThreadToItemAndAnyItemObservers) {
    auto player = Player::playerWithURL(url(shortClip_));
    auto other = PlayerItem::playerItemWithURL(url(silent_));
    QObject receiver;
    int anyCount = 0, itemCount = 0, otherCount = 0;
    bool onMainThread = true;
    PlayerItem* endedItem = nullptr;
    observePlayerItemDidPlayToEndTime(&receiver, nullptr, [&](PlayerItem* item) {
        ++anyCount;
        endedItem = item;
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    observePlayerItemDidPlayToEndTime(&receiver, player->currentItem().get(), [&](PlayerItem*) { ++itemCount; });
    observePlayerItemDidPlayToEndTime(&receiver, other.get(), [&](PlayerItem*) { ++otherCount; });
    int signalCount = 0;
    QObject::connect(player->currentItem().get(), &PlayerItem::didPlayToEndTime, &receiver, [&] { ++signalCount; });

    player->play();
    EXPECT_GT(player->rate(), 0.f);
    ASSERT_TRUE(waitUntil([&] { return anyCount > 0; }, 10000));
    spin(100);
    EXPECT_EQ(anyCount, 1);
    EXPECT_EQ(itemCount, 1);
    EXPECT_EQ(signalCount, 1);
    EXPECT_EQ(otherCount, 0);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(endedItem, player->currentItem().get());
    // The default action at the end pauses on the last picture.
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::Paused);
    EXPECT_EQ(player->rate(), 0.f);
    EXPECT_EQ(player->currentTime(), player->currentItem()->duration());
    EXPECT_EQ(frameNumberOf(player->currentImage()), 14);
    // Played from the start, pictures were shown along the way.
    EXPECT_GE(player->statistics().framesPresented, 10);
}

TEST_F(PlayerTest, PauseAndPlayStatesAndTheClock) {
    auto player = Player::playerWithURL(url(twoSeconds_));
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::Paused);
    EXPECT_EQ(player->rate(), 0.f);
    std::vector<TimeControlStatus> seen;
    QObject::connect(player.get(), &Player::timeControlStatusChanged, player.get(),
                     [&] { seen.push_back(player->timeControlStatus()); });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->timeControlStatus() == TimeControlStatus::Playing; }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), TimeControlStatus::Playing);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() > 0.3; }));
    player->pause();
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::Paused);
    EXPECT_EQ(player->rate(), 0.f);
    const Time stopped = player->currentTime();
    EXPECT_LT(stopped.seconds(), 1.9);
    spin(200);
    EXPECT_EQ(player->currentTime(), stopped);  // the clock stands while paused
    const int shown = frameNumberOf(player->currentImage());
    EXPECT_NEAR(shown, int(stopped.seconds() * kFps), 2);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() > stopped.seconds() + 0.1; }));
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::Playing);
    player->pause();
}

TEST_F(PlayerTest, ReplacingTheItemShowsTheNewItemAndOnlyItsEnd) {
    auto player = Player::playerWithURL(url(twoSeconds_));
    auto first = player->currentItem();
    QObject receiver;
    int firstEnds = 0, secondEnds = 0;
    auto second = PlayerItem::playerItemWithURL(url(silent_));
    observePlayerItemDidPlayToEndTime(&receiver, first.get(), [&](PlayerItem*) { ++firstEnds; });
    observePlayerItemDidPlayToEndTime(&receiver, second.get(), [&](PlayerItem*) { ++secondEnds; });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->timeControlStatus() == TimeControlStatus::Playing; }));
    second->seekToTime(Time::make(3, 10));  // not in a player yet: where it will start
    player->replaceCurrentItemWithPlayerItem(second);
    EXPECT_EQ(player->currentItem(), second);
    EXPECT_EQ(second->player(), player.get());
    EXPECT_EQ(first->player(), nullptr);
    EXPECT_GT(player->rate(), 0.f);  // the rate stays
    ASSERT_TRUE(waitUntil([&] { return player->currentImage().pixelColor(32, 24).blue() > 100; }));
    EXPECT_GE(frameNumberOf(player->currentImage()), 9);
    ASSERT_TRUE(waitUntil([&] { return secondEnds == 1; }));
    spin(100);
    EXPECT_EQ(firstEnds, 0);
    // Emptying the player leaves no item and no time.
    player->replaceCurrentItemWithPlayerItem(nullptr);
    EXPECT_EQ(player->currentItem(), nullptr);
    EXPECT_EQ(second->player(), nullptr);
}

TEST_F(PlayerTest, NoActionAtEndKeepsPlayingWhenTheEndedItemIsSeekedBack) {
    auto player = Player::playerWithURL(url(shortClip_));
    player->setActionAtItemEnd(ActionAtItemEnd::None);
    QObject receiver;
    int ends = 0;
    observePlayerItemDidPlayToEndTime(&receiver, nullptr, [&](PlayerItem* item) {
        ++ends;
        if (ends == 1) item->seekToTime(Time::zero());  // loop once
    });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return ends == 2; }, 10000));
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::Playing);
    EXPECT_GT(player->rate(), 0.f);
    EXPECT_GE(player->statistics().framesPresented, 20);
}

TEST_F(PlayerTest, VideoCompositionAndFrameFilterDrawThePictureAtTheShownSize) {
    auto asset = media::Asset::assetWithURL(url(twoSeconds_));
    auto item = PlayerItem::playerItemWithAsset(asset);
    // The compositor swaps red and blue; the filter then paints the left half white.
    item->setVideoComposition(compose::FilteringComposition::videoCompositionWithAsset(asset, [](compose::FilterRequest& r) {
        r.finishWithImage(r.sourceImage().rgbSwapped());
    }));
    auto filteredSize = std::make_shared<QSize>();  // the filter may outlive this test's frame
    item->setFrameFilter([filteredSize](const QImage& in) {
        *filteredSize = in.size();
        QImage out = in;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width() / 2; ++x) out.setPixelColor(x, y, Qt::white);
        return out;
    });
    auto player = Player::playerWithPlayerItem(item);
    player->setPreferredPictureSize(QSize(32, 32));
    bool done = false;
    player->seekToTime(Time::make(1, 1), [&](bool) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const QImage& shown = player->currentImage();
    EXPECT_EQ(shown.size(), QSize(32, 24));  // fitted, aspect kept, before the filter
    EXPECT_EQ(*filteredSize, QSize(32, 24));
    const QColor right = shown.pixelColor(24, 12);
    // Frame 30: red 16 + 32·6 = 208, green 16 + 32·3 = 112, blue 40 → swapped.
    EXPECT_NEAR(right.red(), 40, 12);
    EXPECT_NEAR(right.green(), 112, 12);
    EXPECT_NEAR(right.blue(), 208, 12);
    EXPECT_EQ(shown.pixelColor(4, 12), QColor(Qt::white));
}

TEST_F(PlayerTest, PlaybackThatFallsBehindSkipsPicturesInsteadOfDrifting) {
    // A filter far slower than the frame rate: the player passes over late pictures, so the
    // item still ends on time-order pictures instead of showing all 60 one after another.
    auto item = PlayerItem::playerItemWithURL(url(twoSeconds_));
    auto filtered = std::make_shared<std::atomic<int>>(0);  // the filter may outlive this test's frame
    item->setFrameFilter([filtered](const QImage& in) {
        ++*filtered;
        QThread::msleep(120);
        return in;
    });
    auto player = Player::playerWithPlayerItem(item);
    QObject receiver;
    bool ended = false;
    observePlayerItemDidPlayToEndTime(&receiver, item.get(), [&](PlayerItem*) { ended = true; });
    std::vector<int> shown;
    QObject::connect(player.get(), &Player::currentImageChanged, &receiver,
                     [&] { shown.push_back(frameNumberOf(player->currentImage())); });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 20000));
    EXPECT_LT(filtered->load(), 45);
    EXPECT_GT(player->statistics().framesLate, 0);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

TEST_F(PlayerTest, PicturesHandedOutStayAsTheyWereWhilePlaybackGoesOn) {
    // The player draws its pictures into memory it reuses: a picture someone still holds
    // (a view, a grab) must never be drawn over by a later frame.
    auto player = Player::playerWithURL(url(twoSeconds_));
    QObject receiver;
    std::vector<std::pair<QImage, int>> held;  // every picture shown, with the frame it showed then
    QObject::connect(player.get(), &Player::currentImageChanged, &receiver, [&] {
        held.emplace_back(player->currentImage(), frameNumberOf(player->currentImage()));
    });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() >= 1.5; }, 10000));
    player->pause();
    ASSERT_GT(held.size(), 10u);
    for (const auto& [image, number] : held) EXPECT_EQ(frameNumberOf(image), number);
    EXPECT_GT(held.back().second, held.front().second);
}

TEST_F(PlayerTest, SoundPlaysThroughTheSoundServerAndDrivesTheClock) {
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        GTEST_SKIP() << "no sound server (scripts/test.sh starts PulseAudio with a null sink)";
    }
    auto player = Player::playerWithURL(url(twoSeconds_));
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->isSoundPlaying(); }));
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() > 0.5; }));
    EXPECT_TRUE(player->statistics().soundClock);
    // Pictures follow the sound: no more than about a frame apart.
    EXPECT_LT(player->statistics().maxOffsetSeconds, 1.5 / kFps);
    player->pause();
    EXPECT_FALSE(player->isSoundPlaying());
    // A movie without sound plays on the wall clock.
    auto silent = Player::playerWithURL(url(silent_));
    silent->play();
    ASSERT_TRUE(waitUntil([&] { return silent->timeControlStatus() == TimeControlStatus::Playing; }));
    EXPECT_FALSE(silent->isSoundPlaying());

    // Letting go of a player whose sound is open runs no event loop inside (a view's
    // destructor lets go of its player, and timers must not fire into it half destroyed).
    auto another = Player::playerWithURL(url(twoSeconds_));
    another->play();
    ASSERT_TRUE(waitUntil([&] { return another->isSoundPlaying(); }));
    int fired = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start();
    player.reset();
    another.reset();
    EXPECT_EQ(fired, 0);
}

TEST_F(PlayerTest, HdrMoviesShowToneMappedAsTheyRender) {
    // Greys 0, 64, 128, 192 as an HLG phone movie holds them (10-bit HEVC in BT.2020, SDR
    // white at HDR reference white): on screen they keep their SDR levels, as in every export.
    const int greys[] = {0, 64, 128, 192};
    std::string graph, inputs;
    for (int i = 0; i < 4; ++i) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", greys[i], greys[i], greys[i]);
        graph += "color=c=" + std::string(colour) + ":s=32x64:r=30:d=0.2[s" + std::to_string(i) + "];";
        inputs += "[s" + std::to_string(i) + "]";
    }
    graph += inputs +
             "hstack=inputs=4,format=gbrpf32le,zscale=tin=bt709:t=arib-std-b67:pin=bt709:p=bt2020:m=bt2020nc:r=tv:"
             "npl=203,format=yuv420p10le";
    const std::filesystem::path hdr = *dir_ / "hlg.mov";
    const auto made = test::runCommand(
        {"ffmpeg", "-v", "error", "-y", "-filter_complex", graph, "-c:v", "libx265", "-preset", "ultrafast",
         "-x265-params", "log-level=error:lossless=1:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc",
         "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc", hdr.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    // At full size and scaled down to a view's size, an odd one too.
    for (const QSize shown : {QSize(), QSize(64, 32), QSize(63, 31)}) {
        auto item = PlayerItem::playerItemWithURL(url(hdr));
        auto player = Player::playerWithPlayerItem(item);
        if (shown.isValid()) player->setPreferredPictureSize(shown);
        bool done = false;
        player->seekToTime(Time::make(1, 30), [&](bool) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        const QImage image = player->currentImage();
        ASSERT_FALSE(image.isNull());
        for (int i = 0; i < 4; ++i) {
            const QColor c = image.pixelColor(image.width() * (2 * i + 1) / 8, image.height() / 2);
            EXPECT_NEAR(c.green(), greys[i], greys[i] == 192 ? 14 : 6) << "grey " << greys[i] << " at " << shown.width();
        }
    }
    // The key-frame thumbnails too.
    const auto thumbnails = keyframeThumbnails(media::Asset::assetWithURL(url(hdr)), 2, QSize(0, 33));
    ASSERT_EQ(thumbnails.size(), 2u);
    for (const auto& t : thumbnails) {
        ASSERT_EQ(t.image.size(), QSize(66, 33));
        for (int i = 0; i < 4; ++i) {
            const QColor c = t.image.pixelColor(t.image.width() * (2 * i + 1) / 8, t.image.height() / 2);
            EXPECT_NEAR(c.green(), greys[i], greys[i] == 192 ? 14 : 6) << "thumbnail " << t.index << ", grey " << greys[i];
        }
    }
}

TEST_F(PlayerTest, FirstFrameAndKeyFrameThumbnails) {
    auto asset = media::Asset::assetWithURL(url(twoSeconds_));
    const QImage first = firstFrameImage(asset);
    EXPECT_EQ(first.size(), QSize(64, 48));
    EXPECT_EQ(frameNumberOf(first), 0);

    QObject context;
    std::vector<Thumbnail> got;
    bool done = false;
    generateThumbnails(asset, 5, QSize(0, 24), &context, [&](const Thumbnail& t) { got.push_back(t); }, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(got.size(), 5u);
    // Times 0, 0.4, 0.8, 1.2, 1.6 s: the key frames (every 12 frames) at or before them.
    const int expected[] = {0, 12, 24, 36, 48};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[size_t(i)].index, i);
        EXPECT_EQ(got[size_t(i)].image.size(), QSize(32, 24));
        EXPECT_EQ(frameNumberOf(got[size_t(i)].image), expected[i]) << i;
    }
    // A cut whose only key frame lies before the edit list's start (so it is never shown) still
    // gives a picture for every thumbnail, all from inside the cut.
    const auto oneKeyFrame = media::Asset::assetWithURL(url(makeNumberedClip(*dir_ / "onekey.mp4", 1.0, 80, false, 300)));
    const std::filesystem::path cut = *dir_ / "cut.mov";
    auto session = media::ExportSession::create(oneKeyFrame, media::ExportPreset::Passthrough);
    session->setOutputURL(cut.string());
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    session->setTimeRange({Time::make(15, kFps), Time::make(30, kFps)});
    session->exportAsynchronously([] {});
    session->waitUntilFinished();
    ASSERT_EQ(session->status(), media::ExportStatus::Completed);
    const auto cutThumbnails = keyframeThumbnails(media::Asset::assetWithURL(url(cut)), 3, QSize(0, 24));
    ASSERT_EQ(cutThumbnails.size(), 3u);
    for (const auto& t : cutThumbnails) EXPECT_GE(frameNumberOf(t.image), 15) << t.index;

    // A movie that cannot be read gives no thumbnails and no first frame.
    auto missing = media::Asset::assetWithURL(url(*dir_ / "missing.mp4"));
    media::MediaError error;
    EXPECT_TRUE(firstFrameImage(missing, &error).isNull());
    EXPECT_TRUE(bool(error));
    EXPECT_TRUE(keyframeThumbnails(missing, 4, QSize(10, 10)).empty());
}

}  // namespace
}  // namespace vf::playback
