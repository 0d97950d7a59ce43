/*
 * Stores key commands per screen and runs the one that matches a key, and also marks and presses
 * views used as controls. Each screen's commands and close request live in a child object that is
 * created on the first addition and found again by its object name. Lookups gather the screen and
 * its visible descendant screens, and compare keys in normalized form on both sides. The control
 * marks are dynamic properties on the widgets, so any QWidget can carry them without a special
 * class.
 */
#include "platform/key_commands.h"

#include "platform/accessibility.h"
#include "platform/button.h"
#include "platform/view_controller.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>

namespace vf::platform {
namespace {

// The commands of one screen, kept as a child object so they go with it.
class KeyCommandSet : public QObject {
public:
    // The object name is the tag commandSet() searches for and the basis of its static_cast, so no
    // other child of a screen may use it.
    explicit KeyCommandSet(QObject* screen) : QObject(screen) { setObjectName(QStringLiteral("vfKeyCommands")); }
    QList<KeyCommand> commands;
    std::function<void()> closeRequest;
};

// Looks at direct children only, so a nested screen's set is not mistaken for this one's. With
// `make` false nothing is created and the result can be null.
KeyCommandSet* commandSet(const ViewController* screen, bool make) {
    if (!screen) return nullptr;
    for (QObject* child : screen->children())
        if (child->objectName() == QLatin1String("vfKeyCommands")) return static_cast<KeyCommandSet*>(child);
    return make ? new KeyCommandSet(const_cast<ViewController*>(screen)) : nullptr;
}

// The screens whose keys count while `screen` is on top: itself, then the child screens it
// shows (a navigation stack's top screen, an embedded player).
QList<ViewController*> keyedScreens(ViewController* screen) {
    QList<ViewController*> screens{screen};
    // The search covers every depth. Visibility is judged relative to `screen`, so it holds even
    // while `screen` itself is not shown.
    for (ViewController* child : screen->findChildren<ViewController*>())
        if (child->isVisibleTo(screen)) screens << child;
    return screens;
}

}  // namespace

QKeySequence normalizedKeys(const QKeySequence& keys) {
    if (keys.isEmpty()) return keys;
    // Only the first key of a sequence is kept. Shift+"?" becomes "?", and keypad 5 becomes 5,
    // while Shift+Left and Ctrl+Shift+Z keep their Shift.
    QKeyCombination combination = keys[0];
    Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    const int key = combination.key();
    // Symbols are typed with Shift on some layouts and not on others ("?", "+"): Shift is not
    // part of them.
    const bool symbol = key > Qt::Key_Space && key <= Qt::Key_AsciiTilde && !(key >= Qt::Key_A && key <= Qt::Key_Z) &&
                        !(key >= Qt::Key_0 && key <= Qt::Key_9);
    if (symbol) modifiers &= ~Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

void addKeyCommand(ViewController* screen, const QKeySequence& keys, const QString& description,
                   std::function<void()> action, std::function<bool()> enabled) {
    if (!screen || keys.isEmpty()) return;
    commandSet(screen, true)->commands.append({normalizedKeys(keys), description, std::move(action), std::move(enabled), QString()});
}

void addKeyHelp(ViewController* screen, const QString& keysText, const QString& description) {
    if (!screen) return;
    // With no keys and a condition that is always false, runKeyCommand passes over the row; it is
    // there to be listed.
    commandSet(screen, true)->commands.append({QKeySequence(), description, {}, [] { return false; }, keysText});
}

QList<KeyCommand> keyCommands(ViewController* screen) {
    QList<KeyCommand> all;
    if (!screen) return all;
    for (ViewController* s : keyedScreens(screen))
        if (KeyCommandSet* set = commandSet(s, false)) all += set->commands;
    return all;
}

bool runKeyCommand(ViewController* screen, const QKeySequence& keys) {
    if (!screen) return false;
    const QKeySequence wanted = normalizedKeys(keys);
    // `screen` itself comes before its child screens, so its enabled command wins over a child's
    // for the same keys.
    for (ViewController* s : keyedScreens(screen)) {
        KeyCommandSet* set = commandSet(s, false);
        if (!set) continue;
        // The latest command for the keys that is enabled now (a panel's before the screen's).
        for (auto it = set->commands.crbegin(); it != set->commands.crend(); ++it) {
            // A disabled command does not use up the key: if a panel's Escape is disabled, the
            // search goes on to the screen's older Escape.
            if (it->keys != wanted || (it->enabled && !it->enabled())) continue;
            // Appending can reallocate the list and leave `it` dangling, so the copy is run and
            // the loop is left right after.
            const auto action = it->action;  // the action may add commands
            // A match without an action still counts as handled.
            if (action) action();
            return true;
        }
    }
    return false;
}

void setCloseRequest(ViewController* screen, std::function<void()> request) {
    // Replaces any earlier request; an empty function clears it.
    if (screen) commandSet(screen, true)->closeRequest = std::move(request);
}

std::function<void()> closeRequest(const ViewController* screen) {
    KeyCommandSet* set = commandSet(screen, false);
    return set ? set->closeRequest : std::function<void()>{};
}

void makePressable(QWidget* view, const QString& name) {
    if (!view) return;
    installAccessibility();
    // Marked first: naming it may already ask for its accessibility interface.
    view->setProperty("vfPressable", true);
    // Reached with Tab but not by clicking, so a tap does not move the focus.
    view->setFocusPolicy(Qt::TabFocus);
    view->setAccessibleName(name);
}

bool isPressable(const QWidget* view) {
    // inherits() compares class names from the meta-object system, so this string has to match the
    // cell's full class name, namespace included.
    return view && (qobject_cast<const QAbstractButton*>(view) || view->property("vfPressable").toBool() ||
                    view->inherits("vf::platform::CollectionViewCell"));
}

void makeChoice(QWidget* control) {
    if (control) control->setProperty("vfChoice", true);
}

bool isChoice(const QWidget* w) {
    if (!w) return false;
    if (w->property("vfChoice").toBool() || w->property("vfPressable").toBool()) return true;
    auto* b = qobject_cast<const Button*>(w);
    // Besides marked views, a Button counts while it is selected or checked, so the answer can
    // change with its state.
    return b && (b->isSelected() || b->isChecked());
}

void pressControl(QWidget* control) {
    if (!control || !control->isEnabled()) return;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->click();
        return;
    }
    // sendEvent() runs the handlers at once, and the press may delete the control; the guard then
    // reads null and the release is not sent.
    QPointer<QWidget> target(control);
    const QPointF centre = QRectF(control->rect()).center();
    const QPointF inWindow = control->mapTo(control->window(), centre);
    const QPointF global = control->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, inWindow, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(control, &press);
    if (!target) return;
    // The buttons argument is the state after the event: left still held for the press, none for
    // the release.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, inWindow, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void announce(QWidget* source, const QString& text) {
    if (!source) return;
    installAccessibility();
    // The name is set before the event goes out, so a reader that responds to the alert by asking
    // for the name gets the new text.
    if (!text.isEmpty()) source->setAccessibleName(text);
    QAccessibleEvent event(source, QAccessible::Alert);
    notifyAccessibility(&event);
}

}  // namespace vf::platform
