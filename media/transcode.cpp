#include "media/transcode.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "media/audio_track_reader.h"
#include "media/bounded_queue.h"
#include "media/encoder_settings.h"
#include "media/export_hold.h"
#include "media/frame_convert.h"
#include "media/output_file.h"
#include "media/packet_copy.h"
#include "media/planar_picture.h"
#include "media/tone_map.h"
#include "media/video_track_reader.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace vf::media::detail {
namespace {

// What each preset writes. HighestQuality keeps the picture visually lossless (SSIM >= 0.997
// against the source) while encoding 1080p30 at least 1.5x faster than real time on two cores.
// Measured with the ffmpeg program on 1080p30 H.264, camera-like (moving detail, light noise),
// 5 s, SSIM / file size / encoder CPU time, both relative to "veryfast" CRF 18:
//   veryfast  CRF 18: 0.9979 / 1.00 / 1.00   (at the edge of 1.5x real time; 0.992 on heavy grain)
//   veryfast  CRF 16: 0.9984 / 1.17 / ~1.0
//   faster    CRF 18: 0.9983 / 1.08 / ~1.5   (too slow)
//   superfast CRF 18: 0.9990 / 1.80 / ~0.85  (0.9949 on heavy grain)
//   superfast CRF 20: 0.9987 / 1.55 / ~0.8
//   ultrafast CRF 18: 0.9992 / 2.46 / ~0.5   (no CABAC, no B-frames: much larger files)
// "superfast" at CRF 18 is what we use: the one setting that is both comfortably faster than
// real time and clearly above the SSIM goal. It turns off macroblock-tree rate control, so at
// the same CRF it spends more bits where veryfast would save them: the files are bigger, the
// pictures closer to the source. Lowering psy or tune=ssim (psy off, aq-mode 2) was measured
// too: psy-rd does nothing at these presets (it needs subpixel refinement 6+), and aq-mode 2
// bought SSIM only with bits, no better per byte than a lower CRF, so the default psy stays
// (it keeps grain and texture looking natural). Heavy grain stays below 0.997 at any practical
// CRF (superfast CRF 14 just reaches it, with 3.6x the bits of veryfast CRF 18); the benchmark
// reports that movie alongside.
}  // namespace

EncoderSettings settingsFor(ExportPreset preset) {
    switch (preset) {
    case ExportPreset::MediumQuality: return {"veryfast", "23", "main", QSize(1280, 720), 128000};
    default: return {"superfast", "18", "high", QSize(), 192000};
    }
}

namespace {

// Scaled down (never up) to fit the preset's box, turned to the frame's orientation.
QSize fitSize(QSize size, QSize limit) {
    if (limit.isEmpty() || size.isEmpty()) return size;
    if (size.height() > size.width()) limit.transpose();
    const double scale = std::min({1.0, double(limit.width()) / size.width(), double(limit.height()) / size.height()});
    return QSize(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)));
}

constexpr AVRational kVideoTimeBase{1, 90000};
constexpr int kQueueFrames = 6;
// Decoded frames waiting for the compositor. Each holds a decoder buffer, and every frame
// in flight grows the decoder's pool (fresh pages cost time), so only enough to keep the
// compositor fed.
constexpr int kComposeQueueFrames = 2;

struct EncodeItem {
    FramePtr frame;
    int64_t duration = 0;  // in the encoder's time base
};

// A decoded frame handed to several output times (and threads) without copying.
std::shared_ptr<const AVFrame> shareFrame(FramePtr frame) {
    if (!frame) return nullptr;
    return std::shared_ptr<const AVFrame>(frame.release(), [](const AVFrame* f) { FrameDeleter()(const_cast<AVFrame*>(f)); });
}

int pickSampleRate(const AVCodec* codec, int source) {
    int best = 48000;
    if (codec->supported_samplerates) {
        for (const int* r = codec->supported_samplerates; *r; ++r) {
            if (*r == source) return source;
        }
    }
    return best;
}

// Tags the encoder's output with a source's colour description, filling in what is untagged
// from the matrix the source's samples are read with (see effectiveColourMatrix).
void describeColour(AVCodecContext& enc, AVColorSpace matrix, AVColorPrimaries primaries,
                    AVColorTransferCharacteristic transfer, int height);

