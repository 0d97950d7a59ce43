// videofilters-cli colour-filter --tag N IN OUT: the filter panel's colour filter render from
// the command line.
#include <QFileInfo>

#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "editor/render/colour_filter_render.h"

namespace vf::cli {

// Checks the tag and then the output file before any work starts, and hands the render to
// runRender, whose result is the exit code. The tag option and both file names must be present by
// now, as they are used without a test. The outcome comes back through done.
int runColourFilter(const Args& args) {
    bool isNumber = false;
    const int tag = QString::fromStdString(*args.value("tag")).toInt(&isNumber);
    if (!isNumber || !editor::isColourFilterTag(tag))
        return args.usageError("'" + *args.value("tag") + "' is not a colour filter tag (1000 to 1016)");
    const std::vector<std::string>& files = args.args();
    if (args.refusesMovieName(files[1])) return kUsageExitCode;
    if (!mayWriteOutput("colour-filter", files[1])) return kOutputExistsExitCode;
    const QString in = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath();
    const QString out = QFileInfo(QString::fromStdString(files[1])).absoluteFilePath();
    return runRender("colour-filter", [&](RenderDone done) {
        auto job = editor::applyFiltersToVideo(tag, in, out, [done](const media::RenderOutcome& outcome) {
            done(outcome.succeeded(), outcome.message());
        });
        // A null job is a render that never began, so the failure is reported here.
        if (!job) done(false, "the render could not be started");
        return job;
    });
}

}  // namespace vf::cli
