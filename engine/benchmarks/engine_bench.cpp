// The editing engine's renders (videofilters-cli effect / speed / concat / transition) against
// the ffmpeg program doing the nearest same job with the same encoder settings. Both run as
// child processes on the same generated 1080p30 movie with sound, one after the other, so the
// ratios hold on a shared machine; wall time, CPU time and peak memory of each. After the runs
// a table of every case is printed.
//
//   build-bench/benchmarks/bench_engine [--seconds=N] [--rounds=N] [--benchmark_filter=...]
//
// --seconds sets the movie's length (5 by default; 20 is the goal's length), --rounds how many
// interleaved runs of each side make the median (1 by default).
// Goals: the per-pixel effects, speed x2 / x0.5, the concat of three movies and the
// transition at most 1.15x the ffmpeg program's time; the heavy effects (median, noise
// reduction, disc, motion, spotlight) at most 2x the movie's own length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/bench_runs.h"

namespace {

namespace fs = std::filesystem;
using vf::test::median;

int gSeconds = 5;
int gRounds = 1;

fs::path cli() { return vf::test::benchCli(); }

fs::path fixtureDir() {
    const fs::path dir = vf::test::benchBuildDir() / "bench-fixtures" / "engine";
    fs::create_directories(dir);
    return dir;
}

// `variant` changes the pattern's start so the three movies of the concat differ.
fs::path fixture(int variant = 0) { return vf::test::cameraMovie1080p(fixtureDir(), gSeconds, variant); }

// What the engine's renders write (ExportPreset::HighestQuality): libx264 "superfast" at CRF 18,
// High profile, 4:2:0, AAC 192 kbit/s.
const std::vector<std::string> kEncoderArgs = {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-profile:v",
                                               "high", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"};

// The ffmpeg program: inputs, a filter graph, the engine's encoder settings, the container the
// render writes (effects: QuickTime; the others: MPEG-4 with the index in front).
std::vector<std::string> ffmpegJob(const std::vector<fs::path>& inputs, const std::vector<std::string>& filterArgs,
                                   bool quickTime, const fs::path& out) {
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-y"};
    for (const auto& in : inputs) {
        a.push_back("-i");
        a.push_back(in.string());
    }
    a.insert(a.end(), filterArgs.begin(), filterArgs.end());
    a.insert(a.end(), kEncoderArgs.begin(), kEncoderArgs.end());
    if (quickTime) {
        a.insert(a.end(), {"-f", "mov"});
    } else {
        a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4"});
    }
    a.push_back(out.string());
    return a;
}

vf::test::VideoProbe probe(const fs::path& file) { return vf::test::probeVideo(file, fixtureDir() / "probe.txt"); }

// One line of the closing table.
struct Row {
    std::string name;
    double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0, oursMiB = 0, theirsMiB = 0;
    double movieSeconds = 0;
    bool heavy = false;
    long oursFrames = -1, theirsFrames = -1;
    double oursDuration = -1, theirsDuration = -1;
    bool failed = false;
};
std::vector<Row> gRows;

// Runs ours and the reference `gRounds` times, interleaved; medians into the counters and the table.
void compare(benchmark::State& state, const std::string& name, double movieSeconds, bool heavy,
             const std::function<std::vector<std::string>(const fs::path&)>& ours,
             const std::function<std::vector<std::string>(const fs::path&)>& theirs, const std::string& extension) {
    Row row;
    row.name = name;
    row.movieSeconds = movieSeconds;
    row.heavy = heavy;
    std::vector<double> ow, tw, oc, tc;
    const fs::path a = fixtureDir() / ("ours" + extension), b = fixtureDir() / ("ffmpeg" + extension);
    for (auto _ : state) {
        for (int round = 0; round < gRounds; ++round) {
            fs::remove(a);
            fs::remove(b);
            const vf::test::TimedRun o = vf::test::runTimed(ours(a));
            const vf::test::TimedRun f = vf::test::runTimed(theirs(b));
            if (o.exitCode != 0 || f.exitCode != 0) {
                row.failed = true;
                state.SkipWithError(o.exitCode != 0 ? "our render failed" : "the ffmpeg program failed");
                break;
            }
            ow.push_back(o.seconds), oc.push_back(o.cpuSeconds);
            tw.push_back(f.seconds), tc.push_back(f.cpuSeconds);
            row.oursMiB = std::max(row.oursMiB, o.peakMiB);
            row.theirsMiB = std::max(row.theirsMiB, f.peakMiB);
        }
        state.SetIterationTime(std::max(median(ow), 1e-9));
    }
    row.ours = median(ow), row.theirs = median(tw), row.oursCpu = median(oc), row.theirsCpu = median(tc);
    if (!row.failed) {
        const vf::test::VideoProbe po = probe(a), pt = probe(b);
        row.oursFrames = po.frames, row.theirsFrames = pt.frames;
        row.oursDuration = po.duration, row.theirsDuration = pt.duration;
        state.counters["ours_s"] = row.ours;
        state.counters["ffmpeg_s"] = row.theirs;
        state.counters["time_ratio"] = row.ours / row.theirs;
        state.counters["cpu_ratio"] = row.oursCpu / row.theirsCpu;
        state.counters["x_length"] = row.ours / movieSeconds;
        state.counters["ours_MiB"] = row.oursMiB;
        state.counters["ffmpeg_MiB"] = row.theirsMiB;
        state.counters["ours_frames"] = double(row.oursFrames);
        state.counters["ffmpeg_frames"] = double(row.theirsFrames);
    }
    gRows.push_back(row);
}

// Each effect by its display name, the ffmpeg program's nearest filter chain, and whether it is
// one of the heavy neighbourhood effects (whose goal is the movie's own length).
struct EffectCase {
    const char* name;
    const char* chain;
    bool heavy;
};
const EffectCase kEffects[] = {
    {"Luminance", "unsharp=luma_msize_x=5:luma_msize_y=5:luma_amount=0.4:chroma_amount=0", false},
    {"Chrome", "curves=preset=increase_contrast,eq=saturation=1.2", false},
    {"Fade", "curves=preset=lighter,eq=saturation=0.7", false},
    {"Instant", "curves=preset=vintage", false},
    {"Noir", "hue=s=0,eq=contrast=1.3", false},
    {"Process", "curves=preset=cross_process", false},
    {"Tonal", "hue=s=0,curves=preset=medium_contrast", false},
    {"Transfer", "curves=preset=strong_contrast,eq=saturation=1.1", false},
    {"SepiaTone",
     "colorchannelmixer=rr=0.393:rg=0.769:rb=0.189:gr=0.349:gg=0.686:gb=0.168:br=0.272:bg=0.534:bb=0.131", false},
    {"ColorClamp", "lutrgb=r=clipval:g=clipval:b=clipval", false},
    {"ColorInvert", "negate", false},
    {"ColorMonochrome",
     "colorchannelmixer=rr=0.26:rg=0.51:rb=0.05:gr=0.19:gg=0.38:gb=0.04:br=0.13:bg=0.26:bb=0.03", false},
    {"SpotLight", "vignette=angle=PI/4", true},
    {"ColorPosterize", "lutrgb=r='floor(val/51+0.5)*51':g='floor(val/51+0.5)*51':b='floor(val/51+0.5)*51'", false},
    {"BoxBlur", "boxblur=luma_radius=10:luma_power=1", false},
    {"DiscBlur", "avgblur=sizeX=8", true},
    {"GaussianBlur", "gblur=sigma=10", false},
    {"MaskedVariableBlur", "gblur=sigma=5", false},
    {"MedianFilter", "median=radius=1", true},
    {"MotionBlur", "avgblur=sizeX=20:sizeY=1", true},
    {"NoiseReduction", "hqdn3d", true},
};

void BM_Effect(benchmark::State& state, EffectCase effect) {
    const fs::path src = fixture();
    compare(
        state, std::string("effect ") + effect.name, gSeconds, effect.heavy,
        [&](const fs::path& out) {
            return std::vector<std::string>{cli().string(), "effect", "--name", effect.name, src.string(), out.string()};
        },
        [&](const fs::path& out) { return ffmpegJob({src}, {"-vf", effect.chain}, true, out); }, ".mov");
}

// The ffmpeg program keeps every frame, as the engine's retimed track does, by passing the
// timestamps through (-fps_mode passthrough) instead of forcing the source's rate.
void BM_Speed(benchmark::State& state, double factor, const char* label) {
    const fs::path src = fixture();
    char setpts[64], atempo[64];
    std::snprintf(setpts, sizeof setpts, "setpts=PTS/%g", factor);
    std::snprintf(atempo, sizeof atempo, "atempo=%g", factor);
    compare(
        state, std::string("speed ") + label, gSeconds, false,
        [&](const fs::path& out) {
            char f[32];
            std::snprintf(f, sizeof f, "%g", factor);
            return std::vector<std::string>{cli().string(), "speed", "--factor", f, src.string(), out.string()};
        },
        [&](const fs::path& out) {
            return ffmpegJob({src}, {"-vf", setpts, "-af", atempo, "-fps_mode", "passthrough"}, false, out);
        },
        ".mp4");
}

void BM_Concat(benchmark::State& state) {
    const std::vector<fs::path> movies = {fixture(0), fixture(1), fixture(2)};
    compare(
        state, "concat of 3", 3.0 * gSeconds, false,
        [&](const fs::path& out) {
            std::vector<std::string> a = {cli().string(), "concat"};
            for (const auto& m : movies) a.push_back(m.string());
            a.push_back(out.string());
            return a;
        },
        [&](const fs::path& out) {
            return ffmpegJob(movies,
                             {"-filter_complex", "[0:v][0:a][1:v][1:a][2:v][2:a]concat=n=3:v=1:a=1[v][a]", "-map",
                              "[v]", "-map", "[a]"},
                             false, out);
        },
        ".mp4");
}

// Type 0: the picture slides in from 500 pixels to the right over the first second, over black.
void BM_Transition(benchmark::State& state) {
    const fs::path src = fixture();
    compare(
        state, "transition 0", gSeconds, false,
        [&](const fs::path& out) {
            return std::vector<std::string>{cli().string(), "transition", "--type", "0", src.string(), out.string()};
        },
        [&](const fs::path& out) {
            return ffmpegJob({src},
                             {"-filter_complex",
                              "color=black:size=1920x1080:rate=30[bg];[bg][0:v]overlay=x='if(lt(t,1),500*(1-t),0)':y=0:"
                              "shortest=1[v]",
                              "-map", "[v]", "-map", "0:a"},
                             false, out);
        },
        ".mp4");
}

void printTable() {
    std::printf("\nEngine renders, %d s 1080p30 with sound, median of %d run(s); ratio = ours / ffmpeg (wall), "
                "cpu = the same in CPU time, x_len = ours / the movie's length\n",
                gSeconds, gRounds);
    std::printf("%-26s %8s %8s %7s %6s %6s %7s %7s  %-13s %s\n", "case", "ours_s", "ffmpeg_s", "ratio", "cpu", "x_len",
                "our_MiB", "ff_MiB", "frames o/f", "goal");
    for (const Row& r : gRows) {
        if (r.failed) {
            std::printf("%-26s failed\n", r.name.c_str());
            continue;
        }
        const double ratio = r.ours / r.theirs, xlen = r.ours / r.movieSeconds;
        const bool met = r.heavy ? xlen <= 2.0 : ratio <= 1.15;
        char frames[32];
        std::snprintf(frames, sizeof frames, "%ld/%ld", r.oursFrames, r.theirsFrames);
        std::printf("%-26s %8.2f %8.2f %7.2f %6.2f %6.2f %7.0f %7.0f  %-13s %s %s\n", r.name.c_str(), r.ours, r.theirs,
                    ratio, r.oursCpu / r.theirsCpu, xlen, r.oursMiB, r.theirsMiB, frames,
                    r.heavy ? "x_len<=2.0" : "ratio<=1.15", met ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!vf::test::readRunOptions(argc, argv, gSeconds, gRounds)) return 2;
    if (!fs::exists(cli())) {
        std::fprintf(stderr, "%s is missing: build videofilters-cli in this tree\n", cli().c_str());
        return 1;
    }
    for (const auto& e : kEffects) {
        benchmark::RegisterBenchmark((std::string("Effect/") + e.name).c_str(), BM_Effect, e)
            ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    }
    benchmark::RegisterBenchmark("Speed/x2", BM_Speed, 2.0, "x2")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Speed/x0.5", BM_Speed, 0.5, "x0.5")
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Concat/3", BM_Concat)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Transition/0", BM_Transition)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
