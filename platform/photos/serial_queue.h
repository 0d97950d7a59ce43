#pragma once
// One worker thread running queued tasks in order: where the library runs change blocks and
// delivers completions, off the caller's (usually the main) thread.
#include <functional>
#include <memory>
#include <thread>

namespace vf::photos {

class SerialQueue {
public:
    SerialQueue();
    // Runs what is still queued, then stops. Destroyed from one of its own tasks, it lets the
    // worker finish the queue on its own instead of waiting for itself.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // False once the queue is stopping; the task is then dropped.
    bool post(std::function<void()> task);
    bool isCurrentThread() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    struct Shared;  // owned by the queue and by its worker thread
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace vf::photos
