#pragma once
// The app's one photo library, opened on first use in its default folder. Screens reach the
// library through here; the app installs the access prompt on it at start-up.
//
// The library is shared: work that runs on another thread keeps its own std::shared_ptr (or
// a std::weak_ptr it locks while it works), so replacing or closing the shared library never
// frees it under that work; it closes when the last holder lets go.
#include "platform/photos/photo_library.h"

#include <QString>

#include <memory>

namespace vf::platform {

// The library, or nullptr when it cannot be opened (then `error` says why).
std::shared_ptr<photos::PhotoLibrary> sharedPhotoLibrary(QString* error = nullptr);

// Replaces the shared library (tests use one in a scratch folder); nullptr closes it, and the
// next sharedPhotoLibrary() call opens the default folder again.
void setSharedPhotoLibrary(std::shared_ptr<photos::PhotoLibrary> library);

}  // namespace vf::platform
