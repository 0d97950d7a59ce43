#pragma once
// The stickers module's screens in the storyboard: "StickerController" and the transition
// "stickercontrol" that presents it, and "TextEditController".
namespace vf::platform {
class Storyboard;
}

namespace vf::stickers {

void registerScreens(platform::Storyboard& storyboard);

}  // namespace vf::stickers
