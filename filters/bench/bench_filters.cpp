// Filter speed. Three groups, each printing milliseconds per frame:
//  - Filter/NAME/WIDTH: every filter of the library at 1920x1080 and at the 750x422 preview
//    size (goal: under 100 ms and under 33 ms);
//  - VsLavfi/NAME/WIDTH: our kernel and libavfilter's equivalent, run alternately in the same
//    loop so a busy machine slows both alike; counters ours_ms, lavfi_ms and ratio (goal <= 1.0);
//  - BlurRadius/NAME: one blur at a small and a large radius, alternately; the counter
//    cost_ratio should stay far below the squared radius ratio (radius_sq_ratio).
// At the end a summary table: per filter the milliseconds per frame at both sizes and, where
// libavfilter has the operation, ours/theirs (wall and CPU) at both sizes.
#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "filters/bench/lavfi_reference.h"
#include "filters/box_blur.h"
#include "filters/disc_blur.h"
#include "filters/effect_tables.h"
#include "filters/filter.h"
#include "filters/parallel.h"
#include "filters/tone_curve.h"

namespace {

using namespace vf::filters;

// A frame with gradients, edges and noise, like a video frame.
QImage makeFrame(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed repeats the same noise from run to run, so timings that depend on the picture's
    // content stay comparable.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = 255 * x / w + noise(rng);
            const int g = 255 * y / h + noise(rng);
            // Blue is a checkerboard of 64-pixel squares, which supplies the hard edges: pixel
            // (64, 0) gives 1 + 0, odd, hence 200; pixel (64, 64) gives 2, hence 40.
            const int b = ((x / 64 + y / 64) % 2) ? 200 : 40;
            // Noise can push the ends of the ramps out of range (x = 0 can give -12), and qRgb
            // keeps only the low eight bits, so an unclamped -12 would wrap to 244. The alpha qRgb
            // sets is 255, which makes the premultiplied and the straight values equal.
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), b);
        }
    }
    return img;
}

// The first call builds both pictures, whichever width it asks for, and later calls share them
// read-only. A width other than 1920 gets the 750x422 picture.
const QImage& frame(int width) {
    static const QImage full = makeFrame(1920, 1080);
    static const QImage preview = makeFrame(750, 422);
    return width == 1920 ? full : preview;
}

// The asymmetric curves file of the reference sheet, standing in for the bundle's files.
const Curve kComposite{{0, 0}, {13, 13}, {180, 177}, {209, 199}, {255, 255}};
const Curve kRed{{0, 0}, {51, 73}, {106, 144}, {160, 178}, {199, 218}, {239, 242}, {255, 255}};
const Curve kGreen{{0, 0}, {110, 123}, {167, 190}, {255, 255}};
const Curve kBlue{{0, 0}, {24, 32}, {62, 68}, {136, 150}, {214, 225}, {255, 255}};

QByteArray curvesFile() {
    QByteArray out;
    // Values go out as 16 bits, high byte first: 255 becomes the bytes 0 and 255.
    auto put = [&out](int v) { out.append(static_cast<char>(v >> 8)); out.append(static_cast<char>(v & 0xFF)); };
    put(4);
    put(4);
    for (const Curve* c : {&kComposite, &kRed, &kGreen, &kBlue}) {
        put(static_cast<int>(c->size()));
        // In the file a point is stored output first, then input, the reverse of the order
        // lavfiPoints writes.
        for (const auto& p : *c) { put(static_cast<int>(p.output)); put(static_cast<int>(p.input)); }
    }
    return out;
}

std::string lavfiPoints(const Curve& c) {
    std::string s;
    for (const auto& p : c) {
        if (!s.empty()) s += ' ';
        // Levels 0 to 255 become fractions 0 to 1, written input/output and separated by spaces: a
        // point at 255, 255 reads "1.000000/1.000000".
        s += std::to_string(p.input / 255.0) + "/" + std::to_string(p.output / 255.0);
    }
    return s;
}

