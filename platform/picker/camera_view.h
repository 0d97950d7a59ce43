#pragma once
// The picker's camera: a live preview as wide as the screen, a record button that becomes
// stop, the time recorded so far, and a message where the camera cannot be used. Reads the
// camera on its own threads (capture/camera_session.h); every picture and outcome reaches
// this view on the main thread, the newest picture only.
//
// A finished recording is handed to `recorded` on the main thread. Going away while
// recording (the picker closed, the app quitting) finishes the movie and adds it to the
// photo library, so it is not lost.
#include "media/capture/camera_session.h"

#include <QAbstractButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;

namespace vf::photos {
class PhotoLibrary;
}

namespace vf::platform {

class ImageView;

// The camera the app uses: the "cameraSource" setting (JSON, see capture_source.h) when it
// is set, otherwise the system's first video device with its microphone; nothing without one.
// A setting that cannot be used gives nothing and `problem` (when given) says why.
std::optional<capture::CaptureSource> configuredCameraSource(QString* problem = nullptr);
inline const QString kCameraSourceKey = QStringLiteral("cameraSource");

// Round: a red dot in a white ring to record, a red square to stop.
class RecordButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RecordButton(QWidget* parent = nullptr);
    void setRecording(bool recording);
    bool isRecording() const { return recording_; }
    QSize sizeHint() const override { return {72, 72}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool recording_ = false;
};

class CameraView : public QWidget {
    Q_OBJECT
public:
    // `library` receives a recording made while the view goes away (may be null).
    CameraView(capture::CaptureSource source, std::shared_ptr<photos::PhotoLibrary> library,
               QWidget* parent = nullptr);
    ~CameraView() override;

    ImageView* preview() const { return preview_; }
    RecordButton* recordButton() const { return record_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QLabel* messageLabel() const { return message_; }

    // Starts or stops a recording, as a tap on the record button does.
    void recordAction();
    // Ends a recording in progress and keeps nothing of it (Cancel).
    void discardRecording();
    bool isRecording() const { return session_ && session_->isRecording(); }

    // The finished movie, or an empty path and why nothing was kept; `message` also says why
    // a recording ended without being asked (the camera went away).
    std::function<void(const std::filesystem::path& movie, const QString& message)> recorded;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPreview();
    void sourceStopped(const QString& message);
    void recordingFinished(const capture::RecordingResult& result);
    void updateElapsed();
    void showMessage(const QString& text);
    void finishBeforeLeaving();

    std::shared_ptr<photos::PhotoLibrary> library_;
    ImageView* preview_;
    RecordButton* record_;
    QLabel* elapsed_;
    QLabel* message_;
    QTimer* ticker_;
    QSize pictureSize_;
    bool finishing_ = false;  // stopped, the movie being finished
    std::unique_ptr<capture::CameraSession> session_;
};

}  // namespace vf::platform
