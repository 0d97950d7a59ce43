/*
 * Turns live pictures and sound, stamped in microseconds, into a QuickTime movie with H.264 video
 * and optional AAC sound. Capture threads add references to their frames to a queue guarded by one
 * mutex, and a single encoder thread takes them off, encodes them and writes the packets. The
 * first picture's capture time is the movie's time zero, and sound is placed, padded or trimmed
 * against it. The encoder thread works on a hidden partial file, which takes its final name only
 * once the movie is complete. It then calls the finished handler and marks the recording done, in
 * that order, so waiters wake last.
 */
#include "media/capture/camera_recording.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "media/encoder_settings.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace vf::capture {

using namespace media::detail;

namespace {

// In 90 kHz ticks a picture at 30 fps lasts exactly 3000, while in microseconds it would be a
// rounded 33333.
constexpr AVRational kPictureTimeBase{1, 90000};
constexpr AVRational kMicros{1, 1000000};

std::string describe(const media::MediaError& e) { return e.localizedDescription; }

}  // namespace

// The setup runs on the caller's thread and the encoder thread starts only once it has succeeded.
// After a failure the finished handler is therefore never called, and `error` is the only report.
std::shared_ptr<CameraSession::Recording> CameraSession::Recording::create(
    const std::filesystem::path& file, const RecordingFormat& format, std::function<void(RecordingResult)> finished,
    std::string& error) {
    std::shared_ptr<Recording> r(new Recording);
    // For "clip.mov" the partial file is ".clip.mov.part" in the same folder, so the rename at the
    // end stays within one folder and needs no copying.
    r->final_ = file;
    std::string hidden = ".";  // built in steps: GCC 12 misreads "." + string as overlapping copies
    hidden += file.filename().string();
    hidden += ".part";
    r->partial_ = file.parent_path() / hidden;
    r->format_ = format;
    // pictureEnd() inverts the rate to get a picture's length, so a rate of zero must not get past
    // here.
    if (r->format_.frameRate.num <= 0 || r->format_.frameRate.den <= 0) r->format_.frameRate = {30, 1};
    r->finishedHandler_ = std::move(finished);
    if (!r->setUp(error)) {
        // The output is let go before its file is removed.
        r->out_.reset();
        std::error_code ec;
        std::filesystem::remove(r->partial_, ec);
        return nullptr;
    }
    // The thread keeps the recording alive until the movie is finished and reported.
    r->thread_ = std::thread([r] { r->run(); });
    return r;
}

// The encoder thread holds a reference of its own, so the last one may be dropped on that very
// thread. A thread cannot join itself, hence the two ways out. After a failed setup there is no
// thread and nothing to do.
CameraSession::Recording::~Recording() {
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // the last holder was the encoder thread itself, ending now
        } else {
            thread_.join();
        }
    }
}

