// videofilters-cli gif-overlay --gif FILE IN OUT: the Magic tool's GIF overlay render from the
// command line. FILE is a GIF file, or the name of one of the app's GIFs ("gif_3.gif").
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "editor/render/gif_overlay.h"

namespace vf::cli {

namespace {

// A file on disk first; else a bundle name "gif_N.gif" (or "gif_N").
QString resolveGif(const std::string& name) {
    const QString given = QString::fromStdString(name);
    if (QFileInfo(given).isFile()) return QFileInfo(given).absoluteFilePath();
    static const QRegularExpression bundled(QStringLiteral("^gif_(\\d{1,2})(\\.gif)?$"));
    const auto match = bundled.match(given);
    return match.hasMatch() ? editor::gifResourcePath(match.captured(1).toInt()) : QString();
}

}  // namespace

int runGifOverlay(const Args& args) {
    const std::string gifName = *args.value("gif");
    if (gifName.empty()) return args.usageError("--gif wants a file or a GIF's name");
    const std::vector<std::string>& files = args.args();
    if (!mayWriteOutput("gif-overlay", files[1])) return kOutputExistsExitCode;
    const QString gif = resolveGif(gifName);
    if (gif.isEmpty()) {
        std::fprintf(stderr, "videofilters-cli gif-overlay: %s: no such file, nor one of the app's GIFs (gif_1.gif to gif_10.gif)\n",
                     gifName.c_str());
        return 1;
    }
    const QString in = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath();
    const QString out = QFileInfo(QString::fromStdString(files[1])).absoluteFilePath();
    return runRender("gif-overlay", [&](RenderDone done) {
        return editor::mixVideoAsset(QUrl::fromLocalFile(in), gif, out, [done](const media::RenderOutcome& outcome) {
            done(outcome.succeeded(), outcome.message());
        });
    });
}

}  // namespace vf::cli
