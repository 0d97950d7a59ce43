#include "platform/url_opener.h"

#include <QDesktopServices>

namespace vf::platform {
namespace {

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> f;
    return f;
}

}  // namespace

bool openURL(const QUrl& url) {
    if (!url.isValid() || url.isEmpty() || url.scheme().isEmpty()) return false;
    if (opener()) return opener()(url);
    return QDesktopServices::openUrl(url);
}

void setURLOpener(std::function<bool(const QUrl&)> f) { opener() = std::move(f); }

}  // namespace vf::platform
