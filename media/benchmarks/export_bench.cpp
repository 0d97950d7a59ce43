// Export speed, quality and memory against the ffmpeg program doing the same job with the
// same encoder settings. Both run as child processes (ours through videofilters-cli), one
// after the other and interleaved, so the ratios hold on a shared machine. Fixtures are
// generated once and kept in build-bench/bench-fixtures/.
//
//   scripts/bench.sh bench_media_export
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/bench_runs.h"
#include "testsupport/hdr_clip.h"

namespace {

namespace fs = std::filesystem;

using Run = vf::test::TimedRun;
Run run(const std::vector<std::string>& argv) { return vf::test::runTimed(argv); }

fs::path benchDir() { return vf::test::benchBuildDir(); }

fs::path cli() { return vf::test::benchCli(); }

enum class Content {
    Camera,  // moving detail and light sensor noise, as phone footage encodes
    Grainy,  // heavy film-like grain: the hardest case for an encoder
};

// A 1080p30 H.264 + AAC movie of the given content. On the camera-like one the ffmpeg program's
// libx264 "veryfast" at CRF 18 measures an SSIM of about 0.998, as it does on real footage.
fs::path fixture(Content content, int seconds) {
    const fs::path dir = benchDir() / "bench-fixtures";
    fs::create_directories(dir);
    const std::string kind = content == Content::Camera ? "camera" : "grainy";
    const fs::path p = dir / (kind + "-" + std::to_string(seconds) + "s-1080p30.mp4");
    if (fs::exists(p)) return p;
    const std::string d = std::to_string(seconds);
    const std::string noise = content == Content::Camera ? "2" : "5";
    const fs::path tmp = dir / "making.mp4";
    fs::remove(tmp);
    run({"ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + d + ",noise=alls=" + noise + ":allf=t",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d, "-c:v", "libx264", "-preset",
         "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", tmp.string()});
    fs::rename(tmp, p);
    return p;
}

fs::path scratch(const std::string& name) {
    const fs::path p = benchDir() / "bench-fixtures" / name;
    fs::remove(p);
    return p;
}

double ssim(const fs::path& out, const fs::path& source) {
    const fs::path log = scratch("ssim.log");
    run({"ffmpeg", "-i", out.string(), "-i", source.string(), "-lavfi", "ssim=stats_file=" + log.string(), "-f", "null", "-"});
    // Average the per-frame "All:" values.
    FILE* f = std::fopen(log.c_str(), "r");
    if (!f) return 0;
    double sum = 0;
    int n = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (const char* all = std::strstr(line, "All:")) {
            sum += std::atof(all + 4);
            ++n;
        }
    }
    std::fclose(f);
    return n ? sum / n : 0;
}

// HighestQuality against the ffmpeg program with the same settings: libx264 "superfast" at
// CRF 18, High profile, AAC 192 kbit/s (see settingsFor() in media/transcode.cpp). Goals: at
// least 1.5x real time (20 s in 13 s or less), time_ratio <= 1.05, SSIM >= 0.997 on camera-like
// footage; the grainy movie shows where that CRF stops being visually lossless.
const std::vector<std::string> kHighestQualityArgs = {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-profile:v",
                                                      "high", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"};

void highestQualityReencode(benchmark::State& state, Content content, int rounds) {
    const fs::path src = fixture(content, 20);
    Run ours, theirs;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const fs::path a = scratch("ours.mp4"), b = scratch("ffmpeg.mp4");
            const Run o = run({cli().string(), "export", "--preset", "highest", "--type", "mp4", src.string(), a.string()});
            std::vector<std::string> reference = {"ffmpeg", "-y", "-i", src.string()};
            reference.insert(reference.end(), kHighestQualityArgs.begin(), kHighestQualityArgs.end());
            reference.push_back(b.string());
            const Run f = run(reference);
            ours.seconds += o.seconds / rounds;
            theirs.seconds += f.seconds / rounds;
            ours.peakMiB = std::max(ours.peakMiB, o.peakMiB);
            theirs.peakMiB = std::max(theirs.peakMiB, f.peakMiB);
            if (o.exitCode != 0) state.SkipWithError("our export failed");
        }
        state.SetIterationTime(ours.seconds);
    }
    const fs::path dir = benchDir() / "bench-fixtures";
    state.counters["ours_s"] = ours.seconds;
    state.counters["ffmpeg_s"] = theirs.seconds;
    state.counters["time_ratio"] = ours.seconds / theirs.seconds;
    state.counters["x_realtime"] = 20.0 / ours.seconds;
    state.counters["ssim"] = ssim(dir / "ours.mp4", src);
    state.counters["ffmpeg_ssim"] = ssim(dir / "ffmpeg.mp4", src);
    state.counters["ours_MiB"] = ours.peakMiB;
    state.counters["ffmpeg_MiB"] = theirs.peakMiB;
    state.counters["mem_ratio"] = ours.peakMiB / theirs.peakMiB;
}

