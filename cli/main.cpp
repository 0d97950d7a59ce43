#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "media/library_log.h"
#include "platform/log.h"

int main(int argc, char** argv) {
    // FFmpeg's own lines go to the app's log file with the file they concern; the terminal
    // gets the command's message.
    vf::media::setLibraryLogSink([](const std::string& line) { vf::platform::logFileMessage(QString::fromStdString(line)); });
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(vf::cli::programHelp().c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? vf::cli::kUsageExitCode : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("videofilters-cli %s\n", VF_VERSION);
        return 0;
    }
    const vf::cli::CommandDescription* desc = vf::cli::findCommand(argv[1]);
    if (!desc) {
        std::fprintf(stderr, "videofilters-cli: unknown command '%s'\nRun 'videofilters-cli --help' for the commands.\n",
                     argv[1]);
        return vf::cli::kUsageExitCode;
    }
    bool helpAsked = false;
    const auto invocation = vf::cli::Invocation::parse(*desc, std::vector<std::string>(argv + 2, argv + argc), &helpAsked);
    if (helpAsked) {
        std::fputs(vf::cli::commandHelp(*desc).c_str(), stdout);
        return 0;
    }
    if (!invocation) return vf::cli::kUsageExitCode;
    if (desc->writes) {
        // From the start, before anything is written: an interrupt is only recorded, and
        // the command cancels its work and cleans up.
        vf::cli::catchInterrupts();
        vf::cli::setOverwriteAllowed(invocation->isSet("overwrite"));
    }
    int qtArgc = 1;
    if (!desc->draws) {
        // Probing and exporting movies need only Qt's core: starting its GUI side (platform
        // plugin, fonts) would add a tenth of a second to every run.
        QCoreApplication app(qtArgc, argv);
        return desc->run(*invocation);
    }
    // Images, fonts and text drawing need a GUI application object, but never a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(qtArgc, argv);
    return desc->run(*invocation);
}

namespace vf::cli {

int runManualPage(const Args&) {
    std::fputs(manualPage(VF_VERSION).c_str(), stdout);
    return 0;
}

}  // namespace vf::cli
