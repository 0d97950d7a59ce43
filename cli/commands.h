#pragma once
// Subcommands of videofilters-cli. Each takes its command line, already read against its
// description (command_table.cpp), and returns the process exit code (0 on success; a message
// on standard error otherwise).
#include <memory>
#include <string>
#include <vector>

namespace vf::media {
class ExportSession;
}

namespace vf::cli {

class Invocation;
using Args = Invocation;

int runProbe(const Args& args);
int runExport(const Args& args);
int runTrim(const Args& args);
int runCrop(const Args& args);
int runColourFilter(const Args& args);
int runImageFilter(const Args& args);
int runLibrary(const Args& args);
int runReplaceAudio(const Args& args);
int runExtractAudio(const Args& args);
int runBurnIn(const Args& args);
// The Magic tool's GIF overlay (cmd_gif_overlay.cpp).
int runGifOverlay(const Args& args);
// The editing engine's renders (cmd_engine.cpp).
int runSpeed(const Args& args);
int runConcat(const Args& args);
int runEffect(const Args& args);
int runPlace(const Args& args);
int runTransition(const Args& args);
int runTrimAudio(const Args& args);
int runTrimVideo(const Args& args);
int runMergeVideoAudio(const Args& args);
// The picture of a movie at a time, upright (cmd_thumbnail.cpp).
int runThumbnail(const Args& args);
// The manual page of every command.
int runManualPage(const Args& args);

// Runs a configured export under the rules of run_control.h (an existing output refused without
// --overwrite; Ctrl-C cancels, removes the partial file and gives the interrupted exit code),
// with a progress line on a terminal. `command` names the subcommand in messages.
int runExportSession(const std::shared_ptr<media::ExportSession>& session, const char* command);

}  // namespace vf::cli
