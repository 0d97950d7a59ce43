#pragma once
// A place where a running export can be held, so that a test watches a render step by step
// however fast the machine encodes (testsupport/render_latch.h is the test side).
//
// While a hold is set, every export calls it on its own thread each time its fraction done
// grows, and goes on when the hold returns. `cancelled` turns true when the export is asked to
// stop; a hold returns then, so a cancel is never kept waiting. With no hold set (the app) an
// export pays one atomic load per step.
#include <atomic>
#include <functional>

namespace vf::media {

using ExportHold = std::function<void(float fraction, const std::atomic<bool>& cancelled)>;

// Replaces the hold; {} removes it. An export already inside the old hold, or about to enter
// it, still calls it: a hold must outlive its removal (hold what it needs by shared pointer).
void setExportHold(ExportHold hold);

namespace detail {
// Stores `fraction` as the export's progress, then passes it to the hold, if one is set.
void reportExportProgress(std::atomic<float>* progress, const std::atomic<bool>* cancelled, float fraction);
}  // namespace detail

}  // namespace vf::media
