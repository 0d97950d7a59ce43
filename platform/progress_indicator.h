#pragma once
// The modal progress indicator: covers a view (its touches, clicks, wheel and keys are taken)
// with a rounded box holding an activity figure and a text label, e.g. "Please Wait" while a
// render runs. It comes and goes with a short fade when asked to animate.
//
//   auto* hud = ProgressIndicator::showAddedTo(view(), true);
//   hud->setLabelText(localizedString("Please Wait"));
//   hud->setMinSize({150, 100});
//   ...                                          // the render runner's progress callback:
//   hud->setProgress(fraction);                  // 0..1: the ring fills up to the fraction
//   ...
//   ProgressIndicator::hideFor(view(), true);    // on the main queue, when the render completes
//
// Two looks: Light (a light box with a spinner, black label; the default) and Dark (a dark box
// with white text and a flat ring, usually over a gradient mask that dims the whole view):
//
//   hud->setStyle(ProgressIndicatorStyle::Dark);
//   hud->setAnimationType(ProgressIndicatorAnimation::FlatRing);
//   hud->setMaskType(ProgressIndicatorMask::Gradient);
//
// A render's indicator is bound to its job with bindRenderJob (platform/render_progress.h): it
// then shows the fraction done and, for a render that takes more than a moment, Cancel.
#include <QColor>
#include <QSize>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QTimer;

namespace vf::platform {

enum class ProgressIndicatorStyle { Light, Dark };
enum class ProgressIndicatorAnimation { Spinner, FlatRing };
enum class ProgressIndicatorMask { Faint, Gradient };

class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    // Adds an indicator over `view` and shows it. nullptr for a null view.
    static ProgressIndicator* showAddedTo(QWidget* view, bool animated);
    // Hides and removes the topmost indicator over `view`; false when there is none.
    static bool hideFor(QWidget* view, bool animated);
    // The topmost indicator over `view`, or nullptr.
    static ProgressIndicator* indicatorFor(QWidget* view);

    explicit ProgressIndicator(QWidget* view);

    QString labelText() const;
    void setLabelText(const QString& text);
    QColor labelColor() const;
    void setLabelColor(const QColor& color);
    // The box is at least this large (0 x 0 unless set), and never larger than the view.
    QSize minSize() const { return minSize_; }
    void setMinSize(QSize size);
    QRect boxGeometry() const { return box_; }

    // Dark also turns the label white (set a colour afterwards to change it).
    ProgressIndicatorStyle style() const { return style_; }
    void setStyle(ProgressIndicatorStyle style);
    ProgressIndicatorAnimation animationType() const { return animation_; }
    void setAnimationType(ProgressIndicatorAnimation type);
    ProgressIndicatorMask maskType() const { return mask_; }
    void setMaskType(ProgressIndicatorMask mask);

    // Determinate progress: a fraction 0..1 (clamped) draws a ring filled up to it, with the
    // percentage inside. A negative or NaN value goes back to the endless animation.
    void setProgress(double fraction);
    double progress() const { return progress_; }
    bool isDeterminate() const { return progress_ >= 0.0; }

    // A Cancel button in the box, shown `delayMs` from now (0: at once) until the indicator
    // goes; a click disables it, says "Cancelling..." and calls `handler` once.
    void setCancelHandler(std::function<void()> handler, int delayMs);
    QAbstractButton* cancelButton() const;
    bool isCancelButtonShown() const;

    // Hides, then deletes itself.
    void hideAnimated(bool animated);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutBox();
    void updateTimer();

    QLabel* label_;
    QTimer* spin_;
    QAbstractButton* cancel_ = nullptr;
    QTimer* cancelDelay_ = nullptr;
    std::function<void()> cancelHandler_;
    int angle_ = 0;
    QSize minSize_;
    QRect box_;
    ProgressIndicatorStyle style_ = ProgressIndicatorStyle::Light;
    ProgressIndicatorAnimation animation_ = ProgressIndicatorAnimation::Spinner;
    ProgressIndicatorMask mask_ = ProgressIndicatorMask::Faint;
    double progress_ = -1.0;
    bool hiding_ = false;
};

}  // namespace vf::platform
