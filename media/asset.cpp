/*
 * Opens a movie or sound file and turns what libavformat reports about its streams into plain
 * track records on one shared timeline. Asset::open probes the file, and describe() fills a record
 * for each stream with times still on the stream's own clock. Matroska timing is then corrected,
 * and last the times are shifted so that the earliest picture or sound lies at 0. That order
 * matters, because the correction compares stream times. On failure the asset comes back without
 * tracks and with its error set. The lookups hand out AssetTrack copies that keep the asset alive.
 */
#include "media/asset.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>

#include "media/demuxer.h"
#include "media/library_log.h"
#include "media/media_log.h"
#include "media/orientation.h"
#include "media/picture_timing.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace vf::media {
namespace {

using namespace detail;

MediaType mediaTypeOf(const AVStream* st) {
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // Cover art and thumbnails are stored as one-picture "video" streams.
        return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ? MediaType::Other : MediaType::Video;
    case AVMEDIA_TYPE_AUDIO: return MediaType::Audio;
    default: return MediaType::Other;
    }
}

// Widens the stored picture by its pixel shape and leaves the height alone: 720x576 with pixels of
// 16:15 gives 768x576. The stream's own ratio wins over the codec's, and an unset, invalid or 1:1
// ratio leaves the size as stored.
QSize squarePixelSize(const AVStream* st) {
    const int w = st->codecpar->width, h = st->codecpar->height;
    AVRational sar = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den) return QSize(w, h);
    const double stretched = std::round(double(w) * sar.num / sar.den);
    // Every picture of the track is drawn at this size: a pixel shape that would stretch it
    // past any movie's (a damaged or crafted file) is not followed.
    if (!(stretched >= 1) || stretched > kMaxPictureSide || stretched * h > double(kMaxPicturePixels)) {
        mediaLog("The video track's pixel shape " + std::to_string(sar.num) + ":" + std::to_string(sar.den) +
                 " would stretch its " + std::to_string(w) + "x" + std::to_string(h) +
                 " picture too far; it is shown with square pixels.");
        return QSize(w, h);
    }
    return QSize(int(stretched), h);
}

// Fills everything except the track ID and the stream origin, which open() sets once it has seen
// all the streams. The time range returned here is still in stream time.
AssetTrackInfo describe(const AVStream* st, const AVFormatContext* fmt) {
    AssetTrackInfo t;
    t.streamIndex = st->index;
    t.mediaType = mediaTypeOf(st);
    if (const AVCodecDescriptor* desc = avcodec_descriptor_get(st->codecpar->codec_id)) t.codecName = desc->name;

    const AVRational tb = st->time_base;
    Time start = timeFromTimestamp(st->start_time, tb);
    // An unset or negative start counts as 0. The stream's timescale is kept, with a guard against
    // a zero denominator.
    if (!start.isValid() || start < Time::zero()) start = Time::make(0, tb.den > 0 ? tb.den : 1);
    Time duration = timeFromTimestamp(st->duration, tb);
    if (!duration.isValid() || duration < Time::zero()) {
        // Streams without a stored length (raw audio, some damaged files): the container's.
        duration = fmt->duration > 0 ? Time::make(fmt->duration, AV_TIME_BASE) : Time::zero();
    }
    t.timeRange = TimeRange::make(start, duration);

    if (t.mediaType == MediaType::Video) {
        t.storedSize = QSize(st->codecpar->width, st->codecpar->height);
        t.naturalSize = squarePixelSize(st);
        // The average rate is preferred. r_frame_rate stands in when there is no average, and with
        // neither the rate stays 0.
        AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) t.nominalFrameRate = float(av_q2d(rate));
        AffineTransform matrix;
        if (const auto* m = reinterpret_cast<const int32_t*>(
                av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
            matrix = transformFromDisplayMatrix(m);
            if (!isTurnOrMirror(matrix)) {
                mediaLog("The video track's display matrix (" + std::to_string(matrix.a) + ", " +
                         std::to_string(matrix.b) + ", " + std::to_string(matrix.c) + ", " + std::to_string(matrix.d) +
                         ") is not a quarter turn or a mirror; the pictures are shown as stored.");
            }
        }
        // The turn is built for the square-pixel size, since pictures are stretched to that size
        // when decoded. For a 720x576 track shown as 768x576, a turn that moves the width onto the
        // vertical axis needs an offset of 768, not 720.
        t.preferredTransform = normalizedTrackTransform(matrix, t.naturalSize);
    }
    return t;
}

}  // namespace

std::shared_ptr<Asset> Asset::assetWithURL(const QUrl& url) {
    return open(url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString());
}

