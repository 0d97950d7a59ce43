// The effects editor's live preview and thumbnails, each next to a reference measured in the
// same run:
//   - per effect, a 1080p30 movie with sound previewed in the screen's 375 x 568 player view
//     for 3 s: pictures on time / pictures due, next to the same screen playing it without an
//     effect for 3 s just before;
//   - per effect, the first filtered picture after the tap (the screen's own tap handler),
//     next to the ffmpeg program's first picture of the same movie scaled to the view;
//   - the 21 thumbnails from the screen's load until the last one is on its button, and how
//     long loading blocked the main thread, next to the 21 effects run one after another on
//     the full-size sample picture (what drawing them on the main thread would take).
// Without a sound server the player keeps time by the wall clock and says so (sound_clock 0).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "effects/video_edit_controller.h"
#include "engine/reel_video_editor.h"
#include "filters/effect_tables.h"
#include "media/playback/player.h"
#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/screen.h"
#include "testsupport/test_support.h"

namespace {

using namespace vf;

test::TempDir* gDir = nullptr;
std::filesystem::path gMovie;
constexpr int kFps = 30;
constexpr double kPlaySeconds = 3.0;

void spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(300);
    }
}

QUrl url(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

std::filesystem::path makeMovie(const std::string& name, int seconds) {
    const auto out = *gDir / name;
    const auto r = test::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=s=1920x1080:r=30:d=" + std::to_string(seconds), "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=" + std::to_string(seconds), "-c:v", "libx264",
                                     "-preset", "superfast", "-crf", "20", "-g", "60", "-pix_fmt", "yuv420p", "-c:a",
                                     "aac", "-shortest", out.string()});
    if (r.exitCode != 0) std::fprintf(stderr, "fixture failed: %s\n", r.output.c_str());
    return out;
}

// The screen on the movie, laid out as on a 375 x 812 phone, loaded and on screen.
effects::VideoEditController* openScreen() {
    platform::Screen::mainScreen().setSize({375, 812});
    auto* s = new effects::VideoEditController;
    s->videoURL = url(gMovie);
    s->resize(375, 812);
    s->show();
    s->loadViewIfNeeded();
    s->beginAppearanceTransition(true, false);
    s->endAppearanceTransition(true, false);
    spinUntil([&] { return s->avplayer && !s->avplayer->currentImage().isNull(); }, 10000);
    return s;
}

// Taps effect `index` and waits for its first filtered picture; the milliseconds it took.
double tapAndWaitForPicture(effects::VideoEditController* s, int index) {
    QElapsedTimer t;
    t.start();
    s->EffcetbuttonAction(s->effectButton(index));
    spinUntil([&] { return !s->avplayer->currentImage().isNull(); }, 10000);
    return double(t.nsecsElapsed()) / 1e6;
}

double onTimeFraction(const playback::PlaybackStatistics& st) {
    const double due = kPlaySeconds * kFps;
    return std::min(1.0, double(st.framesPresented - st.framesLate) / due);
}

void BM_PreviewHoldsTheFrameRate(benchmark::State& state) {
    const int index = int(state.range(0));
    state.SetLabel(filters::filterNames[static_cast<size_t>(index)]);
    for (auto _ : state) {
        auto* s = openScreen();
        // The reference, just before: the same screen playing the movie without an effect.
        s->playAction(s->playButton);
        s->avplayer->resetStatistics();
        spinUntil([] { return false; }, int(kPlaySeconds * 1000));
        const double reference = onTimeFraction(s->avplayer->statistics());
        tapAndWaitForPicture(s, index);
        s->avplayer->resetStatistics();
        QElapsedTimer t;
        t.start();
        spinUntil([] { return false; }, int(kPlaySeconds * 1000));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        const auto st = s->avplayer->statistics();
        const double onTime = onTimeFraction(st);
        state.counters["on_time"] = onTime;
        state.counters["unfiltered_on_time"] = reference;
        state.counters["ratio"] = reference > 0 ? onTime / reference : 0;
        state.counters["late"] = st.framesLate;
        state.counters["max_av_offset_frames"] = st.maxOffsetSeconds * kFps;
        state.counters["sound_clock"] = st.soundClock ? 1 : 0;
        s->avplayer->pause();
        delete s;
    }
}
BENCHMARK(BM_PreviewHoldsTheFrameRate)->DenseRange(0, filters::kEffectCount - 1)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double gFfmpegFirstMs = -1;
double ffmpegFirstPictureMs() {
    if (gFfmpegFirstMs >= 0) return gFfmpegFirstMs;
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        test::runCommand({"ffmpeg", "-v", "error", "-i", gMovie.string(), "-frames:v", "1", "-vf", "scale=375:-2", "-f",
                          "null", "-"});
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    gFfmpegFirstMs = runs[1];
    return gFfmpegFirstMs;
}

void BM_FirstFilteredPictureAfterTheTap(benchmark::State& state) {
    const int index = int(state.range(0));
    state.SetLabel(filters::filterNames[static_cast<size_t>(index)]);
    const double reference = ffmpegFirstPictureMs();
    auto* s = openScreen();
    for (auto _ : state) {
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) runs.push_back(tapAndWaitForPicture(s, index));
        std::sort(runs.begin(), runs.end());
        state.SetIterationTime(runs[1] / 1000.0);
        state.counters["median_ms"] = runs[1];
        state.counters["max_ms"] = runs.back();
        state.counters["within_150ms"] = runs.back() <= 150.0 ? 1 : 0;
        state.counters["ffmpeg_first_ms"] = reference;
        state.counters["ratio"] = runs[1] / reference;
    }
    s->avplayer->pause();
    delete s;
}
BENCHMARK(BM_FirstFilteredPictureAfterTheTap)->DenseRange(0, filters::kEffectCount - 1)->Iterations(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Thumbnails(benchmark::State& state) {
    const QImage model = platform::Bundle::main().imageNamed(QStringLiteral("model"));
    QElapsedTimer ref;
    ref.start();
    for (int i = 0; i < filters::kEffectCount; ++i)
        benchmark::DoNotOptimize(
            engine::ReelVideoEditor::convertImageToBW(QLatin1String(filters::CIFilterNames[static_cast<size_t>(i)]), model));
    const double referenceMs = double(ref.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto* s = new effects::VideoEditController;
        s->videoURL = url(gMovie);
        s->resize(375, 812);
        s->loadViewIfNeeded();
        const double blockedMs = double(t.nsecsElapsed()) / 1e6;
        spinUntil([&] { return s->thumbnailsShown() == filters::kEffectCount; }, 10000);
        const double readyMs = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(readyMs / 1000.0);
        state.counters["all_shown_ms"] = readyMs;
        state.counters["load_blocked_ms"] = blockedMs;
        state.counters["within_500ms"] = readyMs <= 500.0 ? 1 : 0;
        state.counters["full_size_main_thread_ms"] = referenceMs;
        state.counters["ratio"] = readyMs / referenceMs;
        delete s;
        platform::waitForGlobalQueues(std::chrono::seconds(10));
    }
}
BENCHMARK(BM_Thumbnails)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    test::TempDir dir;
    gDir = &dir;
    gMovie = makeMovie("preview1080p.mp4", 8);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
