/*
 * Shows a movie as a strip of thumbnails and lets the user pick a time window by drag, wheel or
 * arrow keys. The window is held as two handle offsets in seconds counted from the scroll
 * position, so scrolling shifts the window without changing its length. Drawing and hit testing go
 * through xForTime() and pointsPerSecond(), which map movie time to view points. Changes to the
 * window end in report(), which realigns the two keyboard controls and tells the delegate if the
 * times differ from the last ones sent. resetSubviews() has to run after an asset is set, since it
 * reads the duration, resets the window and requests the thumbnails.
 */
#include "platform/trimmer/trimmer_view.h"

#include <QKeyEvent>
#include <QSlider>

#include "media/asset.h"
#include "media/orientation.h"
#include "media/playback/thumbnails.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vf::platform {
namespace {
// In points; this row is taken off the bottom of the view, below the strip.
constexpr double kRulerHeight = 18.0;
constexpr double kGrabSlop = 12.0;   // points beside a handle that still take it
constexpr int kMaxThumbnails = 120;  // a long movie gets fewer, wider-spaced thumbnails
// In seconds: scroll changes smaller than this count as no change.
constexpr double kEpsilon = 1e-9;
}  // namespace

// A handle as a control: drawn by the trimmer (it paints nothing itself, and drags go through
// it to the trimmer), moved by the arrow keys, and a slider to screen readers whose value is
// the handle's time in milliseconds.
class TrimmerView::HandleControl : public QSlider {
public:
    HandleControl(TrimmerView* trimmer, bool right) : QSlider(Qt::Horizontal, trimmer), trimmer_(trimmer), right_(right) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(right ? QStringLiteral("End of the trim") : QStringLiteral("Start of the trim"));
        setAccessibleDescription(QStringLiteral("Arrow keys move it a frame; with Shift a second"));
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    // The base class is not called, so a key press does not move the slider's own value. The value
    // comes back from the trimmer: moveHandle() calls report(), which calls placeHandleControls().
    // Other keys are ignored so that they travel on to the parent widget.
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right) return event->ignore();
        const double step = event->modifiers() & Qt::ShiftModifier ? 1.0 : trimmer_->frameDuration();
        trimmer_->moveHandle(right_, key == Qt::Key_Left ? -step : step);
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent* event) override { event->ignore(); }

private:
    // The parent widget, which owns this control.
    TrimmerView* trimmer_;
    bool right_;
};

// The handle pointers are declared before the other members, so both controls are built while the
// settings and offsets are still uninitialised. The control's constructor must therefore only
// store the trimmer pointer and not call back into it.
TrimmerView::TrimmerView(QWidget* parent)
    : QWidget(parent), leftHandle_(new HandleControl(this, false)), rightHandle_(new HandleControl(this, true)) {
    setMinimumHeight(30);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    placeHandleControls();
}

double TrimmerView::frameDuration() const {
    if (asset_)
        for (const media::AssetTrack& track : asset_->tracksWithMediaType(media::MediaType::Video))
            if (track.nominalFrameRate() > 0) return 1.0 / track.nominalFrameRate();
    return 1.0 / 30;
}

// Moves one offset and leaves the other and the scroll position alone, so a handle stops at the
// edge of the visible span instead of scrolling the strip. With a span of 15 s, a minimum of 3 s
// and the window at 0 to 15, moving the right handle by -20 stops it at 3, and moving the left one
// by +20 stops it at 12.
void TrimmerView::moveHandle(bool rightHandle, double seconds) {
    if (duration_ <= 0 || !std::isfinite(seconds)) return;
    const double minLen = effectiveMinLength(), maxLen = std::min(maxLength_, visibleSpan());
    if (rightHandle) {
        rightOffset_ = std::clamp(rightOffset_ + seconds, leftOffset_ + minLen, std::min(visibleSpan(), leftOffset_ + maxLen));
    } else {
        leftOffset_ = std::clamp(leftOffset_ + seconds, std::max(0.0, rightOffset_ - maxLen), rightOffset_ - minLen);
    }
    update();
    report();
}

