#pragma once
// The editor's keys: Ctrl+Z Undo, 1 to 7 the tools in the tool bar's order, Enter the open
// panel's Apply, Escape its Cancel (else Back), Ctrl+Enter Done, the arrows the crop frame
// while the Ratio panel is open, else the player's keys; Ctrl+Q closes it as Back does.
namespace vf::editor {

class EditVideoController;

void installEditorKeys(EditVideoController* editor);

}  // namespace vf::editor
