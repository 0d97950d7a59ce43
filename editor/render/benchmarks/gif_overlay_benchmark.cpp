// Wall time of the GIF overlay render on a 20 s 1080p30 movie with sound against the ffmpeg
// program doing the same overlay (the GIF looped, scaled to the frame, alpha 0.4, `overlay`,
// 30 fps) with the same encoder settings (libx264 superfast CRF 18 High, AAC 192 kb/s, MPEG-4
// with the index at the front). Runs are interleaved in this process so both see the same
// machine load; CPU time beside it.
//
//   bench_gif_overlay [ROUNDS] [SECONDS]     (defaults: 1 round, 20 s)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/render/gif_overlay.h"
#include "testsupport/bench_runs.h"
#include "testsupport/test_support.h"

namespace {

using namespace vf;
namespace fs = std::filesystem;

using test::cpuSeconds;

using Run = test::SideRun;

Run ours(const fs::path& source, const QString& gif, const fs::path& out) {
    fs::remove(out);
    const double cpu = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    bool ok = false, done = false;
    editor::mixVideoAsset(QUrl::fromLocalFile(QString::fromStdString(source.string())), gif,
                          QString::fromStdString(out.string()), [&](const media::RenderOutcome& outcome) {
                              ok = outcome.succeeded();
                              if (!ok) std::fprintf(stderr, "ours: %s\n", outcome.message().c_str());
                              done = true;
                          });
    // Sleeps until the completion is posted (a timed processEvents() would spin a core).
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {ok ? seconds : -1.0, cpuSeconds(RUSAGE_SELF) - cpu};
}

Run ffmpeg(const fs::path& source, const QString& gif, const fs::path& out) {
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    const auto r = test::runCommand(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source.string(), "-ignore_loop", "0", "-i",
         gif.toStdString(), "-filter_complex",
         "[1:v]scale=1920:1080,format=rgba,colorchannelmixer=aa=0.4[g];[0:v][g]overlay=shortest=1,fps=30[v]", "-map",
         "[v]", "-map", "0:a", "-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-profile:v", "high",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4", out.string()});
    if (r.exitCode != 0) std::fprintf(stderr, "ffmpeg: %s\n", r.output.c_str());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {r.exitCode == 0 ? seconds : -1.0, cpuSeconds(RUSAGE_CHILDREN) - cpu};
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 20.0;
    test::TempDir dir;
    const fs::path source = dir / "source-1080p.mp4";
    test::ClipOptions clip;
    clip.seconds = seconds;
    clip.width = 1920;
    clip.height = 1080;
    if (test::makeClip(source, clip).empty()) return 1;
    const QString gif = editor::gifResourcePath(3);  // 30 frames of 360x360 with see-through parts
    if (gif.isEmpty()) {
        std::fprintf(stderr, "gif_3.gif not found in the bundle\n");
        return 1;
    }

    std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
    for (int i = 0; i < rounds; ++i) {
        const Run a = ours(source, gif, dir / "ours.mov"), b = ffmpeg(source, gif, dir / "ffmpeg.mp4");
        if (a.wall < 0 || b.wall < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        oursWall.push_back(a.wall), oursCpu.push_back(a.cpu);
        theirsWall.push_back(b.wall), theirsCpu.push_back(b.cpu);
    }
    const double ow = test::median(oursWall), tw = test::median(theirsWall);
    const double oc = test::median(oursCpu), tc = test::median(theirsCpu);
    std::printf("GIF overlay, %.0f s 1080p30 with sound, gif_3.gif: ours %.2f s, ffmpeg %.2f s, ratio %.3f "
                "(CPU %.2f s / %.2f s, ratio %.3f)\n",
                seconds, ow, tw, ow / tw, oc, tc, oc / tc);
    return 0;
}