std::shared_ptr<Asset> Asset::open(const std::string& location) {
    // The libraries' own chatter (encoder statistics, probe warnings) is not for users: the
    // media layer reports failures through its errors, and FFmpeg's lines go to the app's log.
    detail::routeLibraryLog();
    // The constructor is private, so make_shared cannot be used. The object must be owned by a
    // shared_ptr from the start, because the track lookups call shared_from_this().
    std::shared_ptr<Asset> asset(new Asset);
    asset->location_ = location;
    asset->file_ = SourceFile::open(location, asset->error_);
    if (!asset->file_) return asset;
    auto demuxer = Demuxer::open(asset->file_, asset->error_);
    if (!demuxer) {
        asset->file_.reset();
        return asset;
    }
    AVFormatContext* fmt = demuxer->context();
    asset->file_->keepProbedStreams(fmt);
    // The file's IDs are used for all tracks or for none. Mixing them with positions could give
    // duplicates: with IDs 2 and 0, numbering just the second track by position would make it 2 as
    // well. Here both are renumbered, to 1 and 2.
    bool idsUsable = true;
    std::vector<int> seen;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const int id = fmt->streams[i]->id;
        if (id <= 0 || std::find(seen.begin(), seen.end(), id) != seen.end()) idsUsable = false;
        seen.push_back(id);
    }
    Time duration = Time::zero();
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        AssetTrackInfo info = describe(st, fmt);
        info.trackID = idsUsable ? st->id : int(i) + 1;
        const QSize size = info.naturalSize;
        if (info.mediaType == MediaType::Video &&
            (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
             int64_t(size.width()) * size.height() > kMaxPicturePixels)) {
            // Every still, preview and render of it would hold pictures of that size.
            asset->error_ = {MediaErrorCode::CannotOpen,
                             "The movie's picture, " + std::to_string(size.width()) + " x " +
                                 std::to_string(size.height()) + ", is larger than any the app shows."};
            asset->tracks_.clear();
            // Dropping the file along with the tracks leaves the asset in the same state as one
            // that could not be opened; the duration is still zero at this point.
            asset->file_.reset();
            return asset;
        }
        asset->tracks_.push_back(std::move(info));
    }
    // Matroska states each picture's duration apart from its time; where the two disagree,
    // the pictures' times decide the rate and where the last one ends.
    if (std::string_view(fmt->iformat->name).find("matroska") != std::string_view::npos) {
        // This has to run before the origin is subtracted below, since both the measured end and
        // the track's start are stream times here. An end that does not lie after the start is
        // ignored.
        for (auto& t : asset->tracks_) {
            if (t.mediaType != MediaType::Video) continue;
            const auto timing = pictureTimingWhereStatedDisagrees(fmt, t.streamIndex);
            if (!timing) continue;
            t.nominalFrameRate = float(timing->frameRate);
            const Time end = timeFromTimestamp(timing->end, fmt->streams[t.streamIndex]->time_base);
            if (end.isValid() && t.timeRange.start < end) t.timeRange.duration = end - t.timeRange.start;
        }
    }
    // Time starts where the file's first picture or sound starts.
    Time origin = Time::positiveInfinity();
    // Tracks of type Other, such as cover art or subtitles, do not move the origin. With video
    // starting at 1.4 s and audio at 1.5 s the origin is 1.4 s, so video begins at 0 and audio at
    // 0.1 s.
    for (const auto& t : asset->tracks_) {
        if (t.mediaType != MediaType::Other) origin = min(origin, t.timeRange.start);
    }
    if (!origin.isNumeric()) origin = Time::zero();
    for (auto& t : asset->tracks_) {
        t.streamOrigin = origin;
        // The clamp matters for Other tracks, which may start before the origin.
        t.timeRange.start = max(Time::zero(), t.timeRange.start - origin);
        if (t.mediaType != MediaType::Other) duration = max(duration, t.timeRange.end());
    }
    // With no picture or sound track of known length, the container's length is the last resort.
    if (duration == Time::zero() && fmt->duration > 0) duration = Time::make(fmt->duration, AV_TIME_BASE);
    asset->duration_ = duration;
    return asset;
}

Asset::~Asset() = default;

// The records are copied into the handles, and each handle holds a reference to the asset. An
// unreadable asset gives an empty list.
std::vector<AssetTrack> Asset::tracksWithMediaType(MediaType type) const {
    std::vector<AssetTrack> out;
    for (const auto& t : tracks_) {
        if (t.mediaType == type) out.emplace_back(shared_from_this(), t);
    }
    return out;
}

std::vector<AssetTrack> Asset::tracks() const {
    std::vector<AssetTrack> out;
    for (const auto& t : tracks_) out.emplace_back(shared_from_this(), t);
    return out;
}

std::optional<AssetTrack> Asset::trackWithTrackID(int trackID) const {
    for (const auto& t : tracks_) {
        if (t.trackID == trackID) return AssetTrack(shared_from_this(), t);
    }
    return std::nullopt;
}

}  // namespace vf::media
