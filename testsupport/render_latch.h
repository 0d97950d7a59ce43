#pragma once
// Holds every render at steps of its fraction done until the test lets it go on, so a test
// sees a render under way, or watches its progress rise step by step, on a machine of any
// speed. A cancelled render is never held.
//
//   test::RenderLatch latch(0.1);          // renders stop at 10 %, 20 %, ...
//   ...start the render...
//   ASSERT_TRUE(waitUntil([&] { return latch.isHolding(); }, 60000));
//   latch.openOnce();                      // on to the next stop
//   latch.open();                          // or: no more stops
#include <memory>

namespace vf::test {

class RenderLatch {
public:
    // Stops each render when its fraction done reaches the next multiple of `step` (0 < step < 1);
    // a render that starts again from less (the next render, or the next step of one) stops
    // from the first multiple again.
    explicit RenderLatch(float step);
    ~RenderLatch();  // lets every render go on and holds none again
    RenderLatch(const RenderLatch&) = delete;
    RenderLatch& operator=(const RenderLatch&) = delete;

    // Whether a render is waiting at the latch now, and the fraction done it waits at.
    bool isHolding() const;
    float heldAt() const;
    // Lets the waiting render go on to its next stop.
    void openOnce();
    // Lets every render run to its end from now on.
    void open();

private:
    struct State;
    // Shared with the hold the exports call, which may still be entered after this latch is gone.
    std::shared_ptr<State> state_;
};

}  // namespace vf::test
