#include "result/register_screens.h"

#include "platform/storyboard.h"
#include "result/rate_share_controller.h"

namespace vf::result {

void registerScreens(platform::Storyboard& storyboard) {
    storyboard.registerViewController(QStringLiteral("RateShareController"), [] { return new RateShareController; });
}

}  // namespace vf::result
