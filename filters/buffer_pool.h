#pragma once
// Reuse of large pixel buffers between frames. Fresh memory costs a page fault on the first
// touch of every 4 KiB page, which for a 1080p frame costs more than most filters themselves
// (several times more inside a virtual machine), so the working buffers and the output
// pictures are taken from a small pool and returned to it when released.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vf::filters {

// Uninitialised memory of at least bytes, 64-byte aligned; give it back with releaseBuffer.
void* acquireBuffer(size_t bytes);
void releaseBuffer(void* buffer);

// A picture in the shared frame format whose pixels live in a pooled buffer; the buffer
// returns to the pool when the last copy of the picture goes away.
QImage newPooledFrame(int width, int height);

// A move-only array of T in a pooled buffer (contents uninitialised).
template <typename T>
class PooledArray {
public:
    PooledArray() = default;
    explicit PooledArray(size_t count) : data_(static_cast<T*>(acquireBuffer(count * sizeof(T)))), size_(count) {}
    ~PooledArray() { if (data_) releaseBuffer(data_); }
    PooledArray(PooledArray&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
    PooledArray& operator=(PooledArray&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        return *this;
    }
    PooledArray(const PooledArray&) = delete;
    PooledArray& operator=(const PooledArray&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace vf::filters
