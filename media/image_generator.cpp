#include "media/image_generator.h"

#include "media/frame_convert.h"
#include "media/video_track_reader.h"

namespace vf::media {

QImage ImageGenerator::copyImageAtTime(const Time& requested, Time* actualTime, MediaError* error) const {
    MediaError failure;
    const auto fail = [&](MediaError e) {
        if (error) *error = std::move(e);
        return QImage();
    };
    if (!asset_) return fail({MediaErrorCode::InvalidArgument, "No movie was given."});
    if (!asset_->isReadable()) return fail(asset_->error());
    const auto tracks = asset_->tracksWithMediaType(MediaType::Video);
    if (tracks.empty()) return fail({MediaErrorCode::NoMediaTracks, "The movie has no picture."});
    const AssetTrack& track = tracks.front();
    const TimeRange range = track.timeRange();
    if (!requested.isNumeric()) return fail({MediaErrorCode::InvalidArgument, "The time of the still is not valid."});
    // Past the end gives the last picture; before the start the first.
    Time t = max(requested, range.start);
    const Time lastTick = range.end() - Time::make(1, range.duration.timescale > 0 ? range.duration.timescale : 600);
    if (range.end() <= t) t = max(range.start, lastTick);

    CompositionSegment segment{track, TimeRange::fromTimeToTime(t, max(range.end(), t + Time::make(1, 1000))),
                               TimeRange::make(Time::zero(), Time::zero())};
    segment.targetRange.duration = segment.sourceRange.duration;
    // One still: one decoder thread (frame threads would each start on it for nothing).
    detail::VideoTrackReader reader({segment}, segment.targetRange.duration, 1);
    detail::TimedFrame frame;
    if (!reader.next(frame, failure) || !frame.frame) {
        if (!failure) failure = {MediaErrorCode::DecodeFailed, "No picture could be decoded at that time."};
        return fail(failure);
    }
    detail::PictureConverter converter;
    QImage image = converter.toImage(frame.frame.get(), track.naturalSize());
    if (image.isNull()) return fail({MediaErrorCode::DecodeFailed, "The picture could not be converted."});
    if (appliesTransform_ && !track.preferredTransform().isIdentity()) {
        // QImage::transformed places the turned picture at the origin, as the normalised
        // transform does; axis-aligned turns and mirrors move whole pixels.
        image = image.transformed(track.preferredTransform().toQTransform(), Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (actualTime) *actualTime = t;
    return image;
}

}  // namespace vf::media
