/*
 * Lays a child widget over a whole view, paints a mask and a centred box on it, and takes the
 * input that reaches it. A timer turns the figure while the progress is unknown; a known fraction
 * stops the timer and draws a filled ring instead. layoutBox measures the label and Cancel and
 * stores the box, and paintEvent adds up the same heights again to place the figure, so the two
 * sums must agree. Hiding is one way: once hiding_ is set, the timers stop, the cancel handler is
 * dropped and the widget ends in deleteLater.
 */
#include "platform/progress_indicator.h"

#include "platform/accessibility.h"

#include <QAccessible>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>
#include <utility>

namespace vf::platform {
namespace {
constexpr int kFigureSize = 37;
constexpr int kMargin = 20;
constexpr int kAnimationMs = 200;
// At 30 degrees a tick the spinner turns once in 12 x 80 = 960 ms; the flat ring, at 12 degrees a
// tick, takes 30 x 40 = 1200 ms.
constexpr int kSpinnerTickMs = 80;
constexpr int kRingTickMs = 40;
constexpr int kCancelHeight = 34;
}  // namespace

ProgressIndicator* ProgressIndicator::showAddedTo(QWidget* view, bool animated) {
    if (!view) return nullptr;
    // The view owns the indicator as its child. The returned pointer must not be used once the
    // indicator has been hidden, since it then deletes itself.
    auto* hud = new ProgressIndicator(view);
    hud->show();
    hud->raise();
    hud->setFocus(Qt::OtherFocusReason);  // a focused control underneath gets no keys
    if (animated) {
        auto* effect = new QGraphicsOpacityEffect(hud);
        hud->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", hud);
        fade->setDuration(kAnimationMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        QObject::connect(fade, &QAbstractAnimation::finished, hud, [hud] {
            // If hiding began meanwhile, the effect now installed belongs to the fade-out, and
            // clearing it would delete that effect.
            if (!hud->hiding_) hud->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return hud;
}

ProgressIndicator* ProgressIndicator::indicatorFor(QWidget* view) {
    if (!view) return nullptr;
    const QObjectList children = view->children();
    // Children are listed bottom to top, so the search runs backwards to meet the topmost first.
    // One that is already fading out is passed over, so a second hideFor reaches the next
    // indicator below it.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* hud = qobject_cast<ProgressIndicator*>(*it);
        if (hud && !hud->hiding_) return hud;
    }
    return nullptr;
}

bool ProgressIndicator::hideFor(QWidget* view, bool animated) {
    ProgressIndicator* hud = indicatorFor(view);
    if (!hud) return false;
    hud->hideAnimated(animated);
    return true;
}

ProgressIndicator::ProgressIndicator(QWidget* view)
    : QWidget(view), label_(new QLabel(this)), spin_(new QTimer(this)) {
    setGeometry(view->rect());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    installAccessibility();
    view->installEventFilter(this);  // follows the view's size
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont f = label_->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    label_->setFont(f);
    setLabelColor(Qt::black);
    connect(spin_, &QTimer::timeout, this, [this] {
        // The spinner's step equals the spacing of its twelve spokes, so the spokes keep their
        // places and only the shading seems to move.
        angle_ = (angle_ + (animation_ == ProgressIndicatorAnimation::FlatRing ? 12 : 30)) % 360;
        update(box_);
    });
    updateTimer();
    layoutBox();
}

QString ProgressIndicator::labelText() const { return label_->text(); }

void ProgressIndicator::setLabelText(const QString& text) {
    label_->setText(text);
    layoutBox();
    QAccessibleEvent named(this, QAccessible::NameChanged);
    notifyAccessibility(&named);
}

QColor ProgressIndicator::labelColor() const { return label_->palette().color(QPalette::WindowText); }

void ProgressIndicator::setLabelColor(const QColor& color) {
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, color);
    label_->setPalette(pal);
}

void ProgressIndicator::setMinSize(QSize size) {
    minSize_ = size;
    layoutBox();
}

void ProgressIndicator::setStyle(ProgressIndicatorStyle style) {
    style_ = style;
    setLabelColor(style == ProgressIndicatorStyle::Dark ? QColor(Qt::white) : QColor(Qt::black));
    update();
}

void ProgressIndicator::setAnimationType(ProgressIndicatorAnimation type) {
    animation_ = type;
    updateTimer();
    update();
}

void ProgressIndicator::setMaskType(ProgressIndicatorMask mask) {
    mask_ = mask;
    update();
}

void ProgressIndicator::setProgress(double fraction) {
    const int percentBefore = isDeterminate() ? int(std::lround(progress_ * 100)) : -1;
    // NaN needs its own test because it compares false with everything. Each invalid value is
    // stored as -1, which isDeterminate reads as unknown; 1.7 becomes 1.
    progress_ = std::isnan(fraction) || fraction < 0.0 ? -1.0 : std::min(fraction, 1.0);
    updateTimer();
    update(box_);
    // Screen readers hear the percentage as it changes (a whole percent at a time).
    const int percent = isDeterminate() ? int(std::lround(progress_ * 100)) : -1;
    // Going from 0.501 to 0.504 stays at 50 and is not announced, while 0.506 rounds to 51 and is.
    // The first known value differs from -1, so even 0 percent is announced; a return to the
    // endless animation is not.
    if (percent >= 0 && percent != percentBefore) {
        QAccessibleValueChangeEvent changed(this, percent);
        notifyAccessibility(&changed);
    }
}

void ProgressIndicator::updateTimer() {
    if (hiding_ || isDeterminate()) {
        spin_->stop();
        return;
    }
    // The interval is set even while the timer runs, so a change of animation type takes effect at
    // once.
    spin_->setInterval(animation_ == ProgressIndicatorAnimation::FlatRing ? kRingTickMs : kSpinnerTickMs);
    if (!spin_->isActive()) spin_->start();
}

void ProgressIndicator::setCancelHandler(std::function<void()> handler, int delayMs) {
    cancelHandler_ = std::move(handler);
    // The button and its delay timer are made once; later calls only replace the handler and
    // restart the delay.
    if (!cancel_) {
        auto* button = new QPushButton(QStringLiteral("Cancel"), this);
        button->setObjectName(QStringLiteral("progressCancelButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);  // the indicator's own control: Tab reaches it
        button->hide();
        connect(button, &QAbstractButton::clicked, this, [this] {
            cancel_->setEnabled(false);
            cancel_->setText(QStringLiteral("Cancelling..."));
            // The handler is moved out of the member before it runs, so it can run only once, and
            // it may hide the indicator without destroying the function being executed.
            if (auto pending = std::exchange(cancelHandler_, nullptr)) pending();
        });
        cancel_ = button;
        cancelDelay_ = new QTimer(this);
        cancelDelay_->setSingleShot(true);
        connect(cancelDelay_, &QTimer::timeout, this, [this] {
            if (hiding_ || !cancelHandler_) return;
            cancel_->show();
            layoutBox();
        });
    }
    cancelDelay_->start(qMax(0, delayMs));
}

QAbstractButton* ProgressIndicator::cancelButton() const { return cancel_; }

bool ProgressIndicator::isCancelButtonShown() const { return cancel_ && !cancel_->isHidden(); }

void ProgressIndicator::hideAnimated(bool animated) {
    // A second call would otherwise start another fade and put its effect in place of the running
    // one.
    if (hiding_) return;
    hiding_ = true;
    spin_->stop();
    if (cancelDelay_) cancelDelay_->stop();
    cancelHandler_ = nullptr;
    if (!animated) {
        hide();
        // Deletion waits for the event loop because the call may come from the Cancel button's own
        // click, with that child still on the call stack.
        deleteLater();
        return;
    }
    // The work is over: a click during the fade goes to the screen beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(kAnimationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QAbstractAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressIndicator::layoutBox() {
    // The text gets at most 240 pixels: a 400 wide view allows 240, a 200 wide one 200 - 80 = 120.
    // In a view narrower than the margins this goes negative, hence the qMax(1, ...) for the
    // height below.
    const int textWidth = label_->text().isEmpty() ? 0 : qMin(width() - 4 * kMargin, 240);
    const int textHeight = label_->text().isEmpty() ? 0 : label_->heightForWidth(qMax(1, textWidth));
    const bool cancelShown = isCancelButtonShown();
    const int cancelWidth = cancelShown ? qMax(100, cancel_->sizeHint().width() + 16) : 0;
    const int below = cancelShown ? kCancelHeight + 10 : 0;
    QSize box(qMax(qMax(kFigureSize, textWidth), cancelWidth) + 2 * kMargin,
              kFigureSize + (textHeight > 0 ? textHeight + 8 : 0) + below + 2 * kMargin);
    if (textWidth > 0) box.setWidth(qMax(qMax(kFigureSize, label_->sizeHint().width()), cancelWidth) + 2 * kMargin);
    // The view's size is applied last, so it wins over the minimum. Without text or Cancel the box
    // is 37 + 40 = 77 square; a minimum of 150 x 100 in a 400 x 300 view makes it 150 x 100 at
    // (125, 100).
    box = box.expandedTo(minSize_).boundedTo(size());
    box_ = QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    // The figure, the label and Cancel sit together in the middle of the box.
    const int content = kFigureSize + (textHeight > 0 ? textHeight + 8 : 0) + below;
    const int top = box_.top() + (box_.height() - content) / 2;
    // An empty text gives the label height 0, which paintEvent reads back as having no label row.
    label_->setGeometry(box_.left() + kMargin / 2, top + kFigureSize + 8, box_.width() - kMargin, qMax(0, textHeight));
    if (cancelShown)
        cancel_->setGeometry(box_.center().x() - cancelWidth / 2, top + content - kCancelHeight, cancelWidth, kCancelHeight);
    update();
}

bool ProgressIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The indicator is in no layout, so it must copy the view's new size itself before the box
        // is centred again. The event is then passed on, so the view still handles its own resize.
        setGeometry(parentWidget()->rect());
        layoutBox();
    }
    return QWidget::eventFilter(watched, event);
}

// Modal: every pointer, touch and key event that reaches the indicator stops here, so nothing
// underneath (nor the view itself, which would get ignored events next) sees it. Holding the
// focus and taking the shortcut check keeps the window's keyboard shortcuts quiet too.
bool ProgressIndicator::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:  // the screen's shortcuts (e.g. undo) wait too
    case QEvent::ContextMenu:
        event->accept();
        return true;
    default:
        // Painting, focus and the other events still need the normal handling. Child widgets get
        // their own events first, so a click on Cancel works and only what they ignore arrives
        // here.
        return QWidget::event(event);
    }
}

bool ProgressIndicator::focusNextPrevChild(bool) { return false; }  // Tab stays on the indicator

void ProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = style_ == ProgressIndicatorStyle::Dark;
    if (mask_ == ProgressIndicatorMask::Gradient) {
        // Dims the view, darker towards the edges.
        QRadialGradient dim(QPointF(rect().center()), std::hypot(width(), height()) / 2.0);
        dim.setColorAt(0.0, QColor(0, 0, 0, 90));
        dim.setColorAt(1.0, QColor(0, 0, 0, 170));
        p.fillRect(rect(), dim);
    } else {
        p.fillRect(rect(), QColor(0, 0, 0, 40));
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(box_), 10, 10);
    p.fillPath(path, dark ? QColor(28, 28, 30, 235) : QColor(236, 236, 236, 245));

