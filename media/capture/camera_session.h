#pragma once
// A live camera: a libavdevice input (see capture_source.h) read and decoded on a capture
// thread, paced to the wall clock (a generated source runs at its own rate, as a device
// does). The newest picture is offered to the screen as a preview; a recording encodes the
// pictures and sound (H.264 + AAC, the "high quality" export settings, at the source's size
// and rate) into a QuickTime movie written beside its final name and renamed into place when
// it is finished.
//
//   CameraSession camera(source, {.previewAvailable = [] { post to the main thread: takePreview },
//                                 .recordingFinished = [](RecordingResult r) { ... },
//                                 .sourceStopped = [](std::string why) { ... }});
//   camera.start();
//   camera.startRecording("/somewhere/Recording.mov");
//   camera.stopRecording();        // the movie is finished on the encoder thread
//
// Threads: the handlers run on the session's own threads, never the caller's. Every other
// method is for one controlling thread (the main thread). Destroying the session stops the
// capture and finishes a recording in progress (the movie is kept).
//
// Faults: a source that cannot be opened, ends or fails (a busy or unplugged device) stops
// the capture and reports why through sourceStopped; a recording in progress then ends with
// what it holds, as a playable movie, and that message. A source that gives no picture for
// a few seconds (a device that hangs, a pipe nobody writes to) is reported the same way, as
// "The camera does not answer.". A write that fails (a full disk) ends the recording: the
// movie is finished if it can be, otherwise nothing is left.
//
// A source can block its reader inside the system (opening a pipe without a writer) where no
// interruption reaches it: destroying the session then never waits for that thread. It is
// left to end on its own, holding only what it shares with the session, and calls no
// handler any more.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QImage>
#include <QSize>

#include "media/capture/capture_source.h"

struct AVFrame;
namespace vf::media::detail {
class PictureConverter;
}

namespace vf::capture {

struct RecordingResult {
    std::filesystem::path file;  // the finished movie; empty when nothing was kept
    double seconds = 0;          // how long its picture lasts
    std::string message;         // why it ended without being asked, or why it failed; empty otherwise
    int64_t framesRecorded = 0;  // pictures written
    int64_t framesDropped = 0;   // pictures the encoder could not take in time
};

struct CameraHandlers {
    // A new picture waits in takePreview(). Called once until takePreview() takes it, so a
    // slow screen is never sent more than one notice.
    std::function<void()> previewAvailable;
    // Once for each recording, after its movie is finished (or given up).
    std::function<void(RecordingResult)> recordingFinished;
    // The source could not be opened, ended or failed: no more pictures come.
    std::function<void(std::string message)> sourceStopped;
};

class CameraSession {
public:
    CameraSession(CaptureSource source, CameraHandlers handlers);
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // How long the source may go without giving a picture (from start() or from the last
    // picture) before it counts as not answering; 5 seconds unless set before start().
    void setAnswerDeadline(std::chrono::milliseconds deadline) { answerDeadline_ = deadline; }
    static constexpr std::chrono::milliseconds kDefaultAnswerDeadline{5000};

    // Opens the source on the capture thread and starts reading it.
    void start();

    // The newest picture, scaled to `width` (its height as the picture's shape gives), or a
    // null image when none came since the last call.
    QImage takePreview(int width);
    // The source's picture size and frame rate once it is open (empty / 0 before).
    QSize pictureSize() const;
    double frameRate() const;
    bool isCapturing() const;

    // Starts recording into `file` (written as "<folder>/.<name>.part" until finished) from
    // the next picture on. False when the source is not delivering or a recording runs.
    bool startRecording(const std::filesystem::path& file, std::string* error = nullptr);
    bool isRecording() const;
    // How long the recording in progress is so far.
    double recordedSeconds() const;
    // Ends the recording with the last picture taken before this call; the movie is finished
    // on the encoder thread and reported through recordingFinished.
    void stopRecording();
    // Stops the recording and waits for its movie (for quitting); the handler runs too.
    RecordingResult finishRecording();
    // Stops the recording and leaves nothing of it; recordingFinished gets an empty file.
    void discardRecording();

    class Recording;  // one movie being written (camera_recording.cpp)

private:
    struct Input;
    struct Core;  // what the capture threads share with the session (camera_session.cpp)
    std::shared_ptr<Recording> currentRecording() const;

    std::shared_ptr<Core> core_;
    std::chrono::milliseconds answerDeadline_ = kDefaultAnswerDeadline;
    std::thread watchdog_;  // wakes when the session ends: joined
    bool started_ = false;
    std::unique_ptr<media::detail::PictureConverter> previewConverter_;  // controlling thread only
};

}  // namespace vf::capture
