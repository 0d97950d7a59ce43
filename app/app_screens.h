#pragma once
// Fills a storyboard with the app's screens and transitions.
namespace vf::platform {
class Storyboard;
}

namespace vf::app {

// Registers every screen module that is part of the build, the transition "editcontrol", and
// a placeholder under "EditVideoController" when no editor is registered.
void registerAppScreens(platform::Storyboard& storyboard);

}  // namespace vf::app
