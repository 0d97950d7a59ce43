/*
 * Hands the storyboard to the registration function of each screen module compiled in. One macro
 * per module guards both its header and its call, so a module left out of the build is not
 * referenced at all.
 */
#include "app/app_screens.h"

#include "platform/storyboard.h"

#ifdef VF_HAVE_TRIM_SCREENS
#include "trim/register_screens.h"
#endif
#ifdef VF_HAVE_EDITOR_SCREENS
#include "editor/register_screens.h"
#endif
#ifdef VF_HAVE_STICKERS_SCREENS
#include "stickers/register_screens.h"
#endif
#ifdef VF_HAVE_EFFECTS_SCREENS
#include "effects/register_screens.h"
#endif
#ifdef VF_HAVE_RESULT_SCREENS
#include "result/register_screens.h"
#endif

namespace vf::app {

void registerAppScreens(platform::Storyboard& storyboard) {
#ifdef VF_HAVE_TRIM_SCREENS
    vf::trim::registerScreens(storyboard);
#endif
#ifdef VF_HAVE_EDITOR_SCREENS
    vf::editor::registerScreens(storyboard);
#endif
#ifdef VF_HAVE_STICKERS_SCREENS
    vf::stickers::registerScreens(storyboard);
#endif
#ifdef VF_HAVE_EFFECTS_SCREENS
    vf::effects::registerScreens(storyboard);
#endif
#ifdef VF_HAVE_RESULT_SCREENS
    vf::result::registerScreens(storyboard);
#endif
    // Outside the guards, so it is registered in every build; prepareForSegue on the home screen
    // matches this name.
    storyboard.registerSegue(QStringLiteral("editcontrol"), QStringLiteral("EditVideoController"));
}

}  // namespace vf::app
