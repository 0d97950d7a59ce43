#include "testsupport/screen_taps.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QAnimationGroup>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace vf::test {
namespace {

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Shows the window the way the app would have it on screen, and applies pending layouts, so the
// geometry read next is the one a person sees.
void showAndLayOut(QWidget* window) {
    if (!window->isVisible()) {
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Where an animation of a view's frame leaves the view, in window coordinates.
QRect endInWindow(const QPropertyAnimation* a, const QWidget* target) {
    const QVariant end = a->endValue();
    QRect r = a->propertyName() == "geometry" ? end.toRect()
              : a->propertyName() == "pos"    ? QRect(end.toPoint(), target->size())
                                              : QRect(target->pos(), end.toSize());
    if (const QWidget* parent = target->parentWidget()) r.translate(parent->mapTo(target->window(), QPoint(0, 0)));
    return r;
}

// Whether an animation is moving the control, a view it lies in, or a view that lies or comes
// to lie over it or leaves it (a panel sliding in, out, or over a tool bar): a person taps once
// that has come to rest, where the control then is and with whatever then lies over it.
// Endless animations never come to rest and do not count.
bool moving(const QWidget* control) {
    const QRect place = inWindow(control);
    for (const QPropertyAnimation* a : control->window()->findChildren<QPropertyAnimation*>()) {
        const auto* target = qobject_cast<const QWidget*>(a->targetObject());
        if (!target || !target->isVisible()) continue;
        const QByteArray property = a->propertyName();
        if (property != "geometry" && property != "pos" && property != "size") continue;
        const QAbstractAnimation* whole = a;
        while (whole->group()) whole = whole->group();
        if (whole->state() != QAbstractAnimation::Running || whole->totalDuration() < 0) continue;
        if (target == control || target->isAncestorOf(control) || inWindow(target).intersects(place) ||
            endInWindow(a, target).intersects(place))
            return true;
    }
    return false;
}

// Lets the animations that move the control or views over it run to their end. False when the
// control went away meanwhile or is still moving after a long while (an animation that never
// ends).
bool waitUntilStill(QPointer<QWidget>& control) {
    QDeadlineTimer deadline(20000);
    while (control && moving(control)) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return !control.isNull();
}

// A person swipes a strip until the control is in view: each scroll area between the control
// and its window is scrolled so that the point shows in its viewport.
void scrollIntoView(QWidget* control, QPoint point) {
    for (QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(control)) continue;
        const QPoint inPort = control->mapTo(area->viewport(), point);
        if (area->viewport()->rect().contains(inPort)) continue;
        const QPoint inContent = control->mapTo(area->widget(), point);
        area->ensureVisible(inContent.x(), inContent.y(), control->width() / 2 + 1, control->height() / 2 + 1);
    }
}

// Empty when a press at `point` of `control` reaches the control; else why not.
QString obstacle(const QWidget* control, QPoint point) {
    if (!control) return QStringLiteral("there is no control to tap");
    const QWidget* window = control->window();
    const QString what = describeWidget(control);
    if (!window->isVisible()) return what + QStringLiteral(": its window is not shown");
    if (!control->isVisible()) return what + QStringLiteral(": hidden");
    if (control->width() <= 0 || control->height() <= 0) return what + QStringLiteral(": has no size");
    const QPoint at = control->mapTo(window, point);
    const QRect frame = inWindow(control);
    const QString where = QStringLiteral(" (at %1,%2 %3x%4 in the %5x%6 window)")
                              .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                              .arg(window->width()).arg(window->height());
    if (!window->rect().contains(at))
        return what + QStringLiteral(": its centre %1,%2 is outside the window").arg(at.x()).arg(at.y()) + where;
    const QWidget* hit = window->childAt(at);
    if (hit == control || (hit && control->isAncestorOf(hit))) return {};
    QString cover = hit ? describeWidget(hit) : QStringLiteral("the bare window");
    // Where the cover belongs: the named views it lies in, up to the screen.
    int named = 0;
    for (const QWidget* p = hit ? hit->parentWidget() : nullptr; p && p != window && named < 3; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            cover += QStringLiteral(" in ") + describeWidget(p);
            ++named;
        }
    return what + where + QStringLiteral(": a tap at %1,%2 reaches ").arg(at.x()).arg(at.y()) + cover;
}

bool tapPoint(QWidget* target, QPoint point, bool settled, std::source_location source) {
    const auto fail = [&](const QString& why) {
        ADD_FAILURE_AT(source.file_name(), int(source.line())) << "A tap cannot reach " << why.toStdString();
        return false;
    };
    if (!target) return fail(QStringLiteral("a missing control"));
    QPointer<QWidget> guard(target);
    const QString name = describeWidget(target);
    showAndLayOut(target->window());
    if (settled && !waitUntilStill(guard))
        return fail(name + (guard ? QStringLiteral(": it keeps moving") : QStringLiteral(": it went away while it moved")));
    QWidget* control = guard.data();
    QWidget* window = control->window();
    scrollIntoView(control, point);
    const QString why = obstacle(control, point);
    QWindow* handle = window->windowHandle();
    if (!handle || !window->isVisible() || !control->isVisible()) return fail(why.isEmpty() ? describeWidget(control) : why);
    const QPoint at = control->mapTo(window, point);
    // Whatever lies at the point receives the tap, as it would a person's.
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
    return why.isEmpty() || fail(why);
}

}  // namespace

QString describeWidget(const QWidget* w) {
    if (!w) return QStringLiteral("nothing");
    QString text = QString::fromUtf8(w->metaObject()->className());
    if (!w->objectName().isEmpty()) text += ' ' + w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) text += " \"" + b->text() + '"';
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty()) text += " \"" + l->text() + '"';
    if (!w->accessibleName().isEmpty()) text += " (" + w->accessibleName() + ')';
    return text;
}

QString whatCovers(const QWidget* control) { return control ? obstacle(control, control->rect().center()) : obstacle(nullptr, {}); }

QString whatCovers(const QWidget* control, QPoint point) { return obstacle(control, point); }

bool reachable(const QWidget* control) { return whatCovers(control).isEmpty(); }

bool tap(QWidget* control, std::source_location at) {
    return tapPoint(control, control ? control->rect().center() : QPoint(), true, at);
}

bool tapAt(QWidget* control, QPoint point, std::source_location at) { return tapPoint(control, point, true, at); }

bool tapWhileMoving(QWidget* control, std::source_location at) {
    return tapPoint(control, control ? control->rect().center() : QPoint(), false, at);
}

}  // namespace vf::test
