#pragma once
// The animations of modal presentation: a screen slides up from the bottom edge (or fades in)
// when presented, and back down (or out) when dismissed.
#include "platform/view_controller.h"

#include <functional>

namespace vf::platform {

// Duration of every animated transition, 300 ms unless changed (tests may shorten it).
int modalAnimationMilliseconds();
void setModalAnimationMilliseconds(int milliseconds);

// Moves `view` in (presenting) or out, then calls `done` from the event loop (never inside
// this call, even when not animated). `done` is skipped if `view` is deleted meanwhile.
void runModalTransition(QWidget* view, ModalTransitionStyle style, bool presenting, bool animated,
                        std::function<void()> done);

}  // namespace vf::platform