void BM_HighestQualityReencode(benchmark::State& state) { highestQualityReencode(state, Content::Camera, 2); }
void BM_HighestQualityReencodeGrainy(benchmark::State& state) { highestQualityReencode(state, Content::Grainy, 1); }

// HDR phone movies (10-bit HEVC in BT.2020, HLG or PQ; 6 s of 1080p30 with sound) exported
// at HighestQuality, tone mapped to SDR BT.709, against the ffmpeg program running the same
// floating-point zscale + tonemap chain (the one media/tone_map.cpp builds) with the same x264
// settings. Goal: time_ratio <= 0.6. Both outputs are compared with the chain's own pictures,
// unencoded (ssim, psnr: ours; ffmpeg_ssim, ffmpeg_psnr: the program's, which differs only by
// the encoding).
std::string floatChain(const std::string& transfer) {
    return "zscale=tin=" + transfer + ":pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=203,format=gbrpf32le,"
           "zscale=p=bt709,tonemap=tonemap=mobius:param=0.7:desat=0:peak=" + std::to_string(1000.0 / 203.0) +
           ",zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
}

fs::path hdrFixture(const std::string& transfer) {
    const fs::path dir = benchDir() / "bench-fixtures";
    fs::create_directories(dir);
    const fs::path p = dir / ("hdr-" + transfer + "-6s-1080p30.mov");
    if (fs::exists(p)) return p;
    const fs::path tmp = dir / "making.mov";
    fs::remove(tmp);
    vf::test::HdrClipOptions o;
    o.transfer = transfer;
    o.width = 1920;
    o.height = 1080;
    o.seconds = 6;
    o.audio = true;
    o.lossless = false;
    if (vf::test::makeHdrClip(tmp, o).empty()) return {};
    fs::rename(tmp, p);
    return p;
}

// Mean SSIM (All) and PSNR (from the mean squared error over all planes) of `movie` against
// the chain's pictures of `source`.
std::pair<double, double> againstChain(const fs::path& movie, const fs::path& source, const std::string& transfer) {
    const fs::path ssimLog = scratch("hdr-ssim.log"), psnrLog = scratch("hdr-psnr.log");
    run({"ffmpeg", "-i", movie.string(), "-i", source.string(), "-lavfi",
         "[1:v]" + floatChain(transfer) + ",split[r0][r1];[0:v]split[o0][o1];[o0][r0]ssim=stats_file=" + ssimLog.string() +
             ";[o1][r1]psnr=stats_file=" + psnrLog.string(),
         "-f", "null", "-"});
    const auto mean = [](const fs::path& log, const char* key) {
        FILE* f = std::fopen(log.c_str(), "r");
        if (!f) return 0.0;
        double sum = 0;
        int n = 0;
        char line[1024];
        while (std::fgets(line, sizeof line, f)) {
            if (const char* at = std::strstr(line, key)) {
                sum += std::atof(at + std::strlen(key));
                ++n;
            }
        }
        std::fclose(f);
        return n ? sum / n : 0.0;
    };
    const double mse = mean(psnrLog, "mse_avg:");
    return {mean(ssimLog, "All:"), mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0};
}

