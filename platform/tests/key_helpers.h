#pragma once
// Keys as a person types them: through the window system into the window, so they reach the
// focused control first, as on a desktop.
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vf::platform::test {

inline void typeKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

}  // namespace vf::platform::test
