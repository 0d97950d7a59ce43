#include "media/animated_image.h"

#include "media/ffmpeg_util.h"
#include "media/input_door.h"

#include <QPainter>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <deque>
#include <numeric>

namespace vf::media {
namespace {
// Decoded pictures kept in memory at most (a long, large GIF is refused, not swapped in).
// Each frame also counts a fixed cost, so a flood of tiny frames is bounded as well.
constexpr int64_t kMaxDecodedBytes = int64_t(256) << 20;
constexpr int64_t kFrameOverheadBytes = 1024;

MediaError fail(MediaErrorCode code, std::string text) { return MediaError{code, std::move(text)}; }

// The delay (hundredths of a second) of the graphic control block that comes with a frame's
// packet; nothing when the frame has none. A packet holds the blocks before its picture (the
// first one also the file's header and palette), so the frame's own block is read here rather
// than trusting a value the demuxer may carry over from an earlier frame.
enum class DelayRead { Found, Missing, Unknown };
DelayRead frameDelay(const uint8_t* p, size_t n, int* centiseconds) {
    size_t i = 0;
    if (n >= 13 && std::memcmp(p, "GIF8", 4) == 0) {
        const uint8_t flags = p[10];
        i = 13 + ((flags & 0x80) ? 3 * (size_t(2) << (flags & 7)) : 0);
    }
    while (i < n) {
        if (p[i] == 0x2C) return DelayRead::Missing;  // the picture, with no control block before it
        if (p[i] != 0x21 || i + 1 >= n) return DelayRead::Unknown;
        const uint8_t label = p[i + 1];
        i += 2;
        if (label == 0xF9 && i + 5 <= n && p[i] == 4) {
            *centiseconds = p[i + 2] | (p[i + 3] << 8);
            return DelayRead::Found;
        }
        while (i < n && p[i] != 0) i += size_t(p[i]) + 1;  // skip the sub-blocks
        ++i;
    }
    return DelayRead::Unknown;
}
}  // namespace

AnimatedImage::AnimatedImage(std::vector<QImage> frames, std::vector<double> delays)
    : frames_(std::move(frames)), delays_(std::move(delays)) {}

double AnimatedImage::duration() const { return std::accumulate(delays_.begin(), delays_.end(), 0.0); }

size_t AnimatedImage::frameIndexAt(double seconds) const {
    const double total = duration();
    if (frames_.empty() || !(total > 0) || !std::isfinite(seconds)) return 0;
    double t = std::fmod(std::max(0.0, seconds), total);
    for (size_t i = 0; i < delays_.size(); ++i) {
        if (t < delays_[i]) return i;
        t -= delays_[i];
    }
    return delays_.size() - 1;
}

std::shared_ptr<const AnimatedImage> AnimatedImage::load(const std::string& path, MediaError* error, QSize largest) {
    using namespace detail;
    MediaError local;
    MediaError& err = error ? *error : local;
    err = {};

    AVDictionary* options = nullptr;
    // Delays under 2 hundredths of a second (0 and 1, or none given) are shown as 0.1 s.
    av_dict_set(&options, "min_delay", "2", 0);
    av_dict_set(&options, "default_delay", "10", 0);
    door::OpenFailure failure;
    const auto input = door::InputFile::open(path, {"gif", &options}, &failure);
    av_dict_free(&options);
    if (!input) {
        if (failure.refusal == door::Refusal::Missing) {
            err = fail(MediaErrorCode::FileNotFound, "The GIF file could not be found.");
        } else {
            err = fail(MediaErrorCode::CannotOpen, "The file is not a GIF image.");
        }
        return nullptr;
    }
    AVFormatContext* format = input->context();
    // The canvas the file's header claims, checked before a single picture of that size is made.
    // (The header gives all the decoder needs: no stream information is read ahead.)
    const int streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0) {
        err = fail(MediaErrorCode::CannotOpen, "The file is not a GIF image.");
        return nullptr;
    }
    AVStream* stream = format->streams[streamIndex];
    const int canvasWidth = stream->codecpar->width, canvasHeight = stream->codecpar->height;
    if (int64_t(canvasWidth) * canvasHeight > kMaxCanvasPixels) {
        err = fail(MediaErrorCode::DecodeFailed, "The GIF image is too large: its canvas is " +
                                                     std::to_string(canvasWidth) + " x " + std::to_string(canvasHeight) +
                                                     " pixels.");
        return nullptr;
    }
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (decoder) decoder->max_pixels = kMaxCanvasPixels;  // a later header claiming more is refused too
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        err = fail(MediaErrorCode::DecodeFailed, "The GIF image could not be decoded.");
        return nullptr;
    }

    std::vector<QImage> frames;
    std::vector<double> delays;
    std::deque<double> pending;  // delays of packets sent, in order (one picture per packet)
    int64_t bytes = 0;
    bool tooLarge = false;
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    QImage scratch;  // canvas-sized, premultiplied: where frames are scaled from

    const auto receive = [&]() -> bool {  // false when decoding must stop
        for (;;) {
            const int r = avcodec_receive_frame(decoder.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            const double delay = pending.empty() ? AnimatedImage::kDefaultDelay : pending.front();
            if (!pending.empty()) pending.pop_front();
            const int w = frame->width, h = frame->height;
            if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxCanvasPixels || frame->format != AV_PIX_FMT_RGB32) {
                av_frame_unref(frame.get());
                return false;
            }
            const QSize kept(largest.isValid() ? std::min(w, largest.width()) : w,
                             largest.isValid() ? std::min(h, largest.height()) : h);
            bytes += int64_t(kept.width()) * kept.height() * 4 + kFrameOverheadBytes;
            if (bytes > kMaxDecodedBytes) {
                tooLarge = true;
                av_frame_unref(frame.get());
                return false;
            }
            // The decoder's picture, read in place; copied, or scaled down into a picture of
            // its own. Scaling goes through one premultiplied picture reused for every frame
            // (a GIF's see-through edges must not darken), not a canvas-sized copy a frame.
            const QImage decoded(frame->data[0], w, h, frame->linesize[0], QImage::Format_ARGB32);
            QImage image;
            if (kept == decoded.size()) {
                image = decoded.copy();
            } else {
                if (scratch.size() != decoded.size()) scratch = QImage(decoded.size(), QImage::Format_ARGB32_Premultiplied);
                if (!scratch.isNull()) {
                    QPainter painter(&scratch);
                    painter.setCompositionMode(QPainter::CompositionMode_Source);
                    painter.drawImage(0, 0, decoded);
                    painter.end();
                    image = scratch.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
                }
            }
            av_frame_unref(frame.get());
            if (image.isNull()) return false;
            frames.push_back(std::move(image));
            delays.push_back(delay);
        }
    };

    bool ok = true;
    while (ok && av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            int centiseconds = 0;
            double delay = 0.0;
            switch (frameDelay(packet->data, size_t(packet->size), &centiseconds)) {
            case DelayRead::Found: delay = centiseconds / 100.0; break;
            case DelayRead::Missing: delay = 0.0; break;
            case DelayRead::Unknown:
                delay = packet->duration > 0 ? double(packet->duration) * av_q2d(stream->time_base) : 0.0;
                break;
            }
            if (!(delay >= 0.02)) delay = AnimatedImage::kDefaultDelay;
            pending.push_back(delay);
            if (avcodec_send_packet(decoder.get(), packet.get()) < 0) {
                pending.pop_back();
            } else {
                ok = receive();
            }
        }
        av_packet_unref(packet.get());
    }
    if (ok) {
        avcodec_send_packet(decoder.get(), nullptr);
        receive();
    }
    if (tooLarge) {
        err = fail(MediaErrorCode::DecodeFailed, "The GIF image is too large to animate: its frames would not fit in memory.");
        return nullptr;
    }
    if (frames.empty()) {
        err = fail(MediaErrorCode::DecodeFailed, "The GIF image has no frames.");
        return nullptr;
    }
    return std::make_shared<const AnimatedImage>(std::move(frames), std::move(delays));
}

}  // namespace vf::media