void hdrExport(benchmark::State& state, const std::string& transfer) {
    const fs::path src = hdrFixture(transfer);
    if (src.empty()) {
        state.SkipWithError("the HDR fixture could not be made");
        return;
    }
    Run ours, theirs;
    const int rounds = 2;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const fs::path a = scratch("hdr-ours.mp4"), b = scratch("hdr-ffmpeg.mp4");
            const Run o = run({cli().string(), "export", "--preset", "highest", "--type", "mp4", src.string(), a.string()});
            std::vector<std::string> reference = {"ffmpeg", "-y", "-i", src.string(), "-vf", floatChain(transfer)};
            reference.insert(reference.end(), kHighestQualityArgs.begin(), kHighestQualityArgs.end());
            reference.push_back(b.string());
            const Run f = run(reference);
            ours.seconds += o.seconds / rounds;
            theirs.seconds += f.seconds / rounds;
            ours.peakMiB = std::max(ours.peakMiB, o.peakMiB);
            theirs.peakMiB = std::max(theirs.peakMiB, f.peakMiB);
            if (o.exitCode != 0) state.SkipWithError("our export failed");
        }
        state.SetIterationTime(ours.seconds);
    }
    const fs::path dir = benchDir() / "bench-fixtures";
    const auto [ssimOurs, psnrOurs] = againstChain(dir / "hdr-ours.mp4", src, transfer);
    const auto [ssimTheirs, psnrTheirs] = againstChain(dir / "hdr-ffmpeg.mp4", src, transfer);
    state.counters["ours_s"] = ours.seconds;
    state.counters["ffmpeg_s"] = theirs.seconds;
    state.counters["time_ratio"] = ours.seconds / theirs.seconds;
    state.counters["ssim"] = ssimOurs;
    state.counters["psnr"] = psnrOurs;
    state.counters["ffmpeg_ssim"] = ssimTheirs;
    state.counters["ffmpeg_psnr"] = psnrTheirs;
    state.counters["ours_MiB"] = ours.peakMiB;
    state.counters["ffmpeg_MiB"] = theirs.peakMiB;
    std::printf("HDR %s export, 6 s 1080p30: ours %.2f s, ffmpeg zscale+tonemap %.2f s, ratio %.2f; against the "
                "float chain: SSIM %.4f, PSNR %.1f dB (ffmpeg's own %.4f, %.1f dB)\n",
                transfer.c_str(), ours.seconds, theirs.seconds, ours.seconds / theirs.seconds, ssimOurs, psnrOurs,
                ssimTheirs, psnrTheirs);
}

void BM_HdrHlgExport(benchmark::State& state) { hdrExport(state, "arib-std-b67"); }
void BM_HdrPqExport(benchmark::State& state) { hdrExport(state, "smpte2084"); }

// Passthrough: a 40 s stream-copy cut out of a 60 s movie. Like for like: neither side moves
// the index to the front (no faststart). Ours also flushes the file to disk before giving it its
// name, which the ffmpeg program does not; the goal is time_ratio <= 1.2 all the same.
void BM_PassthroughCut(benchmark::State& state) {
    const fs::path src = fixture(Content::Camera, 60);
    Run ours, theirs;
    const int rounds = 5;  // a short run: more rounds steady the ratio on a shared machine
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const fs::path a = scratch("cut-ours.mov"), b = scratch("cut-ffmpeg.mov");
            const Run o = run({cli().string(), "export", "--preset", "passthrough", "--type", "mov", "--range", "10:50",
                               src.string(), a.string()});
            const Run f = run({"ffmpeg", "-y", "-ss", "10", "-i", src.string(), "-t", "40", "-c", "copy", b.string()});
            ours.seconds += o.seconds / rounds;
            theirs.seconds += f.seconds / rounds;
            ours.peakMiB = std::max(ours.peakMiB, o.peakMiB);
            theirs.peakMiB = std::max(theirs.peakMiB, f.peakMiB);
            if (o.exitCode != 0) state.SkipWithError("our export failed");
        }
        state.SetIterationTime(ours.seconds);
    }
    state.counters["ours_s"] = ours.seconds;
    state.counters["ffmpeg_s"] = theirs.seconds;
    state.counters["time_ratio"] = ours.seconds / theirs.seconds;
    state.counters["ours_MiB"] = ours.peakMiB;
    state.counters["ffmpeg_MiB"] = theirs.peakMiB;
}

