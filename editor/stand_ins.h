#pragma once
// Small stand-ins for view components the editor embeds until the shared ones are part of the
// platform layer: the crop view, the thumbnail trimmer and the movie player view.
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace vf::media {
class Asset;
}

namespace vf::editor {

// One still picture, shown aspect-fit, with a crop rectangle the user moves by dragging and
// resizes by its lower-right corner.
class CropView : public QWidget {
    Q_OBJECT
public:
    explicit CropView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    // Shows `image` and frames all of it (with the aspect ratio, when one is set).
    void setImage(const QImage& image);

    // The crop rectangle in view coordinates.
    QRectF cropRect() const { return crop_; }
    void setCropRect(const QRectF& rect);
    // Width / height of the rectangle, kept while the user resizes; 0 for a free shape.
    double cropAspectRatio() const { return aspect_; }
    void setCropAspectRatio(double ratio);
    // The crop rectangle in the picture's own pixels (whole pixels, inside the picture).
    QRectF zoomedCropRect() const;
    // Where the picture is drawn in the view.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF clamped(QRectF rect) const;
    QRectF largestWithAspect(QPointF centre) const;

    QImage image_;
    QRectF crop_;
    double aspect_ = 0;
    QRectF lastImageRect_;
    enum class Drag { None, Move, Resize } drag_ = Drag::None;
    QPointF dragStart_;
    QRectF cropAtDragStart_;
};

// A strip standing for the movie's thumbnails with two handles (start and end) and a seek
// marker. Dragging a handle reports the new positions.
class TrimmerView : public QWidget {
    Q_OBJECT
public:
    explicit TrimmerView(QWidget* parent = nullptr);

    QColor themeColor;
    QColor trackerColor = Qt::transparent;
    bool showsRulerView = false;
    double rulerLabelInterval = 10;
    double thumbWidth = 15;
    std::shared_ptr<media::Asset> asset;
    // Called with the handle positions in seconds when the user moves a handle.
    std::function<void(double left, double right)> didChangePositions;

    // Rebuilds the strip for the current asset (handles at its start and end).
    void resetSubviews();
    void seekToTime(double seconds);
    double seekTime() const { return seek_; }
    double startTime() const { return left_; }
    double endTime() const { return right_; }
    double duration() const { return duration_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double xForTime(double t) const;
    double timeForX(double x) const;

    double duration_ = 0, left_ = 0, right_ = 0, seek_ = 0;
    int dragging_ = 0;  // 1 left handle, 2 right handle
};

}  // namespace vf::editor
