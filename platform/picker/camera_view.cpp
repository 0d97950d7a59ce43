/*
 * Shows a camera's live picture and records movies from it, with the camera source chosen from a
 * user setting or found on the system. The capture session reports through handlers that repost to
 * the main queue, where the view updates its widgets. A click on the button starts a recording or
 * asks for its end; the end itself arrives later as a result, and a flag blocks further clicks in
 * between. Leaving the view or quitting takes a shorter path: the recording is finished on the
 * spot and imported into the photo library. Dropping the session marks the view as finished, so
 * handlers that arrive afterwards do nothing.
 */
#include "platform/picker/camera_view.h"

#include "platform/app_folders.h"
#include "platform/dispatch.h"
#include "platform/image_view.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/movie_grid_cell.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace vf::platform {

// Only an empty or blank setting leads to the system search. A setting that cannot be parsed
// yields no source rather than another camera, and fills the problem text if the caller passed a
// pointer. When the system search finds nothing, that text is left untouched.
std::optional<capture::CaptureSource> configuredCameraSource(QString* problem) {
    const QString setting = UserDefaults::standard().stringForKey(kCameraSourceKey);
    if (setting.trimmed().isEmpty()) return capture::findSystemCaptureSource();
    std::string why;
    std::optional<capture::CaptureSource> source = capture::captureSourceFromJson(setting, &why);
    if (!source) {
        const QString text = localizedString(QStringLiteral("The camera setting \"%1\" cannot be used: %2."))
                                 .arg(kCameraSourceKey, QString::fromStdString(why));
        log("%@", text);
        if (problem) *problem = text;
    }
    return source;
}

RecordButton::RecordButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(localizedString(QStringLiteral("Record")));
}

void RecordButton::setRecording(bool recording) {
    recording_ = recording;
    setAccessibleName(localizedString(recording ? QStringLiteral("Stop") : QStringLiteral("Record")));
    update();
}

// At 72 x 72 the ring is 66 across. Its 5-wide pen reaches 2.5 beyond that, inside the 3 left on
// each side. The idle disc is 52 across, and the recording square about 26.
void RecordButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const QRectF ring((width() - side) / 2 + 3, (height() - side) / 2 + 3, side - 6, side - 6);
    p.setPen(QPen(isEnabled() ? Qt::white : QColor(120, 120, 120), 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? QColor(255, 59, 48) : QColor(110, 40, 40));
    // Set after the ring is drawn, so a press dims only the inner shape.
    if (isDown()) p.setOpacity(0.7);
    if (recording_) {
        const qreal s = side * 0.36;
        p.drawRoundedRect(QRectF(ring.center().x() - s / 2, ring.center().y() - s / 2, s, s), 5, 5);
    } else {
        p.drawEllipse(ring.adjusted(7, 7, -7, -7));
    }
}

