#pragma once
// A strip of thumbnails of a movie with a left and a right handle that bound a time window.
//
//   trimmer->setThemeColor(Qt::lightGray);
//   trimmer->setAsset(asset);
//   trimmer->setShowsRulerView(false);
//   trimmer->setDelegate(this);        // not owned
//   trimmer->setThumbWidth(15);        // the handles' width, points
//   trimmer->resetSubviews();          // reports the initial window [0, min(duration, 15)] at once
//
// The strip shows up to maxLength() seconds across the view between the handles; longer movies
// scroll (drag the strip or turn the wheel). The window is at most maxLength() and at least
// minLength() seconds (the whole movie when it is shorter). The delegate hears the window in
// seconds after each rebuild and whenever a handle moves or the strip scrolls. seekToTime:
// moves the position marker. The thumbnails are the movie's key frames, made off the main
// thread and drawn as they come.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

namespace vf::media {
class Asset;
}
namespace vf::playback {
class ThumbnailRequest;
}

namespace vf::platform {

class TrimmerView;

class TrimmerViewDelegate {
public:
    virtual ~TrimmerViewDelegate() = default;
    // Left and right handle positions in seconds of the movie.
    virtual void trimmerViewDidChangeLeftPositionRightPosition(TrimmerView* trimmer, double left, double right) = 0;
};

class TrimmerView : public QWidget {
    Q_OBJECT
public:
    explicit TrimmerView(QWidget* parent = nullptr);
    ~TrimmerView() override;

    // Settings; they take effect at the next resetSubviews().
    void setAsset(std::shared_ptr<media::Asset> asset) { asset_ = std::move(asset); }
    const std::shared_ptr<media::Asset>& asset() const { return asset_; }
    void setThemeColor(const QColor& c) { themeColor_ = c; update(); }
    QColor themeColor() const { return themeColor_; }
    void setShowsRulerView(bool on) { showsRuler_ = on; }
    bool showsRulerView() const { return showsRuler_; }
    void setRulerLabelInterval(int seconds) { rulerInterval_ = seconds > 0 ? seconds : 10; }
    int rulerLabelInterval() const { return rulerInterval_; }
    void setTrackerColor(const QColor& c) { trackerColor_ = c; update(); }
    QColor trackerColor() const { return trackerColor_; }
    void setThumbWidth(double points) { thumbWidth_ = points > 0 ? points : 10.0; }
    double thumbWidth() const { return thumbWidth_; }
    void setMaxLength(double seconds) { maxLength_ = seconds; }
    double maxLength() const { return maxLength_; }
    void setMinLength(double seconds) { minLength_ = seconds; }
    double minLength() const { return minLength_; }
    void setBorderWidth(double points) { borderWidth_ = points; }
    double borderWidth() const { return borderWidth_; }
    // Writes the window's two times under the handles in the ruler row, when the ruler is
    // shown (off by default).
    void setShowsWindowTimes(bool on) { showsWindowTimes_ = on; update(); }
    bool showsWindowTimes() const { return showsWindowTimes_; }
    void setDelegate(TrimmerViewDelegate* delegate) { delegate_ = delegate; }
    TrimmerViewDelegate* delegate() const { return delegate_; }

    // Rebuilds the strip from the current settings: the window goes back to start at 0, the
    // thumbnails are made again, and the delegate hears the window at once.
    void resetSubviews();
    // Moves the position marker to `seconds` of the movie.
    void seekToTime(double seconds);

    // Read-outs (seconds of the movie).
    double startTime() const { return scroll_ + leftOffset_; }
    double endTime() const { return scroll_ + rightOffset_; }
    double markerTime() const { return marker_; }
    double duration() const { return duration_; }
    // The movie time at the left edge of the strip's visible part, and how far it can go.
    double scrollPosition() const { return scroll_; }
    double maximumScrollPosition() const { return std::max(0.0, duration_ - visibleSpan()); }
    void setScrollPosition(double seconds);
    // Geometry, in view coordinates: the strip between the handles' outer edges, the two
    // handles, and the view x of a movie time.
    QRectF stripRect() const;
    QRectF leftHandleRect() const;
    QRectF rightHandleRect() const;
    double xForTime(double seconds) const;
    int thumbnailCount() const { return int(thumbs_.size()); }
    int loadedThumbnailCount() const;
    // Thumbnail `index` (null until it has been made) and the movie time it stands for.
    QImage thumbnailImage(int index) const;
    double thumbnailTime(int index) const;
    // Moves the left or the right handle by `seconds` (negative: to the left), kept apart by
    // the minimum length and within the maximum, as a drag does.
    void moveHandle(bool rightHandle, double seconds);
    // The handles as keyboard controls (in the Tab order, sliders for screen readers): the
    // arrow keys move the focused one a frame, with Shift a second.
    QWidget* leftHandleControl() const { return leftHandle_; }
    QWidget* rightHandleControl() const { return rightHandle_; }
    // One picture's time in the movie (1/30 s when it does not say).
    double frameDuration() const;

    // A time as the window's labels write it: "0:07.5", "1:02.0".
    static QString formatWindowTime(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Drag { None, Left, Right, Scroll };
    double visibleSpan() const;      // seconds shown between the handles' outer edges
    double pointsPerSecond() const;
    double effectiveMinLength() const;
    void report();
    void startThumbnails();
    void cancelThumbnails();
    void placeHandleControls();
    class HandleControl;
    QWidget* leftHandle_;
    QWidget* rightHandle_;

    std::shared_ptr<media::Asset> asset_;
    TrimmerViewDelegate* delegate_ = nullptr;
    QColor themeColor_{Qt::lightGray};
    QColor trackerColor_{Qt::white};
    bool showsRuler_ = true;
    bool showsWindowTimes_ = false;
    int rulerInterval_ = 10;
    double thumbWidth_ = 10.0;
    double maxLength_ = 15.0;
    double minLength_ = 3.0;
    double borderWidth_ = 1.0;

    double duration_ = 0.0;
    double scroll_ = 0.0;       // movie time at the strip's visible left edge
    double leftOffset_ = 0.0;   // handles, seconds from the visible left edge
    double rightOffset_ = 0.0;
    double marker_ = 0.0;
    double lastLeft_ = -1.0, lastRight_ = -1.0;

    struct Thumb {
        double time = 0.0;
        QImage image;
    };
    std::vector<Thumb> thumbs_;
    double thumbSpan_ = 1.0;  // seconds each thumbnail covers
    std::shared_ptr<playback::ThumbnailRequest> thumbRequest_;
    int thumbsWidth_ = -1;

    Drag drag_ = Drag::None;
    double pressX_ = 0.0;
    double pressValue_ = 0.0;
};

}  // namespace vf::platform