// Fills the members that the encoder thread uses later; no lock is needed because that thread does
// not exist yet. The order matters: an encoder is opened before its stream is added, and the
// header is written once the streams are there.
bool CameraSession::Recording::setUp(std::string& error) {
    media::MediaError e;
    std::error_code ec;
    std::filesystem::remove(partial_, ec);  // a leftover of an earlier crash under the same name
    out_ = OutputFile::create(partial_.string(), media::FileType::QuickTimeMovie, e);
    if (!out_) {
        error = describe(e);
        return false;
    }
    const EncoderSettings settings = settingsFor(media::ExportPreset::HighestQuality);
    // The options set below are libx264's. Another H.264 encoder that lacks one of them keeps its
    // own default, since the results of av_opt_set are not checked.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        error = "No H.264 encoder is available.";
        return false;
    }
    // YUV420P keeps one colour sample for two by two pixels, so the encoder is given an even width
    // and height.
    const QSize size = evenSize(format_.size);
    if (size.isEmpty()) {
        error = "The camera gives pictures of no size.";
        return false;
    }
    videoEnc_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* v = videoEnc_.get();
    v->width = size.width();
    v->height = size.height();
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->sample_aspect_ratio = AVRational{1, 1};
    v->color_range = AVCOL_RANGE_MPEG;
    // The matrix is chosen by the picture's height, and the primaries and transfer curve follow
    // it, so that the three tags agree.
    v->colorspace = effectiveColourMatrix(AVCOL_SPC_UNSPECIFIED, size.height());
    const bool hd = v->colorspace == AVCOL_SPC_BT709;
    v->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    v->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    // Pictures carry their own capture times in this time base; the frame rate below is only
    // nominal.
    v->time_base = kPictureTimeBase;
    v->framerate = format_.frameRate;
    // Zero lets libavcodec choose the number of threads.
    v->thread_count = 0;
    // This has to be set before the encoder is opened, because opening is when it produces the
    // global header.
    if (out_->needsGlobalHeader()) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(v->priv_data, "preset", settings.x264Preset, 0);
    av_opt_set(v->priv_data, "crf", settings.crf, 0);
    av_opt_set(v->priv_data, "profile", settings.profile, 0);
    int rc = avcodec_open2(v, codec, nullptr);
    if (rc < 0) {
        error = "The video encoder could not be opened (" + errorString(rc) + ").";
        return false;
    }
    videoStream_ = out_->addStream(v);

    // With no sound audioEnc_ stays null, and the later steps test that pointer to leave the sound
    // out.
    if (format_.sampleRate > 0 && format_.channels > 0) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) {
            error = "No AAC encoder is available.";
            return false;
        }
        audioEnc_.reset(avcodec_alloc_context3(aac));
        AVCodecContext* a = audioEnc_.get();
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // The fallback when the source's rate is not on the encoder's list. If 44100 is listed, a
        // 44100 Hz source keeps its rate; a rate that is not listed is resampled to 48000.
        a->sample_rate = 48000;
        if (aac->supported_samplerates) {
            for (const int* s = aac->supported_samplerates; *s; ++s) {
                if (*s == format_.sampleRate) a->sample_rate = *s;
            }
        }
        const int channels = format_.channels == 1 ? 1 : 2;  // mono stays mono; wider is mixed to stereo
        av_channel_layout_default(&a->ch_layout, channels);
        a->bit_rate = channels == 1 ? settings.audioBitRate / 2 : settings.audioBitRate;
        a->time_base = AVRational{1, a->sample_rate};
        if (out_->needsGlobalHeader()) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = avcodec_open2(a, aac, nullptr);
        if (rc < 0) {
            error = "The audio encoder could not be opened (" + errorString(rc) + ").";
            return false;
        }
        audioStream_ = out_->addStream(a);
        // Allocated after the encoder is opened, since frame_size is known only then. The size is
        // just a start: the fifo grows when more is written.
        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, a->frame_size * 4));
    }
    if (!videoStream_ || (audioEnc_ && !audioStream_) || (audioEnc_ && !fifo_)) {
        error = "The movie could not be set up.";
        return false;
    }
    if (!out_->writeHeader(false, e)) {
        error = describe(e);
        return false;
    }
    return true;
}

// Reads only atomics and the format fixed at creation, so other threads may ask while the encoder
// works, without the mutex.
double CameraSession::Recording::recordedSeconds() const {
    if (firstPictureAt_.load() == INT64_MIN) return 0;
    return double(pictureEnd()) / 1e6;
}

// The last picture counts with one nominal frame. At 30 fps, 30 pictures span 966667 microseconds
// from first to last, and 33333 more make one second. Only queued pictures move the end, which can
// be ahead of what has been encoded.
int64_t CameraSession::Recording::pictureEnd() const {
    const int64_t first = firstPictureAt_.load(), last = lastPictureAt_.load();
    if (first == INT64_MIN || last == INT64_MIN) return 0;
    return last - first + av_rescale_q(1, av_inv_q(format_.frameRate), kMicros);
}

bool CameraSession::Recording::push(Item item) {
    std::lock_guard lock(mutex_);
    if (inputEnded_) return false;
    // Up to two seconds of pictures wait for the encoder (a burst of slow encoding); beyond
    // that a camera would overrun its own buffers, so a picture is dropped (and counted).
    const auto limit = size_t(std::max(30.0, 2 * av_q2d(format_.frameRate)));
    // Pictures are counted apart from sound, so that many small blocks of sound cannot use up the
    // pictures' places.
    const auto pictures = size_t(std::count_if(queue_.begin(), queue_.end(), [](const Item& i) { return i.picture; }));
    // At 30 fps the limit is 60 pictures; at 10 fps the floor of 30 applies. Sound is refused only
    // when the whole queue reaches eight times the limit, 480 items at 30 fps.
    if (item.picture ? pictures >= limit : queue_.size() >= 8 * limit) return false;
    queue_.push_back(std::move(item));
    wake_.notify_one();
    return true;
}

