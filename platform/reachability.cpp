/*
 * The answer comes from one replaceable function: while it is empty the system is asked, otherwise
 * it alone decides. Both public functions reach it through the same function-local static, so a
 * replacement takes effect from the next question on.
 */
#include "platform/reachability.h"

#include <QNetworkInformation>

namespace vf::platform {
namespace {

std::function<bool()>& probe() {
    static std::function<bool()> f;
    return f;
}

bool systemSaysReachable() {
    // Loading is done once per process; a later call returns the loaded backend.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return true;
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) return true;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown:
        return true;
    // Connected perhaps, but possibly only to the local network or an intranet, which does not
    // count as internet.
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        return false;
    }
    return true;
}

}  // namespace

bool isInternetAvailable() { return probe() ? probe()() : systemSaysReachable(); }

void setReachabilityProbe(std::function<bool()> f) { probe() = std::move(f); }

}  // namespace vf::platform
