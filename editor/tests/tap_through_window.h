#pragma once
// Taps for the editor's screen tests: through the window at a control's centre, where a finger
// lands, so whatever covers the control there takes the tap instead.
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace vf::editor::taps {

// Whether the window shows `control` (or something inside it) at the control's centre.
inline ::testing::AssertionResult showsAtCentre(QWidget* control) {
    if (!control) return ::testing::AssertionFailure() << "no control";
    QWidget* top = control->window();
    if (!top->isVisible() || !top->windowHandle()) return ::testing::AssertionFailure() << "window not shown";
    QWidget* hit = top->childAt(control->mapTo(top, control->rect().center()));
    if (hit != control && !control->isAncestorOf(hit)) {
        return ::testing::AssertionFailure() << "the centre of " << control->metaObject()->className() << " \""
                                             << control->objectName().toStdString() << "\" shows "
                                             << (hit ? hit->metaObject()->className() : "nothing");
    }
    return ::testing::AssertionSuccess();
}

// A tap where a finger lands: through the window at the control's centre, once the control
// shows there.
inline ::testing::AssertionResult tapCentre(QWidget* control) {
    auto shown = showsAtCentre(control);
    if (!shown) return shown;
    QWidget* top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, control->mapTo(top, control->rect().center()));
    return ::testing::AssertionSuccess();
}

}  // namespace vf::editor::taps