// A 10-minute 1080p movie: the 60 s camera-like one ten times over, joined without re-encoding.
fs::path longFixture() {
    const fs::path dir = benchDir() / "bench-fixtures";
    const fs::path p = dir / "camera-600s-1080p30.mp4";
    if (fs::exists(p)) return p;
    const fs::path part = fixture(Content::Camera, 60);
    const fs::path list = dir / "ten-times.txt";
    {
        FILE* f = std::fopen(list.c_str(), "w");
        if (!f) return {};
        for (int i = 0; i < 10; ++i) std::fprintf(f, "file '%s'\n", part.c_str());
        std::fclose(f);
    }
    const fs::path tmp = dir / "making.mp4";
    fs::remove(tmp);
    run({"ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i", list.string(), "-c", "copy", tmp.string()});
    fs::rename(tmp, p);
    return p;
}

// The trim: a 15 s window from the middle of a 10-minute 1080p movie, copied without
// re-encoding (videofilters-cli trim), against the ffmpeg program's stream copy of the same
// window. Goals: well under a second, time_ratio <= 1.2. Opening the long movie's index is most
// of the work on both sides.
void BM_TrimWindowOfLongMovie(benchmark::State& state) {
    const fs::path src = longFixture();
    Run ours, theirs;
    const int rounds = 5;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const fs::path a = scratch("trim-ours.mov"), b = scratch("trim-ffmpeg.mov");
            const Run o = run({cli().string(), "trim", "--start", "300", "--end", "315", src.string(), a.string()});
            const Run f = run({"ffmpeg", "-y", "-ss", "300", "-i", src.string(), "-t", "15", "-c", "copy", b.string()});
            ours.seconds += o.seconds / rounds;
            theirs.seconds += f.seconds / rounds;
            ours.peakMiB = std::max(ours.peakMiB, o.peakMiB);
            theirs.peakMiB = std::max(theirs.peakMiB, f.peakMiB);
            if (o.exitCode != 0) state.SkipWithError("our trim failed");
        }
        state.SetIterationTime(ours.seconds);
    }
    state.counters["ours_s"] = ours.seconds;
    state.counters["ffmpeg_s"] = theirs.seconds;
    state.counters["time_ratio"] = ours.seconds / theirs.seconds;
    state.counters["ours_MiB"] = ours.peakMiB;
    state.counters["ffmpeg_MiB"] = theirs.peakMiB;
}

// Memory stays flat in the movie's length: the same re-encode of 10 s and of 60 s.
void BM_RenderMemoryFlatInLength(benchmark::State& state) {
    const fs::path shortSrc = fixture(Content::Camera, 10), longSrc = fixture(Content::Camera, 60);
    Run shortRun, longRun;
    for (auto _ : state) {
        shortRun = run({cli().string(), "export", "--preset", "highest", "--type", "mov", shortSrc.string(),
                        scratch("mem-short.mov").string()});
        longRun = run({cli().string(), "export", "--preset", "highest", "--type", "mov", longSrc.string(),
                       scratch("mem-long.mov").string()});
        state.SetIterationTime(shortRun.seconds + longRun.seconds);
    }
    state.counters["10s_MiB"] = shortRun.peakMiB;
    state.counters["60s_MiB"] = longRun.peakMiB;
    state.counters["growth_ratio"] = longRun.peakMiB / shortRun.peakMiB;
}

}  // namespace

BENCHMARK(BM_HighestQualityReencode)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HighestQualityReencodeGrainy)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HdrHlgExport)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HdrPqExport)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PassthroughCut)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TrimWindowOfLongMovie)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMemoryFlatInLength)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
