/*
 * Binds each screen name to a factory that makes a new controller; the segue finds its screen by
 * name, so its target string must match the registered one.
 */
#include "stickers/register_screens.h"

#include "platform/storyboard.h"
#include "stickers/sticker_controller.h"
#include "stickers/text_edit_controller.h"

namespace vf::stickers {

void registerScreens(platform::Storyboard& storyboard) {
    storyboard.registerViewController(QStringLiteral("StickerController"), [] { return new StickerController; });
    storyboard.registerSegue(QStringLiteral("stickercontrol"), QStringLiteral("StickerController"));
    storyboard.registerViewController(QStringLiteral("TextEditController"), [] { return new TextEditController; });
}

}  // namespace vf::stickers
