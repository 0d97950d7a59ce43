/*
 * Tone maps HDR frames for display, shrinking them first when fewer pixels will be shown.
 */
#include "media/screen_picture.h"

namespace vf::media::detail {

const AVFrame* ScreenSdr::toSdr(const AVFrame* frame, QSize size) {
    if (!frame || !isHdrTransfer(frame->color_trc)) return frame;
    FramePtr scaled;
    const AVFrame* hdr = frame;
    // Pixel counts are compared, so 1920x1080 asked at 640x360 is shrunk first, while a larger
    // size leaves the frame as it is.
    if (!size.isEmpty() && qint64(size.width()) * size.height() < qint64(frame->width) * frame->height) {
        scaled = scaler_.toFormat(frame, size, AVPixelFormat(frame->format));
        if (scaled) {
            scaled->sample_aspect_ratio = AVRational{1, 1};  // already stretched to `size`
            hdr = scaled.get();
        }
    }
    MediaError error;
    sdr_ = toneMapper_.toSdr(hdr, error);
    return sdr_ ? sdr_.get() : frame;
}

}  // namespace vf::media::detail
