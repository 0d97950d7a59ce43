// Adding a movie to the library (probe, copy to a hidden name, sync, catalogue transaction,
// rename into place) against the plain copy-and-sync of the same file, interleaved in one run.
// Prints import_ms, copy_ms and their ratio.
#include "platform/photos/photo_library.h"
#include "testsupport/test_support.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The clip, ten seconds at 1280 by 720, is made on the first call only, so making it is not
// repeated.
const fs::path& sourceMovie(const vf::test::TempDir& dir) {
    static const fs::path movie = [&] {
        vf::test::ClipOptions o;
        o.seconds = 10;
        o.width = 1280;
        o.height = 720;
        return vf::test::makeClip(dir / "source.mov", o);
    }();
    return movie;
}

// The baseline: a file copy followed by a sync. Without the sync the data could still sit in the
// page cache and the copy would look cheaper than a durable one.
void copyAndSync(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    const int fd = ::open(to.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
}

void BM_ImportMovieVersusCopy(benchmark::State& state) {
    vf::test::TempDir dir;
    const fs::path& source = sourceMovie(dir);
    if (source.empty()) {
        state.SkipWithError("could not make the source movie");
        return;
    }
    auto opened = vf::photos::PhotoLibrary::open(dir / "Library");
    if (!opened) {
        state.SkipWithError(opened.error().description.c_str());
        return;
    }
    auto& library = *opened.value();
    library.setAuthorizationStatus(vf::photos::AuthorizationStatus::Authorized);

    double importSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        // Import and plain copy run back to back within each iteration, so slow drift in the
        // machine's load affects both sums alike.
        const auto t0 = Clock::now();
        auto imported = library.importMovie(source);
        const auto t1 = Clock::now();
        copyAndSync(source, dir / "plain-copy.mov");
        const auto t2 = Clock::now();
        if (!imported) {
            state.SkipWithError(imported.error().description.c_str());
            return;
        }
        const double importTime = std::chrono::duration<double>(t1 - t0).count();
        importSeconds += importTime;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        // Manual timing is on, so this is the time the benchmark reports; the copy shows up only
        // in the counters.
        state.SetIterationTime(importTime);
        // Removes the imported asset after the last clock reading, so its cost is in neither sum
        // and the library does not grow from one iteration to the next.
        library.performChangesAndWait(
            [&](vf::photos::ChangeRequests& c) { c.deleteAssets({imported.value().localIdentifier}); });
    }
    // Sums of 2.4 s and 2.0 s over 20 iterations give import_ms 120, copy_ms 100 and a ratio of
    // 1.2.
    const double n = double(state.iterations());
    state.counters["import_ms"] = 1000 * importSeconds / n;
    state.counters["copy_ms"] = 1000 * copySeconds / n;
    state.counters["ratio"] = importSeconds / copySeconds;
    state.counters["MB"] = double(fs::file_size(source)) / 1e6;
}
BENCHMARK(BM_ImportMovieVersusCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
