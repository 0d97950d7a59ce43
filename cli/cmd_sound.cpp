// videofilters-cli replace-audio / extract-audio / burn-in: the editor's sound renders from
// the command line.
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "editor/render/sound_renders.h"

namespace vf::cli {

namespace {

// Resolves a relative path against the current folder without needing the file to exist, so it
// serves for OUT as well as for inputs.
QString absolute(const std::string& path) { return QFileInfo(QString::fromStdString(path)).absoluteFilePath(); }
// The path is made absolute first because a file URL built from a relative path would itself be
// relative.
QUrl fileUrl(const std::string& path) { return QUrl::fromLocalFile(absolute(path)); }

// Runs one of the editor's sound renders under the shared rules (run_control.h).
int runSoundRender(const char* command, const std::string& out,
                   const std::function<std::shared_ptr<media::RenderJob>(editor::SoundRenderCompletion)>& start) {
    // This comes before the render is started, so a refused OUT costs no work.
    if (!mayWriteOutput(command, out)) return kOutputExistsExitCode;
    // runRender wants a success flag and a message, while the editor reports a RenderOutcome; the
    // inner lambda translates. It holds its own copy of done, because it may be called after this
    // callback has returned the job.
    return runRender(command, [&](RenderDone done) {
        return start([done](const media::RenderOutcome& outcome) { done(outcome.succeeded(), outcome.message()); });
    });
}

}  // namespace

// Both the dereferenced --music value and files[1] are used unchecked: the command's description
// has to mark the option required and demand two arguments, which Invocation::parse then enforces.
int runReplaceAudio(const Args& args) {
    const std::string song = *args.value("music");
    const std::vector<std::string>& files = args.args();
    // The usage error has already been printed when this returns true, so only the exit code is
    // left to give.
    if (args.refusesMovieName(files[1])) return kUsageExitCode;
    return runSoundRender("replace-audio", files[1], [&](editor::SoundRenderCompletion done) {
        return editor::mergeAudio(fileUrl(song), fileUrl(files[0]), absolute(files[1]), std::move(done));
    });
}

int runExtractAudio(const Args& args) {
    const std::vector<std::string>& files = args.args();
    return runSoundRender("extract-audio", files[1], [&](editor::SoundRenderCompletion done) {
        return editor::getAudioFromVideo(fileUrl(files[0]), absolute(files[1]), std::move(done));
    });
}

int runBurnIn(const Args& args) {
    const std::string picture = *args.value("overlay");
    const std::vector<std::string>& files = args.args();
    // QImage is null both for a missing file and for one it cannot decode, so the one test below
    // covers both, before any folder is made or render started.
    const QImage overlay(absolute(picture));
    if (overlay.isNull()) {
        std::fprintf(stderr, "videofilters-cli burn-in: %s: not a picture that can be read\n", picture.c_str());
        return 1;
    }
    // The destructor deletes the folder with all it holds. It therefore lives in this function and
    // not in the callback below, where it would vanish as soon as burnInOverlay handed back its
    // job.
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
