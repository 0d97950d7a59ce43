// The editing engine's renders from the command line:
//   speed --factor F IN OUT, concat IN... OUT, effect --name NAME IN OUT,
//   place --position 0-8 (--text T | --image PICTURE) IN OUT, transition --type N IN OUT,
//   trim-audio --start S --end E IN OUT, trim-video --start S --end E IN OUT,
//   merge-video-audio --audio SOUND IN OUT.
// The engine renders into its own fixed file under a private Documents folder next to OUT;
// the finished file is then renamed to OUT (so OUT changes only when the render succeeded,
// and, with --overwrite, IN may be OUT).
#include <fcntl.h>
#include <stdio.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "engine/reel_constant.h"
#include "engine/reel_video_editor.h"
#include "media/asset.h"

namespace vf::cli {

namespace {

using engine::Failure;
using engine::ReelVideoEditor;
using engine::Success;

QString absolute(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath();
}

// The number an option holds; nothing after a usage error when it holds none.
std::optional<double> number(const Args& args, const char* option) {
    const std::string text = args.value(option).value_or("");
    const auto value = engine::toDouble(QString::fromStdString(text));
    if (!value) args.usageError("--" + std::string(option) + " takes a number, not '" + text + "'");
    return value;
}

// Renames the finished file over `target`, or to it only while nothing is there when
// --overwrite was not given (a file that appeared during the render is not replaced).
bool moveIntoPlace(const QString& finished, const QString& target, std::string* why) {
    const std::string from = finished.toStdString(), to = target.toStdString();
    if (overwriteAllowed() ? ::rename(from.c_str(), to.c_str()) == 0
                           : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    const int err = errno;
    *why = err == EEXIST ? to + " already exists; add --overwrite to replace it"
                         : "cannot move the result to " + to + ": " + std::strerror(err);
    return false;
}

// Runs one engine render into a private folder beside `out` and moves the result to `out`,
// under the shared rules (run_control.h): the folder goes with everything in it whether the
// render succeeded, failed or was interrupted.
int render(const char* command, const std::string& out,
           const std::function<void(ReelVideoEditor&, Success, Failure)>& start) {
    if (!mayWriteOutput(command, out)) return kOutputExistsExitCode;
    const QString target = absolute(out);
    QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/.videofilters-cli-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "videofilters-cli %s: cannot write next to %s\n", command, out.c_str());
        return 1;
    }
    ReelVideoEditor editor(work.path());
    return runRender(command, [&](RenderDone done) -> std::shared_ptr<media::RenderJob> {
        start(
            editor,
            [done, target](const QUrl& output) {
                std::string why;
                done(moveIntoPlace(output.toLocalFile(), target, &why), why);
            },
            [done](const std::optional<QString>& message) {
                done(false, message ? message->toStdString() : std::string("the render did not complete"));
            });
        return nullptr;  // the engine does not hand out its jobs: no progress line
    });
}

QUrl inputURL(const std::string& path) { return QUrl::fromLocalFile(absolute(path)); }

}  // namespace

int runSpeed(const Args& args) {
    const auto factor = number(args, "factor");
    if (!factor) return kUsageExitCode;
    const auto& files = args.args();
    return render("speed", files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.videoScaleAssetSpeed(inputURL(files[0]), *factor, std::move(s), std::move(f));
    });
}

int runConcat(const Args& args) {
    const auto& files = args.args();
    std::vector<std::shared_ptr<media::Asset>> assets;
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        auto asset = media::Asset::assetWithURL(inputURL(files[i]));
        if (!asset->isReadable()) {
            std::fprintf(stderr, "videofilters-cli concat: %s: %s\n", files[i].c_str(),
                         asset->error().localizedDescription.c_str());
            return 1;
        }
        assets.push_back(std::move(asset));
    }
    return render("concat", files.back(), [&](ReelVideoEditor& e, Success s, Failure f) {
        e.mergeTwoVideosArry(assets, std::move(s), std::move(f));
    });
}

int runEffect(const Args& args) {
    const auto& files = args.args();
    const QString name = QString::fromStdString(*args.value("name"));
    return render("effect", files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.addfiltertoVideo(name, inputURL(files[0]), std::move(s), std::move(f));
    });
}

int runPlace(const Args& args) {
    const auto position = number(args, "position");
    if (!position) return kUsageExitCode;
    if (*position != std::floor(*position) || *position < 0 || *position > 8)
        return args.usageError("--position takes a whole number from 0 to 8");
    if (args.isSet("text") == args.isSet("image")) return args.usageError("give either --text or --image");
    const auto& files = args.args();
    const QString caption = QString::fromStdString(args.value("text").value_or(""));
    const QString image = QString::fromStdString(args.value("image").value_or(""));
    // The image is a picture file (PNG or JPEG), or else a picture of the app's bundle by name
    // (such as "b_1").
    if (!image.isEmpty() && QFileInfo(image).isFile()) {
        const QImage picture(image);
        if (picture.isNull()) {
            std::fprintf(stderr, "videofilters-cli place: %s: not a picture that can be read (PNG or JPEG)\n",
                         qPrintable(image));
            return 1;
        }
        return render("place", files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
            e.addStickerImagetoVideo(inputURL(files[0]), picture, int(*position), std::move(s), std::move(f));
        });
    }
    return render("place", files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.addStickerorTexttoVideo(inputURL(files[0]), caption, image, int(*position), std::move(s),
                                  std::move(f));
    });
}

int runTransition(const Args& args) {
    const auto type = number(args, "type");
    if (!type) return kUsageExitCode;
    if (*type != std::floor(*type) || std::abs(*type) > 1e6)
        return args.usageError("--type takes a whole number (0-6)");
    const auto& files = args.args();
    return render("transition", files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.transitionAnimation(inputURL(files[0]), int(*type), std::move(s), std::move(f));
    });
}

int runTrimAudio(const Args& args) {
    const auto start = number(args, "start");
    if (!start) return kUsageExitCode;
    const auto end = number(args, "end");
    if (!end) return kUsageExitCode;
    const auto& files = args.args();
    return render("trim-audio", files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.trimAudio(inputURL(files[0]), *start, *end, std::move(s), std::move(f));
    });
}

int runTrimVideo(const Args& args) {
    const auto start = number(args, "start");
    if (!start) return kUsageExitCode;
    const auto end = number(args, "end");
    if (!end) return kUsageExitCode;
    if (*start < 0 || *end <= *start) return args.usageError("--end must come after --start, both 0 or more");
    const auto& files = args.args();
    return render("trim-video", files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.trimVideo(inputURL(files[0]), *start, *end, std::move(s), std::move(f));
    });
}

int runMergeVideoAudio(const Args& args) {
    const auto& files = args.args();
    const QUrl sound = inputURL(*args.value("audio"));
    return render("merge-video-audio", files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.mergeVideoWithAudio(inputURL(files[0]), sound, std::move(s), std::move(f));
    });
}

}  // namespace vf::cli
