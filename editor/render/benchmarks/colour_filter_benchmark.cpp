// The filter panel's colour filter render (videofilters-cli colour-filter --tag N, tags 1000 to
// 1016) against the ffmpeg program running the nearest libavfilter chain with the same encoder
// settings and the sound copied (-c:a copy). Both run as child processes on the same generated
// 1080p30 movie with sound, one after the other, so the ratios hold on a shared machine; wall
// time, CPU time and peak memory of each. After the runs a table of all 17 filters is printed.
//
//   build-bench/benchmarks/bench_colour_filters [--seconds=N] [--rounds=N] [--benchmark_filter=...]
//
// --seconds sets the movie's length (20 by default, the goal's length), --rounds how many
// interleaved runs of each side make the median (1 by default).
// Goal: every filter at most 1.15x the ffmpeg program's time.
//
// The chains are chosen for the picture: each gives what our filter gives where libavfilter
// has the operation (the "psnr" column compares the first second of the two outputs), so
// both sides do the same work. The grey-based filters use our luminance weights through
// colorchannelmixer rather than hue=s=0, and the hue turn is its RGB matrix rather than
// hue=h=90: those YUV shortcuts are cheaper but give another picture (20 to 25 dB here).
// libavfilter has no pinch or stretch warp; lenscorrection (a radial warp, bilinear) stands
// in for both, so their psnr is low by design.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bundle.h"
#include "testsupport/bench_runs.h"

