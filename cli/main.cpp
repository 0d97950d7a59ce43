#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/run_control.h"

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const vf::cli::Args&);
    bool draws;   // needs Qt's GUI side (images, fonts, text), not just its core
    bool writes;  // writes OUT: takes --overwrite, and stops cleanly on Ctrl-C and SIGTERM
};

constexpr Command kCommands[] = {
    {"probe", "probe FILE", vf::cli::runProbe, false, false},
    {"export", "export --preset highest|medium|m4a|passthrough --type mov|mp4|m4a [--range START:END] IN OUT",
     vf::cli::runExport, false, true},
    {"trim", "trim --start SECONDS --end SECONDS IN OUT", vf::cli::runTrim, false, true},
    {"crop", "crop --rect X,Y,W,H IN OUT", vf::cli::runCrop, true, true},
    {"colour-filter", "colour-filter --tag N IN OUT", vf::cli::runColourFilter, true, true},
    {"image-filter", "image-filter NAME|--contact-sheet IN.png OUT.png", vf::cli::runImageFilter, true, true},
    {"replace-audio", "replace-audio --music SONG IN OUT", vf::cli::runReplaceAudio, false, true},
    {"extract-audio", "extract-audio IN OUT.m4a", vf::cli::runExtractAudio, false, true},
    {"burn-in", "burn-in --overlay PICTURE IN OUT", vf::cli::runBurnIn, true, true},
    {"gif-overlay", "gif-overlay --gif FILE IN OUT", vf::cli::runGifOverlay, true, true},
    {"speed", "speed --factor F IN OUT", vf::cli::runSpeed, true, true},
    {"concat", "concat IN... OUT", vf::cli::runConcat, true, true},
    {"effect", "effect --name NAME IN OUT", vf::cli::runEffect, true, true},
    {"place", "place --position 0-8 (--text T | --image PICTURE) IN OUT", vf::cli::runPlace, true, true},
    {"transition", "transition --type N IN OUT", vf::cli::runTransition, true, true},
    {"trim-audio", "trim-audio --start S --end E IN OUT", vf::cli::runTrimAudio, true, true},
    {"library", "library import FILE | list | check | access [allow|deny|reset]", vf::cli::runLibrary, false, false},
};

void printHelp(FILE* to) {
    std::fprintf(to, "Usage: videofilters-cli COMMAND [ARGS]\n\nCommands:\n");
    for (const auto& c : kCommands) std::fprintf(to, "  %s\n", c.usage);
    std::fprintf(to,
                 "\nOptions:\n"
                 "  --overwrite  (commands that write OUT) replace an OUT that exists, once the command has\n"
                 "               succeeded; without it such an OUT is refused (exit 1)\n"
                 "  --help       show this help\n"
                 "  --version    show the version\n"
                 "\nCtrl-C or SIGTERM stops a command: what it had half written is removed (exit 130).\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("videofilters-cli %s\n", VF_VERSION);
        return 0;
    }
    const std::string name = argv[1];
    vf::cli::Args args(argv + 2, argv + argc);
    int qtArgc = 1;
    for (const auto& c : kCommands) {
        if (name != c.name) continue;
        if (c.writes) {
            // From the start, before anything is written: an interrupt is only recorded, and
            // the command cancels its work and cleans up.
            vf::cli::catchInterrupts();
            vf::cli::setOverwriteAllowed(vf::cli::takeOverwriteOption(args));
        }
        if (!c.draws) {
            // Probing and exporting movies need only Qt's core: starting its GUI side (platform
            // plugin, fonts) would add a tenth of a second to every run.
            QCoreApplication app(qtArgc, argv);
            return c.run(args);
        }
        // Images, fonts and text drawing need a GUI application object, but never a display.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(qtArgc, argv);
        return c.run(args);
    }
    std::fprintf(stderr, "videofilters-cli: unknown command '%s'\n\n", name.c_str());
    printHelp(stderr);
    return 2;
}