// A name that parses as an integer is a colour filter's tag ("1006"), anything else an effect's
// name ("CIBoxBlur"). An unknown name aborts the whole program, so a misspelt entry in registerAll
// cannot pass as a missing row.
Filter filterNamed(const std::string& name) {
    bool isTag = false;
    const int tag = QString::fromStdString(name).toInt(&isTag);
    auto f = isTag ? makeColourFilter(tag, curvesFile()) : makeEffectFilter(QString::fromStdString(name));
    if (!f) std::abort();
    return *f;
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// What the summary table prints, filled in as the benchmarks run.
struct Summary {
    std::map<int, double> ms;                                  // by width
    std::map<int, std::pair<double, double>> lavfiRatio;       // by width: wall, CPU
};
// Keyed by filter name, so the Filter and VsLavfi results of one filter meet in the same table
// row. The map's order is the table's order: tags, which start with a digit, come before the CI
// names.
std::map<std::string, Summary>& summaries() {
    static std::map<std::string, Summary> s;
    return s;
}

void runFilter(benchmark::State& state, const std::string& name, int width) {
    const Filter filter = filterNamed(name);
    const QImage& in = frame(width);
    filter.apply(in);  // warm-up: first-touch page faults and tables belong to no frame
    double total = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        auto out = filter.apply(in);
        benchmark::DoNotOptimize(out.image.constBits());
        // The clock is read while out is still alive, so releasing the image is not part of this
        // total.
        total += msSince(t);
    }
    // The library may call this function several times while it looks for an iteration count. Each
    // call assigns its own average, so the last call is the one the table shows.
    summaries()[name].ms[width] = total / static_cast<double>(state.iterations());
}

// CPU time of the whole process (every thread): the work done, whatever else shares the machine.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void runVsLavfi(benchmark::State& state, const std::string& name, const std::string& graph, int width) {
    const Filter filter = filterNamed(name);
    const QImage& in = frame(width);
    // The graph gets as many threads as our kernels have bands, otherwise the wall ratio would
    // compare thread counts.
    LavfiReference reference(in.width(), in.height(), graph, parallelBandCount());
    if (!reference.ok()) {
        // Returning before the timing loop leaves lavfiRatio without this width, and the table
        // then shows a blank cell.
        state.SkipWithError(reference.error().c_str());
        return;
    }
    filter.apply(in);  // warm-up for both sides
    reference.run(in);
    double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        double c = cpuMs();
        auto out = filter.apply(in);
        benchmark::DoNotOptimize(out.image.constBits());
        // The CPU interval lies inside the wall interval on both sides, so the cost of reading the
        // CPU clock weighs on both wall times alike.
        oursCpu += cpuMs() - c;
        ours += msSince(t);
        t = Clock::now();
        c = cpuMs();
        reference.run(in);
        theirsCpu += cpuMs() - c;
        theirs += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["lavfi_ms"] = theirs / n;
    // Both sides ran the same number of iterations, so the totals can be divided directly: 300 ms
    // against 400 ms gives 0.75, ours being faster.
    state.counters["ratio"] = ours / theirs;
    state.counters["cpu_ratio"] = oursCpu / theirsCpu;
    summaries()[name].lavfiRatio[width] = {ours / theirs, oursCpu / theirsCpu};
}

void printSummary() {
    auto cell = [](const std::map<int, double>& m, int w) {
        char b[32];
        // A benchmark left out by a command-line filter has no entry here; find reports that
        // without inserting one, which a const map would not allow anyway.
        if (auto it = m.find(w); it != m.end()) std::snprintf(b, sizeof b, "%9.2f", it->second);
        else std::snprintf(b, sizeof b, "%9s", "-");
        return std::string(b);
    };
    auto ratio = [](const std::map<int, std::pair<double, double>>& m, int w) {
        char b[32];
        if (auto it = m.find(w); it != m.end()) std::snprintf(b, sizeof b, "%5.2f / %4.2f", it->second.first, it->second.second);
        else std::snprintf(b, sizeof b, "%12s", "");
        return std::string(b);
    };
    std::printf("\nSummary: ms per frame (both cores); vs libavfilter = ours/theirs, wall / CPU, same run\n");
    std::printf("%-22s %9s %9s   %-14s %-14s\n", "filter", "1920x1080", "750x422", "lavfi 1080p", "lavfi 750");
    for (const auto& [name, s] : summaries()) {
        std::printf("%-22s %s %s   %-14s %-14s\n", name.c_str(), cell(s.ms, 1920).c_str(), cell(s.ms, 750).c_str(),
                    ratio(s.lavfiRatio, 1920).c_str(), ratio(s.lavfiRatio, 750).c_str());
    }
}

