#include "stickers/register_screens.h"

#include "platform/storyboard.h"
#include "stickers/text_edit_controller.h"

namespace vf::stickers {

void registerScreens(platform::Storyboard& storyboard) {
    storyboard.registerViewController(QStringLiteral("TextEditController"), [] { return new TextEditController; });
}

}  // namespace vf::stickers
