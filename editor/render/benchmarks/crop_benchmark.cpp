// Wall time of the crop export on a 1080p movie against the ffmpeg program doing the same crop
// (turning tall sources upright first, as it does by their display matrix) with the same
// encoder settings (libx264 superfast CRF 18, AAC 192 kb/s, QuickTime), runs interleaved in
// this process so both see the same machine load; CPU time beside it. The last line draws a
// translucent box over the crop, so every frame takes the drawing path.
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

#include "editor/render/crop_export.h"
#include "media/compose/video_composition.h"
#include "testsupport/bench_runs.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace {

using namespace vf;
namespace fs = std::filesystem;

using test::cpuSeconds;

// Wall and CPU seconds of one run; CPU time does not depend on what else the machine runs,
// so its ratio shows the work done when the wall times are disturbed by other load.
using Run = test::SideRun;

// Every case here renders the same 4 s movie.
bool compareFor4s(const std::string& name, int rounds, const std::function<Run()>& ours,
                  const std::function<Run()>& theirs) {
    return test::compareSides(name + ", 4 s 1080p30 with sound", rounds, ours, theirs);
}

Run ourCrop(const fs::path& source, const fs::path& out, QRectF rect) {
    fs::remove(out);
    const double cpu = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    auto asset = media::Asset::assetWithURL(QUrl::fromLocalFile(QString::fromStdString(source.string())));
    bool ok = false, done = false;
    editor::applyCropToVideoWithAsset(asset, rect, media::TimeRange::make(media::Time::zero(), asset->duration()),
                                      QUrl::fromLocalFile(QString::fromStdString(out.string())), nullptr,
                                      [&](bool success, std::optional<media::MediaError>, QUrl) {
                                          ok = success;
                                          done = true;
                                      });
    // Sleeps until the completion is posted (the timed overload of processEvents() would
    // spin a core the export needs).
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {ok ? seconds : -1.0, cpuSeconds(RUSAGE_SELF) - cpu};
}

// The crop's own composition with a translucent box drawn over it: every frame then goes
// through the drawing path (decode, RGB, compose, back to 4:2:0) instead of being cut on
// its planes.
Run ourDrawnCrop(const fs::path& source, const fs::path& out, QRectF rect) {
    fs::remove(out);
    const double cpu = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    auto asset = media::Asset::assetWithURL(QUrl::fromLocalFile(QString::fromStdString(source.string())));
    auto composition =
        editor::cropVideoComposition(*asset, rect, media::TimeRange::make(media::Time::zero(), asset->duration()));
    if (!composition) return {};
    auto session = media::ExportSession::create(asset, media::ExportPreset::HighestQuality);
    session->setVideoComposition(composition);
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    compose::AnimationTool tool{std::make_shared<compose::Layer>(), std::make_shared<compose::Layer>()};
    tool.parentLayer->frame = tool.videoLayer->frame = QRectF(QPointF(0, 0), rect.size());
    tool.parentLayer->addSublayer(tool.videoLayer);
    auto box = std::make_shared<compose::Layer>();
    box->frame = QRectF(100, 100, 200, 200);
    box->backgroundColor = QColor(255, 0, 0, 128);
    tool.parentLayer->addSublayer(box);
    composition->setAnimationTool(tool);
    session->setOutputURL(out.string());
    session->exportAsynchronously([] {});
    session->waitUntilFinished();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {session->status() == media::ExportStatus::Completed ? seconds : -1.0, cpuSeconds(RUSAGE_SELF) - cpu};
}

Run ffmpegCrop(const fs::path& source, const fs::path& out, QRectF rect, const std::string& extra = "") {
    const std::string filter = "crop=" + std::to_string(int(rect.width())) + ":" + std::to_string(int(rect.height())) +
                               ":" + std::to_string(int(rect.x())) + ":" + std::to_string(int(rect.y())) +
                               ":exact=1" + extra;
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source.string(),
                                     "-vf", filter, "-c:v", "libx264", "-preset", "superfast", "-crf", "18",
                                     "-profile:v", "high", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
                                     "-f", "mov", out.string()});
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {r.exitCode == 0 ? seconds : -1.0, cpuSeconds(RUSAGE_CHILDREN) - cpu};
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

    struct Case {
        const char* name;
        QRectF rect;
        fs::path source;
    };
    // The same pictures stored turned, as a phone records a tall movie: the ffmpeg program
    // turns them upright by the display matrix (transpose) before cropping, as we do.
    const fs::path tall = dir / "source-1080p-tall.mp4";
    fs::copy_file(source, tall);
    if (!test::setFirstTrackMatrix(tall, 0, 1, -1, 0, 1080, 0)) return 1;
    const Case cases[] = {{"square 1080x1080 at (420,0)", {420, 0, 1080, 1080}, source},
                          {"9:16-wide 1280x720 at (320,180)", {320, 180, 1280, 720}, source},
                          {"odd corner 1080x1080 at (421,1)", {421, 1, 1080, 1078}, source},
                          {"tall (quarter turn) 1080x1080 at (0,420)", {0, 420, 1080, 1080}, tall}};
    for (const auto& c : cases) {
        if (!compareFor4s(std::string("crop ") + c.name, rounds, [&] { return ourCrop(c.source, dir / "ours.mov", c.rect); },
                     [&] { return ffmpegCrop(c.source, dir / "ffmpeg.mov", c.rect); })) {
            return 1;
        }
    }
    const QRectF square(420, 0, 1080, 1080);
    if (!compareFor4s("drawn crop (translucent box over the square crop)", rounds,
                 [&] { return ourDrawnCrop(source, dir / "ours.mov", square); },
                 [&] {
                     return ffmpegCrop(source, dir / "ffmpeg.mov", square,
                                       ",drawbox=x=100:y=780:w=200:h=200:color=red@0.5:t=fill");
                 })) {
        return 1;
    }
    return 0;
}
