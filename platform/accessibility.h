#pragma once
// What screen readers are told about the app's own controls (through Qt's accessibility
// interfaces, which AT-SPI serves on Linux): the app's buttons say their name, role and state
// (checked, disabled) and take the press action; a pressable view or a grid cell is a button or
// a list item that a press chooses; the progress indicator is a progress bar with its value.
namespace vf::platform {

// Installs the app's accessibility interfaces (once; the window does it when it is made).
void installAccessibility();

}  // namespace vf::platform
