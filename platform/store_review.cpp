/*
 * Reads the page's address from the settings each time it is needed and opens it only when it is
 * usable.
 */
#include "platform/store_review.h"

#include "platform/url_opener.h"
#include "platform/user_defaults.h"

namespace vf::platform {

QUrl reviewPageURL() {
    const QString stored = UserDefaults::standard().stringForKey(QStringLiteral("reviewPageURL")).trimmed();
    if (stored.isEmpty()) return {};
    const QUrl page(stored, QUrl::StrictMode);
    // Text without a scheme can still be a valid relative URL, hence the second test.
    return page.isValid() && !page.scheme().isEmpty() ? page : QUrl();
}

void requestReview() {
    const QUrl page = reviewPageURL();
    if (!page.isEmpty()) openURL(page);
}

}  // namespace vf::platform