class Transcoder {
public:
    explicit Transcoder(const ExportJob& job) : job_(job) {}
    MediaError run();

private:
    bool setUpVideo(MediaError& error);
    bool setUpAudio(MediaError& error);
    void produceVideo();  // worker thread
    // The colour description of a composed picture: the first video track's, so that its
    // samples can be passed through unchanged.
    void describeComposedColour(AVCodecContext& enc);
    void produceDirect(MediaError& error);
    void produceComposed(MediaError& error);
    void decodeComposedSources();  // worker thread of produceComposed()
    // The decoded frame of track `id` that shows at output time `at` (0 = the range's
    // start), or null; with `firstOnly`, its first frame. Sets decodeError_ on failure.
    struct Cursor;
    Cursor* cursorAt(int id, Time at, bool firstOnly = false);
    void composeFrames(MediaError& error);
    // The output picture cut and turned straight from the decoded one; null when the plan
    // cannot be used for this frame (the caller composes it instead).
    FramePtr planarPicture(const WholePixelPlan& plan, const AVFrame& source, PictureConverter& converter);
    bool encodeVideo(AVFrame* frame, MediaError& error);
    bool encodeAudio(bool flush, MediaError& error);
    bool drain(AVCodecContext* enc, AVStream* st, MediaError& error);
    bool cancelled() const { return job_.cancelled && job_.cancelled->load(); }
    std::string soundLocation() const;  // the file of the sound track's first piece

    const ExportJob& job_;
    EncoderSettings settings_{};
    std::unique_ptr<OutputFile> out_;
    Time duration_;

    // Picture.
    std::shared_ptr<CompositionTrack> videoTrack_;
    CodecContextPtr videoEnc_;
    AVStream* videoStream_ = nullptr;
    QSize outSize_;
    AffineTransform outTransform_;
    BoundedQueue<EncodeItem> queue_{kQueueFrames};
    // Composed exports: decoded source frames for each output time, decoder -> compositor.
    struct ComposeItem {
        int64_t index = 0;  // output frame number
        Time t;             // composition time
        std::optional<WholePixelPlan> plan;  // set when `frames` is just the plan's frame
        std::optional<PixelMapPlan> pixelMap;  // the same
        struct Frame {
            int trackID = 0;
            std::shared_ptr<const AVFrame> frame;  // shared while it shows at several times
            QSize naturalSize;
            Time time;  // composition time it starts to show
        };
        std::vector<Frame> frames;
    };
    BoundedQueue<ComposeItem> composeQueue_{kComposeQueueFrames};
    // Where each source track's decoding stands (decoding stage only).
    struct Cursor {
        std::unique_ptr<VideoTrackReader> reader;
        TimedFrame current;  // output time (0 = the range's start)
        std::shared_ptr<const AVFrame> frame;
        bool has = false, ended = false;
        QSize naturalSize;
    };
    std::map<int, Cursor> cursors_;
    MediaError decodeError_;
    MediaError producerError_;
    int64_t videoEndPts_ = 0;  // where the last picture stops showing, encoder time base
    // The latest video packet, held back one step: its duration is known only from the next
    // packet, or for the last one from the end of the picture track.
    PacketPtr heldVideo_ = makePacket();
    bool hasHeldVideo_ = false;
    int64_t firstVideoDts_ = AV_NOPTS_VALUE;
    std::unique_ptr<PacketCopy> videoCopy_;  // set when the picture is copied as it is

    // Sound.
    std::shared_ptr<CompositionTrack> audioTrack_;
    std::unique_ptr<AudioTrackReader> audioReader_;
    std::unique_ptr<PacketCopy> audioCopy_;  // set when the sound is copied as it is
    CodecContextPtr audioEnc_;
    AVStream* audioStream_ = nullptr;
    AudioFifoPtr audioFifo_;
    int64_t audioSamples_ = 0;
    PacketPtr packet_ = makePacket();
};

// What the asset's probe found about the stream behind the track's first non-empty segment
// (no second look at the file), or null.
const AVCodecParameters* firstSourceParameters(const CompositionTrack& track) {
    for (const auto& s : track.segments()) {
        if (s.source) return s.source->asset()->sourceFile()->probedStream(s.source->info().streamIndex);
    }
    return nullptr;
}

std::string Transcoder::soundLocation() const {
    for (const auto& s : audioTrack_->segments()) {
        if (s.source && s.source->asset()->sourceFile()) return s.source->asset()->sourceFile()->location();
    }
    return {};
}

