#pragma once
// The photo library's access question as an alert: "Don't Allow" / "Allow".
#include "platform/photos/photo_library.h"

#include <functional>

namespace vf::platform {

class ViewController;

// A prompt for PhotoLibrary::setAuthorizationPrompt. It shows the alert on the main thread over
// the screen `presenter` returns (by default the key window's top screen). With no screen to
// show it on, the answer is "Don't Allow".
photos::AuthorizationPrompt makeAlertAuthorizationPrompt(std::function<ViewController*()> presenter = {});

}  // namespace vf::platform
