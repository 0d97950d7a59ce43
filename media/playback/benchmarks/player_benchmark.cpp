// Playback against the ffmpeg program, measured in the same run:
//   - 1080p30 H.264 with sound played for 10 s: pictures on time / pictures due, and CPU time
//     next to the ffmpeg program decoding the same 10 s to null; the same for an HLG phone
//     movie (10-bit HEVC, BT.2020), tone mapped to SDR as it plays;
//   - exact seeks to random times of a 60 s 1080p movie (2 s key-frame interval): time until
//     the asked picture is shown, next to the ffmpeg program decoding that one picture;
//   - first picture after play on a new player, next to the ffmpeg program's first picture;
//   - sound/picture offset: the sound clock against the presented picture times.
// Run it with a sound server (scripts/sound_server.sh) for the sound clock; without one the
// player plays on the wall clock and says so.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "media/playback/player.h"
#include "testsupport/hdr_clip.h"
#include "testsupport/test_support.h"

namespace {

using namespace vf;
using media::Time;
using playback::Player;

test::TempDir* gDir = nullptr;
std::filesystem::path gPlayMovie, gSeekMovie, gHlgMovie;
QSize gViewSize(960, 540);  // a player view on a 1024-point-wide window

using test::cpuSeconds;

// Runs the event loop until `done`, looking every `pollMs`. The loop sleeps in between, so
// the playback measurement counts the player's own work, not the wait's.
void runUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= timeoutMs) loop.quit();
    });
    poll.start(pollMs);
    if (!done()) loop.exec();
}

// For latencies: looks every millisecond.
void spinUntil(const std::function<bool()>& done, int timeoutMs) { runUntil(done, timeoutMs, 1); }

QUrl url(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

std::filesystem::path makeMovie(const std::string& name, int seconds) {
    const auto out = *gDir / name;
    const auto r = test::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=s=1920x1080:r=30:d=" + std::to_string(seconds), "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=" + std::to_string(seconds), "-c:v", "libx264",
                                     "-preset", "superfast", "-crf", "20", "-g", "60", "-sc_threshold", "0", "-pix_fmt",
                                     "yuv420p", "-c:a", "aac", "-shortest", out.string()});
    if (r.exitCode != 0) std::fprintf(stderr, "fixture failed: %s\n", r.output.c_str());
    return out;
}