CameraView::CameraView(capture::CaptureSource source, std::shared_ptr<photos::PhotoLibrary> library, QWidget* parent)
    : QWidget(parent),
      library_(std::move(library)),
      preview_(new ImageView(this)),
      record_(new RecordButton(this)),
      elapsed_(new QLabel(this)),
      message_(new QLabel(this)),
      ticker_(new QTimer(this)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    preview_->setObjectName(QStringLiteral("cameraPreview"));
    preview_->setContentMode(ContentMode::ScaleAspectFit);
    record_->setObjectName(QStringLiteral("recordButton"));
    record_->setEnabled(false);  // until the camera delivers
    elapsed_->setObjectName(QStringLiteral("elapsedLabel"));
    elapsed_->setAlignment(Qt::AlignCenter);
    QFont f = elapsed_->font();
    f.setPixelSize(17);
    f.setWeight(QFont::DemiBold);
    elapsed_->setFont(f);
    elapsed_->setText(formatDuration(0));
    message_->setObjectName(QStringLiteral("cameraMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    QFont mf = message_->font();
    mf.setPixelSize(15);
    message_->setFont(mf);
    message_->hide();
    connect(record_, &QAbstractButton::clicked, this, &CameraView::recordAction);
    // Whole seconds are displayed, so five updates a second keep the label close behind the
    // recorded time.
    ticker_->setInterval(200);
    connect(ticker_, &QTimer::timeout, this, &CameraView::updateElapsed);
    // Quitting with a recording running: the movie is finished and kept before the app goes.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &CameraView::finishBeforeLeaving);

    // The pointer turns null when the view is destroyed. It is tested inside the posted closures,
    // on the main thread, because the view may go away between the posting and the running.
    QPointer<CameraView> self(this);
    capture::CameraHandlers handlers;
    handlers.previewAvailable = [self] {
        dispatchAsyncMain([self] {
            if (self) self->showPreview();
        });
    };
    handlers.recordingFinished = [self](capture::RecordingResult result) {
        dispatchAsyncMain([self, result] {
            if (self) self->recordingFinished(result);
        });
    };
    handlers.sourceStopped = [self](std::string message) {
        dispatchAsyncMain([self, message] {
            if (self) self->sourceStopped(QString::fromStdString(message));
        });
    };
    // Created and started last, since handlers may be called from then on and they use the widgets
    // and connections set up above.
    session_ = std::make_unique<capture::CameraSession>(std::move(source), std::move(handlers));
    session_->start();
}

CameraView::~CameraView() { finishBeforeLeaving(); }

// Reached from both the quit signal and the destructor. The first call drops the session, so a
// second one returns at once and nothing is imported twice.
void CameraView::finishBeforeLeaving() {
    if (!session_) return;
    const bool wasRecording = session_->isRecording();
    const capture::RecordingResult result = wasRecording ? session_->finishRecording() : capture::RecordingResult{};
    session_.reset();  // its outcome, posted to this view, finds it gone
    if (result.file.empty() || !library_) return;
    auto imported = library_->importMovie(result.file);
    if (imported.ok()) {
        // The overload with an error code does not throw on a failed removal, which matters
        // because this also runs in the destructor. Removal follows a successful import only;
        // otherwise the recording stays where it was written.
        std::error_code ec;
        std::filesystem::remove(result.file, ec);  // the library keeps its own copy
    } else {
        log("Recording kept at %@: %@", QString::fromStdString(result.file.string()),
            QString::fromStdString(imported.error().description));
    }
}

void CameraView::showPreview() {
    if (!session_) return;
    const int w = qMax(1, width());
    const QImage picture = session_->takePreview(w);
    if (picture.isNull()) return;
    // A delivered picture is the proof that the camera works, so the button is enabled here, but
    // not while a stopped recording is still being finished.
    if (!session_->isRecording() && !finishing_) record_->setEnabled(true);
    if (picture.size() != pictureSize_) {
        pictureSize_ = picture.size();
        // The preview's height depends on the picture's proportions, so a new picture size needs a
        // new layout although the view itself has not changed size. The null event marks this
        // direct call.
        resizeEvent(nullptr);
    }
    preview_->setImage(picture);
}

void CameraView::sourceStopped(const QString& message) {
    if (!session_ || session_->isRecording() || finishing_) return;  // the recording's outcome says it
    record_->setEnabled(false);
    showMessage(message);
}

void CameraView::showMessage(const QString& text) {
    message_->setText(text);
    message_->show();
    // The message shares the preview's area, so it has to be on top to be readable.
    message_->raise();
}

void CameraView::recordAction() {
    if (!session_ || finishing_) return;
    if (session_->isRecording()) {
        // Stopping only asks for the end. The flag holds off clicks, new pictures enabling the
        // button and stop messages until recordingFinished clears it.
        finishing_ = true;
        record_->setEnabled(false);
        session_->stopRecording();
        ticker_->stop();
        return;
    }
    const QString folder = documentsPath(QStringLiteral("Camera"));
    std::error_code ec;
    if (!folder.isEmpty()) std::filesystem::create_directories(folder.toStdString(), ec);
    const QString name = QStringLiteral("Recording %1.mov")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")));
    std::string error;
    // With no folder the second test is skipped, so the error stays empty and only the general
    // sentence is shown.
    if (folder.isEmpty() || !session_->startRecording((folder + u'/' + name).toStdString(), &error)) {
        showMessage(localizedString(QStringLiteral("The recording could not start.")) + u'\n' +
                    QString::fromStdString(error));
        return;
    }
    message_->hide();
    record_->setRecording(true);
    elapsed_->setText(formatDuration(0));
    ticker_->start();
}

void CameraView::updateElapsed() {
    if (session_) elapsed_->setText(formatDuration(std::floor(session_->recordedSeconds())));
}

// A recording that is already being finished can still be discarded. The controls are not reset
// here but when the outcome arrives.
void CameraView::discardRecording() {
    if (session_ && (session_->isRecording() || finishing_)) session_->discardRecording();
}

void CameraView::recordingFinished(const capture::RecordingResult& result) {
    if (!session_) return;  // finished before leaving: already in the library
    finishing_ = false;
    ticker_->stop();
    record_->setRecording(false);
    // If the source has stopped, the button stays disabled, as no new recording could start.
    record_->setEnabled(session_ && session_->isCapturing());
    if (result.file.empty() && result.message.empty()) return;  // discarded
    elapsed_->setText(formatDuration(std::floor(result.seconds)));
    // While the camera still delivers, the message goes only to the callback below, so it does not
    // cover a live preview. The callback can receive an empty file together with a message.
    if (!session_->isCapturing() && !result.message.empty()) showMessage(QString::fromStdString(result.message));
    if (recorded) recorded(result.file, QString::fromStdString(result.message));
}

void CameraView::resizeEvent(QResizeEvent* event) {
    if (event) QWidget::resizeEvent(event);
    // The preview fills the width; the controls sit below it at the bottom.
    const int controls = 130;
    // Multiplying before dividing keeps the integer result exact: a 160 x 120 picture in a view
    // 400 wide gives 120 * 400 / 160 = 300. Until a picture arrives, 4:3 is assumed.
    const int previewHeight = pictureSize_.isEmpty() ? width() * 3 / 4 : pictureSize_.height() * width() / qMax(1, pictureSize_.width());
    // In a view 700 high, that preview starts at (700 - 130 - 300) / 2 = 135. When space is short,
    // the top stays at 0 and the height is cut to what the controls leave.
    const int top = qMax(0, (height() - controls - previewHeight) / 2);
    preview_->setGeometry(0, top, width(), qMin(previewHeight, height() - controls));
    message_->setGeometry(24, top, width() - 48, qMax(40, preview_->height()));
    record_->setGeometry((width() - 72) / 2, height() - 24 - 72, 72, 72);
    // The label starts 24 + 72 + 34 = 130 above the bottom edge, exactly the height reserved for
    // the controls, so changing one of these numbers means changing the others.
    elapsed_->setGeometry(0, record_->y() - 34, width(), 24);
}

}  // namespace vf::platform
