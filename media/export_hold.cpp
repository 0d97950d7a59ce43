/*
 * Keeps one process-wide hold and lets exporting threads call it as they report progress. Setting
 * it swaps a shared pointer under the mutex; reporting stores the fraction first, then copies that
 * pointer under the same mutex.
 */
#include "media/export_hold.h"

#include <memory>
#include <mutex>

namespace vf::media {
namespace {

struct HoldSlot {
    std::atomic<bool> set{false};
    std::mutex mutex;
    std::shared_ptr<const ExportHold> hold;
};

HoldSlot& slot() {
    static HoldSlot s;
    return s;
}

}  // namespace

void setExportHold(ExportHold hold) {
    HoldSlot& s = slot();
    std::lock_guard lock(s.mutex);
    s.hold = hold ? std::make_shared<const ExportHold>(std::move(hold)) : nullptr;
    s.set = s.hold != nullptr;
}

namespace detail {

void reportExportProgress(std::atomic<float>* progress, const std::atomic<bool>* cancelled, float fraction) {
    if (!progress) return;
    progress->store(fraction);
    HoldSlot& s = slot();
    // The flag only spares the lock while no hold is set; the pointer read under the mutex
    // decides.
    if (!s.set.load(std::memory_order_relaxed)) return;
    std::shared_ptr<const ExportHold> hold;
    {
        std::lock_guard lock(s.mutex);
        hold = s.hold;
    }
    static const std::atomic<bool> neverCancelled{false};
    // Called with the mutex released, so setExportHold can go on while an export is held; the
    // copied pointer keeps the hold alive.
    if (hold) (*hold)(fraction, cancelled ? *cancelled : neverCancelled);
}

}  // namespace detail
}  // namespace vf::media
