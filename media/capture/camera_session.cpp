#include "media/capture/camera_session.h"

#include <cerrno>
#include <chrono>

#include "media/capture/camera_recording.h"
#include "media/frame_convert.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/time.h>
}

namespace vf::capture {

using namespace media::detail;

namespace {

constexpr AVRational kMicros{1, 1000000};

int interruptWhenStopping(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }

std::string openFailure(int rc) {
    if (rc == AVERROR(EBUSY)) return "The camera is in use by another program.";
    if (rc == AVERROR(ENOENT) || rc == AVERROR(ENODEV) || rc == AVERROR(ENXIO))
        return "The camera is not connected.";
    if (rc == AVERROR(EACCES) || rc == AVERROR(EPERM)) return "This program may not use the camera.";
    return "The camera could not be opened (" + errorString(rc) + ").";
}

std::string readFailure(int rc) {
    if (rc == AVERROR_EOF) return "The camera stopped sending pictures.";
    if (rc == AVERROR(ENODEV) || rc == AVERROR(ENXIO) || rc == AVERROR(EIO))
        return "The camera was disconnected.";
    return "The camera stopped working (" + errorString(rc) + ").";
}

}  // namespace

// One opened libavdevice input with its decoders.
struct CameraSession::Input {
    InputFormatPtr context;
    int videoIndex = -1, audioIndex = -1;
    CodecContextPtr videoDecoder, audioDecoder;
    int64_t clockOffset = AV_NOPTS_VALUE;  // wall clock minus the input's own clock, microseconds

    // Empty on success, else why it failed.
    std::string open(const std::string& format, const std::string& address, std::atomic<bool>& stop) {
        registerCaptureDevices();
        const AVInputFormat* input = av_find_input_format(format.c_str());
        if (!input) return "This program cannot read from \"" + format + "\" sources.";
        AVFormatContext* c = avformat_alloc_context();
        c->interrupt_callback = {interruptWhenStopping, &stop};
        int rc = avformat_open_input(&c, address.c_str(), input, nullptr);
        if (rc < 0) return openFailure(rc);  // avformat_open_input freed the context
        context.reset(c);
        // A device states its streams when it opens (no probing: that would read and throw
        // away pictures).
        for (unsigned i = 0; i < c->nb_streams; ++i) {
            const AVCodecParameters* p = c->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) videoIndex = int(i);
            if (p->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex < 0) audioIndex = int(i);
        }
        if (videoIndex >= 0 && !openDecoder(videoIndex, videoDecoder)) return "The camera's pictures cannot be decoded.";
        if (audioIndex >= 0 && !openDecoder(audioIndex, audioDecoder)) audioIndex = -1;  // pictures without sound
        return {};
    }

    bool openDecoder(int index, CodecContextPtr& decoder) {
        const AVCodecParameters* p = context->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        if (!codec) return false;
        decoder.reset(avcodec_alloc_context3(codec));
        if (avcodec_parameters_to_context(decoder.get(), p) < 0) return false;
        decoder->pkt_timebase = context->streams[index]->time_base;
        return avcodec_open2(decoder.get(), codec, nullptr) >= 0;
    }

    // The wall-clock time (microseconds) of a timestamp of stream `index`. The first one read
    // sets the offset between the input's clock and the wall clock: streams of one input keep
    // the distance their timestamps give (what keeps a picture and its sound together).
    int64_t wallClock(int64_t ts, int index) {
        const int64_t micros = av_rescale_q(ts, context->streams[index]->time_base, kMicros);
        if (clockOffset == AV_NOPTS_VALUE) clockOffset = av_gettime_relative() - micros;
        return micros + clockOffset;
    }
};

CameraSession::CameraSession(CaptureSource source, CameraHandlers handlers)
    : source_(std::move(source)),
      handlers_(std::move(handlers)),
      previewConverter_(std::make_unique<PictureConverter>(PictureConverter::Rounding::Preview)) {}

