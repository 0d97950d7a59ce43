#pragma once
// The photo library's access question as an alert: "Don't Allow" / "Allow".
#include "platform/photos/photo_library.h"

#include <functional>

namespace vf::platform {

class ViewController;

// A prompt for PhotoLibrary::setAuthorizationPrompt. It shows the alert on the main thread over
// the screen `presenter` returns (by default the key window's top screen). Only a tap on one
// of its buttons answers. With no screen to show it on, a screen busy presenting something
// else, or the alert closed without a tap (the app quitting), the question goes unanswered:
// nothing is recorded and the next request asks again.
photos::AuthorizationPrompt makeAlertAuthorizationPrompt(std::function<ViewController*()> presenter = {});

}  // namespace vf::platform
