// Queues and the platform log.
#include "platform/dispatch.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

// Checks the order and thread of queued work, and the text that the log writes. Work posted to the
// main queue waits for the event loop, so spinUntil runs that loop by hand until a condition holds
// or the time is up. The lambdas capture locals by reference, so a test has to wait for its work
// before it returns. Flags set on a worker are atomic; those set on the main thread are plain.
bool spinUntil(const std::function<bool()>& done, int ms = 3000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so that a condition met by the last round of events still counts after the
    // deadline.
    return done();
}

TEST(DispatchTest, MainQueueRunsLaterInOrderAndGlobalWorkHopsBack) {
    QStringList order;
    dispatchAsyncMain([&] { order << "a"; });
    dispatchAsyncMain([&] { order << "b"; });
    EXPECT_TRUE(order.isEmpty()) << "posted work never runs inside the call";
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, QStringList({"a", "b"}));

    std::atomic<bool> workerOffMain{false};
    bool completionOnMain = false;
    bool finished = false;
    dispatchAsyncGlobal(QueuePriority::Background, [&] {
        workerOffMain = !isMainThread();
        dispatchAsyncMain([&] {
            completionOnMain = isMainThread();
            finished = true;
        });
    });
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_TRUE(workerOffMain);
    EXPECT_TRUE(completionOnMain);
    // finished is set on the main thread, possibly before the worker's lambda has returned, so the
    // queues are drained before the locals it refers to go away.
    EXPECT_TRUE(waitForGlobalQueues(std::chrono::seconds(5)));
}

TEST(DispatchTest, AfterDelayWaitsAndWorksFromWorkerThreads) {
    QElapsedTimer clock;
    clock.start();
    // Zero is a possible elapsed time, so -1 marks "not run yet".
    qint64 ranAfter = -1;
    dispatchAsyncGlobal(QueuePriority::High, [&] {
        dispatchAfterMain(std::chrono::milliseconds(120), [&] { ranAfter = clock.elapsed(); });
    });
    ASSERT_TRUE(spinUntil([&] { return ranAfter >= 0; }));
    // 110 instead of 120 leaves room for a timer that fires slightly early. There is no upper
    // bound, as a busy machine may be late.
    EXPECT_GE(ranAfter, 110);
}

TEST(LogTest, FillsPlaceholdersInOrder) {
    // Arguments are put in as text, whatever the placeholder: "3.5" under %.2f stays 3.5 and does
    // not become 3.50. A placeholder without an argument gives (null).
    const struct {
        const char* format;
        QStringList args;
        QString expected;
    } cases[] = {
        {"Export failed: %@", {"disk full"}, "Export failed: disk full"},
        {"%d of %lu at %.2f", {"1", "2", "3.5"}, "1 of 2 at 3.5"},
        {"100%% done", {}, "100% done"},
        {"missing %@", {}, "missing (null)"},
        {"trailing %", {}, "trailing %"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatLogLine(c.format, c.args), c.expected) << c.format;
}

TEST(LogTest, OneLinePerCallToCapturesAndLogFile) {
    LogCapture capture;
    log("crop Export failed: %@", QString("no space\non device"));
    log("Saved %d files, ok=%@", 3, true);
    std::atomic<bool> done{false};
    // The worker logs before it sets done, so the line is already captured once the wait ends.
    dispatchAsyncGlobal(QueuePriority::Default, [&] {
        log("from worker %@", "thread");
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done.load(); }));
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "crop Export failed: no space on device");
    EXPECT_EQ(lines[1], "Saved 3 files, ok=YES");
    EXPECT_EQ(lines[2], "from worker thread");

    QFile file(logFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << logFilePath().toStdString();
    // Looks for the line instead of comparing the whole file, which may hold other lines too.
    EXPECT_TRUE(file.readAll().contains("crop Export failed: no space on device\n"));
}

}  // namespace
}  // namespace vf::platform
