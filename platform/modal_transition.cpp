/*
 * Slides or fades a modal view in or out with Qt property animations, then calls back. The
 * unanimated path and both animated styles end in the same `finish` function, and one duration
 * shared by the whole program times them.
 */
#include "platform/modal_transition.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

namespace vf::platform {
namespace {
int gDuration = 300;
}

int modalAnimationMilliseconds() { return gDuration; }
// A negative value becomes 0, which turns animation off altogether.
void setModalAnimationMilliseconds(int milliseconds) { gDuration = qMax(0, milliseconds); }

void runModalTransition(QWidget* view, ModalTransitionStyle style, bool presenting, bool animated,
                        std::function<void()> done) {
    QPointer<QWidget> guard(view);
    auto finish = [guard, done = std::move(done)] {
        if (guard && done) done();
    };
    const QWidget* host = view->parentWidget();
    // The distance of a slide: with a host 800 high, presenting runs from y = 800 to 0, dismissing
    // from 0 to 800.
    const int height = host ? host->height() : view->height();
    if (!animated || gDuration == 0) {
        view->move(0, 0);
        QTimer::singleShot(0, view, finish);
        return;
    }
    QAbstractAnimation* animation = nullptr;
    if (style == ModalTransitionStyle::CrossDissolve) {
        view->move(0, 0);  // a fade happens in place (the presenter may have parked it below)
        auto* effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", view);
        fade->setStartValue(presenting ? 0.0 : 1.0);
        fade->setEndValue(presenting ? 1.0 : 0.0);
        animation = fade;
        // Connected before `finish`, so the effect is already removed when `done` runs.
        QObject::connect(fade, &QAbstractAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
    } else {
        auto* slide = new QPropertyAnimation(view, "pos", view);
        slide->setStartValue(QPoint(0, presenting ? height : 0));
        slide->setEndValue(QPoint(0, presenting ? 0 : height));
        slide->setEasingCurve(presenting ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
        animation = slide;
    }
    // QAbstractAnimation has no setter for the duration, so it is set by property name for either
    // kind.
    animation->setProperty("duration", gDuration);
    QObject::connect(animation, &QAbstractAnimation::finished, view, finish);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace vf::platform
