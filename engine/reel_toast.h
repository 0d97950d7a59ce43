#pragma once
// The banner that reports a message at the top of the app window: a green (positive) or red
// (negative) bar, 44 pixels high and three pixels narrower than the window, that springs in
// from beyond the window's right edge to x = 0 over 2 s, rests for 2 s, fades out over 2 s
// and is then removed (about 6 s in all). Toasts do not queue: each call shows its own bar.
//
//   ReelToast::showNegativeMessage(QStringLiteral("The movie could not be read."));
//
// Main thread only. The window is the app's key window; with none, nothing is shown.
#include <QColor>
#include <QLabel>
#include <QString>

class QSequentialAnimationGroup;

namespace vf::engine {

// The bar itself: a label whose text shrinks to fit (up to four lines) and which fades by
// its `alpha`.
class ToastLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
public:
    explicit ToastLabel(QWidget* parent = nullptr);

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // The slide, rest and fade (a child of the label; the label is deleted when it ends).
    QSequentialAnimationGroup* animation() const { return animation_; }
    void setAnimation(QSequentialAnimationGroup* animation) { animation_ = animation; }
    // The point size the text is drawn at once shrunk to fit.
    double fittedPointSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double alpha_ = 1.0;
    QSequentialAnimationGroup* animation_ = nullptr;
};

class ReelToast {
public:
    ReelToast() = delete;
    // Green bar, white text. Returns the bar (owned by the window), or null with no window.
    // From any thread: off the main thread the bar is made there shortly, and null is returned.
    static ToastLabel* showPositiveMessage(const QString& message);
    // Red bar, white text.
    static ToastLabel* showNegativeMessage(const QString& message);

private:
    static ToastLabel* showAlert(const QColor& backgroundColor, const QColor& textColor,
                                 const QString& message);
};

}  // namespace vf::engine
