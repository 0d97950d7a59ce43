/*
 * Tracks the newest AppDelegate for shared(); a destroyed delegate clears that pointer only when
 * it is its own, and launching empties the tag registry.
 */
#include "app/app_delegate.h"

#include "platform/window.h"

namespace vf::app {
namespace {
AppDelegate* gShared = nullptr;
}

AppDelegate::AppDelegate() { gShared = this; }

AppDelegate::~AppDelegate() {
    if (gShared == this) gShared = nullptr;
}

AppDelegate* AppDelegate::shared() { return gShared; }

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const QVariantMap& launchOptions) {
    (void)launchOptions;
    stickertagarray = {};
    return true;
}

}  // namespace vf::app
