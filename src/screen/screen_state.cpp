/*
 * Resets the data layer first, then the screen modules one by one, without saving anything they
 * held.
 */
#include "screen/screen_state.h"

#include "data/data_state.h"
#include "platform/keyboard.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/hot_keys.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

void ResetScreenState() {
  ResetDataState();
  ClearKeyboardBuffer();
  ClearWindowStack();
  ResetMouse();
  ResetPane();
  ResetScreenOutput();
  ResetHotKeys();
  ResetKeyReader();
  ResetCurrentList();
  ResetWaitWindow();
  // InitVideo switches only to mono, so a mono palette from an earlier run has to be undone here.
  UseColourPalette();
}

}  // namespace disklore
