#include "media/playback/sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <vector>

#include "media/playback/frame_source.h"

namespace vf::playback {

namespace {
constexpr int kRate = detail::AudioProducer::kSampleRate;
constexpr int kChannels = detail::AudioProducer::kChannels;
constexpr int kBytesPerFrame = kChannels * int(sizeof(float));
}  // namespace

namespace {

// Closed sinks kept for the next player. A sound sink's destructor runs the event loop
// (QCoreApplication::processEvents in the PulseAudio back end), which would run timers and
// queued calls inside whatever destructor let go of a player; so a sink is never destroyed,
// only closed and handed on. The pool stays reachable for the process's life.
struct PooledSink {
    QByteArray device;
    QAudioSink* sink;
};
std::vector<PooledSink>& sinkPool() {
    static auto* pool = new std::vector<PooledSink>;
    return *pool;
}

}  // namespace

SoundOutput::SoundOutput() = default;

SoundOutput::~SoundOutput() {
    stop();
    if (sink_) sinkPool().push_back({device_, sink_.release()});
}

bool SoundOutput::start() {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return false;
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) return false;
    if (sink_ && device_ != device.id()) {
        sinkPool().push_back({device_, sink_.release()});
    }
    if (!sink_) {
        auto& pool = sinkPool();
        const auto it = std::find_if(pool.begin(), pool.end(), [&](const PooledSink& p) { return p.device == device.id(); });
        if (it != pool.end()) {
            sink_.reset(it->sink);
            pool.erase(it);
        } else {
            sink_ = std::make_unique<QAudioSink>(device, format);
            sink_->setBufferSize(kRate * kBytesPerFrame / 4);  // 250 ms
        }
        device_ = device.id();
    }
    io_ = sink_->start();
    if (!io_ || sink_->error() != QAudio::NoError) {
        stop();
        return false;
    }
    written_ = 0;
    lastProcessedUs_ = 0;
    sinceUpdate_.start();
    suspended_ = false;
    return true;
}

void SoundOutput::stop() {
    if (sink_ && io_) sink_->stop();
    io_ = nullptr;
    written_ = 0;
    suspended_ = false;
}

void SoundOutput::suspend() {
    if (sink_ && io_ && !suspended_) {
        sink_->suspend();
        suspended_ = true;
    }
}

void SoundOutput::resume() {
    if (sink_ && io_ && suspended_) {
        sink_->resume();
        suspended_ = false;
        sinceUpdate_.restart();
    }
}

qint64 SoundOutput::framesFree() const {
    if (!sink_ || !io_) return 0;
    return std::max<qint64>(0, sink_->bytesFree()) / kBytesPerFrame;
}

qint64 SoundOutput::write(const float* samples, qint64 frames) {
    if (!io_ || frames <= 0) return 0;
    const qint64 bytes = io_->write(reinterpret_cast<const char*>(samples), frames * kBytesPerFrame);
    if (bytes <= 0) return 0;
    const qint64 taken = bytes / kBytesPerFrame;
    written_ += taken;
    return taken;
}

double SoundOutput::playedSeconds() const {
    if (!sink_) return 0;
    // The device's clock: what the server has played, less its latency, interpolated
    // between its timing updates and never past what was written.
    const qint64 processed = sink_->processedUSecs();
    if (processed != lastProcessedUs_) {
        lastProcessedUs_ = processed;
        sinceUpdate_.restart();
    }
    return std::min(double(lastProcessedUs_) / 1e6, double(written_) / kRate);
}

double SoundOutput::secondsSinceClockMoved() const {
    playedSeconds();
    return double(sinceUpdate_.nsecsElapsed()) / 1e9;
}

double SoundOutput::queuedSeconds() const {
    return std::max(0.0, double(written_) / kRate - playedSeconds());
}

}  // namespace vf::playback
