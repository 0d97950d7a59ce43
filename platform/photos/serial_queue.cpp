/*
 * Runs posted tasks one at a time, in posting order, on a single worker thread. post() and the
 * worker meet in Shared, whose mutex guards the deque and the stop flag. Because the worker holds
 * its own reference to Shared, it can go on draining after a task has destroyed the queue object.
 */
#include "platform/photos/serial_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace vf::photos {

struct SerialQueue::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;

    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !tasks.empty(); });
                if (tasks.empty()) return;  // stopping, and everything queued has run
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            // Runs with the mutex released, so a task can itself post more work or destroy the
            // queue without deadlocking.
            task();
        }
    }
};

SerialQueue::SerialQueue()
    : shared_(std::make_shared<Shared>()), worker_([shared = shared_] { shared->run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    if (isCurrentThread())
        worker_.detach();
    else
        worker_.join();
}

bool SerialQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return false;
        shared_->tasks.push_back(std::move(task));
    }
    shared_->wake.notify_one();
    return true;
}

}  // namespace vf::photos