// Has to run whenever the window, the duration or the view's size changes, because the controls
// hold copies of the geometry and times.
void TrimmerView::placeHandleControls() {
    // A little wider than the drawn handle, so its focus ring shows around it.
    for (auto [handle, rect] : {std::pair{leftHandle_, leftHandleRect()}, std::pair{rightHandle_, rightHandleRect()}}) {
        auto* control = static_cast<QSlider*>(handle);
        QRect r = rect.toAlignedRect();
        // Widens to 12 points, the odd point going to the right: a width of 9 gains 1 on the left
        // and 2 on the right.
        if (r.width() < 12) r.adjust(-(12 - r.width()) / 2, 0, (12 - r.width() + 1) / 2, 0);
        // A strip without height gives an empty rectangle; the control then gets a stand-by place
        // at the left edge.
        control->setGeometry(r.isEmpty() ? QRect(0, 0, 12, height()) : r);
        const int ms = int(std::lround(duration_ * 1000));
        // The range is set before the value, since a slider forces its value into the current
        // range. The upper bound of at least 1 keeps the range from collapsing when there is no
        // movie.
        control->setRange(0, std::max(ms, 1));
        control->setValue(int(std::lround((control == rightHandle_ ? endTime() : startTime()) * 1000)));
    }
}

// The thumbnail callback captures this view, so the request has to be cancelled before the members
// go away.
TrimmerView::~TrimmerView() { cancelThumbnails(); }

// A maximum length of zero or less counts as no limit here, and the whole movie is the span.
double TrimmerView::visibleSpan() const { return std::min(duration_, maxLength_ > 0 ? maxLength_ : duration_); }

// Lowers the minimum to what the movie can offer: with a minimum of 3 s, a 2 s movie gives 2 s,
// which pins both handles at its ends.
double TrimmerView::effectiveMinLength() const { return std::clamp(minLength_, 0.0, visibleSpan()); }

QRectF TrimmerView::stripRect() const {
    const double h = height() - (showsRuler_ ? kRulerHeight : 0.0);
    return QRectF(0, 0, width(), std::max(0.0, h));
}

// Measures the width between the handle columns: a view 320 wide with handles of 10 and a span of
// 15 s gives 300 / 15 = 20 points a second. Zero means there is no usable scale, and callers must
// check for it before dividing.
double TrimmerView::pointsPerSecond() const {
    const double inner = width() - 2 * thumbWidth_;
    return visibleSpan() > 0 && inner > 0 ? inner / visibleSpan() : 0.0;
}

// With 20 points a second, handles of 10 and a scroll of 5 s, the time 8 s lies at 10 + 3 * 20 =
// 70. Times outside the visible span give positions outside the inner strip, so painting has to
// clip or skip them.
double TrimmerView::xForTime(double seconds) const { return thumbWidth_ + (seconds - scroll_) * pointsPerSecond(); }

// The handle lies to the left of its time, its inner edge marking the start; the right handle
// mirrors this. The handles therefore do not cover the pictures inside the window.
QRectF TrimmerView::leftHandleRect() const {
    const QRectF s = stripRect();
    return QRectF(xForTime(startTime()) - thumbWidth_, s.top(), thumbWidth_, s.height());
}

QRectF TrimmerView::rightHandleRect() const {
    const QRectF s = stripRect();
    return QRectF(xForTime(endTime()), s.top(), thumbWidth_, s.height());
}

int TrimmerView::loadedThumbnailCount() const {
    return int(std::count_if(thumbs_.begin(), thumbs_.end(), [](const Thumb& t) { return !t.image.isNull(); }));
}

// An index out of range gives a null image, the same answer as for a thumbnail that has not
// arrived yet.
QImage TrimmerView::thumbnailImage(int index) const {
    return index >= 0 && size_t(index) < thumbs_.size() ? thumbs_[size_t(index)].image : QImage();
}

double TrimmerView::thumbnailTime(int index) const {
    return index >= 0 && size_t(index) < thumbs_.size() ? thumbs_[size_t(index)].time : 0.0;
}

QString TrimmerView::formatWindowTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Rounding to whole tenths comes before the split into minutes and seconds, so that a carry
    // reaches every field: 59.96 s becomes 600 tenths and reads "1:00.0", not "0:60.0".
    const long tenths = std::lround(seconds * 10);
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg((tenths / 10) % 60, 2, 10, QChar('0'))
        .arg(tenths % 10);
}

// The old request is cancelled first, so that its pictures cannot land in the new list. The
// duration has to be known before visibleSpan() can give the right handle its place.
void TrimmerView::resetSubviews() {
    cancelThumbnails();
    duration_ = asset_ ? std::max(0.0, asset_->duration().seconds()) : 0.0;
    if (!std::isfinite(duration_)) duration_ = 0.0;
    scroll_ = 0.0;
    leftOffset_ = 0.0;
    rightOffset_ = visibleSpan();
    marker_ = 0.0;
    // No real start time is negative, so these values make report() call the delegate even if the
    // new window equals the old one.
    lastLeft_ = lastRight_ = -1.0;
    startThumbnails();
    update();
    report();
}

