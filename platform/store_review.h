#pragma once
// The desktop's stand-in for a store's review prompt: opens the app's review page (the setting
// "reviewPageURL") in the browser through platform::openURL. Nothing opens when the setting is
// empty or not an address; whether a page came up is not reported. Main thread only.
#include <QUrl>

namespace vf::platform {

void requestReview();
// The page requestReview opens: the setting "reviewPageURL" when it is an address, else empty.
QUrl reviewPageURL();

}  // namespace vf::platform
