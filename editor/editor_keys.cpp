/*
 * Binds keys to the editor's own controls, so that a key mostly does what pressing the matching
 * button does. The commands are set up ahead, but what they act on is looked up at the moment of
 * the press: two helpers read the panels' bottom constraints, where a constant of 0 means open,
 * and a command's condition and action ask the same helper. Conditions also share the arrow keys
 * out between the player and the crop frame.
 */
#include "editor/editor_keys.h"

#include "editor/edit_video_controller.h"
#include "platform/button.h"
#include "platform/crop_view.h"
#include "platform/key_commands.h"
#include "platform/player/player_keys.h"
#include "platform/player/player_view_controller.h"
#include "platform/view_tags.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace vf::editor {
namespace {

using platform::addKeyCommand;
using platform::addKeyHelp;

// The open panel's Cancel and Apply (nullptr when no panel is open).
struct OpenPanel {
    platform::Button* cancel = nullptr;
    platform::Button* apply = nullptr;
};

// The first constraint at 0 wins. With no match both pointers are null, which switches off the
// conditional Apply and Cancel commands.
OpenPanel openPanel(const EditVideoController* e) {
    if (e->ratioViewBottomConstraint.constant == 0) return {e->ratioCancelButton, e->ratioApplyButton};
    if (e->magicViewBottomConstraint.constant == 0) return {e->gifCancelButton, e->gifApplyButton};
    if (e->filterViewBottomConstraint.constant == 0) return {e->filterCancelButton, e->filterApplyButton};
    // Apply is the last text panel button; with an empty list it is null, so Enter is off while
    // Escape can still cancel.
    if (e->stickerTextViewBottomConstraint.constant == 0)
        return {e->textDownButton, e->textPanelButtons.isEmpty() ? nullptr : e->textPanelButtons.last()};
    return {};
}

// Stricter than openPanel: the view must also exist and be visible, so handlers guarded by this
// may dereference showratioview.
bool ratioPanelOpen(const EditVideoController* e) {
    return e->ratioViewBottomConstraint.constant == 0 && e->showratioview && e->showratioview->isVisible();
}

}  // namespace

void installEditorKeys(EditVideoController* e) {
    addKeyCommand(e, QKeySequence::Undo, QStringLiteral("Undo"), [e] {
        if (e->undoButton && e->undoButton->isEnabled()) platform::pressControl(e->undoButton);
    });
    for (int tool = 1; tool <= 7; ++tool) {
        // Qt's digit key codes are consecutive: tool 3 gives Key_3 and presses the view tagged 3.
        addKeyCommand(e, QKeySequence(Qt::Key(Qt::Key_0 + tool)), QString(),
                      [e, tool] {
                          auto* button = platform::viewWithTag(e->editscrollview->contentView(), tool);
                          if (!button) return;
                          platform::pressControl(button);
                          // In the Ratio panel the keys move the crop frame.
                          if (ratioPanelOpen(e)) e->showratioview->setFocus(Qt::OtherFocusReason);
                      });
    }
    addKeyHelp(e, QStringLiteral("1 to 7"), QStringLiteral("The tools, in the tool bar's order (7: Text)"));
    addKeyCommand(e, QKeySequence(Qt::Key_Return), QStringLiteral("Apply the open panel"),
                  [e] { platform::pressControl(openPanel(e).apply); }, [e] { return openPanel(e).apply != nullptr; });
    // Qt reports the keypad's Enter separately from Return, so it needs its own command.
    addKeyCommand(e, QKeySequence(Qt::Key_Enter), QString(), [e] { platform::pressControl(openPanel(e).apply); },
                  [e] { return openPanel(e).apply != nullptr; });
    addKeyCommand(e, QKeySequence(Qt::CTRL | Qt::Key_Return), QStringLiteral("Done"),
                  [e] { platform::pressControl(e->doneButton); });
    addKeyCommand(e, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"), [e] { platform::pressControl(e->backButton); });
    addKeyCommand(e, QKeySequence(Qt::Key_Escape), QStringLiteral("Cancel the open panel"),
                  [e] { platform::pressControl(openPanel(e).cancel); }, [e] { return openPanel(e).cancel != nullptr; });
    // The player is fetched on each call, so a replaced one is picked up. The condition is the
    // opposite of the crop arrows' below, so an arrow never serves both.
    platform::addPlayerKeys(
        e, [e]() -> platform::PlayerViewController* { return e->playerViewController.data(); },
        [e] { return !ratioPanelOpen(e); });
    // While the Ratio panel is open the arrows move the crop frame, wherever the focus is.
    for (QKeyCombination keys : {QKeyCombination(Qt::Key_Left), QKeyCombination(Qt::Key_Right), QKeyCombination(Qt::Key_Up),
                                 QKeyCombination(Qt::Key_Down), Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Right,
                                 Qt::SHIFT | Qt::Key_Up, Qt::SHIFT | Qt::Key_Down}) {
        addKeyCommand(e, QKeySequence(keys), QString(),
                      [e, keys] {
                          // sendEvent delivers before it returns, so a stack event is enough; the
                          // modifiers carry Shift through to the crop view.
                          QKeyEvent move(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
                          QCoreApplication::sendEvent(e->showratioview, &move);
                      },
                      [e] { return ratioPanelOpen(e); });
    }
    addKeyHelp(e, QStringLiteral("Arrows"), QStringLiteral("In the Ratio panel: move the crop frame (Shift: faster)"));
    addKeyHelp(e, QStringLiteral("On a caption"),
               QStringLiteral("Arrows move it, Delete removes it, Ctrl+plus and Ctrl+minus resize it, Ctrl+[ and Ctrl+] turn it"));
    platform::setCloseRequest(e, [e] { e->backBtn(e); });
}

}  // namespace vf::editor
