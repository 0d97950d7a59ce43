// Wall time of the crop export on a 1080p movie against the ffmpeg program doing the same crop
// with the same encoder settings (libx264 veryfast CRF 18, AAC 192 kb/s, QuickTime), runs
// interleaved in this process so both see the same machine load.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "editor/render/crop_export.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace {

using namespace vf;
namespace fs = std::filesystem;

double ourCropSeconds(const fs::path& source, const fs::path& out, QRectF rect) {
    fs::remove(out);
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
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return ok ? seconds : -1.0;
}

double ffmpegCropSeconds(const fs::path& source, const fs::path& out, QRectF rect) {
    const std::string filter = "crop=" + std::to_string(int(rect.width())) + ":" + std::to_string(int(rect.height())) +
                               ":" + std::to_string(int(rect.x())) + ":" + std::to_string(int(rect.y())) + ":exact=1";
    QElapsedTimer timer;
    timer.start();
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source.string(),
                                     "-vf", filter, "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                     "-profile:v", "high", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
                                     "-f", "mov", out.string()});
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return r.exitCode == 0 ? seconds : -1.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
        std::vector<double> ours, theirs;
        for (int i = 0; i < rounds; ++i) {  // interleaved
            ours.push_back(ourCropSeconds(c.source, dir / "ours.mov", c.rect));
            theirs.push_back(ffmpegCropSeconds(c.source, dir / "ffmpeg.mov", c.rect));
        }
        const double a = median(ours), b = median(theirs);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "%s: a run failed\n", c.name);
            return 1;
        }
        std::printf("crop %s, 4 s 1080p30 with sound: ours %.2f s, ffmpeg %.2f s, ratio %.3f\n", c.name, a, b, a / b);
    }
    return 0;
}