// Until begin() the start is INT64_MAX, so pictures are turned away here without counting as
// dropped.
void CameraSession::Recording::offerPicture(const AVFrame* frame, int64_t at) {
    if (at < startAt_.load() || done_.load()) return;
    // A cut takes effect with the first picture at or after it, which is itself left out. Without
    // a further picture nothing here ends the input, so the caller must use sourceEnded() when the
    // capture has stopped.
    if (at >= cutAt_.load()) {
        endInput({});
        return;
    }
    // Only the first picture gets to set time zero. It is set before the push because the encoder
    // thread may take the picture at once and subtract this time.
    int64_t expected = INT64_MIN;
    firstPictureAt_.compare_exchange_strong(expected, at);
    FramePtr ref = makeFrame();
    if (av_frame_ref(ref.get(), frame) < 0 || !push({std::move(ref), at, true})) {
        dropped_.fetch_add(1);
        return;
    }
    // Stored only after a successful push, so a dropped picture at the end does not lengthen the
    // movie.
    lastPictureAt_.store(at);
}

// Sound past the cut is ignored but does not end the input; that is left to the pictures.
void CameraSession::Recording::offerSound(const AVFrame* frame, int64_t at) {
    if (done_.load() || at >= cutAt_.load() || frame->sample_rate <= 0) return;
    // The block's end is compared, not its beginning. 1024 samples at 48000 Hz last 21333
    // microseconds, so a block stamped 10000 before the start is kept, and takeSound() trims what
    // lies before the first picture.
    if (at + av_rescale(frame->nb_samples, 1000000, frame->sample_rate) <= startAt_.load()) return;
    FramePtr ref = makeFrame();
    if (av_frame_ref(ref.get(), frame) < 0) return;
    push({std::move(ref), at, false});
}

void CameraSession::Recording::sourceEnded(const std::string& message) { endInput(message); }

// The flag is set before the wake-up, so the encoder thread sees it and leaves the queue
// unencoded.
void CameraSession::Recording::discard() {
    discard_.store(true);
    endInput({});
}

// The first call wins: a message that comes after the input was closed is ignored. Items already
// queued are still encoded, unless the recording is discarded.
void CameraSession::Recording::endInput(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (inputEnded_) return;
    inputEnded_ = true;
    endMessage_ = message;
    wake_.notify_all();
}

// Must not be called from the finished handler: that runs on the encoder thread before done_ is
// set, so the wait would never end.
RecordingResult CameraSession::Recording::wait() {
    std::unique_lock lock(mutex_);
    doneSignal_.wait(lock, [&] { return done_.load(); });
    return result_;
}

