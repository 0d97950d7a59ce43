#pragma once
// The storyboard: screens made by identifier and transitions ("segues") that lead to them.
// A registry starts empty; modules register their screens (the app does it at start-up).
//
// Convention for screen modules: a module that provides screens offers
//   void registerScreens(vf::platform::Storyboard& storyboard);
// in "<module>/register_screens.h", and the app calls it for the main storyboard.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace vf::platform {

class ViewController;

struct StoryboardSegue {
    QString identifier;
    ViewController* source = nullptr;
    ViewController* destination = nullptr;
};

class Storyboard {
public:
    using Factory = std::function<ViewController*()>;

    // The app's main storyboard.
    static Storyboard& main();

    // Registers (or replaces) the factory of the screen `identifier`.
    void registerViewController(const QString& identifier, Factory factory);
    // Registers the transition `segueIdentifier`, which presents a new `destinationIdentifier` screen.
    void registerSegue(const QString& segueIdentifier, const QString& destinationIdentifier);

    bool hasViewController(const QString& identifier) const { return factories_.contains(identifier); }
    QString segueDestination(const QString& segueIdentifier) const { return segues_.value(segueIdentifier); }
    bool isEmpty() const { return factories_.isEmpty() && segues_.isEmpty(); }
    QStringList identifiers() const { return factories_.keys(); }

    // A new screen, owned by the caller (or by whoever it is presented on); nullptr, with a log
    // line, for an unknown identifier.
    ViewController* instantiateViewControllerWithIdentifier(const QString& identifier);

private:
    QHash<QString, Factory> factories_;
    QHash<QString, QString> segues_;
};

}  // namespace vf::platform
