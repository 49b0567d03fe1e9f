// The text editor reachable from anywhere through the hot keys: the NotePad and the list of
// editor commands.
#pragma once

namespace disklore {

// The NotePad editor when the NotePad is enabled (no -NPD) and not already being edited;
// with the NotePad turned off, the message "NotePad feature has been turned OFF".
void OpenNotePad();
// The window listing the editor's commands (F1), unless it is already shown.
void ShowEditorCommands();

}  // namespace disklore
