#include "media/image_generator.h"

#include "media/frame_convert.h"
#include "media/orientation.h"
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
    // The size the still is converted at: the natural size, or (turned as the track shows
    // it) the largest that fits the maximum.
    const UprightFrame upright = uprightFrame(track);
    const bool turns = appliesTransform_ && !upright.transform.isIdentity();
    QSize size = track.naturalSize();
    const QSize shown = turns ? upright.size : size;
    if (!shown.isEmpty() && (maximumSize_.width() > 0 || maximumSize_.height() > 0)) {
        const QSize bound(maximumSize_.width() > 0 ? maximumSize_.width() : shown.width(),
                          maximumSize_.height() > 0 ? maximumSize_.height() : shown.height());
        if (shown.width() > bound.width() || shown.height() > bound.height()) {
            const QSize fitted = shown.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            size = turns && upright.swapsSides() ? fitted.transposed() : fitted;
        }
    }
    detail::PictureConverter converter;
    QImage image = converter.toImage(frame.frame.get(), size);
    if (image.isNull()) return fail({MediaErrorCode::DecodeFailed, "The picture could not be converted."});
    if (turns) {
        // Only quarter turns and mirrors remain in a track's transform: they move whole pixels,
        // and QImage::transformed places the turned picture at the origin.
        const AffineTransform& turn = upright.transform;
        image = image.transformed(QTransform(turn.a, turn.b, turn.c, turn.d, 0, 0))
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (actualTime) *actualTime = t;
    return image;
}

QImage coverThumbnail(const std::shared_ptr<Asset>& asset, QSize size, MediaError* error) {
    if (size.isEmpty()) {
        if (error) *error = {MediaErrorCode::InvalidArgument, "No thumbnail size was given."};
        return {};
    }
    ImageGenerator generator(asset);
    generator.setAppliesPreferredTrackTransform(true);
    if (asset && asset->isReadable()) {
        const auto tracks = asset->tracksWithMediaType(MediaType::Video);
        const QSize shown = tracks.empty() ? QSize() : uprightFrame(tracks.front()).size;
        // Converted straight at the size that covers the cell, so a big frame never exists whole.
        if (!shown.isEmpty()) generator.setMaximumSize(shown.scaled(size, Qt::KeepAspectRatioByExpanding));
    }
    const QImage frame = generator.copyImageAtTime(Time::zero(), nullptr, error);
    if (frame.isNull()) return frame;
    const QImage covering = frame.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect cell(QPoint((covering.width() - size.width()) / 2, (covering.height() - size.height()) / 2), size);
    return covering.copy(cell.intersected(covering.rect()));
}

}  // namespace vf::media
