#pragma once
// Internal: interleaved stereo float sound pushed to the default sound device through
// QAudioSink, and how much of it has been heard. Main thread only.
#include <QByteArray>
#include <QElapsedTimer>
#include <memory>

class QAudioSink;
class QIODevice;

namespace vf::playback {

class SoundOutput {
public:
    SoundOutput();
    ~SoundOutput();
    // Opens the default output; false (and nothing open) when there is no device or the
    // device refuses the format.
    bool start();
    // Drops what is buffered and closes the output.
    void stop();
    void suspend();
    void resume();
    bool isOpen() const { return io_ != nullptr; }
    // Sample frames the device takes now without blocking.
    qint64 framesFree() const;
    // Writes up to `frames` frames; returns how many went out.
    qint64 write(const float* samples, qint64 frames);
    // Seconds heard since start().
    double playedSeconds() const;
    // How long the clock has stood still (a drained or starved output).
    double secondsSinceClockMoved() const;
    // Frames written and not yet heard, in seconds.
    double queuedSeconds() const;

private:
    std::unique_ptr<QAudioSink> sink_;  // kept across stops; never destroyed (see the .cpp)
    QByteArray device_;
    QIODevice* io_ = nullptr;
    qint64 written_ = 0;
    mutable qint64 lastProcessedUs_ = 0;
    mutable QElapsedTimer sinceUpdate_;
    bool suspended_ = false;
};

}  // namespace vf::playback
