// Recording 1280x720 at 30 fps with stereo sound from the generated camera while the preview
// runs (a reader takes each new picture at a phone screen's width, as the camera screen does).
// Prints the pictures recorded against those due over the recording's length, the pictures
// dropped, and the process's CPU use while only previewing and while recording: the
// difference is the encoder's share, given as a fraction of the machine's cores.
//
//   scripts/bench.sh bench_camera_record
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <thread>

#include "media/capture/camera_session.h"
#include "media/capture/tests/virtual_camera.h"
#include "testsupport/test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds used per wall second over `span`.
double cpuRate(std::chrono::milliseconds span) {
    const double cpu0 = processCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(span);
    return (processCpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Record720p30WithPreview(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    // A scratch folder of this run's own: two runs side by side never share the file.
    const vf::test::TempDir scratch;
    const std::filesystem::path movie = scratch / "bench-camera-record.mov";
    for (auto _ : state) {
        std::filesystem::remove(movie);
        std::atomic<bool> previewWaiting{false};
        std::promise<vf::capture::RecordingResult> finished;
        vf::capture::CameraSession camera(vf::capture::test::flashAndBeep(0, 1280, 720, 30),
                                          {[&] { previewWaiting.store(true); },
                                           [&](vf::capture::RecordingResult r) { finished.set_value(r); },
                                           [](std::string) {}});
        camera.start();
        // The screen: takes each new picture at 375 points wide.
        std::atomic<bool> stop{false};
        std::atomic<int64_t> previews{0};
        std::thread screen([&] {
            while (!stop.load()) {
                if (previewWaiting.exchange(false) && !camera.takePreview(375).isNull()) previews.fetch_add(1);
                std::this_thread::sleep_for(4ms);
            }
        });
        while (!camera.isCapturing()) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(500ms);  // settled
        const double previewCpu = cpuRate(2s);
        if (!camera.startRecording(movie)) {
            state.SkipWithError("the recording did not start");
            stop.store(true);
            screen.join();
            return;
        }
        const int64_t previewsBefore = previews.load();
        const double recordingCpu = cpuRate(seconds);
        const int64_t previewsDuring = previews.load() - previewsBefore;
        camera.stopRecording();
        const vf::capture::RecordingResult r = finished.get_future().get();
        stop.store(true);
        screen.join();
        const double due = std::round(r.seconds * 30);
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        state.counters["frames_captured"] = double(r.framesRecorded);
        state.counters["frames_due"] = due;
        state.counters["captured_per_due"] = due > 0 ? double(r.framesRecorded) / due : 0;
        state.counters["frames_dropped"] = double(r.framesDropped);
        state.counters["preview_fps"] = double(previewsDuring) / double(seconds.count());
        state.counters["cpu_cores_preview"] = previewCpu;
        state.counters["cpu_cores_recording"] = recordingCpu;
        state.counters["encoder_cpu_share"] = (recordingCpu - previewCpu) / cores;
        std::printf("recorded %lld of %.0f pictures due (%lld dropped) in %.2f s; preview %.1f fps; CPU %.2f cores "
                    "previewing, %.2f recording; encoder share %.0f %% of %u cores\n",
                    static_cast<long long>(r.framesRecorded), due, static_cast<long long>(r.framesDropped), r.seconds,
                    double(previewsDuring) / double(seconds.count()), previewCpu, recordingCpu,
                    100 * (recordingCpu - previewCpu) / cores, cores);
        std::filesystem::remove(movie);
    }
}
BENCHMARK(BM_Record720p30WithPreview)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
