#pragma once
// Queues: the main queue is the Qt main thread; the global queues are thread pools by priority.
// Work posted to one queue runs in the order it was posted.
#include <chrono>
#include <functional>

namespace vf::platform {

enum class QueuePriority { High, Default, Background };

// Runs `work` later on the main thread (never inside this call). Dropped, with a log line,
// when no application object exists.
void dispatchAsyncMain(std::function<void()> work);

// Runs `work` on the main thread once `delay` has passed. Callable from any thread.
void dispatchAfterMain(std::chrono::milliseconds delay, std::function<void()> work);

// Runs `work` on a worker thread of the global queue with this priority.
void dispatchAsyncGlobal(QueuePriority priority, std::function<void()> work);

// Blocks until every global queue is idle (for shutdown and tests). Returns false on timeout.
bool waitForGlobalQueues(std::chrono::milliseconds timeout);

bool isMainThread();

}  // namespace vf::platform