double ffmpegCpu(const std::vector<std::string>& args, double* wall = nullptr) {
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    test::runCommand(args);
    if (wall) *wall = double(t.nsecsElapsed()) / 1e9;
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

// Arguments: whether at full size (else in a 960x540 view); whether the HLG movie.
void BM_Play1080p10s(benchmark::State& state) {
    const bool fullSize = state.range(0) != 0;
    const bool hlg = state.range(1) != 0;
    const std::filesystem::path& movie = hlg ? gHlgMovie : gPlayMovie;
    for (auto _ : state) {
        const double reference =
            ffmpegCpu({"ffmpeg", "-v", "error", "-i", movie.string(), "-t", "10", "-f", "null", "-"});
        auto player = Player::playerWithURL(url(movie));
        player->setPreferredPictureSize(fullSize ? QSize() : gViewSize);
        spinUntil([&] { return !player->currentImage().isNull(); }, 5000);
        player->resetStatistics();
        const double before = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer t;
        t.start();
        player->play();
        runUntil([&] { return player->currentTime().seconds() >= 10.0; }, 30000, 20);
        player->pause();
        const double ours = cpuSeconds(RUSAGE_SELF) - before;
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        const auto& s = player->statistics();
        const int due = 300;
        const int onTime = std::max(0, s.framesPresented - s.framesLate);
        state.counters["cpu_s"] = ours;
        state.counters["ffmpeg_cpu_s"] = reference;
        state.counters["cpu_ratio"] = ours / reference;
        state.counters["on_time_ratio"] = double(onTime) / due;
        state.counters["late"] = s.framesLate;
        const double meanOffset = s.framesPresented > 0 ? s.offsetSumSeconds / s.framesPresented : 0;
        state.counters["max_av_offset_frames"] = s.maxOffsetSeconds * 30;
        state.counters["mean_av_offset_frames"] = meanOffset * 30;
        state.counters["sound_clock"] = s.soundClock ? 1 : 0;
        std::printf("play 10 s of 1080p30 %s %s: %d/%d pictures on time (%d late), CPU %.2f s vs ffmpeg decode %.2f s = "
                    "%.2fx; A/V offset mean %.2f, max %.2f frames (%s clock)\n",
                    hlg ? "HLG HEVC, tone mapped," : "H.264", fullSize ? "at full size" : "in a 960x540 view", onTime, due, s.framesLate, ours, reference,
                    ours / reference, meanOffset * 30, s.maxOffsetSeconds * 30, s.soundClock ? "sound" : "wall");
    }
}
BENCHMARK(BM_Play1080p10s)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExactSeek60s1080p(benchmark::State& state) {
    for (auto _ : state) {
        auto player = Player::playerWithURL(url(gSeekMovie));
        player->setPreferredPictureSize(gViewSize);
        spinUntil([&] { return !player->currentImage().isNull(); }, 5000);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> when(0.0, 59.5);
        std::vector<double> ours, reference;
        for (int i = 0; i < 15; ++i) {
            const double at = when(random);
            bool done = false;
            QElapsedTimer t;
            t.start();
            player->seekToTime(Time::makeWithSeconds(at, 600), Time::zero(), Time::zero(), [&](bool) { done = true; });
            spinUntil([&] { return done; }, 10000);
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            double wall = 0;
            ffmpegCpu({"ffmpeg", "-v", "error", "-ss", std::to_string(at), "-i", gSeekMovie.string(), "-frames:v", "1",
                       "-f", "null", "-"},
                      &wall);
            reference.push_back(wall * 1000);
        }
        std::sort(ours.begin(), ours.end());
        std::sort(reference.begin(), reference.end());
        const double median = ours[ours.size() / 2], worst = ours.back(), refMedian = reference[reference.size() / 2];
        state.SetIterationTime(median / 1000);
        state.counters["median_ms"] = median;
        state.counters["max_ms"] = worst;
        state.counters["ffmpeg_median_ms"] = refMedian;
        state.counters["ratio"] = median / refMedian;
        std::printf("exact seek in a 60 s 1080p movie (2 s GOP), 15 random times: median %.0f ms, worst %.0f ms; "
                    "ffmpeg program seek + one picture median %.0f ms (ratio %.2f)\n",
                    median, worst, refMedian, median / refMedian);
    }
}
BENCHMARK(BM_ExactSeek60s1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstPictureAfterPlay(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> ours, reference;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            auto player = Player::playerWithURL(url(gPlayMovie));
            player->setPreferredPictureSize(gViewSize);
            player->play();
            spinUntil([&] { return !player->currentImage().isNull(); }, 5000);
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            double wall = 0;
            ffmpegCpu({"ffmpeg", "-v", "error", "-i", gPlayMovie.string(), "-frames:v", "1", "-f", "null", "-"}, &wall);
            reference.push_back(wall * 1000);
        }
        std::sort(ours.begin(), ours.end());
        std::sort(reference.begin(), reference.end());
        const double median = ours[ours.size() / 2], refMedian = reference[reference.size() / 2];
        state.SetIterationTime(median / 1000);
        state.counters["median_ms"] = median;
        state.counters["max_ms"] = ours.back();
        state.counters["ffmpeg_median_ms"] = refMedian;
        state.counters["ratio"] = median / refMedian;
        std::printf("first picture after play (new player, 1080p): median %.0f ms, worst %.0f ms; ffmpeg program "
                    "first picture median %.0f ms (ratio %.2f)\n",
                    median, ours.back(), refMedian, median / refMedian);
    }
}
BENCHMARK(BM_FirstPictureAfterPlay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    test::TempDir dir;
    gDir = &dir;
    gPlayMovie = makeMovie("play1080p.mp4", 11);
    gSeekMovie = makeMovie("seek1080p.mp4", 60);
    test::HdrClipOptions hlg;
    hlg.width = 1920;
    hlg.height = 1080;
    hlg.seconds = 11;
    hlg.audio = true;
    hlg.lossless = false;
    gHlgMovie = test::makeHdrClip(dir / "hlg1080p.mov", hlg);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
