#include "media/capture/camera_session.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>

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
        // A V4L2 device read without waiting hands back "try again" rather than holding the
        // thread inside the driver, so a stop is seen between tries.
        if (format == "video4linux2") c->flags |= AVFMT_FLAG_NONBLOCK;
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

// Everything the capture threads use. The threads hold it too, so a thread that outlives
// the session (blocked inside the system) still finds what it reads and writes.
struct CameraSession::Core {
    CaptureSource source;
    std::unique_ptr<Input> video;  // the pictures, with their sound when it comes along
    std::unique_ptr<Input> audio;  // a separate sound input
    std::atomic<bool> stop{false};
    std::atomic<bool> capturing{false};
    std::atomic<bool> captureEnded{false};
    std::atomic<bool> stoppedReported{false};

    // The handlers, cleared when the session goes: a thread left behind calls none.
    std::mutex handlerMutex;
    CameraHandlers handlers;

    mutable std::mutex mutex;  // guards the members below
    std::condition_variable changed;  // a picture came, a thread ended, or the session stops
    std::shared_ptr<Recording> recording;
    std::shared_ptr<AVFrame> latestPicture;
    bool previewPending = false;
    QSize size;
    double rate = 0;
    int64_t pictures = 0;  // pictures delivered so far
    int threadsRunning = 0;

    std::shared_ptr<Recording> currentRecording() const {
        std::lock_guard lock(mutex);
        return recording;
    }
    void previewAvailable() {
        std::lock_guard lock(handlerMutex);
        if (handlers.previewAvailable) handlers.previewAvailable();
    }
    void stopCapture(const std::string& message);
    // The thread bodies: `self` is this core, held by the thread while it runs.
    void captureLoop(const std::shared_ptr<Core>& self);
    void audioLoop(const std::shared_ptr<Core>& self);
    void watch(std::chrono::milliseconds deadline);
    // Runs `body` on a thread of its own that holds `core` while it runs.
    static void run(const std::shared_ptr<Core>& core, void (Core::*body)(const std::shared_ptr<Core>&));
};

void CameraSession::Core::run(const std::shared_ptr<Core>& core, void (Core::*body)(const std::shared_ptr<Core>&)) {
    {
        std::lock_guard lock(core->mutex);
        ++core->threadsRunning;
    }
    std::thread([core, body] {
        ((*core).*body)(core);
        std::lock_guard lock(core->mutex);
        --core->threadsRunning;
        core->changed.notify_all();
    }).detach();
}

CameraSession::CameraSession(CaptureSource source, CameraHandlers handlers)
    : core_(std::make_shared<Core>()),
      previewConverter_(std::make_unique<PictureConverter>(PictureConverter::Rounding::Preview)) {
    core_->source = std::move(source);
    core_->handlers = std::move(handlers);
}

CameraSession::~CameraSession() {
    // A recording in progress keeps what it has (the app quitting finishes the movie).
    if (std::shared_ptr<Recording> r = core_->currentRecording()) {
        r->sourceEnded({});
        r->wait();
    }
    {
        std::lock_guard lock(core_->mutex);
        core_->stop.store(true);
        core_->changed.notify_all();
    }
    if (watchdog_.joinable()) watchdog_.join();
    {
        // The capture threads end at once when the interruption reaches them; one blocked
        // inside the system (a pipe without a writer) is not waited for past a moment.
        std::unique_lock lock(core_->mutex);
        core_->changed.wait_for(lock, std::chrono::milliseconds(500), [this] { return core_->threadsRunning == 0; });
    }
    std::lock_guard lock(core_->handlerMutex);
    core_->handlers = {};
}

void CameraSession::start() {
    if (started_) return;
    started_ = true;
    Core::run(core_, &Core::captureLoop);
    const std::chrono::milliseconds deadline = answerDeadline_;
    watchdog_ = std::thread([core = core_, deadline] { core->watch(deadline); });
}

std::shared_ptr<CameraSession::Recording> CameraSession::currentRecording() const { return core_->currentRecording(); }

QSize CameraSession::pictureSize() const {
    std::lock_guard lock(core_->mutex);
    return core_->size;
}

double CameraSession::frameRate() const {
    std::lock_guard lock(core_->mutex);
    return core_->rate;
}

bool CameraSession::isCapturing() const { return core_->capturing.load(); }

void CameraSession::Core::stopCapture(const std::string& message) {
    capturing.store(false);
    if (std::shared_ptr<Recording> r = currentRecording()) r->sourceEnded(message);
    if (stop.load() || stoppedReported.exchange(true)) return;
    std::lock_guard lock(handlerMutex);
    if (handlers.sourceStopped) handlers.sourceStopped(message);
}

void CameraSession::Core::watch(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex);
    int64_t seen = -1;
    while (!stop.load()) {
        seen = pictures;
        const bool changedInTime = changed.wait_for(lock, deadline, [&] { return stop.load() || pictures != seen; });
        if (changedInTime) continue;
        if (captureEnded.load() || stoppedReported.load()) return;  // it said why already
        // Nothing for too long: the user is told, and the reader is asked to give up (an
        // interruptible wait inside the libraries ends; one that is not is left behind).
        lock.unlock();
        stopCapture("The camera does not answer.");
        stop.store(true);
        return;
    }
}

