// Wall time of the sticker screen's burn-in (the sound taken out, then the full-frame sticker
// picture laid over every frame with that sound under it, at HighestQuality) on a 1080p movie
// with sound, against the ffmpeg program laying the picture over it at the movie's own size and
// encoding once with the same settings (libx264 superfast CRF 18 High, AAC 192 kb/s, QuickTime
// with the index first). The second line gives the ffmpeg program the extraction step too.
// Runs are interleaved in this process so both see the same machine load; CPU time beside it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "stickers/sticker_burn_in.h"
#include "testsupport/bench_runs.h"
#include "testsupport/test_support.h"

namespace {

using namespace vf;
namespace fs = std::filesystem;

using test::cpuSeconds;

using Run = test::SideRun;

// Every case here renders the same 4 s movie.
bool compareFor4s(const std::string& name, int rounds, const std::function<Run()>& ours,
                  const std::function<Run()>& theirs) {
    return test::compareSides(name + ", 4 s 1080p30 with sound", rounds, ours, theirs);
}

// A sticker layer as the screen snapshots it for a 16:9 movie on a 375-point-wide screen:
// transparent, with a few opaque and soft-edged pictures.
QImage stickerLayer() {
    QImage image(375, 211, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 60));
    p.drawEllipse(QRectF(60, 60, 120, 120));
    p.setBrush(QColor(40, 90, 220, 200));
    p.translate(260, 100);
    p.rotate(25);
    p.drawRoundedRect(QRectF(-60, -40, 120, 80), 12, 12);
    return image;
}

Run ours(const fs::path& source, const QImage& overlay, const fs::path& out, const fs::path& sound) {
    fs::remove(out);
    const double cpu = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    bool ok = false, done = false;
    stickers::burnInStickers(QUrl::fromLocalFile(QString::fromStdString(source.string())), overlay,
                             QString::fromStdString(out.string()), QString::fromStdString(sound.string()),
                             [&](const media::RenderOutcome& outcome) {
                                 ok = outcome.succeeded();
                                 if (!ok) std::fprintf(stderr, "burn-in failed: %s\n", outcome.message().c_str());
                                 done = true;
                             });
    // Sleeps until the completion is posted (a timed wait would spin a core the render needs).
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {ok ? seconds : -1.0, cpuSeconds(RUSAGE_SELF) - cpu};
}

bool ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = test::runCommand(argv);
    if (r.exitCode != 0) std::fprintf(stderr, "ffmpeg failed: %s\n", r.output.c_str());
    return r.exitCode == 0;
}

// The ffmpeg program laying the picture over the movie at its own size and encoding once
// (libx264 superfast CRF 18 High, AAC 192 kb/s, index first); with `extract`, the sound is first
// taken out into an M4A file (AAC 192 kb/s) and that file gives the movie its sound, as ours does.
Run ffmpegPass(const fs::path& source, const fs::path& overlay, const fs::path& dir, bool extract) {
    const fs::path sound = dir / "ffmpeg.m4a", out = dir / "ffmpeg.mov";
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    std::vector<std::string> args = {"-i", source.string(), "-i", overlay.string()};
    if (extract) {
        ok = ffmpeg({"-i", source.string(), "-vn", "-c:a", "aac", "-b:a", "192k", "-f", "ipod", sound.string()});
        args.insert(args.end(), {"-i", sound.string(), "-map", "[v]", "-map", "2:a"});
    } else {
        args.insert(args.end(), {"-map", "[v]", "-map", "0:a"});
    }
    args.insert(args.end(), {"-filter_complex",
                             "[1:v][0:v]scale2ref[o][b];[b][o]overlay=format=auto,format=yuv420p[v]",
                             "-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-profile:v", "high", "-c:a",
                             "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mov", out.string()});
    ok = ok && ffmpeg(args);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {ok ? seconds : -1.0, cpuSeconds(RUSAGE_CHILDREN) - cpu};
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    test::TempDir dir;
    const fs::path source = dir / "source-1080p.mp4";
    test::ClipOptions clip;
    clip.seconds = 4.0;
    clip.width = 1920;
    clip.height = 1080;
    if (test::makeClip(source, clip).empty()) return 1;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const QImage overlay = stickerLayer();
    const fs::path overlayFile = dir / "stickers.png";
    if (!overlay.save(QString::fromStdString(overlayFile.string()))) return 1;

    // The goal: at most 1.2 times one ffmpeg pass.
    if (!compareFor4s("sticker burn-in against one ffmpeg pass (overlay at its own size, CRF 18, AAC)", rounds,
                 [&] { return ours(source, overlay, dir / "FinalVideo.mov", dir / "FinalVideo.m4a"); },
                 [&] { return ffmpegPass(source, overlayFile, dir.path(), false); })) {
        return 1;
    }
    if (!compareFor4s("sticker burn-in against the same steps (sound taken out first, then one pass)", rounds,
                 [&] { return ours(source, overlay, dir / "FinalVideo.mov", dir / "FinalVideo.m4a"); },
                 [&] { return ffmpegPass(source, overlayFile, dir.path(), true); })) {
        return 1;
    }
    return 0;
}
