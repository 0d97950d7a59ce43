// videofilters-cli thumbnail [--time S] IN OUT.png: the picture of a movie at a time, upright
// (the track's turn applied), as the engine's thumbnails and the picker's are grabbed.
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "media/asset.h"
#include "media/image_generator.h"

namespace vf::cli {

int runThumbnail(const Args& args) {
    double seconds = 0;
    if (const auto text = args.value("time")) {
        bool ok = false;
        seconds = QString::fromStdString(*text).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0)
            return args.usageError("--time wants a time in seconds, 0 or more");
    }
    const std::string& in = args.args()[0];
    const std::string& out = args.args()[1];
    if (!mayWriteOutput("thumbnail", out)) return kOutputExistsExitCode;
    auto asset = media::Asset::open(QFileInfo(QString::fromStdString(in)).absoluteFilePath().toStdString());
    if (!asset->isReadable()) {
        std::fprintf(stderr, "videofilters-cli thumbnail: %s: %s\n", in.c_str(),
                     asset->error().localizedDescription.c_str());
        return 1;
    }
    media::ImageGenerator generator(asset);
    generator.setAppliesPreferredTrackTransform(true);
    media::MediaError error;
    const QImage picture = generator.copyImageAtTime(media::Time::makeWithSeconds(seconds, 600), nullptr, &error);
    if (picture.isNull()) {
        std::fprintf(stderr, "videofilters-cli thumbnail: %s: %s\n", in.c_str(), error.localizedDescription.c_str());
        return 1;
    }
    // Written beside OUT and renamed over it, so an existing OUT changes only on success.
    const QString path = QString::fromStdString(out);
    QSaveFile file(path);
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    const bool written =
        file.open(QIODevice::WriteOnly) && picture.save(&file, format.isEmpty() ? "png" : format.constData());
    if (interruptSignal()) return finishRun("thumbnail", false, {});
    if (!written || !file.commit()) {
        std::fprintf(stderr, "videofilters-cli thumbnail: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vf::cli
