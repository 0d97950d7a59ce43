// videofilters-cli crop --rect X,Y,W,H IN OUT: the Ratio tool's crop export from the command line.
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "editor/render/crop_export.h"

namespace vf::cli {

namespace {

// Turns the text X,Y,W,H into a rectangle and exports that part of the picture for the movie's
// whole length. The rectangle, the output name and the input are checked in that order, before
// runRender is reached. The asset opened for the readability check is the one the export uses.
bool parseRect(const std::string& text, QRectF* rect) {
    const QStringList parts = QString::fromStdString(text).split(',');
    if (parts.size() != 4) return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Spaces round a number are dropped, so "0, 0, 640, 360" is accepted, while an empty part,
        // as in "0,,640,360", fails.
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok) return false;
    }
    *rect = QRectF(v[0], v[1], v[2], v[3]);
    // The rectangle is already written when this test fails, so the caller must go by the result:
    // 0,0,640,0 parses but is refused for its height.
    return rect->width() > 0 && rect->height() > 0 && rect->x() >= 0 && rect->y() >= 0;
}

}  // namespace

int runCrop(const Args& args) {
    QRectF rect;
    if (!parseRect(*args.value("rect"), &rect))
        return args.usageError("--rect takes X,Y,W,H with a positive width and height");
    const std::vector<std::string>& files = args.args();
    if (args.refusesMovieName(files[1])) return kUsageExitCode;
    if (!mayWriteOutput("crop", files[1])) return kOutputExistsExitCode;
    const QString in = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath();
    const QString out = QFileInfo(QString::fromStdString(files[1])).absoluteFilePath();
    auto asset = media::Asset::assetWithURL(QUrl::fromLocalFile(in));
    if (!asset->isReadable()) {
        std::fprintf(stderr, "videofilters-cli crop: %s: %s\n", files[0].c_str(),
                     asset->error().localizedDescription.c_str());
        return 1;
    }
    return runRender("crop", [&](RenderDone done) {
        return editor::applyCropToVideoWithAsset(
            asset, rect, media::TimeRange::make(media::Time::zero(), asset->duration()), QUrl::fromLocalFile(out),
            nullptr, [done](bool success, std::optional<media::MediaError> error, QUrl) {
                // Failure without an error is reported as a cancelled export.
                done(success, error ? error->localizedDescription : std::string("the export was cancelled"));
            });
    });
}

}  // namespace vf::cli
