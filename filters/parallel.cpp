#include "filters/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vf::filters {

namespace {

// Long-lived worker threads, one fewer than the cores (the caller takes a band itself).
// Starting threads per call would cost more than a cheap filter on a preview frame.
class Workers {
public:
    explicit Workers(int count) {
        for (int i = 0; i < count; ++i) std::thread([this] { loop(); }).detach();
    }

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    // Runs one queued task on the calling thread, if there is one.
    bool runOne() {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        return true;
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

Workers& workers() {
    // Never destroyed: the detached workers wait on it until the process ends.
    static Workers* w = new Workers(parallelBandCount() - 1);
    return *w;
}

}  // namespace

int parallelBandCount() {
    static const int count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
    return count;
}

void parallelFor(int count, const std::function<void(int, int)>& body, int minPerBand) {
    if (count <= 0) return;
    const int bands = std::clamp(count / std::max(minPerBand, 1), 1, parallelBandCount());
    if (bands == 1) {
        body(0, count);
        return;
    }
    auto bandStart = [&](int b) { return static_cast<int>(static_cast<long long>(count) * b / bands); };
    std::mutex doneMutex;
    std::condition_variable doneCv;
    int pending = bands - 1;
    for (int b = 0; b < bands - 1; ++b) {
        workers().post([&, b] {
            body(bandStart(b), bandStart(b + 1));
            std::lock_guard lock(doneMutex);
            if (--pending == 0) doneCv.notify_one();
        });
    }
    body(bandStart(bands - 1), count);
    // Help with queued bands (ours or another caller's) rather than wait idle.
    for (;;) {
        {
            std::lock_guard lock(doneMutex);
            if (pending == 0) return;
        }
        if (!workers().runOne()) break;
    }
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return pending == 0; });
}

}  // namespace vf::filters
