/*
 * Hands work to the main thread or to one of three thread pools. Main-thread work goes through the
 * application object's event queue, and delayed work takes the same path first and then starts a
 * timer there. Global work goes to the pool picked by its priority, and the pools are set up on
 * first use and shared by the whole process.
 */
#include "platform/dispatch.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace vf::platform {
namespace {

QThreadPool& poolFor(QueuePriority priority) {
    // One pool per priority, so background work never holds up a high-priority job's thread.
    static QThreadPool pools[3];
    // The initializer of a function-local static runs once, even when several threads arrive
    // together, so the pools are configured before any caller gets one.
    static const bool configured = [] {
        const QThread::Priority priorities[3] = {QThread::HighPriority, QThread::NormalPriority,
                                                 QThread::LowPriority};
        for (int i = 0; i < 3; ++i) {
            pools[i].setThreadPriority(priorities[i]);
            pools[i].setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        }
        return true;
    }();
    (void)configured;
    // The enum's values index the arrays, so their order has to match `priorities`: High 0,
    // Default 1, Background 2.
    return pools[static_cast<int>(priority)];
}

}  // namespace

void dispatchAsyncMain(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        logMessage(QStringLiteral("dispatchAsyncMain: no application object; work dropped"));
        return;
    }
    // Queued even when the caller is already on the main thread, so `work` cannot run before this
    // call returns.
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void dispatchAfterMain(std::chrono::milliseconds delay, std::function<void()> work) {
    // The timer has to be started on the main thread, whose event loop fires it.
    dispatchAsyncMain([delay, w = std::move(work)]() mutable {
        // The delay counts from when the main thread gets here, not from the original call.
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(w));
    });
}

void dispatchAsyncGlobal(QueuePriority priority, std::function<void()> work) {
    poolFor(priority).start(std::move(work));
}

bool waitForGlobalQueues(std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    for (QueuePriority p : {QueuePriority::High, QueuePriority::Default, QueuePriority::Background}) {
        // The three waits share one deadline: with a timeout of 1000 ms, if the first pool takes
        // 300, the second gets at most 700.
        if (!poolFor(p).waitForDone(int(qMax<qint64>(0, deadline.remainingTime())))) return false;
    }
    return true;
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace vf::platform
