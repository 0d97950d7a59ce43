/*
 * Makes still pictures from a movie: the first frame through the image generator, and a strip of
 * thumbnails by seeking one open stream and decoding directly. The strip is built by
 * keyframeThumbnails, which blocks and reuses a single decoder, converter, packet and frame for
 * all its positions. generateThumbnails runs that on a worker thread and hands the finished list
 * to the context's thread in one queued call. A cancel flag shared through the request is read on
 * both sides.
 */
#include "media/playback/thumbnails.h"

#include <QPointer>
#include <thread>

#include "media/frame_convert.h"
#include "media/image_generator.h"
#include "media/orientation.h"
#include "media/screen_picture.h"
#include "media/segment_stream.h"

namespace vf::playback {

using media::Time;
using namespace media::detail;

QImage firstFrameImage(const std::shared_ptr<media::Asset>& asset, media::MediaError* error) {
    media::ImageGenerator generator(asset);
    generator.setAppliesPreferredTrackTransform(true);
    return generator.copyImageAtTime(Time::zero(), nullptr, error);
}

namespace {

// A zero side is derived from the other before scaling. For 1920x1080 with maxSize 0x50, w becomes
// 89 and the fit gives 88x50. A very flat 1000x1 picture in 50x50 would scale to height 0, which
// expandedTo lifts to 1.
QSize thumbnailSize(QSize shown, QSize maxSize) {
    if (shown.isEmpty()) return shown;
    int w = maxSize.width(), h = maxSize.height();
    if (w <= 0 && h <= 0) return shown;
    if (w <= 0) w = std::max(1, int(std::lround(double(shown.width()) * h / shown.height())));
    if (h <= 0) h = std::max(1, int(std::lround(double(shown.height()) * w / shown.width())));
    return shown.scaled(QSize(w, h), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace

std::vector<Thumbnail> keyframeThumbnails(const std::shared_ptr<media::Asset>& asset, int count, QSize maxSize,
                                          const std::atomic<bool>* cancelled) {
    std::vector<Thumbnail> out;
    if (!asset || count <= 0) return out;
    const auto tracks = asset->tracksWithMediaType(media::MediaType::Video);
    if (tracks.empty()) return out;
    const media::AssetTrack& track = tracks.front();
    media::MediaError error;
    SegmentStream stream;
    if (!openSegmentStream({track, track.timeRange(), track.timeRange()}, stream, error)) return out;
    stream.decoder->skip_frame = AVDISCARD_NONKEY;  // key frames only: no decoding in between
    AVFormatContext* fmt = stream.demuxer->context();
    const media::UprightFrame upright = media::uprightFrame(track);
    const media::AffineTransform& transform = upright.transform;
    const QSize size = thumbnailSize(upright.size, maxSize);
    // Conversion works on the picture as stored, before rotation, so a quarter-turned movie needs
    // the target's sides swapped: 50x88 upright is made as 88x50 and turned afterwards.
    const QSize stored = upright.swapsSides() ? size.transposed() : size;
    PictureConverter converter;
    ScreenSdr sdr;  // HDR key frames shown as the movie renders
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    const media::TimeRange range = track.timeRange();
    for (int i = 0; i < count; ++i) {
        if (cancelled && *cancelled) break;
        // With 10 thumbnails over 20 s, i = 3 asks for 6 s and the last for 18 s, so the very end
        // is not asked for.
        const Time at = range.start + media::multiplyByRatio(range.duration, i, count);
        seekSegmentStream(stream, at);
        // Drops frames left from the previous position and ends the draining state; after a null
        // packet the decoder would otherwise accept nothing more.
        avcodec_flush_buffers(stream.decoder.get());
        bool got = false, demuxEnd = false, flushed = false;
        while (!got) {
            const int rc = avcodec_receive_frame(stream.decoder.get(), frame.get());
            if (rc == 0) {
                got = true;
                break;
            }
            if (rc == AVERROR_EOF) break;
            if (demuxEnd) {
                if (flushed) break;
                // A null packet makes the decoder give up the frames it still holds; it is sent
                // once, and the loop then runs until a frame or the end comes out.
                avcodec_send_packet(stream.decoder.get(), nullptr);
                flushed = true;
                continue;
            }
            if (av_read_frame(fmt, packet.get()) < 0) {
                demuxEnd = true;
                continue;
            }
            if (stream.admits(*packet)) {
                // A cut movie can start after its only key frame, which the edit list marks as
                // not shown and the decoder then drops: decode every frame up to the first one
                // shown, or the strip stays empty.
                if ((packet->flags & AV_PKT_FLAG_DISCARD) && (packet->flags & AV_PKT_FLAG_KEY)) {
                    stream.decoder->skip_frame = AVDISCARD_DEFAULT;
                }
                avcodec_send_packet(stream.decoder.get(), packet.get());
            }
            av_packet_unref(packet.get());
        }
        // Undoes the switch to full decoding made above, so that the next position decodes key
        // frames only again.
        stream.decoder->skip_frame = AVDISCARD_NONKEY;
        // A position without a picture is left out, so the result can be shorter than count; index
        // tells which slot a thumbnail belongs to.
        if (!got) continue;
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame->pts;
        QImage image = converter.toImage(sdr.toSdr(frame.get(), stored), stored);
        av_frame_unref(frame.get());
        if (image.isNull()) continue;
        if (!transform.isIdentity()) {
            // The translation is left at zero because QImage::transformed shifts the result into
            // view by itself.
            image = image.transformed(QTransform(transform.a, transform.b, transform.c, transform.d, 0, 0));
        }
        out.push_back({i, ts == AV_NOPTS_VALUE ? at : stream.assetTime(ts), std::move(image)});
    }
    return out;
}

std::shared_ptr<ThumbnailRequest> generateThumbnails(const std::shared_ptr<media::Asset>& asset, int count, QSize maxSize,
                                                     QObject* context, std::function<void(const Thumbnail&)> each,
                                                     std::function<void()> done) {
    auto request = std::make_shared<ThumbnailRequest>();
    QPointer<QObject> guard(context);
    // The detached thread holds its own references to the asset and request, so dropping the
    // returned request does not cancel the work.
    std::thread([asset, count, maxSize, request, guard, each = std::move(each), done = std::move(done)] {
        auto thumbnails = keyframeThumbnails(asset, count, maxSize, &request->cancelled_);
        if (request->isCancelled() || !guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [request, guard, thumbnails = std::move(thumbnails), each, done] {
                for (const auto& t : thumbnails) {
                    // Checked before each call, since a callback may itself cancel or destroy the
                    // context.
                    if (request->isCancelled() || !guard) return;
                    if (each) each(t);
                }
                if (!request->isCancelled() && guard && done) done();
            },
            Qt::QueuedConnection);
    }).detach();
    return request;
}

}  // namespace vf::playback
