/*
 * Runs a per-frame filter callback over an asset's first video track. videoCompositionWithAsset
 * reads the track's number, upright transform, size and frame rate once, and compose relies on
 * them for every frame: it finds the stored frame, turns it upright, wraps it in a FilterRequest,
 * calls the handler and takes the output. Where each pixel changes on its own, pixelMapPlan can
 * offer a row function instead.
 */
#include "media/compose/filtering_composition.h"

#include <cmath>
#include <cstring>

#include "media/compose/frame_blit.h"
#include "media/orientation.h"

namespace vf::compose {

QImage FilterRequest::sourceClampedToExtent(int margin) const {
    if (margin <= 0 || source_.isNull()) return source_;
    const int w = source_.width(), h = source_.height();
    QImage out(w + 2 * margin, h + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        // Rows above and below the frame repeat its first and last row: with a margin of 2, output
        // rows 0 and 1 clamp to source row 0.
        const int sy = std::clamp(y - margin, 0, h - 1);
        const auto* src = reinterpret_cast<const quint32*>(source_.constScanLine(sy));
        auto* row = reinterpret_cast<quint32*>(out.scanLine(y));
        std::fill(row, row + margin, src[0]);
        std::memcpy(row + margin, src, size_t(w) * 4);
        // For a 4-pixel row and a margin of 2, columns 0 and 1 take src[0], 2 to 5 the row itself,
        // and 6 and 7 src[3].
        std::fill(row + margin + w, row + out.width(), src[w - 1]);
    }
    return out;
}

void FilterRequest::finishWithImage(QImage image, QPoint extentOrigin) {
    result_ = std::move(image);
    resultOrigin_ = extentOrigin;
    finished_ = true;
}

// Call it once per request: the result may be moved out, after which a second call would return
// the unfiltered source.
QImage FilterRequest::takeOutput() {
    if (!finished_ || result_.isNull()) return source_;
    // A result that is exactly the extent is handed over without a copy. An 8 x 8 picture finished
    // at (2, 2) for a 4 x 4 source is cut to its middle.
    QImage out = result_.rect() == QRect(resultOrigin_, source_.size())
                     ? std::move(result_)
                     : result_.copy(QRect(resultOrigin_, source_.size()));
    if (out.format() != QImage::Format_ARGB32_Premultiplied) out.convertTo(QImage::Format_ARGB32_Premultiplied);
    return out;
}

std::shared_ptr<FilteringComposition> FilteringComposition::videoCompositionWithAsset(
    const std::shared_ptr<media::Asset>& asset, FilterHandler handler) {
    auto vc = std::make_shared<FilteringComposition>();
    vc->handler_ = std::move(handler);
    const auto tracks = asset ? asset->tracksWithMediaType(media::MediaType::Video) : std::vector<media::AssetTrack>{};
    if (tracks.empty()) return vc;
    const auto& track = tracks.front();
    vc->trackID_ = track.trackID();
    const media::UprightFrame upright = media::uprightFrame(track);
    vc->upright_ = upright.transform.toQTransform();
    vc->renderSize_ = upright.size;
    // Rates are kept to a thousandth: 29.97 becomes 1000/29970 of a second. A rate of zero leaves
    // the default duration in place.
    if (const float fps = track.nominalFrameRate(); fps > 0.0f) {
        vc->frameDuration_ = media::Time::make(1000, int32_t(std::lround(double(fps) * 1000.0)));
    }
    return vc;
}

std::vector<int> FilteringComposition::requiredTrackIDs(media::Time) const {
    // Track number 0 stands for no video track, so nothing is requested.
    return trackID_ ? std::vector<int>{trackID_} : std::vector<int>{};
}

std::optional<media::PixelMapPlan> FilteringComposition::pixelMapPlan(media::Time) const {
    // Only frames shown as stored: a turned frame's pixels move.
    if (!mapRow_ || !trackID_ || !upright_.isIdentity()) return std::nullopt;
    return media::PixelMapPlan{trackID_, mapRow_};
}

QImage FilteringComposition::compose(media::Time t, const std::vector<media::SourceFrame>& frames) {
    const QImage* stored = nullptr;
    // The pointer refers into `frames`, so it is good only during this call. If a track appears
    // twice, the later frame wins.
    for (const auto& f : frames) {
        if (f.trackID == trackID_) stored = &f.image;
    }
    QImage upright;
    // Without a stored frame the output is black and the handler is not called.
    if (!stored) {
        upright = QImage(renderSize_, QImage::Format_ARGB32_Premultiplied);
        upright.fill(Qt::black);
        return upright;
    }
    if (upright_.isIdentity() && stored->size() == renderSize_) {
        upright = *stored;  // shared, not copied
    } else {
        upright = QImage(renderSize_, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels and the drawn frame may not cover all of them.
        upright.fill(Qt::black);
        drawTransformedFrame(upright, *stored, upright_, 1.0);
    }
    FilterRequest request(std::move(upright), t);
    // Calling an empty std::function would throw; without a handler the upright frame passes
    // through unchanged.
    if (handler_) handler_(request);
    return request.takeOutput();
}

}  // namespace vf::compose
