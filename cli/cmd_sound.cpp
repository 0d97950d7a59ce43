// videofilters-cli replace-audio / extract-audio / burn-in: the editor's sound renders from
// the command line.
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

#include "cli/commands.h"
#include "cli/run_control.h"
#include "editor/render/sound_renders.h"

namespace vf::cli {

namespace {

QString absolute(const std::string& path) { return QFileInfo(QString::fromStdString(path)).absoluteFilePath(); }
QUrl fileUrl(const std::string& path) { return QUrl::fromLocalFile(absolute(path)); }

// Splits `--option VALUE` from the positional arguments; false on a dangling or unknown option.
bool parse(const Args& args, const std::string& option, std::string* value, std::vector<std::string>* files) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (!option.empty() && args[i] == option) {
            if (i + 1 >= args.size()) return false;
            *value = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return false;
        } else {
            files->push_back(args[i]);
        }
    }
    return option.empty() || !value->empty();
}

// Runs one of the editor's sound renders under the shared rules (run_control.h).
int runSoundRender(const char* command, const std::string& out,
                   const std::function<std::shared_ptr<media::RenderJob>(editor::SoundRenderCompletion)>& start) {
    if (!mayWriteOutput(command, out)) return kOutputExistsExitCode;
    return runRender(command, [&](RenderDone done) {
        return start([done](const media::RenderOutcome& outcome) { done(outcome.succeeded(), outcome.message()); });
    });
}

int usage(const char* text) {
    std::fprintf(stderr, "Usage: videofilters-cli %s\n", text);
    return 2;
}

}  // namespace

int runReplaceAudio(const Args& args) {
    std::string song;
    std::vector<std::string> files;
    if (!parse(args, "--music", &song, &files) || files.size() != 2) return usage("replace-audio --music SONG IN OUT");
    return runSoundRender("replace-audio", files[1], [&](editor::SoundRenderCompletion done) {
        return editor::mergeAudio(fileUrl(song), fileUrl(files[0]), absolute(files[1]), std::move(done));
    });
}

int runExtractAudio(const Args& args) {
    std::string unused;
    std::vector<std::string> files;
    if (!parse(args, "", &unused, &files) || files.size() != 2) return usage("extract-audio IN OUT.m4a");
    return runSoundRender("extract-audio", files[1], [&](editor::SoundRenderCompletion done) {
        return editor::getAudioFromVideo(fileUrl(files[0]), absolute(files[1]), std::move(done));
    });
}

int runBurnIn(const Args& args) {
    std::string picture;
    std::vector<std::string> files;
    if (!parse(args, "--overlay", &picture, &files) || files.size() != 2) {
        return usage("burn-in --overlay PICTURE IN OUT");
    }
    const QImage overlay(absolute(picture));
    if (overlay.isNull()) {
        std::fprintf(stderr, "videofilters-cli burn-in: %s: not a picture that can be read\n", picture.c_str());
        return 1;
    }
    QTemporaryDir work;  // the extracted sound, gone afterwards
    if (!work.isValid()) {
        std::fprintf(stderr, "videofilters-cli burn-in: no temporary folder\n");
        return 1;
    }
    return runSoundRender("burn-in", files[1], [&](editor::SoundRenderCompletion done) {
        return editor::burnInOverlay(fileUrl(files[0]), overlay, absolute(files[1]),
                                     work.filePath("FinalVideo.m4a"), std::move(done));
    });
}

}  // namespace vf::cli