std::shared_ptr<CompositionTrack> firstNonEmpty(const Composition& c, MediaType type) {
    for (const auto& t : c.tracksWithMediaType(type)) {
        if (!t->isEmpty()) return t;
    }
    return nullptr;
}

bool Transcoder::setUpVideo(MediaError& error) {
    const bool composed = job_.videoComposition != nullptr;
    QSize size;
    if (composed) {
        size = job_.videoComposition->renderSize();
        const Time fd = job_.videoComposition->frameDuration();
        if (size.isEmpty() || !fd.isNumeric() || fd <= Time::zero()) {
            error = {MediaErrorCode::InvalidArgument, "The video composition has no render size or frame duration."};
            return false;
        }
    } else {
        size = videoTrack_->naturalSize();
    }
    outSize_ = evenSize(fitSize(size, settings_.sizeLimit));

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        error = {MediaErrorCode::EncodeFailed, "No H.264 encoder is available."};
        return false;
    }
    videoEnc_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* enc = videoEnc_.get();
    enc->width = outSize_.width();
    enc->height = outSize_.height();
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->sample_aspect_ratio = AVRational{1, 1};
    enc->color_range = AVCOL_RANGE_MPEG;
    const float fps = composed ? float(1.0 / job_.videoComposition->frameDuration().seconds()) : videoTrack_->nominalFrameRate();
    if (composed) {
        const Time fd = job_.videoComposition->frameDuration();
        enc->time_base = AVRational{1, fd.timescale};
        enc->framerate = av_d2q(1.0 / fd.seconds(), 100000);
    } else {
        enc->time_base = kVideoTimeBase;
        if (fps > 0) enc->framerate = av_d2q(fps, 100000);
    }
    enc->thread_count = 0;  // libx264 threads on every core (libavcodec's default is one)
    if (out_->needsGlobalHeader()) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(enc->priv_data, "preset", settings_.x264Preset, 0);
    av_opt_set(enc->priv_data, "crf", settings_.crf, 0);
    av_opt_set(enc->priv_data, "profile", settings_.profile, 0);
    if (composed) {
        describeComposedColour(*enc);
    } else {
        // Carry the source's colour description (the samples keep their meaning); HDR
        // sources are tone mapped to SDR BT.709 on the way (see ToneMapper). An untagged
        // source is read with the matrix its size suggests, and the output says which, so
        // that its range is stated too.
        const AVCodecParameters* p = firstSourceParameters(*videoTrack_);
        if (p && isHdrTransfer(p->color_trc)) {
            describeColour(*enc, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709, outSize_.height());
        } else {
            describeColour(*enc, p ? p->color_space : AVCOL_SPC_UNSPECIFIED,
                           p ? p->color_primaries : AVCOL_PRI_UNSPECIFIED, p ? p->color_trc : AVCOL_TRC_UNSPECIFIED,
                           p && p->height > 0 ? p->height : outSize_.height());
        }
    }
    const int rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0) {
        error = {MediaErrorCode::EncodeFailed, "The video encoder could not be opened (" + errorString(rc) + ")."};
        return false;
    }
    videoStream_ = out_->addStream(enc);
    if (!composed) {
        // The track's transform, re-based on the written size when the size changed.
        const AffineTransform t = videoTrack_->preferredTransform();
        const QSize natural = videoTrack_->naturalSize();
        if (t == normalizedTrackTransform(t, natural)) {
            outTransform_ = normalizedTrackTransform(t, outSize_);
        } else {
            outTransform_ = t;
        }
        OutputFile::setDisplayMatrix(videoStream_, outTransform_);
    } else if (videoStream_) {
        if (const auto t = job_.videoComposition->outputTransform()) {
            outTransform_ = normalizedTrackTransform(*t, outSize_);
            OutputFile::setDisplayMatrix(videoStream_, outTransform_);
        }
    }
    return videoStream_ != nullptr;
}

void Transcoder::describeComposedColour(AVCodecContext& enc) {
    // The first picture of the first video track says it; it is decoded here, where the
    // encoder needs it, and kept for the compositing stage (no second look at the file).
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    int height = videoTrack_->naturalSize().height();
    if (const Cursor* c = cursorAt(videoTrack_->trackID(), Time::zero(), true)) {
        matrix = c->frame->colorspace;
        primaries = c->frame->color_primaries;
        transfer = c->frame->color_trc;
        height = c->frame->height;
    }
    describeColour(enc, matrix, primaries, transfer, height);
}