// The controls are realigned before the early return, because the duration may have changed while
// the window's times did not. The last times are stored before the delegate is called, so a
// delegate that moves the window from inside the callback is compared with current values.
void TrimmerView::report() {
    placeHandleControls();
    const double left = startTime(), right = endTime();
    if (left == lastLeft_ && right == lastRight_) return;
    lastLeft_ = left;
    lastRight_ = right;
    if (delegate_) delegate_->trimmerViewDidChangeLeftPositionRightPosition(this, left, right);
}

// Only the marker moves: the strip does not scroll to it and the delegate is not told.
void TrimmerView::seekToTime(double seconds) {
    marker_ = std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration_) : 0.0;
    update();
}

void TrimmerView::setScrollPosition(double seconds) {
    const double s = std::isfinite(seconds) ? std::clamp(seconds, 0.0, maximumScrollPosition()) : 0.0;
    if (std::abs(s - scroll_) < kEpsilon) return;
    scroll_ = s;
    update();
    report();
}

void TrimmerView::cancelThumbnails() {
    if (thumbRequest_) thumbRequest_->cancel();
    thumbRequest_.reset();
}

// Fills the list with times and null images first, then asks for the pictures, so the strip can
// draw placeholders and each delivery finds its slot by index.
void TrimmerView::startThumbnails() {
    thumbs_.clear();
    if (!asset_ || duration_ <= 0) return;
    // Thumbnails as wide as the strip is tall shown at the movie's aspect; the time each one
    // covers follows from the view's width over the visible span.
    const auto tracks = asset_->tracksWithMediaType(media::MediaType::Video);
    QSize display = tracks.empty() ? QSize(16, 9) : media::uprightFrame(tracks.front()).size;
    if (display.isEmpty()) display = QSize(16, 9);
    const double stripHeight = std::max(20.0, stripRect().height() > 0 ? stripRect().height() : 50.0);
    const double thumbPoints = stripHeight * display.width() / display.height();
    // Before the view has a usable width, a strip of 300 points is assumed.
    const double pps = pointsPerSecond() > 0 ? pointsPerSecond() : 300.0 / std::max(visibleSpan(), 1e-3);
    // For 60 s at 20 points a second and a strip 50 high at 16:9, a thumbnail is 88.9 points wide
    // and covers 4.44 s. That gives 13.5, rounded up to 14 thumbnails of about 4.29 s each. For an
    // hour the second term wins: 30 s each, 120 in all.
    const double span = std::max(thumbPoints / pps, duration_ / kMaxThumbnails);
    // The small subtraction absorbs floating-point error, which could otherwise turn an exact 120
    // into 121.
    const int count = std::max(1, int(std::ceil(duration_ / span - 1e-6)));
    thumbSpan_ = duration_ / count;  // evenly spaced from 0, as the generator takes them
    for (int i = 0; i < count; ++i) thumbs_.push_back({i * thumbSpan_, {}});
    thumbsWidth_ = width();
    // Key-frame thumbnails from a worker, delivered here in order; none after cancel().
    const int pixelHeight = int(std::ceil(stripHeight * devicePixelRatioF()));
    thumbRequest_ = playback::generateThumbnails(asset_, count, QSize(0, pixelHeight), this,
                                                 [this](const playback::Thumbnail& t) {
                                                     if (t.index < 0 || size_t(t.index) >= thumbs_.size()) return;
                                                     thumbs_[size_t(t.index)].image = t.image;
                                                     update();
                                                 });
}

void TrimmerView::resizeEvent(QResizeEvent*) {
    // Thumbnails were spaced for another width: make them again (the window stays).
    if (!thumbs_.empty() && thumbsWidth_ != width()) {
        cancelThumbnails();
        startThumbnails();
    }
    placeHandleControls();
    update();
}

