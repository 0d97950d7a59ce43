/*
 * Blocks a render inside the hold function that the constructor hands to the export code, until
 * the test opens the latch or the render is cancelled. The rendering side runs State::hold while
 * the test calls the public methods; both meet in State, whose changing fields are touched only
 * under its mutex.
 */
#include "testsupport/render_latch.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "media/export_hold.h"

namespace vf::test {

struct RenderLatch::State {
    explicit State(float s) : step(s), nextStop(s) {}

    void hold(float fraction, const std::atomic<bool>& cancelled) {
        std::unique_lock lock(mutex);
        if (fraction < lastFraction) nextStop = step;  // another render, or its next step
        lastFraction = fraction;
        if (open || fraction < nextStop) return;
        holding = true;
        heldAt = fraction;
        // The wait ends when the count moves on from this value, so an openOnce made while nothing
        // was held is not saved up for a later stop.
        const unsigned long opening = openings;
        changed.notify_all();
        // A cancel is a flag the export reads, not an event this latch hears of: look at it often.
        while (!open && openings == opening && !cancelled.load()) changed.wait_for(lock, std::chrono::milliseconds(10));
        // Counts from the fraction reached, so stops that were jumped over are dropped: with a
        // step of 0.25, a render held at 0.3 next stops at 0.5.
        nextStop = (std::floor(fraction / step) + 1) * step;
        holding = false;
        changed.notify_all();
    }

    const float step;
    std::mutex mutex;
    std::condition_variable changed;
    float nextStop;
    float lastFraction = 0;
    bool holding = false;
    // Keeps its value after the render goes on, so it is current only while holding is true.
    float heldAt = 0;
    unsigned long openings = 0;
    bool open = false;
};

RenderLatch::RenderLatch(float step) : state_(std::make_shared<State>(step)) {
    media::setExportHold([state = state_](float fraction, const std::atomic<bool>& cancelled) {
        state->hold(fraction, cancelled);
    });
}

RenderLatch::~RenderLatch() {
    // Releases a render still waiting, which removing the hold function would not wake.
    open();
    media::setExportHold({});
}

bool RenderLatch::isHolding() const {
    std::lock_guard lock(state_->mutex);
    return state_->holding;
}

float RenderLatch::heldAt() const {
    std::lock_guard lock(state_->mutex);
    return state_->heldAt;
}

void RenderLatch::openOnce() {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->openings;
    }
    state_->changed.notify_all();
}

void RenderLatch::open() {
    {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
    }
    state_->changed.notify_all();
}

}  // namespace vf::test
