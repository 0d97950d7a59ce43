// videofilters-cli crop --rect X,Y,W,H IN OUT: the Ratio tool's crop export from the command line.
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "cli/commands.h"
#include "cli/run_control.h"
#include "editor/render/crop_export.h"

namespace vf::cli {

namespace {

bool parseRect(const std::string& text, QRectF* rect) {
    const QStringList parts = QString::fromStdString(text).split(',');
    if (parts.size() != 4) return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok) return false;
    }
    *rect = QRectF(v[0], v[1], v[2], v[3]);
    return rect->width() > 0 && rect->height() > 0 && rect->x() >= 0 && rect->y() >= 0;
}

}  // namespace

int runCrop(const Args& args) {
    QRectF rect;
    std::vector<std::string> files;
    bool haveRect = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--rect" && i + 1 < args.size()) {
            haveRect = parseRect(args[++i], &rect);
            if (!haveRect) {
                std::fprintf(stderr, "videofilters-cli crop: --rect takes X,Y,W,H with a positive width and height\n");
                return 2;
            }
        } else {
            files.push_back(args[i]);
        }
    }
    if (!haveRect || files.size() != 2) {
        std::fprintf(stderr, "Usage: videofilters-cli crop --rect X,Y,W,H IN OUT\n");
        return 2;
    }
    const QString in = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath();
    const QString out = QFileInfo(QString::fromStdString(files[1])).absoluteFilePath();
    auto asset = media::Asset::assetWithURL(QUrl::fromLocalFile(in));
    if (!asset->isReadable()) {
        std::fprintf(stderr, "videofilters-cli crop: %s: %s\n", files[0].c_str(),
                     asset->error().localizedDescription.c_str());
        return 1;
    }
    catchInterrupts();
    if (interruptSignal()) return interruptedExitCode();
    int exitCode = 1;
    ProgressLine progressLine;
    auto job = editor::applyCropToVideoWithAsset(
        asset, rect, media::TimeRange::make(media::Time::zero(), asset->duration()), QUrl::fromLocalFile(out), nullptr,
        [&](bool success, std::optional<media::MediaError> error, QUrl) {
            if (success) progressLine.show(1.0f);
            progressLine.end();
            if (!success && interruptSignal()) {
                std::fprintf(stderr, "videofilters-cli crop: interrupted; the output was left as it was\n");
                exitCode = interruptedExitCode();
            } else if (!success) {
                std::fprintf(stderr, "videofilters-cli crop: %s\n",
                             error ? error->localizedDescription.c_str() : "the export was cancelled");
                exitCode = 1;
            } else {
                exitCode = 0;
            }
            QCoreApplication::exit(exitCode);
        });
    // Progress on a terminal, and Ctrl-C: cancel the export; its completion then ends the loop.
    QTimer poll;
    bool cancelled = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!job) return;
        if (interruptSignal() && !cancelled) {
            cancelled = true;
            // Returns once the render has stopped and removed its partial file.
            media::RenderRunner::shared().cancelAll();
        }
        if (!cancelled) progressLine.show(job->progress());
    });
    poll.start(100);
    QCoreApplication::exec();
    return exitCode;
}

}  // namespace vf::cli
