// The text editor: the windowed editor and the viewer that work on any of the three buffers,
// the NotePad entry point reachable from anywhere, the list of editor commands, and the
// reading of a text file into a buffer.
#pragma once
#include <string>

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
// Ctrl-R of the editor: asks for a file name (or hands "*.*" to the File Finder) and appends
// the file's lines to the buffer after one blank line, control characters removed.
void ReadTextFile(EditorBuffer& buffer);

// What ReadTextFile keeps for the run. ResetReadFileDialog puts it back as it is before
// start-up.
struct ReadFileDialogState {
  // The name entered last time in this run; the dialog starts with it.
  std::string LastName;

  bool operator==(const ReadFileDialogState&) const = default;
};
extern ReadFileDialogState ReadFileDialog;

void ResetReadFileDialog();

}  // namespace disklore