// The encoder thread's whole life: encode until the queue is empty and closed, finish or remove
// the file, then report. The helpers pass failures through `error`, and once it is set the
// remaining items are thrown away.
void CameraSession::Recording::run() {
    std::string error;
    while (error.empty()) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty() || inputEnded_ || discard_.load(); });
            // An empty queue here means the input has ended. Items still waiting at that point are
            // encoded first, and only a discard skips them.
            if (discard_.load() || queue_.empty()) break;
            // Moved out so that the mutex is free during encoding and the capture threads are not
            // held up.
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        if (item.picture) {
            if (!encodePicture(item, error)) break;
            // Sound that came before the first picture starts where the movie does.
            while (!earlySound_.empty() && error.empty()) {
                takeSound(earlySound_.front(), error);
                earlySound_.pop_front();
            }
        } else if (picturesWritten_ == 0) {
            earlySound_.push_back(std::move(item));
            // When no picture comes for long, the oldest sound goes first, as it is the least
            // likely to reach the first picture.
            if (earlySound_.size() > 256) earlySound_.pop_front();
            continue;
        } else {
            takeSound(item, error);
        }
        // The sound is held to the end of the pictures so far: one second of pictures allows 48000
        // samples at 48000 Hz. Later samples wait in the fifo.
        if (error.empty() && audioEnc_) encodeSound(av_rescale(pictureEnd(), audioEnc_->sample_rate, 1000000), false, error);
    }
    {
        std::lock_guard lock(mutex_);
        // Also needed after an encoding error, when the capture side has not ended the input
        // itself: from here push() refuses further items.
        inputEnded_ = true;  // the capture side offers nothing more
        queue_.clear();
    }
    earlySound_.clear();

    RecordingResult result;
    result.framesDropped = dropped_.load();
    std::error_code ec;
    if (!discard_.load() && error.empty() && picturesWritten_ == 0) error = "Nothing was recorded.";
    if (!discard_.load() && error.empty()) {
        // The sound ends with the picture: cut, or filled with silence, to the last picture's end.
        if (audioEnc_) {
            const int64_t end = av_rescale(pictureEnd(), audioEnc_->sample_rate, 1000000);
            // With an end at 48000 and 47000 samples queued, 1000 silent ones are added. If more
            // is queued than fits, the value is negative and encodeSound() leaves the surplus in
            // the fifo.
            const int64_t missing = end - soundQueued_;
            if (missing > 0) {
                FramePtr silence = makeFrame();
                silence->nb_samples = int(missing);
                silence->format = AV_SAMPLE_FMT_FLTP;
                av_channel_layout_copy(&silence->ch_layout, &audioEnc_->ch_layout);
                if (av_frame_get_buffer(silence.get(), 0) >= 0) {
                    av_samples_set_silence(silence->extended_data, 0, int(missing), silence->ch_layout.nb_channels,
                                           AV_SAMPLE_FMT_FLTP);
                    av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence->extended_data), int(missing));
                    soundQueued_ += missing;
                }
            }
            if (encodeSound(end, true, error)) flushSound(error);
        }
        if (error.empty()) finishPictures(error);
        media::MediaError e;
        if (error.empty() && !out_->finish(e)) error = describe(e);
        // The file is let go before it is renamed.
        out_.reset();
        if (error.empty()) {
            std::filesystem::rename(partial_, final_, ec);
            if (ec) error = "The movie could not be named (" + ec.message() + ").";
        }
        if (error.empty()) {
            // The file name is set only when each step before it succeeded; an empty one below
            // means that the partial file is to be removed.
            result.file = final_;
            result.seconds = double(pictureEnd()) / 1e6;
            result.framesRecorded = picturesWritten_;
        }
    }
    out_.reset();
    if (result.file.empty()) std::filesystem::remove(partial_, ec);
    {
        std::lock_guard lock(mutex_);
        // An error of the encoding goes before the reason the source gave. A finished movie can
        // carry a message too, for example when the camera was disconnected.
        result.message = !error.empty() ? error : endMessage_;
        if (discard_.load()) result.message.clear();
        result_ = result;
    }
    // The session may hold this object long after the movie is done, so the encoders are freed now
    // and not with it.
    videoEnc_.reset();
    audioEnc_.reset();
    // Reported before it counts as done: whoever waits for the movie finds it reported too.
    if (finishedHandler_) finishedHandler_(result);
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so that a wait() between its test and its sleep cannot miss the
        // signal.
        done_.store(true);
        doneSignal_.notify_all();
    }
}

bool CameraSession::Recording::encodePicture(const Item& item, std::string& error) {
    AVCodecContext* enc = videoEnc_.get();
    const AVFrame* source = item.frame.get();
    FramePtr frame;
    // A picture that already fits is passed on by reference, without copying pixels. One in full
    // range must be converted, because the stream is tagged as limited range.
    if (source->format == AV_PIX_FMT_YUV420P && source->width == enc->width && source->height == enc->height &&
        !isFullRange(source)) {
        frame = makeFrame();
        av_frame_ref(frame.get(), source);
    } else {
        frame = converter_.toFormat(source, QSize(enc->width, enc->height), AV_PIX_FMT_YUV420P);
        if (!frame) {
            error = "A picture could not be converted for the encoder.";
            return false;
        }
    }
    // A picture 33333 microseconds after the first gets time 3000. The first gets 0, which passes
    // the test below because lastPicturePts_ starts at -1.
    const int64_t pts = av_rescale_q(item.at - firstPictureAt_.load(), kMicros, kPictureTimeBase);
    if (pts <= lastPicturePts_) return true;  // a repeated time: the picture would have no length
    frame->pts = pts;
    // Decoded frames carry the type they had in the source. Left in place, it could force that
    // type on the encoder, such as a key frame for each picture of a Motion JPEG camera.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    lastPicturePts_ = pts;
    const int rc = avcodec_send_frame(enc, frame.get());
    if (rc < 0) {
        error = "Video encoding failed (" + errorString(rc) + ").";
        return false;
    }
    ++picturesWritten_;
    // Emptied after each picture, so the encoder has room for the next one.
    return drain(enc, videoStream_, error);
}

