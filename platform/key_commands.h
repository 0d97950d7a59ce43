#pragma once
// The keys a screen answers, and what makes a view a control a keyboard and a screen reader can
// use. Keys go to the screen shown on top only (the window's keyboard navigation routes them,
// platform/keyboard_navigation.h): a key the focused control does not take itself reaches the
// top screen's commands, and the help overlay (F1 or ?) lists them with their descriptions.
//
//   addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_Z), tr("Undo"), [this] { undoAction(this); });
//   addKeyCommand(this, QKeySequence(Qt::Key_Escape), tr("Back"), [this] { backBtn(this); });
//   makePressable(thumbnail, tr("Filter: Aqua"));   // a tappable view joins the Tab order
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace vf::platform {

class ViewController;

struct KeyCommand {
    QKeySequence keys;
    QString description;  // what the help overlay says the keys do
    std::function<void()> action;
    std::function<bool()> enabled;  // empty: always
    QString keysText;  // what the help overlay shows for the keys, when not the keys themselves
};

// Adds a key to `screen`: it runs `action` when the screen is on top and `enabled` (when given)
// says yes. A later command with the same keys comes first while enabled, so a panel's Escape
// can stand before the screen's. Shift is part of the keys (Shift+Left differs from Left).
void addKeyCommand(ViewController* screen, const QKeySequence& keys, const QString& description,
                   std::function<void()> action, std::function<bool()> enabled = {});
// A row of the help overlay only, for keys a control takes itself or a group of keys
// ("1 to 7", "Arrows"): `keysText` and what they do.
void addKeyHelp(ViewController* screen, const QString& keysText, const QString& description);
// `screen`'s commands and those of the child screens it shows (a navigation stack's top
// screen, an embedded player), in the order added.
QList<KeyCommand> keyCommands(ViewController* screen);
// Runs the enabled command of `screen` for `keys`; false when it has none.
bool runKeyCommand(ViewController* screen, const QKeySequence& keys);
// The keys as commands are matched: one key with its modifiers, without the keypad flag, and
// without Shift for a symbol ("?" and "+" need Shift on some layouts only).
QKeySequence normalizedKeys(const QKeySequence& keys);

// The screen's way out when the app quits (its Back, which may ask first): Ctrl+Q runs it and
// quits once the screen has gone. Screens without one are simply closed with the app.
void setCloseRequest(ViewController* screen, std::function<void()> request);
std::function<void()> closeRequest(const ViewController* screen);

// A tappable view (a picture a tap chooses) becomes a control: in the Tab order, named
// `name` for screen readers, with the press action and Space and Enter doing what a tap does.
void makePressable(QWidget* view, const QString& name);
bool isPressable(const QWidget* view);
// A control that makes a choice (a ratio, a filter) rather than doing something: Space presses
// it, Enter on it is the screen's own Enter (the open panel's Apply). Tappable views and
// selected buttons count as choices too.
void makeChoice(QWidget* control);
bool isChoice(const QWidget* control);
// Presses a control as a tap at its centre does: a button clicks, any other view gets the
// press and release a tap makes (so a screen's own tap handling runs).
void pressControl(QWidget* control);

// Tells screen readers about a message that appeared (a toast, an alert): an alert event with
// `source` as its object, whose name is set to `text` when given.
void announce(QWidget* source, const QString& text = {});

}  // namespace vf::platform