void CameraSession::Core::captureLoop(const std::shared_ptr<Core>& self) {
    video = std::make_unique<Input>();
    std::string failure = video->open(source.format, source.address, stop);
    if (failure.empty() && video->videoIndex < 0) failure = "The camera gives no pictures.";
    if (failure.empty() && !source.audioFormat.empty() && !stop.load()) {
        audio = std::make_unique<Input>();
        // Without its microphone the camera still records pictures.
        if (!audio->open(source.audioFormat, source.audioAddress, stop).empty() || audio->audioIndex < 0)
            audio.reset();
    }
    if (stop.load()) {
        captureEnded.store(true);
        capturing.store(false);
        return;
    }
    if (!failure.empty()) {
        captureEnded.store(true);
        stopCapture(failure);
        return;
    }
    {
        const AVStream* st = video->context->streams[video->videoIndex];
        AVRational r = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        std::lock_guard lock(mutex);
        size = QSize(st->codecpar->width, st->codecpar->height);
        rate = r.num > 0 && r.den > 0 ? av_q2d(r) : 30.0;
    }
    if (audio) run(self, &Core::audioLoop);
    capturing.store(true);

    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    std::string message;
    while (!stop.load()) {
        const int rc = av_read_frame(video->context.get(), packet.get());
        if (rc == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (rc < 0) {
            if (!stop.load()) message = readFailure(rc);
            break;
        }
        const int index = packet->stream_index;
        const bool picture = index == video->videoIndex;
        AVCodecContext* decoder =
            picture ? video->videoDecoder.get() : index == video->audioIndex ? video->audioDecoder.get() : nullptr;
        if (!decoder || (!picture && audio)) {  // a separate microphone gives the sound
            av_packet_unref(packet.get());
            continue;
        }
        // A device hands over its pictures as they happen; a generated source is held to
        // the same pace (its packets are due when their timestamps say, on the wall clock).
        if (packet->pts != AV_NOPTS_VALUE) {
            const int64_t due = video->wallClock(packet->pts, index);
            while (!stop.load()) {
                const int64_t early = due - av_gettime_relative();
                if (early <= 1000) break;
                std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(early, 20000)));
            }
        }
        avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
        while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const int64_t at = ts != AV_NOPTS_VALUE ? video->wallClock(ts, index) : av_gettime_relative();
            std::shared_ptr<Recording> r = currentRecording();
            if (picture) {
                if (r) r->offerPicture(frame.get(), at);
                auto preview = std::shared_ptr<AVFrame>(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
                bool notify = false;
                if (av_frame_ref(preview.get(), frame.get()) >= 0) {
                    std::lock_guard lock(mutex);
                    latestPicture = std::move(preview);  // an older one not yet shown is stale: replaced
                    notify = !previewPending;
                    previewPending = true;
                    ++pictures;
                    changed.notify_all();
                }
                if (notify) previewAvailable();
            } else if (r) {
                r->offerSound(frame.get(), at);
            }
            av_frame_unref(frame.get());
        }
    }
    captureEnded.store(true);  // the microphone stops with the camera
    stopCapture(message);
}

void CameraSession::Core::audioLoop(const std::shared_ptr<Core>&) {
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    while (!stop.load() && !captureEnded.load()) {
        const int rc = av_read_frame(audio->context.get(), packet.get());
        if (rc == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (rc < 0) break;  // the microphone went: the pictures carry on, silent
        if (packet->stream_index != audio->audioIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            const int64_t due = audio->wallClock(packet->pts, audio->audioIndex);
            while (!stop.load()) {
                const int64_t early = due - av_gettime_relative();
                if (early <= 1000) break;
                std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(early, 20000)));
            }
        }
        avcodec_send_packet(audio->audioDecoder.get(), packet.get());
        av_packet_unref(packet.get());
        while (avcodec_receive_frame(audio->audioDecoder.get(), frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const int64_t at = ts != AV_NOPTS_VALUE ? audio->wallClock(ts, audio->audioIndex) : av_gettime_relative();
            if (std::shared_ptr<Recording> r = currentRecording()) r->offerSound(frame.get(), at);
            av_frame_unref(frame.get());
        }
    }
}

QImage CameraSession::takePreview(int width) {
    std::shared_ptr<AVFrame> picture;
    {
        std::lock_guard lock(core_->mutex);
        picture = std::move(core_->latestPicture);
        core_->latestPicture.reset();
        core_->previewPending = false;
    }
    if (!picture || width <= 0 || picture->width <= 0 || picture->height <= 0) return {};
    const int height = std::max(1, int(std::lround(double(width) * picture->height / picture->width)));
    return previewConverter_->toImage(picture.get(), QSize(width, height));
}

bool CameraSession::startRecording(const std::filesystem::path& file, std::string* error) {
    if (!core_->capturing.load() || isRecording()) {
        if (error) *error = "The camera is not ready.";
        return false;
    }
    RecordingFormat format;
    {
        std::lock_guard lock(core_->mutex);
        format.size = core_->size;
        format.frameRate = av_d2q(core_->rate, 100000);
    }
    const Input* sound = core_->audio ? core_->audio.get() : core_->video->audioIndex >= 0 ? core_->video.get() : nullptr;
    if (sound) {
        const AVCodecParameters* p = sound->context->streams[sound->audioIndex]->codecpar;
        format.sampleRate = p->sample_rate;
        format.channels = p->ch_layout.nb_channels;
    }
    std::string why;
    std::shared_ptr<Recording> r = Recording::create(file, format, core_->handlers.recordingFinished, why);
    if (!r) {
        if (error) *error = why;
        return false;
    }
    {
        std::lock_guard lock(core_->mutex);
        core_->recording = r;
    }
    // From now on: setting up the encoders took a moment, and the recording starts with the
    // picture after this call, not one from before it.
    r->begin(av_gettime_relative());
    // The source may have stopped while the recording was set up.
    if (!core_->capturing.load()) r->sourceEnded(readFailure(AVERROR_EOF));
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
    if (!core_->capturing.load()) r->sourceEnded({});  // no picture comes to end it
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
