#include "platform/picker/shared_photo_library.h"

#include "platform/log.h"

#include <mutex>

namespace vf::platform {
namespace {

struct Shared {
    std::mutex mutex;
    std::shared_ptr<photos::PhotoLibrary> library;
    QString error;
};

Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

std::shared_ptr<photos::PhotoLibrary> sharedPhotoLibrary(QString* error) {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.library) {
        auto opened = photos::PhotoLibrary::open(photos::PhotoLibrary::defaultFolder());
        if (opened) {
            s.library = std::move(opened.value());
            s.error.clear();
        } else {
            s.error = QString::fromStdString(opened.error().description);
            log("Photo library unavailable: %@", s.error);
        }
    }
    if (error) *error = s.error;
    return s.library;
}

void setSharedPhotoLibrary(std::shared_ptr<photos::PhotoLibrary> library) {
    Shared& s = shared();
    std::shared_ptr<photos::PhotoLibrary> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.library);
        s.library = std::move(library);
        s.error.clear();
    }
    // `old` is let go here, outside the lock: it closes (waiting for its queued work) unless
    // work on another thread still holds it, and then when that work ends.
}

}  // namespace vf::platform
