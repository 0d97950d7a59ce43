/*
 * Ties the storyboard name "VideoEditController" to a factory, so the effects screen can be
 * created by name.
 */
#include "effects/register_screens.h"

#include "effects/video_edit_controller.h"
#include "platform/storyboard.h"

namespace vf::effects {

void registerScreens(platform::Storyboard& storyboard) {
    storyboard.registerViewController(QStringLiteral("VideoEditController"), [] { return new VideoEditController; });
}

}  // namespace vf::effects
