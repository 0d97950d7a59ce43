#pragma once
// A sticker: wraps a content view (a picture, a framed caption) that the user can drag,
// resize, rotate and delete while its editing handles show.
//
//   auto* sticker = new StickerView(QRectF(50, 50, 140, 140), container);
//   sticker->setContentView(content);       // inset 10 points; its subviews fill it
//   sticker->setPreventsPositionOutsideSuperview(false);
//   sticker->setTranslucencySticker(false);
//   sticker->showEditingHandles();
//   sticker->onSingleTap = [..] { ... };     // waits until a double tap is ruled out
//   sticker->onDoubleTap = [..] { ... };
//
// Look: a thin border around the content and three round 36-point controls on the corners of
// its frame: delete at the top left (removes the sticker from its superview), resize-and-rotate
// at the bottom right (drag it around the middle), and a custom one at the top right (reports
// onCustomHandle). The sticker never gets smaller than half its first width and height.
//
// Rotation is drawn, not a widget property: the widget's geometry is the bounding box of the
// turned frame, and pointer positions are turned back before they are tested.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vf::platform {

class StickerView : public QWidget {
    Q_OBJECT
public:
    // `frame` in the superview's coordinates, before any turn.
    explicit StickerView(const QRectF& frame, QWidget* superview = nullptr);

    static constexpr double kContentInset = 10.0;
    static constexpr double kControlSize = 36.0;

    // Takes the view (it becomes the sticker's child); the previous content view is deleted.
    void setContentView(QWidget* content);
    QWidget* contentView() const { return content_; }

    void showEditingHandles();  // border and all three controls
    void hideEditingHandles();  // border and all three controls
    void showCustomHandle();
    void hideCustomHandle();
    bool isShowingEditingHandles() const { return handlesShown_; }
    bool isShowingCustomHandle() const { return handlesShown_ && customShown_; }

    // When set (the default), a drag keeps the whole sticker inside its superview.
    bool preventsPositionOutsideSuperview() const { return preventsOutside_; }
    void setPreventsPositionOutsideSuperview(bool on) { preventsOutside_ = on; }
    // When set (the default), the sticker is drawn see-through while it is dragged or resized.
    bool translucencySticker() const { return translucency_; }
    void setTranslucencySticker(bool on) { translucency_ = on; }

    // The frame's size before the turn, its middle in the superview, and the turn in radians
    // (clockwise on screen).
    QSizeF boundsSize() const { return size_; }
    QSizeF minimumBoundsSize() const { return initialSize_ / 2; }
    QPointF centerPoint() const { return center_; }
    double rotation() const { return angle_; }
    void setCenterPoint(QPointF centre);
    void setBoundsSize(QSizeF size);  // not below minimumBoundsSize()
    void setRotation(double radians);

    // The controls' rectangles, in the sticker's unturned frame (origin at its top-left).
    QRectF deleteControlRect() const { return {0, 0, kControlSize, kControlSize}; }
    QRectF resizeControlRect() const {
        return {size_.width() - kControlSize, size_.height() - kControlSize, kControlSize, kControlSize};
    }
    QRectF customControlRect() const { return {size_.width() - kControlSize, 0, kControlSize, kControlSize}; }
    // A point of the unturned frame in this widget's coordinates (for tests and screens).
    QPointF mapFromFrame(QPointF framePoint) const;

    // Callbacks (the sticker's delegate). onClose runs before the sticker leaves its superview.
    std::function<void()> onSingleTap;
    std::function<void()> onDoubleTap;
    std::function<void()> onBeginEditing;
    std::function<void()> onEndEditing;
    std::function<void()> onClose;
    std::function<void()> onCustomHandle;

    // How long a single tap waits for a second one (the platform's double-click interval).
    void setDoubleTapInterval(int ms) { tapTimer_.setInterval(ms); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The focused sticker's keys: the arrows move it 2 points (with Shift 20), Delete removes it
    // as its delete control does, Ctrl+plus and Ctrl+minus resize it by a tenth, Ctrl+[ and
    // Ctrl+] turn it 15 degrees.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Move, ResizeRotate, Delete, Custom, Tap };
    QPointF toFrame(QPointF widgetPoint) const;
    void updateGeometryFromModel();
    void removeSticker();
    void layoutContent();
    QPointF clampedCenter(QPointF centre) const;

    QWidget* content_ = nullptr;
    QSizeF size_, initialSize_;
    QPointF center_;
    double angle_ = 0.0;
    QRectF box_;  // the turned frame's bounding box in the superview (the widget's geometry)
    bool handlesShown_ = false;
    bool customShown_ = true;
    bool preventsOutside_ = true;
    bool translucency_ = true;
    bool layingOut_ = false;

    Drag drag_ = Drag::None;
    QPointF pressSuper_;       // press position in the superview
    QPointF startCenter_;
    QSizeF startSize_;
    double startAngle_ = 0.0;
    double startPointerAngle_ = 0.0;
    double startDistance_ = 1.0;
    QTimer tapTimer_;
};

// The view and its subviews drawn into a transparent picture of the view's size in points
// times the screen's scale (the device pixel ratio of the view's screen), where nothing is
// drawn stays transparent. Hidden subviews are left out.
QImage takeSnapshotOfView(QWidget* view);

}  // namespace vf::platform
