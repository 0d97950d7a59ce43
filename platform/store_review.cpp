#include "platform/store_review.h"

#include "platform/url_opener.h"
#include "platform/user_defaults.h"

namespace vf::platform {

void requestReview() {
    const QString stored = UserDefaults::standard().stringForKey(QStringLiteral("reviewPageURL")).trimmed();
    if (stored.isEmpty()) return;
    const QUrl page(stored, QUrl::StrictMode);
    if (page.isValid() && !page.scheme().isEmpty()) openURL(page);
}

}  // namespace vf::platform
