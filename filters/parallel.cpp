#include "filters/parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace vf::filters {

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
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(bands - 1));
    auto bandStart = [&](int b) { return static_cast<int>(static_cast<long long>(count) * b / bands); };
    for (int b = 0; b < bands - 1; ++b) workers.emplace_back(body, bandStart(b), bandStart(b + 1));
    body(bandStart(bands - 1), count);
    for (auto& w : workers) w.join();
}

}  // namespace vf::filters