void describeColour(AVCodecContext& enc, AVColorSpace matrix, AVColorPrimaries primaries,
                    AVColorTransferCharacteristic transfer, int height) {
    // An untagged source is read with the matrix its size suggests; the output says which.
    enc.colorspace = effectiveColourMatrix(matrix, height);
    const bool hd = enc.colorspace == AVCOL_SPC_BT709;
    enc.color_primaries = primaries != AVCOL_PRI_UNSPECIFIED ? primaries : hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    enc.color_trc = transfer != AVCOL_TRC_UNSPECIFIED ? transfer : hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
}

// The layout the sound is encoded in: the source's where the encoder takes it, or a layout
// of the encoder's with as many channels (5.1 with back speakers may go out as 5.1 with side
// ones), else stereo (mono stays mono).
AVChannelLayout encodedLayout(const AVCodec* codec, const AVChannelLayout& source) {
    AVChannelLayout layout{};
    const int channels = source.nb_channels;
    if (channels == 1) {
        av_channel_layout_default(&layout, 1);
        return layout;
    }
    const AVChannelLayout* sameCount = nullptr;
    for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l) {
        if (av_channel_layout_compare(l, &source) == 0) {
            av_channel_layout_copy(&layout, l);
            return layout;
        }
        if (l->nb_channels == channels && !sameCount) sameCount = l;
    }
    if (sameCount && channels > 2) {
        av_channel_layout_copy(&layout, sameCount);
    } else if (!codec->ch_layouts && channels > 2 && channels <= 8 && channels != 7) {
        // FFmpeg's AAC encoder lists no layouts: it takes 1 to 6 and 8 channels in the
        // usual order for their count.
        av_channel_layout_default(&layout, channels);
    } else {
        av_channel_layout_default(&layout, 2);
    }
    return layout;
}

bool Transcoder::setUpAudio(MediaError& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        error = {MediaErrorCode::EncodeFailed, "No AAC encoder is available."};
        return false;
    }
    // The source's rate and channel layout (5.1 stays 5.1): the sound is one track of
    // sources, and nothing here mixes others into it.
    int sourceRate = 44100;
    AVChannelLayout sourceLayout = AV_CHANNEL_LAYOUT_STEREO;
    if (const AVCodecParameters* p = firstSourceParameters(*audioTrack_)) {
        if (p->sample_rate > 0) sourceRate = p->sample_rate;
        if (p->ch_layout.nb_channels > 0) sourceLayout = p->ch_layout;
    }
    if (sourceLayout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&sourceLayout, sourceLayout.nb_channels);
    audioEnc_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* enc = audioEnc_.get();
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = pickSampleRate(codec, sourceRate);
    if (enc->sample_rate > 48000) enc->sample_rate = 48000;
    enc->ch_layout = encodedLayout(codec, sourceLayout);
    // The preset's rate is for stereo: each channel gets half of it.
    enc->bit_rate = settings_.audioBitRate * enc->ch_layout.nb_channels / 2;
    enc->time_base = AVRational{1, enc->sample_rate};
    if (out_->needsGlobalHeader()) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0) {
        error = {MediaErrorCode::EncodeFailed, "The audio encoder could not be opened (" + errorString(rc) + ")."};
        return false;
    }
    audioStream_ = out_->addStream(enc);
    audioFifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, enc->ch_layout.nb_channels, enc->frame_size * 2));
    audioReader_ = std::make_unique<AudioTrackReader>(segmentsInRange(*audioTrack_, job_.timeRange), duration_,
                                                      enc->sample_rate, enc->ch_layout);
    return audioStream_ != nullptr;
}

void Transcoder::produceVideo() {
    MediaError error;
    if (job_.videoComposition) {
        produceComposed(error);
    } else {
        produceDirect(error);
    }
    if (error) producerError_ = error;
    queue_.close();
}

