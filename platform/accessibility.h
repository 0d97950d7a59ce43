#pragma once
// What screen readers are told about the app's own controls (through Qt's accessibility
// interfaces, which AT-SPI serves on Linux): the app's buttons say their name, role and state
// (checked, disabled) and take the press action; a pressable view or a grid cell is a button or
// a list item that a press chooses; the progress indicator is a progress bar with its value.
#include <functional>

class QAccessibleEvent;

namespace vf::platform {

// Tells screen readers about `event` (an alert, a value that changed). Also hands it to the
// observer, when one is set: Qt passes events on only while a screen reader listens, which a
// test's offscreen platform never has.
void notifyAccessibility(QAccessibleEvent* event);
void setAccessibilityObserver(std::function<void(QAccessibleEvent*)> observer);

// Installs the app's accessibility interfaces (once; the window does it when it is made).
void installAccessibility();

}  // namespace vf::platform
