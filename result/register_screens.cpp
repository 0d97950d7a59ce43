/*
 * Ties three storyboard identifiers to factories, each of which makes a new screen when it is
 * called, so whoever instantiates one by its exact identifier gets an object of its own.
 */
#include "result/register_screens.h"

#include "platform/storyboard.h"
#include "result/my_videos_controller.h"
#include "result/rate_share_controller.h"
#include "result/share_controller.h"

namespace vf::result {

void registerScreens(platform::Storyboard& storyboard) {
    storyboard.registerViewController(QStringLiteral("RateShareController"), [] { return new RateShareController; });
    storyboard.registerViewController(QStringLiteral("ShareController"), [] { return new ShareController; });
    storyboard.registerViewController(QStringLiteral("MyVideosController"), [] { return new MyVideosController; });
}

}  // namespace vf::result
