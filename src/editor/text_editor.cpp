#include "editor/text_editor.h"

#include "data/run_state.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"

namespace disklore {

void EditBuffer(EditorBuffer&) { ShowNote(10, "The editor is not available yet"); }

void ViewBuffer(EditorBuffer&) { ShowNote(10, "The text viewer is not available yet"); }

void OpenNotePad() {
  if (!EditorEnabled) {
    ShowMessage(MsgNotePadOff);
    return;
  }
  if (EditorBusy) return;
  ShowNote(10, "The editor is not available yet");
}

void ShowEditorCommands() {
  if (CommandListBusy) return;
  ShowNote(10, "The editor is not available yet");
}

}  // namespace disklore