CameraSession::~CameraSession() {
    // A recording in progress keeps what it has (the app quitting finishes the movie).
    if (std::shared_ptr<Recording> r = currentRecording()) {
        r->sourceEnded({});
        r->wait();
    }
    stop_.store(true);
    if (captureThread_.joinable()) captureThread_.join();
    if (audioThread_.joinable()) audioThread_.join();
}

void CameraSession::start() {
    if (captureThread_.joinable()) return;
    captureThread_ = std::thread([this] { captureLoop(); });
}

std::shared_ptr<CameraSession::Recording> CameraSession::currentRecording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

QSize CameraSession::pictureSize() const {
    std::lock_guard lock(mutex_);
    return size_;
}

double CameraSession::frameRate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

void CameraSession::stopCapture(const std::string& message) {
    capturing_.store(false);
    if (std::shared_ptr<Recording> r = currentRecording()) r->sourceEnded(message);
    if (!stop_.load() && !stoppedReported_.exchange(true) && handlers_.sourceStopped) handlers_.sourceStopped(message);
}

void CameraSession::captureLoop() {
    video_ = std::make_unique<Input>();
    std::string failure = video_->open(source_.format, source_.address, stop_);
    if (failure.empty() && video_->videoIndex < 0) failure = "The camera gives no pictures.";
    if (failure.empty() && !source_.audioFormat.empty()) {
        audio_ = std::make_unique<Input>();
        // Without its microphone the camera still records pictures.
        if (!audio_->open(source_.audioFormat, source_.audioAddress, stop_).empty() || audio_->audioIndex < 0)
            audio_.reset();
    }
    if (!failure.empty()) {
        stopCapture(failure);
        return;
    }
    {
        const AVStream* st = video_->context->streams[video_->videoIndex];
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        std::lock_guard lock(mutex_);
        size_ = QSize(st->codecpar->width, st->codecpar->height);
        rate_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
    }
    if (audio_) audioThread_ = std::thread([this] { audioLoop(); });
    capturing_.store(true);

    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    std::string message;
    while (!stop_.load()) {
        const int rc = av_read_frame(video_->context.get(), packet.get());
        if (rc == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (rc < 0) {
            if (!stop_.load()) message = readFailure(rc);
            break;
        }
        const int index = packet->stream_index;
        const bool picture = index == video_->videoIndex;
        AVCodecContext* decoder =
            picture ? video_->videoDecoder.get() : index == video_->audioIndex ? video_->audioDecoder.get() : nullptr;
        if (!decoder || (!picture && audio_)) {  // a separate microphone gives the sound
            av_packet_unref(packet.get());
            continue;
        }
        // A device hands over its pictures as they happen; a generated source is held to
        // the same pace (its packets are due when their timestamps say, on the wall clock).
        if (packet->pts != AV_NOPTS_VALUE) {
            const int64_t due = video_->wallClock(packet->pts, index);
            while (!stop_.load()) {
                const int64_t early = due - av_gettime_relative();
                if (early <= 1000) break;
                std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(early, 20000)));
            }
        }
        avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
        while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const int64_t at = ts != AV_NOPTS_VALUE ? video_->wallClock(ts, index) : av_gettime_relative();
            std::shared_ptr<Recording> recording = currentRecording();
            if (picture) {
                if (recording) recording->offerPicture(frame.get(), at);
                auto preview = std::shared_ptr<AVFrame>(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
                bool notify = false;
                if (av_frame_ref(preview.get(), frame.get()) >= 0) {
                    std::lock_guard lock(mutex_);
                    latestPicture_ = std::move(preview);  // an older one not yet shown is stale: replaced
                    notify = !previewPending_;
                    previewPending_ = true;
                }
                if (notify && handlers_.previewAvailable) handlers_.previewAvailable();
            } else if (recording) {
                recording->offerSound(frame.get(), at);
            }
            av_frame_unref(frame.get());
        }
    }
    captureEnded_.store(true);  // the microphone stops with the camera
    stopCapture(message);
}