void Transcoder::produceDirect(MediaError& error) {
    VideoTrackReader reader(segmentsInRange(*videoTrack_, job_.timeRange), duration_);
    PictureConverter converter;
    FramePtr black;
    TimedFrame tf;
    while (!cancelled() && reader.next(tf, error)) {
        FramePtr frame;
        if (!tf.frame) {
            if (!black) black = blackFrame(outSize_);
            frame = makeFrame();
            av_frame_ref(frame.get(), black.get());
        } else if (tf.frame->format == AV_PIX_FMT_YUV420P && tf.frame->width == outSize_.width() &&
                   tf.frame->height == outSize_.height() && !isFullRange(tf.frame.get())) {
            frame = std::move(tf.frame);  // straight from the decoder to the encoder
        } else {
            frame = converter.toFormat(tf.frame.get(), outSize_, AV_PIX_FMT_YUV420P);
            if (!frame) {
                error = {MediaErrorCode::EncodeFailed, "A picture could not be converted for the encoder."};
                return;
            }
        }
        const int64_t pts = timestampFromTime(tf.time, kVideoTimeBase);
        const int64_t end = timestampFromTime(tf.time + tf.duration, kVideoTimeBase);
        if (end <= pts) continue;
        frame->pts = pts;
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        if (!queue_.push({std::move(frame), end - pts})) return;
    }
}

void Transcoder::produceComposed(MediaError& error) {
    // Two stages on two threads: this one composes and converts what decodeComposedSources()
    // hands over, so decoding and drawing overlap (and the encoder runs on its own).
    std::thread decoder([this] { decodeComposedSources(); });
    composeFrames(error);
    composeQueue_.close();  // stops the decoder if we ended early
    decoder.join();
    if (!error && decodeError_) error = decodeError_;
}

Transcoder::Cursor* Transcoder::cursorAt(int id, Time at, bool firstOnly) {
    auto track = job_.composition->trackWithTrackID(id);
    if (!track || track->mediaType() != MediaType::Video) return nullptr;
    Cursor& c = cursors_[id];
    if (!c.reader) {
        c.reader = std::make_unique<VideoTrackReader>(segmentsInRange(*track, job_.timeRange), duration_);
        c.naturalSize = track->naturalSize();
    }
    while (!c.ended && (!c.has || (!firstOnly && c.current.time + c.current.duration <= at))) {
        TimedFrame next;
        if (!c.reader->next(next, decodeError_)) {
            if (decodeError_) return nullptr;
            c.ended = true;
            break;
        }
        c.current = std::move(next);
        c.frame = shareFrame(std::move(c.current.frame));
        c.has = true;
    }
    if (!c.has || !c.frame || (!firstOnly && !(c.current.time <= at && at < c.current.time + c.current.duration))) {
        return nullptr;
    }
    return &c;
}

void Transcoder::decodeComposedSources() {
    VideoCompositing& vc = *job_.videoComposition;
    const Time fd = vc.frameDuration();
    const Time start = job_.timeRange.start;
    MediaError& error = decodeError_;
    for (int64_t k = 0; !error; ++k) {
        const Time offset = Time::make(k * fd.value, fd.timescale);
        if (duration_ <= offset || cancelled()) break;
        const Time t = start + offset;  // composition time
        ComposeItem item{k, t, std::nullopt, std::nullopt, {}};
        if (auto plan = vc.wholePixelPlan(t)) {
            // Usable when the track's frame is there, at its natural size (square pixels),
            // and covers the whole output.
            const Cursor* c = cursorAt(plan->trackID, offset);
            if (error) break;
            if (c && c->frame->width == c->naturalSize.width() && c->frame->height == c->naturalSize.height() &&
                QRect(QPoint(0, 0), c->naturalSize).contains(plan->sourceRect)) {
                item.plan = plan;
                item.frames.push_back({plan->trackID, c->frame, c->naturalSize, start + c->current.time});
            }
        }
        if (!item.plan) {
            if (auto map = vc.pixelMapPlan(t)) {
                // Usable when the track's frame is 8-bit 4:2:0 at the output's own size.
                const Cursor* c = cursorAt(map->trackID, offset);
                if (error) break;
                if (c && c->frame->width == outSize_.width() && c->frame->height == outSize_.height() &&
                    c->naturalSize == outSize_ && vc.renderSize() == outSize_ &&
                    (c->frame->format == AV_PIX_FMT_YUV420P || c->frame->format == AV_PIX_FMT_YUVJ420P)) {
                    item.pixelMap = std::move(map);
                    item.frames.push_back({item.pixelMap->trackID, c->frame, c->naturalSize, start + c->current.time});
                }
            }
        }
        if (!item.plan && !item.pixelMap) {
            for (int id : vc.requiredTrackIDs(t)) {
                const Cursor* c = cursorAt(id, offset);
                if (error) break;
                if (c) item.frames.push_back({id, c->frame, c->naturalSize, start + c->current.time});
            }
            if (error) break;
        }
        if (!composeQueue_.push(std::move(item))) break;
    }
    composeQueue_.close();
}

