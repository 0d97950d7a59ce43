/*
 * Keeps two tables, one from identifiers to the factories that build screens and one from segues
 * to the screens they lead to. A request runs the factory and gives the result a pointer back to
 * this storyboard.
 */
#include "platform/storyboard.h"

#include "platform/log.h"
#include "platform/view_controller.h"

namespace vf::platform {

Storyboard& Storyboard::main() {
    static Storyboard board;
    return board;
}

void Storyboard::registerViewController(const QString& identifier, Factory factory) {
    // Empty factories are dropped here, so a stored one can be called without a check.
    if (identifier.isEmpty() || !factory) return;
    factories_.insert(identifier, std::move(factory));
}

void Storyboard::registerSegue(const QString& segueIdentifier, const QString& destinationIdentifier) {
    if (segueIdentifier.isEmpty() || destinationIdentifier.isEmpty()) return;
    segues_.insert(segueIdentifier, destinationIdentifier);
}

ViewController* Storyboard::instantiateViewControllerWithIdentifier(const QString& identifier) {
    auto it = factories_.constFind(identifier);
    if (it == factories_.constEnd()) {
        log("Storyboard doesn't contain a view controller with identifier '%@'", identifier);
        return nullptr;
    }
    ViewController* screen = (*it)();
    // A factory may return null, which reaches the caller without a log line.
    if (screen) screen->setStoryboard(this);
    return screen;
}

}  // namespace vf::platform
