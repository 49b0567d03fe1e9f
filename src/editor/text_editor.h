// The text editor: the windowed editor and the viewer that work on any of the three buffers,
// the NotePad entry point reachable from anywhere, and the list of editor commands.
#pragma once

#include "data/editor_buffers.h"

namespace disklore {

// Interactive editing of one buffer; returns when the user leaves, the buffer holding the
// result (there is no cancel).
void EditBuffer(EditorBuffer& buffer);
// Read-only scrolling view of one buffer.
void ViewBuffer(EditorBuffer& buffer);
// The NotePad editor when the NotePad is enabled (no -NPD) and not already being edited;
// with the NotePad turned off, the message "NotePad feature has been turned OFF".
void OpenNotePad();
// The window listing the editor's commands (F1), unless it is already shown.
void ShowEditorCommands();

}  // namespace disklore