    const int textHeight = label_->height();
    // This must match the content height in layoutBox, gaps of 8 and 10 included, or the figure
    // drifts away from the label and button placed there.
    const int content = kFigureSize + (textHeight > 0 ? textHeight + 8 : 0) + (isCancelButtonShown() ? kCancelHeight + 10 : 0);
    const QPointF centre(box_.center().x() + 0.5, box_.top() + (box_.height() - content) / 2 + kFigureSize / 2.0);
    const QColor ink = dark ? QColor(255, 255, 255) : QColor(60, 60, 60);
    // The ring is inset by 2 on each side so that its 3 pixel pen, which straddles the line, stays
    // within the figure's square.
    const QRectF ring(centre.x() - kFigureSize / 2.0 + 2, centre.y() - kFigureSize / 2.0 + 2, kFigureSize - 4,
                      kFigureSize - 4);
    if (isDeterminate()) {
        QColor track = ink;
        track.setAlpha(60);
        p.setPen(QPen(track, 3));
        p.drawEllipse(ring);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from 3 o'clock, so a quarter
        // done is a span of -1440 starting at 1440.
        p.drawArc(ring, 90 * 16, -qRound(progress_ * 360 * 16));  // clockwise from 12 o'clock
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(ring, Qt::AlignCenter, QString::number(qRound(progress_ * 100)) + QLatin1Char('%'));
        return;
    }
    if (animation_ == ProgressIndicatorAnimation::FlatRing) {
        QColor track = ink;
        track.setAlpha(50);
        p.setPen(QPen(track, 3));
        p.drawEllipse(ring);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::FlatCap));
        // A quarter arc; the negated angle makes it travel clockwise as angle_ grows.
        p.drawArc(ring, -angle_ * 16, 90 * 16);
        return;
    }
    // Twelve spokes, the leading one darkest.
    p.translate(centre);
    p.rotate(angle_);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = ink;
        // Alpha falls from 255 to 255 - 11 x 18 = 57. Each further spoke is drawn 30 degrees
        // anticlockwise, so the fading tail trails behind the clockwise turn.
        spoke.setAlpha(255 - i * 18);
        p.setPen(QPen(spoke, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -kFigureSize / 2.0 + 3), QPointF(0, -kFigureSize / 4.0));
        p.rotate(-30);
    }
}

}  // namespace vf::platform
