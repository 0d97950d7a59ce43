#pragma once
// Press-and-drag scrolling for a scroll area, as a finger drags a phone's strips: pressing the
// left mouse button and dragging scrolls the content along with the pointer. A
// press released without a drag stays a tap on the control under it.
class QAbstractScrollArea;

namespace vf::platform {

void enableDragScrolling(QAbstractScrollArea* area);

}  // namespace vf::platform
