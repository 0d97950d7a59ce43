// The editing engine's renders from the command line:
//   speed --factor F IN OUT, concat IN... OUT, effect --name NAME IN OUT,
//   place --position 0-8 (--text T | --image PICTURE) IN OUT, transition --type N IN OUT,
//   trim-audio --start S --end E IN OUT.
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

// Reads "--name VALUE" options and the remaining file names.
struct Parsed {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> files;
    std::optional<std::string> get(const std::string& name) const {
        for (const auto& [key, value] : options) {
            if (key == name) return value;
        }
        return std::nullopt;
    }
};

bool parse(const Args& args, const std::vector<std::string>& names, Parsed* parsed, const char* command) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            bool known = false;
            for (const auto& n : names) known = known || n == a;
            if (!known || i + 1 >= args.size()) {
                std::fprintf(stderr, "videofilters-cli %s: %s %s\n", command,
                             known ? "missing value for" : "unknown option", a.c_str());
                return false;
            }
            parsed->options.emplace_back(a, args[++i]);
        } else {
            parsed->files.push_back(a);
        }
    }
    return true;
}

std::optional<double> number(const Parsed& parsed, const std::string& name, const char* command) {
    const auto text = parsed.get(name);
    if (!text) {
        std::fprintf(stderr, "videofilters-cli %s: %s is required\n", command, name.c_str());
        return std::nullopt;
    }
    const auto value = engine::toDouble(QString::fromStdString(*text));
    if (!value)
        std::fprintf(stderr, "videofilters-cli %s: %s takes a number, not '%s'\n", command, name.c_str(),
                     text->c_str());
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

int usage(const char* text) {
    std::fprintf(stderr, "Usage: videofilters-cli %s\n", text);
    return 2;
}

QUrl inputURL(const std::string& path) { return QUrl::fromLocalFile(absolute(path)); }

}  // namespace

int runSpeed(const Args& args) {
    Parsed p;
    if (!parse(args, {"--factor"}, &p, "speed") || p.files.size() != 2)
        return usage("speed --factor F IN OUT");
    const auto factor = number(p, "--factor", "speed");
    if (!factor) return 2;
    return render("speed", p.files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.videoScaleAssetSpeed(inputURL(p.files[0]), *factor, std::move(s), std::move(f));
    });
}

int runConcat(const Args& args) {
    if (args.size() < 2) return usage("concat IN... OUT");
    std::vector<std::shared_ptr<media::Asset>> assets;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        auto asset = media::Asset::assetWithURL(inputURL(args[i]));
        if (!asset->isReadable()) {
            std::fprintf(stderr, "videofilters-cli concat: %s: %s\n", args[i].c_str(),
                         asset->error().localizedDescription.c_str());
            return 1;
        }
        assets.push_back(std::move(asset));
    }
    return render("concat", args.back(), [&](ReelVideoEditor& e, Success s, Failure f) {
        e.mergeTwoVideosArry(assets, std::move(s), std::move(f));
    });
}

int runEffect(const Args& args) {
    Parsed p;
    if (!parse(args, {"--name"}, &p, "effect") || p.files.size() != 2 || !p.get("--name"))
        return usage("effect --name NAME IN OUT");
    return render("effect", p.files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.addfiltertoVideo(QString::fromStdString(*p.get("--name")), inputURL(p.files[0]), std::move(s),
                           std::move(f));
    });
}

int runPlace(const Args& args) {
    Parsed p;
    const char* text = "place --position 0-8 (--text T | --image PICTURE) IN OUT";
    if (!parse(args, {"--position", "--text", "--image"}, &p, "place") || p.files.size() != 2)
        return usage(text);
    const auto position = number(p, "--position", "place");
    if (!position) return 2;
    if (*position != std::floor(*position) || *position < 0 || *position > 8) {
        std::fprintf(stderr, "videofilters-cli place: --position takes a whole number from 0 to 8\n");
        return 2;
    }
    if (p.get("--text").has_value() == p.get("--image").has_value()) return usage(text);
    const QString caption = QString::fromStdString(p.get("--text").value_or(""));
    const QString image = QString::fromStdString(p.get("--image").value_or(""));
    // The image is a picture file (PNG or JPEG), or else a picture of the app's bundle by name
    // (such as "b_1").
    if (!image.isEmpty() && QFileInfo(image).isFile()) {
        const QImage picture(image);
        if (picture.isNull()) {
            std::fprintf(stderr, "videofilters-cli place: %s: not a picture that can be read (PNG or JPEG)\n",
                         p.get("--image")->c_str());
            return 1;
        }
        return render("place", p.files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
            e.addStickerImagetoVideo(inputURL(p.files[0]), picture, int(*position), std::move(s), std::move(f));
        });
    }
    return render("place", p.files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.addStickerorTexttoVideo(inputURL(p.files[0]), caption, image, int(*position), std::move(s),
                                  std::move(f));
    });
}

int runTransition(const Args& args) {
    Parsed p;
    if (!parse(args, {"--type"}, &p, "transition") || p.files.size() != 2)
        return usage("transition --type N IN OUT");
    const auto type = number(p, "--type", "transition");
    if (!type) return 2;
    if (*type != std::floor(*type) || std::abs(*type) > 1e6) {
        std::fprintf(stderr, "videofilters-cli transition: --type takes a whole number (0-6)\n");
        return 2;
    }
    return render("transition", p.files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.transitionAnimation(inputURL(p.files[0]), int(*type), std::move(s), std::move(f));
    });
}

int runTrimAudio(const Args& args) {
    Parsed p;
    if (!parse(args, {"--start", "--end"}, &p, "trim-audio") || p.files.size() != 2)
        return usage("trim-audio --start S --end E IN OUT");
    const auto start = number(p, "--start", "trim-audio");
    const auto end = number(p, "--end", "trim-audio");
    if (!start || !end) return 2;
    return render("trim-audio", p.files[1], [&](ReelVideoEditor& e, Success s, Failure f) {
        e.trimAudio(inputURL(p.files[0]), *start, *end, std::move(s), std::move(f));
    });
}

}  // namespace vf::cli
