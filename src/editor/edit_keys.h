// The editing commands of the text editor, apart from the screen: one key at a time on one
// buffer, moving its cursor and changing its lines.
//
// Nothing the user has typed is dropped without a sign: where a command would push text out
// of the buffer or off a line (a line pushed off the end of the buffer, a character pushed out
// of a full line, a join that the two lines cannot hold), it is refused with a beep and the
// buffer stays as it was.
#pragma once
#include <string>

#include "data/editor_buffers.h"
#include "screen/key_reader.h"

namespace disklore {

// Keys of the editor that the key reader has no name for.
constexpr KeyCode KeyCtrlC = 3;
constexpr KeyCode KeyCtrlJ = 10;
constexpr KeyCode KeyCtrlL = 12;
constexpr KeyCode KeyCtrlN = 14;
constexpr KeyCode KeyCtrlR = 18;
constexpr KeyCode KeyCtrlV = 22;
constexpr KeyCode KeyCtrlLeft = ExtendedKeyCode(ScanCtrlLeft);
constexpr KeyCode KeyCtrlRight = ExtendedKeyCode(ScanCtrlRight);

// Typed text: 32 to 123 ("|", "}" and "~" cannot be typed: refused with a beep), and the
// typed characters of 80h-FFh.
constexpr KeyCode FirstTypedKey = 32;
constexpr KeyCode LastTypedKey = 123;

// How long the beeper sounds when a key is refused.
constexpr int RefusedKeyBeepMs = 100;

// The current line number (top + cursor row).
int CurrentLine(const EditorBuffer& buffer);
// The cursor column the Tab key moves to from `column` in a buffer `width` wide.
int TabStop(int column, int width);
// Brings a cursor that does not fit the buffer's window back inside it.
void ClampCursor(EditorBuffer& buffer);

// Applies one key of the key table (typed text included). Ctrl-R, Esc and the mouse codes
// belong to the editor's screen and are ignored here, as are keys the table does not list.
// Returns false when the key was refused: the buffer is unchanged but for a typed character
// already stored, and the beeper has sounded. With `typed`, key is a typed character of
// 80h-FFh (ReadTextKey), never the extended key of the same code.
bool EditorKey(EditorBuffer& buffer, KeyCode key, bool typed = false);

}  // namespace disklore