// Each handle can be grabbed 12 points outside its outer edge but only 6 inside the window. In a
// narrow window the two areas overlap; the nearer handle centre wins, and a tie goes to the left
// handle. A press anywhere else, the ruler row included, scrolls.
void TrimmerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || duration_ <= 0) return event->ignore();
    const QPointF p = event->position();
    const QRectF l = leftHandleRect().adjusted(-kGrabSlop, 0, kGrabSlop / 2, 0);
    const QRectF r = rightHandleRect().adjusted(-kGrabSlop / 2, 0, kGrabSlop, 0);
    pressX_ = p.x();
    if (r.contains(p) && (!l.contains(p) || std::abs(p.x() - rightHandleRect().center().x()) <
                                                std::abs(p.x() - leftHandleRect().center().x()))) {
        drag_ = Drag::Right;
        pressValue_ = rightOffset_;
    } else if (l.contains(p)) {
        drag_ = Drag::Left;
        pressValue_ = leftOffset_;
    } else {
        drag_ = Drag::Scroll;
        pressValue_ = scroll_;
    }
    event->accept();
}

// Works from the position and value stored at the press rather than from the previous move, so
// clamping loses nothing: a pointer that overshoots a limit picks the handle up again at the same
// spot on its way back.
void TrimmerView::mouseMoveEvent(QMouseEvent* event) {
    const double pps = pointsPerSecond();
    if (drag_ == Drag::None || pps <= 0) return;
    const double delta = (event->position().x() - pressX_) / pps;
    const double minLen = effectiveMinLength(), maxLen = std::min(maxLength_, visibleSpan());
    switch (drag_) {
    case Drag::Left:
        leftOffset_ = std::clamp(pressValue_ + delta, std::max(0.0, rightOffset_ - maxLen), rightOffset_ - minLen);
        break;
    case Drag::Right:
        rightOffset_ = std::clamp(pressValue_ + delta, leftOffset_ + minLen, std::min(visibleSpan(), leftOffset_ + maxLen));
        break;
    case Drag::Scroll:
        // Subtracted so that the strip follows the pointer: dragging 40 points right at 20 points
        // a second takes the scroll from 5 s to 3 s.
        scroll_ = std::clamp(pressValue_ - delta, 0.0, maximumScrollPosition());
        break;
    case Drag::None:
        break;
    }
    update();
    report();
}

void TrimmerView::mouseReleaseEvent(QMouseEvent* event) {
    // Applies the release position as a last move, which has to happen while the drag mode is
    // still set.
    if (drag_ != Drag::None) mouseMoveEvent(event);
    drag_ = Drag::None;
}

// Pixel deltas are used as points when the device supplies them; otherwise the angle is halved, so
// a usual wheel notch of 120 gives 60 points, or 3 s at 20 points a second. A horizontal delta
// takes precedence over a vertical one. If the whole movie already fits, the event is ignored and
// can scroll a parent.
void TrimmerView::wheelEvent(QWheelEvent* event) {
    const double pps = pointsPerSecond();
    if (pps <= 0 || maximumScrollPosition() <= 0) return event->ignore();
    const QPoint pixels = event->pixelDelta();
    const double points = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                           : (event->angleDelta().x() != 0 ? event->angleDelta().x()
                                                                           : event->angleDelta().y()) / 2.0;
    setScrollPosition(scroll_ - points / pps);
    event->accept();
}

