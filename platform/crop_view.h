#pragma once
// A still picture with a movable, resizable crop rectangle over it.
//
//   auto* crop = new CropView(parent);
//   crop->setImage(firstFrame);               // shown aspect-fit; the rectangle covers it all
//   crop->setCropAspectRatio(1.0);            // width / height, kept while the user resizes
//   QRectF pixels = crop->zoomedCropRect();   // the rectangle in the picture's own pixels
//
// The user drags inside the rectangle to move it, and its corners or edges to resize it. It
// always stays on the picture and is never smaller than minimumCropSize() points a side (or
// the picture, if that is smaller).
#include <QImage>
#include <QRectF>
#include <QWidget>

namespace vf::platform {

class CropView : public QWidget {
    Q_OBJECT
public:
    explicit CropView(QWidget* parent = nullptr);

    // A picture of another size resets the rectangle to the largest one on it (of the aspect
    // ratio, if one is set); a picture of the same size keeps the rectangle.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    // Frames a blank picture of `size` pixels, for a picture still on its way: the rectangle
    // is already in its pixels, and setImage() with a picture of that size keeps it.
    void setPictureSize(QSize size);

    // Where the picture is drawn, in view coordinates (aspect-fit, centred).
    QRectF imageRect() const { return imageRect_; }

    // The crop rectangle in view coordinates. Setting it clamps it onto the picture; it keeps
    // the given shape (an aspect ratio set earlier is imposed again on the next resize).
    QRectF cropRect() const { return cropRect_; }
    void setCropRect(const QRectF& rect);

    // Width / height of the rectangle; 0 means free. Setting a ratio reshapes the rectangle to
    // the largest one of that shape on the picture, centred where it was.
    double cropAspectRatio() const { return aspectRatio_; }
    void setCropAspectRatio(double ratio);
    // Gives the rectangle the shape width / height = `ratio` from its own width: the height
    // becomes width / ratio, and where that is taller than the picture the height is the
    // picture's and the width follows. The centre stays (moved only as far as the picture's
    // edges need), and later resizes keep the shape.
    void reshapeCropRectToAspectRatio(double ratio);

    // The crop rectangle in the picture's own pixels (origin at its top-left corner).
    QRectF zoomedCropRect() const;

    static constexpr double minimumCropSize() { return 44.0; }
    static constexpr double kKeyStep = 2.0, kFastKeyStep = 20.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The arrow keys move the rectangle 2 points (with Shift 20) over the picture.
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Edge { None = 0, Left = 1, Right = 2, Top = 4, Bottom = 8, Move = 16 };
    void layoutImage();
    int hitTest(QPointF p) const;
    QRectF resized(int edges, QPointF p) const;
    QRectF clampMove(QRectF r) const;
    QRectF largestWithRatio(double ratio, QPointF centre) const;
    void updateCursor(QPointF p);

    void frame(const QImage& image, QSize size);

    QImage image_;
    QSize pictureSize_;  // the picture framed: image_'s size, or the blank one's
    QRectF imageRect_;
    QRectF cropRect_;
    double aspectRatio_ = 0.0;
    int dragEdges_ = None;
    QPointF dragStart_;
    QRectF dragStartRect_;
};

}  // namespace vf::platform