namespace {

using namespace vf;
namespace fs = std::filesystem;

int gSeconds = 20;
int gRounds = 1;

fs::path cli() { return test::benchCli(); }

fs::path workDir() {
    const fs::path dir = test::benchBuildDir() / "bench-fixtures" / "colour";
    fs::create_directories(dir);
    return dir;
}

// What the colour render writes (ExportPreset::HighestQuality, QuickTime): libx264
// "superfast" at CRF 18, High profile, 4:2:0, BT.709 limited range; the source's sound
// packets copied.
const std::vector<std::string> kEncoderArgs = {
    "-c:v",     "libx264", "-preset",     "superfast", "-crf",      "18",    "-profile:v",       "high",
    "-pix_fmt", "yuv420p", "-colorspace", "bt709",     "-color_primaries", "bt709", "-color_trc", "bt709",
    "-c:a",     "copy",    "-f",          "mov"};

// The movie is untagged: our render reads an HD picture as BT.709, as its size suggests, and
// writes BT.709. The ffmpeg program would take BT.601 both ways around its RGB filters (a
// shifted picture, about 25 dB apart) unless told.
const std::string kSourceColour = "setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709:range=tv,";
const std::string kBackToYuv = ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";

// Our luminance weights (0.2125, 0.7154, 0.0721) into all three channels.
const std::string kGrey =
    "colorchannelmixer=rr=0.2125:rg=0.7154:rb=0.0721:gr=0.2125:gg=0.7154:gb=0.0721:br=0.2125:bg=0.7154:bb=0.0721";

// Overlay of a grey value with one channel of the tint colour.
std::string overlayWith(const char* colour) {
    return std::string("if(lt(val\\,127.5)\\,2*val*") + colour + "\\,255-2*(255-val)*(1-" + colour + "))";
}

// Each channel to 10 levels, as the toon filter quantises.
const std::string kTenLevels = "floor(val*10/255+0.5)*25.5";

std::string curvesFile(const char* name) {
    return platform::Bundle::main().pathForResource(QString::fromLatin1(name), QStringLiteral("acv")).toStdString();
}

// The filter graph of the ffmpeg program for each tag (input [0:v], one video output).
std::string chainFor(int tag) {
    switch (tag) {
        case 1000: return kGrey;
        case 1001:
            return kGrey + ",lutrgb=r='" + overlayWith("0.45") + "':g='" + overlayWith("0.1") + "':b='" +
                   overlayWith("0.6") + "'";
        case 1002:
            return "colorchannelmixer=rr=0.3588:rg=0.7044:rb=0.1368:gr=0.2990:gg=0.5870:gb=0.1140:br=0.2392:bg=0.4696:"
                   "bb=0.0912";
        // Black where the Sobel magnitude of the red channel reaches 0.2 (51 of 255), else the
        // colours at 10 levels.
        case 1003:
            return "split[a][b];[a]lutrgb=r='" + kTenLevels + "':g='" + kTenLevels + "':b='" + kTenLevels +
                   "',format=gbrp[q];[b]format=gbrp,extractplanes=r,sobel,lut=c0='if(gte(val,51),0,255)',"
                   "format=gbrp[e];[q][e]blend=all_mode=multiply";
        case 1004: return "format=gbrp,erosion";
        // The 90 degree turn of the hue in YIQ, as one RGB matrix.
        case 1005:
            return "colorchannelmixer=rr=0.1313:rg=0.2577:rb=0.6112:gr=0.6271:gg=0.5515:gb=-0.1787:br=-0.9505:bg=1.6333:"
                   "bb=0.3170";
        case 1006: return "format=gbrp,gblur=sigma=2";
        case 1007: {
            const std::string k = "-2 -1 0 -1 1 1 0 1 2";
            return "format=gbrp,convolution='" + k + ":" + k + ":" + k + "'";
        }
        case 1008: return "curves=psfile='" + curvesFile("17") + "'";
        case 1009: return "curves=psfile='" + curvesFile("aqua") + "'";
        case 1010: return "curves=psfile='" + curvesFile("yellow-red") + "'";
        case 1011: return "curves=psfile='" + curvesFile("06") + "'";
        case 1012: return "lenscorrection=k1=-0.5:i=bilinear";
        case 1013: return "lenscorrection=k1=0.5:i=bilinear";
        // From (0, 0, 0.5) at black to (1, 0, 0) at white.
        case 1014: return kGrey + ",lutrgb=r=val:g=0:b='(255-val)/2'";
        case 1015: return "format=gbrp,extractplanes=r,dilation";
        case 1016: return "format=gbrp,extractplanes=r,erosion";
        default: return "null";
    }
}

const char* const kNames[] = {"greyscale",  "monochrome tint", "sepia matrix",    "toon",       "colour erosion",
                              "hue 90",     "gaussian blur",   "emboss",          "curve 17",   "curve aqua",
                              "curve yellow-red", "curve 06",  "pinch",           "stretch",    "false colour",
                              "dilation",   "erosion"};

// Mean PSNR (dB) of the first second of two movies' pictures; 99 when they are identical,
// -1 when it could not be measured.
double psnrOfFirstSecond(const fs::path& a, const fs::path& b) {
    const fs::path stats = workDir() / "psnr.log";
    fs::remove(stats);
    test::runTimed({"ffmpeg", "-nostdin", "-t", "1", "-i", a.string(), "-t", "1", "-i", b.string(), "-lavfi",
                    "[0:v][1:v]psnr=stats_file=" + stats.string(), "-f", "null", "-"});
    FILE* f = std::fopen(stats.c_str(), "r");
    if (!f) return -1;
    double sum = 0;
    int n = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (const char* avg = std::strstr(line, "psnr_avg:")) {
            const double v = std::strncmp(avg + 9, "inf", 3) == 0 ? 99.0 : std::atof(avg + 9);
            sum += std::min(v, 99.0);
            ++n;
        }
    }
    std::fclose(f);
    return n ? sum / n : -1;
}

struct Row {
    int tag = 0;
    double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0, oursMiB = 0, theirsMiB = 0;
    long oursFrames = -1, theirsFrames = -1;
    double psnr = -1;
    bool failed = false;
};
std::vector<Row> gRows;