// Paints from back to front: pictures, dimming, window border, handles, marker, then the ruler
// row. A later layer covers an earlier one, so the order matters.
void TrimmerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF strip = stripRect();
    const double pps = pointsPerSecond();
    const QRectF inner(thumbWidth_, strip.top(), std::max(0.0, width() - 2 * thumbWidth_), strip.height());
    p.fillRect(inner, QColor(40, 40, 40));
    if (pps > 0) {
        p.save();
        // Keeps cells that are partly scrolled out from painting into the handle columns.
        p.setClipRect(inner);
        for (const Thumb& t : thumbs_) {
            const double x0 = xForTime(t.time), x1 = xForTime(std::min(duration_, t.time + thumbSpan_));
            if (x1 < inner.left() || x0 > inner.right()) continue;
            const QRectF cell(x0, strip.top(), x1 - x0, strip.height());
            if (t.image.isNull()) {
                // The half-point inset leaves a thin gap between neighbouring placeholders.
                p.fillRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), QColor(70, 70, 70));
                continue;
            }
            // Cover the cell, keeping the picture's aspect, cut at its edges.
            const QSizeF img = t.image.deviceIndependentSize();
            const QSizeF fill = img.scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
            p.save();
            // Intersecting keeps the outer clip in force; replacing it would let edge cells spill
            // into the handle columns.
            p.setClipRect(cell, Qt::IntersectClip);
            // Surplus height is cut equally at top and bottom, surplus width only on the right.
            p.drawImage(QRectF(cell.left(), cell.center().y() - fill.height() / 2, fill.width(), fill.height()), t.image);
            p.restore();
        }
        p.restore();

        // Outside the window: dimmed.
        const double xl = xForTime(startTime()), xr = xForTime(endTime());
        // Dims up to the handle's outer edge. With the start at 50 and handles of 10, the area
        // runs from 10 to 40; with the handle at the far left the width would be negative and is
        // held at 0.
        p.fillRect(QRectF(inner.left(), strip.top(), std::max(0.0, xl - thumbWidth_ - inner.left()), strip.height()),
                   QColor(0, 0, 0, 140));
        p.fillRect(QRectF(xr + thumbWidth_, strip.top(), std::max(0.0, inner.right() - xr - thumbWidth_), strip.height()),
                   QColor(0, 0, 0, 140));

        // Border of the window, and the handles.
        p.setPen(Qt::NoPen);
        p.setBrush(themeColor_);
        p.drawRect(QRectF(xl, strip.top(), xr - xl, borderWidth_));
        p.drawRect(QRectF(xl, strip.bottom() - borderWidth_, xr - xl, borderWidth_));
        for (const QRectF& h : {leftHandleRect(), rightHandleRect()}) {
            QPainterPath path;
            path.addRoundedRect(h, std::min(4.0, thumbWidth_ / 3), std::min(4.0, thumbWidth_ / 3));
            p.fillPath(path, themeColor_);
            const double gx = h.center().x(), gh = std::min(16.0, h.height() / 3);
            // The grip line contrasts with the theme: dark on a light handle, white on a dark one.
            p.setPen(QPen(themeColor_.lightness() > 150 ? QColor(60, 60, 60) : QColor(Qt::white), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(gx, h.center().y() - gh / 2), QPointF(gx, h.center().y() + gh / 2));
            p.setPen(Qt::NoPen);
        }

        // The position marker.
        const double xm = xForTime(marker_);
        // A fully transparent colour turns the marker off. The one-point tolerance still shows it
        // when it sits exactly on an edge.
        if (trackerColor_.alpha() > 0 && xm >= inner.left() - 1 && xm <= inner.right() + 1) {
            p.setPen(QPen(trackerColor_, 2));
            p.drawLine(QPointF(xm, strip.top() + 1), QPointF(xm, strip.bottom() - 1));
        }
    }

    if (showsRuler_ && pps > 0) {
        const QRectF ruler(0, strip.bottom(), width(), kRulerHeight);
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        // Rounds outwards to whole seconds, so a scroll of 2.5 s over 15 s tries 2 to 18; ticks
        // that fall in the handle columns are skipped below.
        const int first = int(std::floor(scroll_)), last = int(std::ceil(scroll_ + visibleSpan()));
        for (int s = first; s <= last; ++s) {
            const double x = xForTime(s);
            if (x < thumbWidth_ - 0.5 || x > width() - thumbWidth_ + 0.5) continue;
            // The window's times take the ruler row's words when they are shown.
            const bool labelled = s % rulerInterval_ == 0 && !showsWindowTimes_;
            p.drawLine(QPointF(x, ruler.top()), QPointF(x, ruler.top() + (labelled ? 6 : 3)));
            if (labelled) {
                const QString text = QString::number(s);
                const QRectF box(x - 20, ruler.top() + 6, 40, kRulerHeight - 6);
                p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
            }
        }
    }

    if (showsWindowTimes_ && showsRuler_ && pps > 0) {
        // Start time from the left handle's outer edge, end time up to the right handle's.
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(40, 40, 40));
        const QFontMetricsF metrics(f);
        const double top = strip.bottom() + 1, h = std::max(12.0, height() - top);
        const QString from = formatWindowTime(startTime()), to = formatWindowTime(endTime());
        const double fromWidth = metrics.horizontalAdvance(from) + 2, toWidth = metrics.horizontalAdvance(to) + 2;
        // The start label gives way first, leaving room for both labels and a gap of 6. In a view
        // 320 wide with labels of 40, it stops at 234, and the end label then fits between 280 and
        // 320.
        double fromX = std::clamp(leftHandleRect().left(), 0.0, std::max(0.0, width() - fromWidth - toWidth - 6));
        double toX = std::clamp(rightHandleRect().right() - toWidth, fromX + fromWidth + 6, std::max(0.0, width() - toWidth));
        p.drawText(QRectF(fromX, top, fromWidth, h), Qt::AlignLeft | Qt::AlignTop, from);
        p.drawText(QRectF(toX, top, toWidth, h), Qt::AlignLeft | Qt::AlignTop, to);
    }
}

}  // namespace vf::platform
