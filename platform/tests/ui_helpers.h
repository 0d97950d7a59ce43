#pragma once
// Helpers for the screen tests: spin the event loop until a condition holds.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <functional>

namespace vf::platform::test {

// The least time a wait is given. A wait's limit only bounds how long a failing test takes to
// say so: a loaded machine (a sanitizer build, every core busy with other tests) is no fault.
inline constexpr int kLeastWaitMs = 30000;

// Processes events until `done` returns true; false when it has not after `ms`, and never
// sooner than kLeastWaitMs. Returns the final value of `done`.
inline bool waitUntil(const std::function<bool()>& done, int ms = kLeastWaitMs) {
    QDeadlineTimer deadline(std::max(ms, kLeastWaitMs));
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