void Transcoder::composeFrames(MediaError& error) {
    VideoCompositing& vc = *job_.videoComposition;
    const Time fd = vc.frameDuration();
    PictureConverter converter(PictureConverter::Rounding::Fast), encoderConverter, planarConverter;
    const AVColorSpace space = videoEnc_->colorspace;
    // The stored picture of each track as an image, kept while the same frame shows.
    struct Converted {
        std::shared_ptr<const AVFrame> frame;  // held, so no other frame can take its address
        QImage image;
    };
    std::map<int, Converted> images;
    while (std::optional<ComposeItem> item = composeQueue_.pop()) {
        if (cancelled()) return;
        FramePtr frame;
        if (item->plan) frame = planarPicture(*item->plan, *item->frames.front().frame, planarConverter);
        if (item->pixelMap) frame = encoderConverter.mapped(item->frames.front().frame.get(), item->pixelMap->mapRow, space);
        if (!frame) {
            std::vector<SourceFrame> frames;
            for (const auto& f : item->frames) {
                Converted& c = images[f.trackID];
                if (c.frame != f.frame || c.image.isNull()) {
                    // Into the last frame's picture when the compositor kept nothing of it.
                    if (c.image.size() != f.naturalSize || !c.image.isDetached())
                        c.image = QImage(f.naturalSize, QImage::Format_ARGB32_Premultiplied);
                    if (c.image.isNull() || !converter.toImage(f.frame.get(), c.image)) c.image = QImage();
                    c.frame = f.frame;
                }
                frames.push_back({f.trackID, c.image, f.time});
            }
            QImage picture = vc.compose(item->t, frames);
            frame = picture.isNull() ? blackFrame(outSize_) : encoderConverter.fromImage(picture, outSize_, space);
        }
        if (!frame) {
            error = {MediaErrorCode::EncodeFailed, "A composed picture could not be converted for the encoder."};
            return;
        }
        frame->pts = item->index * fd.value;  // the encoder counts in 1/timescale
        const Time offset = Time::make(item->index * fd.value, fd.timescale);
        const Time next = min(offset + fd, duration_);
        const int64_t durationTicks = std::max<int64_t>(1, timestampFromTime(next - offset, videoEnc_->time_base));
        if (!queue_.push({std::move(frame), durationTicks})) return;
    }
}

FramePtr Transcoder::planarPicture(const WholePixelPlan& plan, const AVFrame& source, PictureConverter& converter) {
    // Only for the encoder's own size (no scaling) and colour matrix (the samples pass through).
    const QSize render = job_.videoComposition->renderSize();
    if (outSize_ != evenSize(render) || (plan.swapsSides() ? plan.sourceRect.size().transposed()
                                                           : plan.sourceRect.size()) != render ||
        effectiveColourMatrix(source.colorspace, source.height) != videoEnc_->colorspace) {
        return nullptr;
    }
    const WholePixelPlan cut = planCutTo(plan, outSize_);
    FramePtr part = cutFrame(&source, cut.sourceRect);
    if (!part) return nullptr;
    if (part->format != AV_PIX_FMT_YUV420P || isFullRange(part.get())) {
        // 10-bit, 4:2:2/4:4:4 or full range: only the cut part is converted.
        part = converter.toFormat(part.get(), QSize(part->width, part->height), AV_PIX_FMT_YUV420P);
        if (!part) return nullptr;
    }
    FramePtr out = turnFrame(part.get(), cut.a, cut.b, cut.c, cut.d);
    if (out) out->pict_type = AV_PICTURE_TYPE_NONE;
    return out;
}