void CameraSession::audioLoop() {
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    while (!stop_.load() && !captureEnded_.load()) {
        const int rc = av_read_frame(audio_->context.get(), packet.get());
        if (rc == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (rc < 0) break;  // the microphone went: the pictures carry on, silent
        if (packet->stream_index != audio_->audioIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            const int64_t due = audio_->wallClock(packet->pts, audio_->audioIndex);
            while (!stop_.load()) {
                const int64_t early = due - av_gettime_relative();
                if (early <= 1000) break;
                std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(early, 20000)));
            }
        }
        avcodec_send_packet(audio_->audioDecoder.get(), packet.get());
        av_packet_unref(packet.get());
        while (avcodec_receive_frame(audio_->audioDecoder.get(), frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const int64_t at =
                ts != AV_NOPTS_VALUE ? audio_->wallClock(ts, audio_->audioIndex) : av_gettime_relative();
            if (std::shared_ptr<Recording> recording = currentRecording()) recording->offerSound(frame.get(), at);
            av_frame_unref(frame.get());
        }
    }
}

QImage CameraSession::takePreview(int width) {
    std::shared_ptr<AVFrame> picture;
    {
        std::lock_guard lock(mutex_);
        picture = std::move(latestPicture_);
        latestPicture_.reset();
        previewPending_ = false;
    }
    if (!picture || width <= 0 || picture->width <= 0 || picture->height <= 0) return {};
    const int height = std::max(1, int(std::lround(double(width) * picture->height / picture->width)));
    return previewConverter_->toImage(picture.get(), QSize(width, height));
}

bool CameraSession::startRecording(const std::filesystem::path& file, std::string* error) {
    if (!capturing_.load() || isRecording()) {
        if (error) *error = "The camera is not ready.";
        return false;
    }
    RecordingFormat format;
    {
        std::lock_guard lock(mutex_);
        format.size = size_;
        format.frameRate = av_d2q(rate_, 100000);
    }
    const Input* sound = audio_ ? audio_.get() : video_->audioIndex >= 0 ? video_.get() : nullptr;
    if (sound) {
        const AVCodecParameters* p = sound->context->streams[sound->audioIndex]->codecpar;
        format.sampleRate = p->sample_rate;
        format.channels = p->ch_layout.nb_channels;
    }
    std::string why;
    std::shared_ptr<Recording> r = Recording::create(file, format, handlers_.recordingFinished, why);
    if (!r) {
        if (error) *error = why;
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        recording_ = r;
    }
    // From now on: setting up the encoders took a moment, and the recording starts with the
    // picture after this call, not one from before it.
    r->begin(av_gettime_relative());
    // The source may have stopped while the recording was set up.
    if (!capturing_.load()) r->sourceEnded(readFailure(AVERROR_EOF));
    return true;
}

bool CameraSession::isRecording() const {
    std::shared_ptr<Recording> r = currentRecording();
    return r && !r->finished() && !r->cutRequested();
}

double CameraSession::recordedSeconds() const {
    std::shared_ptr<Recording> r = currentRecording();
    return r ? r->recordedSeconds() : 0.0;
}

void CameraSession::stopRecording() {
    std::shared_ptr<Recording> r = currentRecording();
    if (!r || r->cutRequested()) return;
    r->cut(av_gettime_relative());
    if (!capturing_.load()) r->sourceEnded({});  // no picture comes to end it
}

RecordingResult CameraSession::finishRecording() {
    std::shared_ptr<Recording> r = currentRecording();
    if (!r) return {};
    stopRecording();
    return r->wait();
}

void CameraSession::discardRecording() {
    if (std::shared_ptr<Recording> r = currentRecording()) {
        r->discard();
        r->wait();
    }
}

}  // namespace vf::capture
