/*
 * Gives the storyboard a factory for the trim screen and a segue leading to it; both calls must
 * use the same name.
 */
#include "trim/register_screens.h"

#include "platform/storyboard.h"
#include "trim/video_trimming_controller.h"

namespace vf::trim {

void registerScreens(platform::Storyboard& storyboard) {
    storyboard.registerViewController(QStringLiteral("VideoTrimmingcontroller"), [] { return new VideoTrimmingcontroller; });
    storyboard.registerSegue(QStringLiteral("trimcontrol"), QStringLiteral("VideoTrimmingcontroller"));
}

}  // namespace vf::trim