bool Transcoder::drain(AVCodecContext* enc, AVStream* st, MediaError& error) {
    while (true) {
        const int rc = avcodec_receive_packet(enc, packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            error = {MediaErrorCode::EncodeFailed, "Encoding failed (" + errorString(rc) + ")."};
            return false;
        }
        packet_->stream_index = st->index;
        if (enc == videoEnc_.get()) {
            bool ok = true;
            if (firstVideoDts_ == AV_NOPTS_VALUE) firstVideoDts_ = packet_->dts;
            if (hasHeldVideo_) {
                heldVideo_->duration = packet_->dts - heldVideo_->dts;
                ok = out_->write(heldVideo_.get(), enc->time_base, error);
            }
            av_packet_unref(heldVideo_.get());
            av_packet_move_ref(heldVideo_.get(), packet_.get());
            hasHeldVideo_ = true;
            if (!ok) return false;
            continue;
        }
        const bool ok = out_->write(packet_.get(), enc->time_base, error);
        av_packet_unref(packet_.get());
        if (!ok) return false;
    }
}

bool Transcoder::encodeVideo(AVFrame* frame, MediaError& error) {
    const int rc = avcodec_send_frame(videoEnc_.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF) {
        error = {MediaErrorCode::EncodeFailed, "Video encoding failed (" + errorString(rc) + ")."};
        return false;
    }
    if (!drain(videoEnc_.get(), videoStream_, error)) return false;
    if (!frame && hasHeldVideo_) {
        // The last packet lasts until the last picture ends, so the track is as long as
        // the pictures are (the muxer counts a track's length in decoding order).
        // Decoding times run from the first packet's (before 0 with B-frames) and the
        // pictures from 0, so the spans match when the last packet makes up the difference.
        heldVideo_->duration = std::max<int64_t>(1, videoEndPts_ - (heldVideo_->dts - firstVideoDts_));
        hasHeldVideo_ = false;
        return out_->write(heldVideo_.get(), videoEnc_->time_base, error);
    }
    return true;
}

bool Transcoder::encodeAudio(bool flush, MediaError& error) {
    AVCodecContext* enc = audioEnc_.get();
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
    if (!flush) {
        if (!audioReader_->read(audioFifo_.get(), frameSize, error)) return false;
    }
    const int available = av_audio_fifo_size(audioFifo_.get());
    if (available == 0) {
        if (!flush && !audioReader_->atEnd()) return true;
        avcodec_send_frame(enc, nullptr);
        return drain(enc, audioStream_, error);
    }
    FramePtr frame = makeFrame();
    frame->nb_samples = std::min(available, frameSize);
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        error = {MediaErrorCode::EncodeFailed, "Out of memory."};
        return false;
    }
    if (av_audio_fifo_read(audioFifo_.get(), reinterpret_cast<void**>(frame->extended_data), frame->nb_samples) !=
        frame->nb_samples) {
        error = {MediaErrorCode::EncodeFailed, "The sound could not be read for the encoder."};
        return false;
    }
    frame->pts = audioSamples_;
    audioSamples_ += frame->nb_samples;
    const int rc = avcodec_send_frame(enc, frame.get());
    if (rc < 0) {
        error = {MediaErrorCode::EncodeFailed, "Audio encoding failed (" + errorString(rc) + ")."};
        return false;
    }
    return drain(enc, audioStream_, error);
}