// Converts one block to the encoder's format and puts it in the fifo at its place in the movie.
// soundQueued_ is the position reached so far, and silence counts towards it.
bool CameraSession::Recording::takeSound(const Item& item, std::string& error) {
    if (!audioEnc_) return true;
    AVCodecContext* enc = audioEnc_.get();
    const AVFrame* in = item.frame.get();
    // Built at the first block, and again whenever the sound's format, rate or channel count
    // changes.
    if (!resampler_ || resamplerFormat_ != in->format || resamplerRate_ != in->sample_rate ||
        resamplerChannels_ != in->ch_layout.nb_channels) {
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, const_cast<AVChannelLayout*>(&in->ch_layout),
                                AVSampleFormat(in->format), in->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            error = "The sound could not be converted for the encoder.";
            return false;
        }
        resampler_.reset(swr);
        resamplerFormat_ = in->format;
        resamplerRate_ = in->sample_rate;
        resamplerChannels_ = in->ch_layout.nb_channels;
    }
    FramePtr out = makeFrame();
    // This is an upper bound; the number that swr_convert() returns below is what counts.
    out->nb_samples = swr_get_out_samples(resampler_.get(), in->nb_samples);
    out->format = enc->sample_fmt;
    av_channel_layout_copy(&out->ch_layout, &enc->ch_layout);
    if (out->nb_samples <= 0) return true;
    if (av_frame_get_buffer(out.get(), 0) < 0) {
        error = "Out of memory.";
        return false;
    }
    const int n = swr_convert(resampler_.get(), out->extended_data, out->nb_samples,
                              const_cast<const uint8_t**>(in->extended_data), in->nb_samples);
    // Zero is no failure: the resampler may keep samples back for a later call.
    if (n <= 0) return n == 0;
    // Where these samples belong in the movie: their capture time against the first
    // picture's. Sound from before the first picture is cut off exactly; small jitter
    // between the clocks is let be, a real gap is filled with silence and an overlap dropped.
    const int64_t at = av_rescale(item.at - firstPictureAt_.load(), enc->sample_rate, 1000000);
    // A fiftieth of a second, 960 samples at 48000 Hz.
    const int64_t tolerance = enc->sample_rate / 50;
    int64_t skip = 0;
    if (at < 0) {
        // With nothing queued and a block at -300, the first 300 samples are skipped. With 500
        // already queued, 800 are: 300 from before the movie and 500 whose place is taken.
        skip = soundQueued_ - at;
    } else if (at - soundQueued_ > tolerance) {
        // With 48000 samples queued and a block at 50000, 2000 silent samples bring the sound back
        // into step with the pictures.
        int64_t gap = at - soundQueued_;
        FramePtr silence = makeFrame();
        silence->nb_samples = int(gap);
        silence->format = enc->sample_fmt;
        av_channel_layout_copy(&silence->ch_layout, &enc->ch_layout);
        if (av_frame_get_buffer(silence.get(), 0) < 0) {
            error = "Out of memory.";
            return false;
        }
        av_samples_set_silence(silence->extended_data, 0, int(gap), silence->ch_layout.nb_channels, enc->sample_fmt);
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence->extended_data), int(gap));
        soundQueued_ += gap;
    } else if (soundQueued_ - at > tolerance) {
        // With 50000 queued and a block at 48000, 2000 samples are skipped; a block of 1024 then
        // goes altogether.
        skip = soundQueued_ - at;
    }
    if (skip >= n) return true;
    std::vector<uint8_t*> planes(size_t(out->ch_layout.nb_channels));
    // The samples are planar floats, so each channel's pointer moves on by the same number of
    // samples.
    for (size_t c = 0; c < planes.size(); ++c) planes[c] = out->extended_data[c] + skip * int64_t(sizeof(float));
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes.data()), int(n - skip)) < n - skip) {
        error = "Out of memory.";
        return false;
    }
    soundQueued_ += n - skip;
    return true;
}