void BM_ColourFilter(benchmark::State& state, int tag) {
    Row row;
    row.tag = tag;
    const fs::path src = test::cameraMovie1080p(workDir(), gSeconds);
    if (src.empty()) {
        state.SkipWithError("the ffmpeg program could not make the movie");
        row.failed = true;
        gRows.push_back(row);
        return;
    }
    const fs::path a = workDir() / "ours.mov", b = workDir() / "ffmpeg.mov";
    const bool rgbChain = tag != 1012 && tag != 1013;  // the warps' stand-in works on the 4:2:0 planes
    std::vector<std::string> reference = {"ffmpeg", "-nostdin", "-y", "-i", src.string(), "-filter_complex",
                                          "[0:v]" + kSourceColour + chainFor(tag) + (rgbChain ? kBackToYuv : "") + "[v]", "-map", "[v]", "-map", "0:a"};
    reference.insert(reference.end(), kEncoderArgs.begin(), kEncoderArgs.end());
    reference.push_back(b.string());
    const std::vector<std::string> ours = {cli().string(), "colour-filter", "--tag", std::to_string(tag), src.string(),
                                           a.string()};
    std::vector<double> ow, tw, oc, tc;
    for (auto _ : state) {
        for (int round = 0; round < gRounds; ++round) {
            fs::remove(a);
            fs::remove(b);
            const test::TimedRun o = test::runTimed(ours);
            const test::TimedRun f = test::runTimed(reference);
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
        state.SetIterationTime(std::max(test::median(ow), 1e-9));
    }
    row.ours = test::median(ow), row.theirs = test::median(tw);
    row.oursCpu = test::median(oc), row.theirsCpu = test::median(tc);
    if (!row.failed) {
        const fs::path scratch = workDir() / "probe.txt";
        row.oursFrames = test::probeVideo(a, scratch).frames;
        row.theirsFrames = test::probeVideo(b, scratch).frames;
        row.psnr = psnrOfFirstSecond(a, b);
        state.counters["ours_s"] = row.ours;
        state.counters["ffmpeg_s"] = row.theirs;
        state.counters["time_ratio"] = row.ours / row.theirs;
        state.counters["cpu_ratio"] = row.oursCpu / row.theirsCpu;
        state.counters["ours_MiB"] = row.oursMiB;
        state.counters["ffmpeg_MiB"] = row.theirsMiB;
        state.counters["psnr_dB"] = row.psnr;
    }
    gRows.push_back(row);
}

void printTable() {
    std::printf("\nColour filters, %d s 1080p30 with sound, median of %d run(s); ratio = ours / ffmpeg (wall), "
                "cpu = the same in CPU time, psnr = ours against ffmpeg's picture (first second)\n",
                gSeconds, gRounds);
    std::printf("%-5s %-17s %7s %8s %6s %6s %7s %7s %-9s %6s  %s\n", "tag", "name", "ours_s", "ffmpeg_s", "ratio",
                "cpu", "our_MiB", "ff_MiB", "frames", "psnr", "goal ratio<=1.15");
    int met = 0, measured = 0;
    for (const Row& r : gRows) {
        const char* name = kNames[r.tag - 1000];
        if (r.failed) {
            std::printf("%-5d %-17s failed\n", r.tag, name);
            continue;
        }
        const double ratio = r.ours / r.theirs;
        ++measured;
        met += ratio <= 1.15;
        char frames[32];
        std::snprintf(frames, sizeof frames, "%ld/%ld", r.oursFrames, r.theirsFrames);
        std::printf("%-5d %-17s %7.2f %8.2f %6.2f %6.2f %7.0f %7.0f %-9s %6.1f  %s\n", r.tag, name, r.ours, r.theirs,
                    ratio, r.oursCpu / r.theirsCpu, r.oursMiB, r.theirsMiB, frames, r.psnr,
                    ratio <= 1.15 ? "met" : "MISSED");
    }
    std::printf("goal met by %d of %d measured filters\n", met, measured);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!vf::test::readRunOptions(argc, argv, gSeconds, gRounds)) return 2;
    if (!fs::exists(cli())) {
        std::fprintf(stderr, "%s is missing: build videofilters-cli in this tree\n", cli().c_str());
        return 1;
    }
    for (int tag = 1008; tag <= 1011; ++tag) {
        if (chainFor(tag).find("psfile=''") != std::string::npos) {
            std::fprintf(stderr, "the bundle has no curves file for tag %d\n", tag);
            return 1;
        }
    }
    for (int tag = 1000; tag <= 1016; ++tag) {
        benchmark::RegisterBenchmark(("ColourFilter/" + std::to_string(tag)).c_str(), BM_ColourFilter, tag)
            ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
