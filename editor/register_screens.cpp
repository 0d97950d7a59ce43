/*
 * Ties the storyboard name to a factory that makes a new editor on each call.
 */
#include "editor/register_screens.h"

#include "editor/edit_video_controller.h"
#include "platform/storyboard.h"

namespace vf::editor {

void registerScreens(platform::Storyboard& storyboard) {
    storyboard.registerViewController(QStringLiteral("EditVideoController"), [] { return new EditVideoController; });
}

}  // namespace vf::editor
