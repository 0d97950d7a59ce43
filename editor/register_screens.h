#pragma once
// The editor module's screens: "EditVideoController".
namespace vf::platform {
class Storyboard;
}

namespace vf::editor {

void registerScreens(platform::Storyboard& storyboard);

}  // namespace vf::editor
