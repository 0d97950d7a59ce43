/*
 * Puts a coloured message bar on the app window and animates it from entry to removal. showAlert
 * builds a ToastLabel as a child of the window, places it just past the right edge and starts a
 * sequence whose steps drive the label's Qt properties: pos for the slide, then alpha for the
 * fade. Each alpha step schedules a repaint, and paintEvent draws bar and text itself from the
 * palette, at the size fittedPointSize finds for the current geometry. The sequence belongs to the
 * label, and its end schedules the label's deletion.
 */
#include "engine/reel_toast.h"


#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTextOption>

#include <cmath>

#include "platform/key_commands.h"
#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/window.h"

namespace vf::engine {

namespace {

constexpr int kTop = 40;
constexpr int kHeight = 44;
constexpr int kNarrower = 3;
constexpr int kSlideMs = 2000;
constexpr int kRestMs = 2000;
constexpr int kFadeMs = 2000;
constexpr double kFontSize = 16.0;
constexpr double kSmallestFontSize = 6.0;
constexpr int kMaxLines = 4;

// A spring with damping ratio 0.5 that settles within the animation's duration: it
// overshoots the end a little and comes back, as a springy slide does.
qreal springProgress(qreal t) {
    // Step response of a damped spring that starts at 0. Its first peak comes at t = pi / omegaD,
    // about 0.26, with a value near 1.16: in a window 1000 pixels wide the bar swings to about x =
    // -163 before it settles. The end is pinned to exactly 1 because the formula is still a trace
    // off there.
    constexpr double zeta = 0.5;
    constexpr double omega = 14.0;  // e^(-zeta*omega) ~ 0.1 % left at the end
    const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
    if (t >= 1.0) return 1.0;
    return 1.0 - std::exp(-zeta * omega * t) *
                     (std::cos(omegaD * t) + (zeta * omega / omegaD) * std::sin(omegaD * t));
}

QFont toastFont(double pointSize) {
    const auto& bundle = platform::Bundle::main();
    const QString name = QStringLiteral("Maple-Regular.otf");
    // Registration runs once, on the first call, and its result is kept for the life of the
    // process. Without the named font the application's own font is used at the same size.
    static const bool registered = bundle.registerFonts() > 0;
    if (registered && bundle.hasFont(name)) return bundle.fontNamed(name, pointSize);
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    return font;
}

QWidget* appWindow() {
    if (auto* key = platform::Window::keyWindow()) return key;
    return QApplication::activeWindow();
}

}  // namespace

ToastLabel::ToastLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToastLabel::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
}

double ToastLabel::fittedPointSize() const {
    // Shrink until the text fits the bar's width, wrapped on at most four lines and within
    // its height.
    const QRect area = contentsRect();
    // Tries 16, 15.5 and so on down to 6.5 and takes the first size that fits, with half a pixel
    // of slack. Size 6 is returned unmeasured, so a very long text can still run past the bar.
    for (double size = kFontSize; size > kSmallestFontSize; size -= 0.5) {
        const QFontMetricsF metrics(toastFont(size));
        const QRectF bounds = metrics.boundingRect(QRectF(area), Qt::AlignCenter | Qt::TextWordWrap, text());
        const double lines = std::ceil(bounds.height() / metrics.lineSpacing());
        if (bounds.width() <= area.width() + 0.5 && bounds.height() <= area.height() + 0.5 &&
            lines <= kMaxLines)
            return size;
    }
    return kSmallestFontSize;
}

void ToastLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(alpha_);
    const QPalette pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    painter.setPen(pal.color(QPalette::WindowText));
    painter.setFont(toastFont(fittedPointSize()));
    painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, text());
}

ToastLabel* ReelToast::showPositiveMessage(const QString& message) {
    return showAlert(QColor(0, 255, 0), QColor(255, 255, 255), message);
}

ToastLabel* ReelToast::showNegativeMessage(const QString& message) {
    return showAlert(QColor(255, 0, 0), QColor(255, 255, 255), message);
}

ToastLabel* ReelToast::showAlert(const QColor& backgroundColor, const QColor& textColor,
                                 const QString& message) {
    // A bar is a widget: one asked for on a worker is made on the main thread.
    if (!platform::isMainThread()) {
        platform::dispatchAsyncMain([backgroundColor, textColor, message] { showAlert(backgroundColor, textColor, message); });
        return nullptr;
    }
    QWidget* window = appWindow();
    if (!window) {
        platform::log("Toast not shown, no window: %@", message);
        return nullptr;
    }
    auto* label = new ToastLabel(window);
    label->setObjectName(QStringLiteral("ReelToast"));
    label->setText(message);
    platform::announce(label, message);  // screen readers say the message as it comes
    // paintEvent fills the bar at the current opacity; a background filled by Qt would stay opaque
    // behind it and hide the fade.
    label->setAutoFillBackground(false);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, backgroundColor);
    pal.setColor(QPalette::WindowText, textColor);
    label->setPalette(pal);
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setColor(QColor(128, 128, 128, int(0.3 * 255)));
    shadow->setOffset(4, 3);
    shadow->setBlurRadius(6);
    label->setGraphicsEffect(shadow);

    const int width = window->width();
    const QRect start(width, kTop, width - kNarrower, kHeight);
    label->setGeometry(start);
    label->setAlpha(1.0);
    label->show();
    label->raise();

    auto* group = new QSequentialAnimationGroup(label);
    auto* slide = new QPropertyAnimation(label, "pos", group);
    slide->setDuration(kSlideMs);
    slide->setStartValue(start.topLeft());
    slide->setEndValue(QPoint(0, kTop));
    QEasingCurve spring(QEasingCurve::Custom);
    spring.setCustomType(springProgress);
    slide->setEasingCurve(spring);
    group->addAnimation(slide);
    group->addPause(kRestMs);
    auto* fade = new QPropertyAnimation(label, "alpha", group);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InQuad);
    group->addAnimation(fade);
    label->setAnimation(group);
    // deleteLater waits for the event loop, so the group, a child of the label, is not destroyed
    // while it is still emitting finished. The pointer returned below must not be used after that.
    QObject::connect(group, &QAbstractAnimation::finished, label, &QObject::deleteLater);
    group->start();
    return label;
}

}  // namespace vf::engine
