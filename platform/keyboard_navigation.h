#pragma once
// The keyboard of a window: every key goes to the screen shown on top.
//
// - Tab and Shift+Tab move through the top screen's controls in reading order (top to
//   bottom, then left to right), skipping those out of sight; a focus ring marks the control.
//   While a progress indicator covers the screen only its own controls take the focus.
// - Space and Enter press the focused control (a button, a pressable view, a grid cell); on a
//   choice already made (a selected button, a tappable picture) Enter is the screen's own
//   Enter when it has one (the open panel's Apply).
// - Any other key the focused control does not take goes to the top screen's key commands
//   (platform/key_commands.h); Escape, for example, is its Back or Cancel.
// - F1 or ? shows the keys of the top screen over it; any key or tap closes them.
// - Ctrl+Q quits: each open screen with a close request is asked first (the editor's Back,
//   which may ask about unsaved edits); the app quits once they have gone.
#include <QString>

#include <functional>

class QWidget;

namespace vf::platform {

class Window;

// Gives `window` its keyboard (the window does it when it is made).
void installKeyboardNavigation(Window* window);
// Moves the focus into the screen now on top (after a screen came or went): the control that
// had it when the screen was last on top, else the screen itself.
void focusTopScreen(Window* window);

// The keys every screen shares, as the help overlay lists them: (keys, what they do).
QList<std::pair<QString, QString>> sharedKeys();

// What Ctrl+Q ends with once every screen has closed (default, and when set empty: the
// application quits).
void setQuitAction(std::function<void()> quit);

// The help overlay of `window` while it shows, else nullptr.
QWidget* helpOverlay(const Window* window);

}  // namespace vf::platform
