/*
 * Hands out 64-byte-aligned blocks and keeps large released ones on a free list, so that a later
 * request of the same rounded size gets one back without a new allocation. A header in front of
 * the data records that size, which is why releaseBuffer needs only the pointer and must be given
 * one that acquireBuffer returned. One mutex guards the list and its byte count. newPooledFrame
 * ties a block to a QImage through its cleanup function.
 */
#include "filters/buffer_pool.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace vf::filters {

namespace {

constexpr size_t kHeader = 64;                       // holds the size; keeps the data aligned
constexpr size_t kPooledBytesLimit = 256u << 20;     // what the pool may hold while unused
constexpr size_t kSmallestPooled = 64u << 10;        // smaller buffers come and go via malloc

struct Pool {
    std::mutex mutex;
    std::vector<void*> free;  // base pointers (header included)
    size_t freeBytes = 0;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: pictures may be released during exit
    return *p;
}

size_t& sizeOf(void* base) { return *static_cast<size_t*>(base); }

}  // namespace

void* acquireBuffer(size_t bytes) {
    // Rounds up to a multiple of 64 (100 becomes 128). Sizes then match between similar requests,
    // and the total with the header stays a multiple of the alignment, as aligned_alloc expects.
    bytes = (bytes + 63) & ~size_t{63};
    if (bytes >= kSmallestPooled) {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        // Searches from the newest block back and takes only an exact size match, so no caller
        // holds a block larger than its header says.
        for (size_t i = p.free.size(); i-- > 0;) {
            void* base = p.free[i];
            if (sizeOf(base) == bytes) {
                p.free.erase(p.free.begin() + static_cast<std::ptrdiff_t>(i));
                p.freeBytes -= bytes;
                return static_cast<uint8_t*>(base) + kHeader;
            }
        }
    }
    void* base = std::aligned_alloc(64, bytes + kHeader);
    if (!base) return nullptr;
    sizeOf(base) = bytes;
    return static_cast<uint8_t*>(base) + kHeader;
}

void releaseBuffer(void* buffer) {
    if (!buffer) return;
    void* base = static_cast<uint8_t*>(buffer) - kHeader;
    const size_t bytes = sizeOf(base);
    if (bytes >= kSmallestPooled) {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        // Oldest buffers go first when the pool is full.
        while (!p.free.empty() && p.freeBytes + bytes > kPooledBytesLimit) {
            p.freeBytes -= sizeOf(p.free.front());
            std::free(p.free.front());
            p.free.erase(p.free.begin());
        }
        // A block larger than the whole limit is not kept: it falls through to the free below.
        if (bytes <= kPooledBytesLimit) {
            p.free.push_back(base);
            p.freeBytes += bytes;
            return;
        }
    }
    std::free(base);
}

QImage newPooledFrame(int width, int height) {
    const qsizetype stride = static_cast<qsizetype>(width) * 4;
    void* data = acquireBuffer(static_cast<size_t>(stride) * static_cast<size_t>(height));
    if (!data) return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    return QImage(static_cast<uchar*>(data), width, height, stride, QImage::Format_ARGB32_Premultiplied,
                  [](void* info) { releaseBuffer(info); }, data);
}

}  // namespace vf::filters
