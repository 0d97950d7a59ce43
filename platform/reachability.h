#pragma once
// Whether the network is reachable, from the system's network information (Qt's
// QNetworkInformation backends). Online counts as reachable. Where no backend loads, or the
// backend cannot tell, the network counts as reachable and the request itself decides.
// Main thread only.
#include <functional>

namespace vf::platform {

bool isInternetAvailable();

// Replaces the system's answer (tests decide reachability); an empty function restores it.
void setReachabilityProbe(std::function<bool()> probe);

}  // namespace vf::platform
