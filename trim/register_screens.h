#pragma once
// The trim module's screens in the storyboard: "VideoTrimmingcontroller" and the transition
// "trimcontrol" that presents it.
namespace vf::platform {
class Storyboard;
}

namespace vf::trim {

void registerScreens(platform::Storyboard& storyboard);

}  // namespace vf::trim
