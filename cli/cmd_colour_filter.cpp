// videofilters-cli colour-filter --tag N IN OUT: the filter panel's colour filter render from
// the command line.
#include <QFileInfo>

#include <cstdio>

#include "cli/commands.h"
#include "cli/run_control.h"
#include "editor/render/colour_filter_render.h"

namespace vf::cli {

int runColourFilter(const Args& args) {
    int tag = 0;
    bool haveTag = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--tag" && i + 1 < args.size()) {
            bool ok = false;
            tag = QString::fromStdString(args[++i]).toInt(&ok);
            haveTag = ok;
        } else {
            files.push_back(args[i]);
        }
    }
    if (!haveTag || files.size() != 2) {
        std::fprintf(stderr, "Usage: videofilters-cli colour-filter --tag N IN OUT   (N from 1000 to 1016)\n");
        return 2;
    }
    if (!editor::isColourFilterTag(tag)) {
        std::fprintf(stderr, "videofilters-cli colour-filter: %d is not a colour filter tag (1000 to 1016)\n", tag);
        return 2;
    }
    if (!mayWriteOutput("colour-filter", files[1])) return kOutputExistsExitCode;
    const QString in = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath();
    const QString out = QFileInfo(QString::fromStdString(files[1])).absoluteFilePath();
    return runRender("colour-filter", [&](RenderDone done) {
        auto job = editor::applyFiltersToVideo(tag, in, out, [done](const media::RenderOutcome& outcome) {
            done(outcome.succeeded(), outcome.message());
        });
        if (!job) done(false, "the render could not be started");
        return job;
    });
}

}  // namespace vf::cli
