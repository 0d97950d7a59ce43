#pragma once
// The result module's screens in the storyboard: "RateShareController", "ShareController"
// and "MyVideosController".
namespace vf::platform {
class Storyboard;
}

namespace vf::result {

void registerScreens(platform::Storyboard& storyboard);

}  // namespace vf::result