// Times one blur at two sizes on the large picture, alternating within an iteration so that a
// change in machine load falls on both. The first two calls are an untimed warm-up.
void runBlurRadii(benchmark::State& state, const std::function<QImage(const QImage&, int)>& blur, int small, int large) {
    const QImage& in = frame(1920);
    blur(in, small);
    blur(in, large);
    double tSmall = 0, tLarge = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        // The temporary image lives until the end of this statement, so the pointer is valid here,
        // and releasing the image counts towards the time.
        benchmark::DoNotOptimize(blur(in, small).constBits());
        tSmall += msSince(t);
        t = Clock::now();
        benchmark::DoNotOptimize(blur(in, large).constBits());
        tLarge += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["small_ms"] = tSmall / n;
    state.counters["large_ms"] = tLarge / n;
    state.counters["cost_ratio"] = tLarge / tSmall;
    // The yardstick for cost_ratio: for 5 and 40 it is 1600 / 25 = 64, what a cost growing with
    // the squared radius would approach, while a cost independent of the radius stays near 1. The
    // cast keeps the division from truncating.
    state.counters["radius_sq_ratio"] = static_cast<double>(large * large) / (small * small);
}

void registerAll() {
    std::vector<std::string> names;
    for (const char* n : CIFilterNames) names.emplace_back(n);
    for (int tag = kFirstColourFilterTag; tag <= kLastColourFilterTag; ++tag) names.push_back(std::to_string(tag));
    for (const auto& name : names) {
        for (int width : {1920, 750}) {
            // The lambda runs only after registerAll has returned, so it must hold copies of name
            // and width. UseRealTime makes wall time, not the calling thread's CPU time, decide
            // when the 0.3 seconds are reached.
            benchmark::RegisterBenchmark(("Filter/" + name + "/" + std::to_string(width)).c_str(),
                                         [name, width](benchmark::State& s) { runFilter(s, name, width); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
        }
    }

    // Built from the same four curves as curvesFile, so both sides of the 1008 pair apply the same
    // points. The quotes keep each list of points together as one option value.
    const std::string curves = "curves=master='" + lavfiPoints(kComposite) + "':r='" + lavfiPoints(kRed) +
                               "':g='" + lavfiPoints(kGreen) + "':b='" + lavfiPoints(kBlue) + "'";
    // The first member must be a name filterNamed accepts; the second is handed to libavfilter as
    // it stands. In the 1002 matrix the red and blue rows are the green row times 1.2 and 0.8, so
    // a grey of 100 becomes 120, 100, 80.
    const std::vector<std::pair<std::string, std::string>> pairs{
        {"CIGaussianBlur", "gblur=sigma=10"},
        {"1006", "gblur=sigma=2"},
        {"CIBoxBlur", "boxblur=luma_radius=10:luma_power=1"},
        {"CIMedianFilter", "median=radius=1"},
        {"1004", "erosion"},
        {"1016", "erosion"},
        {"1015", "dilation"},
        {"1005", "hue=h=90"},
        {"1002", "colorchannelmixer=rr=0.3588:rg=0.7044:rb=0.1368:gr=0.299:gg=0.587:gb=0.114:br=0.2392:bg=0.4696:bb=0.0912"},
        {"1008", curves},
    };
    for (const auto& [name, graph] : pairs) {
        for (int width : {1920, 750}) {
            benchmark::RegisterBenchmark(("VsLavfi/" + name + "/" + std::to_string(width)).c_str(),
                                         [name = name, graph = graph, width](benchmark::State& s) { runVsLavfi(s, name, graph, width); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
        }
    }

    // The integer is a sigma here, not a radius. Sigma 5 becomes the box radii 4, 4, 5 and sigma
    // 40 becomes 39, 39, 40, run along both the rows and the columns.
    auto gaussian = [](const QImage& f, int sigma) {
        const auto r = gaussianBoxRadii(static_cast<float>(sigma));
        const std::vector<int> radii(r.begin(), r.end());
        return boxBlurFrame(f, radii, radii);
    };
    auto box = [](const QImage& f, int r) { return boxBlurFrame(f, {r}, {r}); };
    // An empty vertical list leaves out the column passes, so this times the row boxes alone.
    auto motion = [](const QImage& f, int r) { return boxBlurFrame(f, {r}, {}); };
    auto disc = [](const QImage& f, int r) { return discBlurFrame(f, r); };
    const std::vector<std::tuple<std::string, std::function<QImage(const QImage&, int)>, int, int>> radii{
        {"Gaussian_sigma_5_vs_40", gaussian, 5, 40},
        {"Box_radius_5_vs_40", box, 5, 40},
        {"Motion_radius_10_vs_80", motion, 10, 80},
        {"Disc_radius_4_vs_16", disc, 4, 16},
    };
    for (const auto& [label, fn, small, large] : radii) {
        benchmark::RegisterBenchmark(("BlurRadius/" + label).c_str(),
                                     [fn = fn, small = small, large = large](benchmark::State& s) { runBlurRadii(s, fn, small, large); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
    }
}

}  // namespace

// Registration has to come before the run, and the summary after it, because the table reads what
// the benchmark functions stored.
int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
