// Wall time of the sound renders against the ffmpeg program doing the same steps with the
// same encoder settings (libx264 superfast CRF 18 High, AAC 192 kb/s, QuickTime), runs
// interleaved in this process so both see the same machine load; CPU time beside it.
//   - soundtrack replacement of a 60 s 1080p30 movie (the picture is copied) against
//     `-map 0:v -map 1:a -c:v copy -shortest` with the song encoded to AAC, for an AAC song
//     (which ours copies as well) and a FLAC one (which both encode);
//   - the burn-in's video pass (a full-frame picture over every frame, no sound) against
//     ffmpeg's `overlay` with `-an`;
//   - the whole burn-in (sound extraction, video pass, merge) against the same three steps.
// Usage: bench_sound_renders [rounds] [seconds of the replacement movie] [seconds of the
// burn-in movie]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/render/sound_renders.h"
#include "testsupport/bench_runs.h"
#include "testsupport/test_support.h"

namespace {

using namespace vf;
namespace fs = std::filesystem;

using test::cpuSeconds;

using Run = test::SideRun;

QUrl url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// One of our renders, from start to its completion on the main thread.
Run ours(const std::function<std::shared_ptr<media::RenderJob>(editor::SoundRenderCompletion)>& start) {
    const double cpu = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    bool done = false, ok = false;
    start([&](const media::RenderOutcome& outcome) {
        ok = outcome.succeeded();
        done = true;
        if (!ok) std::fprintf(stderr, "render failed: %s\n", outcome.message().c_str());
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {ok ? seconds : -1.0, cpuSeconds(RUSAGE_SELF) - cpu};
}

// The ffmpeg program run once per argument list, one after the other.
Run ffmpeg(const std::vector<std::vector<std::string>>& steps) {
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    for (const auto& args : steps) {
        std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
        cmd.insert(cmd.end(), args.begin(), args.end());
        const auto r = test::runCommand(cmd);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", r.output.c_str());
            return {};
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {seconds, cpuSeconds(RUSAGE_CHILDREN) - cpu};
}

// A 1080p30 movie with sound, as a phone or an editor writes it (H.264 High, AAC).
bool makeMovie(const fs::path& out, double seconds) {
    const std::string d = std::to_string(seconds);
    const auto r = test::runCommand(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=1920x1080:rate=30:duration=" + d, "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=" + d, "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", out.string()});
    if (r.exitCode != 0) std::fprintf(stderr, "%s\n", r.output.c_str());
    return r.exitCode == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double longSeconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 60.0;
    const double shortSeconds = argc > 3 ? std::max(1.0, std::atof(argv[3])) : 10.0;

    test::TempDir dir;
    const fs::path longMovie = dir / "long-1080p.mp4", shortMovie = dir / "short-1080p.mp4";
    const fs::path song = dir / "song.m4a", overlay = dir / "overlay.png";
    if (!makeMovie(longMovie, longSeconds) || !makeMovie(shortMovie, shortSeconds)) return 1;
    if (test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=660:sample_rate=44100:duration=" + std::to_string(longSeconds + 10), "-c:a",
                          "aac", "-b:a", "192k", song.string()})
            .exitCode != 0)
        return 1;
    const fs::path flacSong = dir / "song.flac";
    if (test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", song.string(), "-c:a", "flac",
                          flacSong.string()})
            .exitCode != 0)
        return 1;
    // A caption layer as the editor snapshots it: transparent, with an opaque box and text.
    QImage picture(750, 422, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.fillRect(QRect(60, 300, 630, 80), QColor(0, 0, 0, 160));
        p.setPen(Qt::white);
        QFont font;
        font.setPixelSize(48);
        p.setFont(font);
        p.drawText(QRect(60, 300, 630, 80), Qt::AlignCenter, QStringLiteral("Happy Birthday"));
    }
    if (!picture.save(QString::fromStdString(overlay.string()))) return 1;

    const fs::path oursOut = dir / "ours.mov", theirsOut = dir / "theirs.mov";
    const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "superfast", "-crf", "18",
                                           "-profile:v", "high", "-pix_fmt", "yuv420p"};
    const std::vector<std::string> aac = {"-c:a", "aac", "-b:a", "192k"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    const std::string longName = std::to_string(int(longSeconds)) + " s 1080p30";
    const std::string shortName = std::to_string(int(shortSeconds)) + " s 1080p30";
    for (const auto& [kind, songFile] : {std::pair{"AAC song", song}, std::pair{"FLAC song", flacSong}}) {
        if (!test::compareSides("soundtrack replacement, " + longName + ", " + kind, rounds,
                     [&] {
                         return ours([&](auto done) {
                             return editor::mergeAudio(url(songFile), url(longMovie),
                                                       QString::fromStdString(oursOut.string()), done);
                         });
                     },
                     [&] {
                         return ffmpeg({with(with({"-i", longMovie.string(), "-i", songFile.string(), "-map", "0:v",
                                                   "-map", "1:a", "-c:v", "copy"},
                                                  aac),
                                             {"-shortest", "-f", "mov", theirsOut.string()})});
                     }))
            return 1;
    }

    const std::string overlayFilter = "[1:v]scale=1920:1080[o];[0:v][o]overlay=format=auto";
    auto ffmpegPass = [&](const fs::path& out) {
        return with(with({"-i", shortMovie.string(), "-i", overlay.string(), "-filter_complex", overlayFilter, "-an"},
                         x264),
                    {"-f", "mov", out.string()});
    };
    if (!test::compareSides("burn-in video pass, " + shortName, rounds,
                 [&] {
                     return ours([&](auto done) {
                         return editor::addBorderToVideo(url(shortMovie), picture,
                                                         QString::fromStdString(oursOut.string()), done);
                     });
                 },
                 [&] { return ffmpeg({ffmpegPass(theirsOut)}); }))
        return 1;

    const fs::path sound = dir / "sound.m4a", pass = dir / "pass.mov";
    if (!test::compareSides("whole burn-in (extraction, pass, merge), " + shortName, rounds,
                 [&] {
                     return ours([&](auto done) {
                         return editor::burnInOverlay(url(shortMovie), picture, QString::fromStdString(oursOut.string()),
                                                      QString::fromStdString(sound.string()), done);
                     });
                 },
                 [&] {
                     return ffmpeg({with({"-i", shortMovie.string(), "-vn"}, with(aac, {"-f", "ipod", sound.string()})),
                                    ffmpegPass(pass),
                                    with(with({"-i", pass.string(), "-i", sound.string(), "-map", "0:v", "-map", "1:a",
                                               "-c:v", "copy"},
                                              aac),
                                         {"-shortest", "-f", "mov", theirsOut.string()})});
                 }))
        return 1;
    return 0;
}
