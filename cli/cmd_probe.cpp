// videofilters-cli probe FILE: what the media layer reads from a movie, as JSON.
#include <cmath>
#include <cstdio>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "media/asset.h"
#include "media/orientation.h"

namespace vf::cli {
namespace {

// JSON has no number for NaN or infinity, so a time whose seconds are not finite goes out as null,
// and a reader can tell it from a real 0.
QJsonValue seconds(const media::Time& t) {
    const double s = t.seconds();
    return std::isfinite(s) ? QJsonValue(s) : QJsonValue(QJsonValue::Null);
}

}  // namespace

int runProbe(const Args& args) {
    auto asset = media::Asset::open(args.args()[0]);
    // An unreadable movie ends here with exit 1. The JSON is printed in one go at the very end, so
    // standard output stays empty in that case.
    if (!asset->isReadable()) {
        std::fprintf(stderr, "videofilters-cli: %s\n", asset->error().localizedDescription.c_str());
        return 1;
    }
    QJsonObject root;
    root["duration"] = seconds(asset->duration());
    root["timescale"] = asset->duration().timescale;
    QJsonArray tracks;
    for (const auto& track : asset->tracks()) {
        // Dropping Other here is what lets the two-way test below call whatever is not video
        // "audio".
        if (track.mediaType() == media::MediaType::Other) continue;
        QJsonObject t;
        const bool video = track.mediaType() == media::MediaType::Video;
        t["type"] = video ? "video" : "audio";
        t["trackID"] = track.trackID();
        t["codec"] = QString::fromStdString(track.info().codecName);
        if (video) {
            t["naturalSize"] = QJsonArray{track.naturalSize().width(), track.naturalSize().height()};
            const media::AffineTransform m = track.preferredTransform();
            // The matrix is written as six plain numbers in the order a, b, c, d, tx, ty; the
            // identity reads [1, 0, 0, 1, 0, 0].
            t["preferredTransform"] = QJsonArray{m.a, m.b, m.c, m.d, m.tx, m.ty};
            t["nominalFrameRate"] = double(track.nominalFrameRate());
        }
        // The pair is start and duration, not start and end: a track that begins at 2 s and ends
        // at 5 s reads [2, 3].
        t["timeRange"] = QJsonArray{seconds(track.timeRange().start), seconds(track.timeRange().duration)};
        tracks.append(t);
    }
    root["tracks"] = tracks;
    const auto video = asset->tracksWithMediaType(media::MediaType::Video);
    // Taken from the first video track only, even when there are several. A movie without video
    // gets null, which keeps it apart from every orientation code.
    root["orientation"] = video.empty() ? QJsonValue(QJsonValue::Null)
                                        : QJsonValue(int(media::videoOrientationCode(video[0].naturalSize(),
                                                                                     video[0].preferredTransform())));
    std::printf("%s", QJsonDocument(root).toJson(QJsonDocument::Indented).constData());
    return 0;
}

}  // namespace vf::cli
