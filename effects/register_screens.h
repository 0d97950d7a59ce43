#pragma once
// The effects module's screens: "VideoEditController".
namespace vf::platform {
class Storyboard;
}

namespace vf::effects {

void registerScreens(platform::Storyboard& storyboard);

}  // namespace vf::effects