MediaError Transcoder::run() {
    MediaError error;
    settings_ = settingsFor(job_.preset);
    duration_ = job_.timeRange.duration;
    const bool audioOnly = job_.preset == ExportPreset::AppleM4A || job_.fileType == FileType::AppleM4A;
    if (!audioOnly) videoTrack_ = firstNonEmpty(*job_.composition, MediaType::Video);
    audioTrack_ = firstNonEmpty(*job_.composition, MediaType::Audio);
    if (audioOnly && !audioTrack_) return {MediaErrorCode::NoMediaTracks, "The movie has no sound to export."};
    if (!videoTrack_ && !audioTrack_) {
        return {MediaErrorCode::NoMediaTracks, "There is nothing to export: the movie has no video or audio track."};
    }
    // A sound track that has nothing inside the range is left out.
    if (audioTrack_ && segmentsInRange(*audioTrack_, job_.timeRange).empty()) audioTrack_.reset();
    if (videoTrack_ && segmentsInRange(*videoTrack_, job_.timeRange).empty() && !job_.videoComposition) videoTrack_.reset();
    if (!videoTrack_ && !audioTrack_) return {MediaErrorCode::NoMediaTracks, "The time range holds no video or audio."};

    out_ = OutputFile::create(job_.writePath, job_.fileType, error);
    if (!out_) return error;
    // MediumQuality is asked for to make the picture smaller: it is always re-encoded.
    if (videoTrack_ && job_.copiesUntouchedVideo && !job_.videoComposition && job_.preset != ExportPreset::MediumQuality) {
        videoCopy_ = PacketCopy::createForUntouchedPicture(*videoTrack_, job_.timeRange, settings_.sizeLimit, *out_, error);
        if (error) return error;
    }
    if (videoTrack_ && !videoCopy_ && !setUpVideo(error)) return error;
    // Beside an encoded picture, sound that is one untouched piece of one file keeps its
    // packets: no decoding, no loss. A render that keeps the sound copies it in any form the
    // file holds (its channels and profile unchanged); otherwise only sound the encoder would
    // write in the same form (AAC, mono or stereo, at most 48 kHz), so the output's sound is
    // what the preset promises either way. A sound-only export still encodes to its preset.
    const AVCodecParameters* sound = audioTrack_ ? firstSourceParameters(*audioTrack_) : nullptr;
    const bool presetForm = sound && sound->codec_id == AV_CODEC_ID_AAC && sound->ch_layout.nb_channels <= 2 &&
                            sound->sample_rate <= 48000;
    if (videoTrack_ && sound && (presetForm || job_.copiesUntouchedSound))
        audioCopy_ = PacketCopy::create(*audioTrack_, job_.timeRange, *out_, error);
    if (error) return error;
    if (audioTrack_ && !audioCopy_ && !setUpAudio(error)) return error;
    if (!out_->writeHeader(job_.optimizeForNetworkUse, error)) return error;

    std::thread producer;
    if (videoTrack_ && !videoCopy_) producer = std::thread([this] { produceVideo(); });
    bool videoOpen = videoTrack_ != nullptr, audioOpen = audioTrack_ != nullptr;
    Time videoTime = Time::zero(), audioTime = Time::zero();
    const double total = std::max(1e-9, duration_.seconds());
    while ((videoOpen || audioOpen) && !error) {
        if (cancelled()) {
            error = {MediaErrorCode::Cancelled, "The export was cancelled."};
            break;
        }
        if (videoCopy_ && videoOpen && (!audioOpen || videoTime <= audioTime)) {
            videoOpen = videoCopy_->copyNext(error);
            videoTime = videoCopy_->copiedUntil();
        } else if (videoOpen && (!audioOpen || videoTime <= audioTime)) {
            std::optional<EncodeItem> item = queue_.pop();
            if (!item) {
                videoOpen = false;
                if (producerError_) {
                    error = producerError_;
                    break;
                }
                encodeVideo(nullptr, error);
                continue;
            }
            videoEndPts_ = std::max(videoEndPts_, item->frame->pts + item->duration);
            videoTime = timeFromTimestamp(item->frame->pts + item->duration, videoEnc_->time_base);
            encodeVideo(item->frame.get(), error);
        } else if (audioCopy_) {
            audioOpen = audioCopy_->copyNext(error);
            audioTime = audioCopy_->copiedUntil();
            // Sound the index lists but the file does not hold would leave the movie without
            // a sound track.
            if (!audioOpen && !error && audioTime <= Time::zero()) error = noSoundFailure(soundLocation());
        } else {
            if (audioReader_->atEnd() && av_audio_fifo_size(audioFifo_.get()) == 0) {
                encodeAudio(true, error);
                audioOpen = false;
                continue;
            }
            encodeAudio(false, error);
            audioTime = Time::make(audioSamples_, audioEnc_->sample_rate);
        }
        if (job_.progress) {
            const double done = std::min(videoOpen ? videoTime.seconds() : total, audioOpen ? audioTime.seconds() : total);
            reportExportProgress(job_.progress, job_.cancelled, float(std::clamp(done / total, 0.0, 0.99)));
        }
    }
    queue_.close();  // stops the producer if we ended early
    if (producer.joinable()) producer.join();
    if (error) return error;
    if (producerError_) return producerError_;
    // Decoding times can span more than the pictures do (a long first picture moves every
    // decoding time of a reordered stream back by that much): the track shows only until
    // its last picture ends, as it is declared.
    if (videoStream_ && !videoCopy_ && videoEndPts_ > 0) {
        out_->limitShownDuration(videoStream_, timeFromTimestamp(videoEndPts_, videoEnc_->time_base));
    }
    out_->finish(error);
    return error;
}

}  // namespace

MediaError runTranscode(const ExportJob& job) {
    Transcoder t(job);
    return t.run();
}

}  // namespace vf::media::detail
