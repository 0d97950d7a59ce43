#pragma once
// Helpers for the screen tests: spin the event loop until a condition holds.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <functional>

namespace vf::platform::test {

// Processes events until `done` returns true or `ms` pass; returns the final value of `done`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

// Lets posted events and short animations run for `ms`.
inline void settle(int ms = 150) { QTest::qWait(ms); }

}  // namespace vf::platform::test
