// The editing engine's renders from the command line:
//   speed --factor F IN OUT, concat IN... OUT, effect --name NAME IN OUT,
//   place --position 0-8 (--text T | --image PICTURE) IN OUT, transition --type N IN OUT,
//   trim-audio --start S --end E IN OUT.
// The engine renders into its own fixed file under a private Documents folder next to OUT;
// the finished file is then renamed to OUT (so OUT changes only when the render succeeded,
// and IN may be OUT).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "cli/commands.h"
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

// Runs one engine render into a private folder beside `out` and moves the result to `out`.
int render(const char* command, const std::string& out,
           const std::function<void(ReelVideoEditor&, Success, Failure)>& start) {
    const QString target = absolute(out);
    QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/.videofilters-cli-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "videofilters-cli %s: cannot write next to %s\n", command, out.c_str());
        return 1;
    }
    ReelVideoEditor editor(work.path());
    int exitCode = 1;
    start(
        editor,
        [&](const QUrl& output) {
            std::error_code ec;
            std::filesystem::rename(output.toLocalFile().toStdString(), target.toStdString(), ec);
            if (ec) {
                std::fprintf(stderr, "videofilters-cli %s: cannot move the result to %s: %s\n", command,
                             out.c_str(), ec.message().c_str());
            } else {
                exitCode = 0;
            }
            QCoreApplication::exit(exitCode);
        },
        [&](const std::optional<QString>& message) {
            std::fprintf(stderr, "videofilters-cli %s: %s\n", command,
                         message ? message->toUtf8().constData() : "the render did not complete");
            QCoreApplication::exit(1);
        });
    QCoreApplication::exec();
    return exitCode;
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
    // The image is a picture of the app's bundle (a name such as "b_1") or a picture file.
    const QString caption = QString::fromStdString(p.get("--text").value_or(""));
    const QString image = QString::fromStdString(p.get("--image").value_or(""));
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
