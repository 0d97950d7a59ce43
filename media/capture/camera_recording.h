#pragma once
// Internal: one camera recording. The capture threads offer it decoded pictures and sound
// stamped on one wall clock (microseconds); its encoder thread encodes them from the first
// picture at or after the start on, and finishes the movie when the capture side ends it.
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QSize>

#include "media/capture/camera_session.h"
#include "media/ffmpeg_util.h"
#include "media/frame_convert.h"
#include "media/output_file.h"

namespace vf::capture {

struct RecordingFormat {
    QSize size;              // the source's picture size
    AVRational frameRate{};  // its nominal rate
    int sampleRate = 0;      // 0: no sound
    int channels = 0;
};

class CameraSession::Recording {
public:
    // Opens the encoders and the file; null (and `error` says why) when that fails.
    // It takes nothing until begin().
    static std::shared_ptr<Recording> create(const std::filesystem::path& file, const RecordingFormat& format,
                                             std::function<void(RecordingResult)> finished, std::string& error);
    // Takes pictures and sound from this wall-clock time on.
    void begin(int64_t atMicros) { startAt_.store(atMicros); }
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Capture threads. Each takes its own reference to the frame.
    void offerPicture(const AVFrame* frame, int64_t atMicros);
    void offerSound(const AVFrame* frame, int64_t atMicros);
    // No more pictures or sound from this wall-clock time on.
    void cut(int64_t atMicros) { cutAt_.store(atMicros); }
    bool cutRequested() const { return cutAt_.load() != INT64_MAX; }
    // The source stopped: the movie ends with what it has, reporting `message`.
    void sourceEnded(const std::string& message);
    // Ends now and leaves no file.
    void discard();
    // Waits until the movie is finished and reported; returns what was reported.
    RecordingResult wait();

    bool finished() const { return done_.load(); }
    double recordedSeconds() const;

private:
    Recording() = default;
    struct Item {
        media::detail::FramePtr frame;
        int64_t at = 0;
        bool picture = true;
    };
    bool push(Item item);  // false: the queue is full or closed
    void endInput(const std::string& message);
    bool setUp(std::string& error);
    void run();
    bool encodePicture(const Item& item, std::string& error);
    bool takeSound(const Item& item, std::string& error);
    // Encodes whole encoder frames of sound up to `limit` samples from the movie's start;
    // with `last`, a shorter frame that ends the sound at `limit` too.
    bool encodeSound(int64_t limit, bool last, std::string& error);
    bool flushSound(std::string& error);
    bool drain(AVCodecContext* enc, AVStream* stream, std::string& error);
    bool finishPictures(std::string& error);
    int64_t pictureEnd() const;  // where the last picture stops showing, in microseconds from the start

    std::filesystem::path final_, partial_;
    RecordingFormat format_;
    std::function<void(RecordingResult)> finishedHandler_;
    std::atomic<int64_t> startAt_{INT64_MAX};
    std::atomic<int64_t> cutAt_{INT64_MAX};
    std::atomic<int64_t> firstPictureAt_{INT64_MIN};  // the movie's time zero, wall clock
    std::atomic<int64_t> lastPictureAt_{INT64_MIN};
    std::atomic<int64_t> dropped_{0};
    std::atomic<bool> discard_{false};
    std::atomic<bool> done_{false};

    std::mutex mutex_;
    std::condition_variable wake_, doneSignal_;
    std::deque<Item> queue_;
    bool inputEnded_ = false;
    std::string endMessage_;
    RecordingResult result_;

    // Encoder thread only.
    std::unique_ptr<media::detail::OutputFile> out_;
    media::detail::CodecContextPtr videoEnc_, audioEnc_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    media::detail::PictureConverter converter_;
    media::detail::SwrPtr resampler_;
    int resamplerFormat_ = -1, resamplerRate_ = 0, resamplerChannels_ = 0;
    media::detail::AudioFifoPtr fifo_;
    int64_t soundQueued_ = 0;   // samples put in the fifo (or skipped as silence), from the start
    int64_t soundEncoded_ = 0;  // samples handed to the encoder
    std::deque<Item> earlySound_;  // sound that came before the first picture
    media::detail::PacketPtr packet_ = media::detail::makePacket();
    media::detail::PacketPtr heldPicture_ = media::detail::makePacket();
    bool hasHeldPicture_ = false;
    int64_t firstPictureDts_ = AV_NOPTS_VALUE;
    int64_t lastPicturePts_ = -1;  // encoder time base
    int64_t picturesWritten_ = 0;
    std::thread thread_;
};

}  // namespace vf::capture