bool CameraSession::Recording::encodeSound(int64_t limit, bool last, std::string& error) {
    AVCodecContext* enc = audioEnc_.get();
    // An encoder that reports no frame size takes any, so a usual one is chosen.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
    while (true) {
        // With frames of 1024 and a limit of 48000, 46 frames cover 47104 samples and 896 are
        // left. These wait for a higher limit, or become the short final frame when `last` is set.
        const int64_t wanted = std::min<int64_t>(frameSize, limit - soundEncoded_);
        const int available = av_audio_fifo_size(fifo_.get());
        // Whole frames while recording; a shorter one only as the very last.
        if (wanted <= 0 || available < wanted || (wanted < frameSize && !last)) return true;
        FramePtr frame = makeFrame();
        frame->nb_samples = int(wanted);
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            error = "Out of memory.";
            return false;
        }
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), frame->nb_samples);
        // The encoder's time base is one sample, so the count of samples already encoded is the
        // time.
        frame->pts = soundEncoded_;
        soundEncoded_ += frame->nb_samples;
        const int rc = avcodec_send_frame(enc, frame.get());
        if (rc < 0) {
            error = "Audio encoding failed (" + errorString(rc) + ").";
            return false;
        }
        if (!drain(enc, audioStream_, error)) return false;
        if (wanted < frameSize) return true;  // the last, short frame
    }
}

// The null frame tells the encoder that no more comes, and it then gives out what it held back. It
// accepts no frames afterwards, so this belongs at the very end.
bool CameraSession::Recording::flushSound(std::string& error) {
    avcodec_send_frame(audioEnc_.get(), nullptr);
    return drain(audioEnc_.get(), audioStream_, error);
}

// Takes the packets that are ready from either encoder. It stops without error when the encoder
// wants more input or, after a flush, has given its last packet.
bool CameraSession::Recording::drain(AVCodecContext* enc, AVStream* stream, std::string& error) {
    media::MediaError e;
    while (true) {
        const int rc = avcodec_receive_packet(enc, packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            error = "Encoding failed (" + errorString(rc) + ").";
            return false;
        }
        packet_->stream_index = stream->index;
        if (enc == videoEnc_.get()) {
            // Held back one step: a picture's length is known from the next one's time.
            bool ok = true;
            if (firstPictureDts_ == AV_NOPTS_VALUE) firstPictureDts_ = packet_->dts;
            if (hasHeldPicture_) {
                // Packets come in decoding order, so the length is taken from decoding times;
                // presentation times may jump back and forth when pictures are reordered.
                heldPicture_->duration = packet_->dts - heldPicture_->dts;
                ok = out_->write(heldPicture_.get(), enc->time_base, e);
            }
            // The held packet is emptied first, because av_packet_move_ref() overwrites its target
            // without freeing it. The move leaves packet_ blank for the next round.
            av_packet_unref(heldPicture_.get());
            av_packet_move_ref(heldPicture_.get(), packet_.get());
            hasHeldPicture_ = true;
            if (!ok) {
                error = describe(e);
                return false;
            }
            continue;
        }
        const bool ok = out_->write(packet_.get(), enc->time_base, e);
        av_packet_unref(packet_.get());
        if (!ok) {
            error = describe(e);
            return false;
        }
    }
}

// Flushing the encoder still leaves one packet held back by drain(), as no later one comes to give
// its length. It is written here, before the output is finished.
bool CameraSession::Recording::finishPictures(std::string& error) {
    avcodec_send_frame(videoEnc_.get(), nullptr);
    if (!drain(videoEnc_.get(), videoStream_, error)) return false;
    if (!hasHeldPicture_) return true;
    // The last picture lasts one frame at the source's rate, so the track is as long as the
    // recording (the muxer counts a track's length in decoding order, from the first packet).
    const int64_t end = av_rescale_q(pictureEnd(), kMicros, kPictureTimeBase);
    // For 30 pictures at 30 fps the end is 90000. If decoding times run from -6000 to 81000, the
    // last picture gets 90000 - 87000 = 3000. The minimum of 1 keeps the length above zero.
    heldPicture_->duration = std::max<int64_t>(1, end - (heldPicture_->dts - firstPictureDts_));
    hasHeldPicture_ = false;
    media::MediaError e;
    if (!out_->write(heldPicture_.get(), videoEnc_->time_base, e)) {
        error = describe(e);
        return false;
    }
    return true;
}

}  // namespace vf::capture
