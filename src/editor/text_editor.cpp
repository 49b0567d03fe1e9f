/*
 * Runs an editing session on one text buffer, and opens the note pad and the list of editor
 * commands. A session saves the screen, draws the frame, then repaints and waits for one key per
 * pass until Esc ends it. Cursor, top line, mark and text live in the buffer itself, so each
 * repaint shows what the last key did and the changes remain after the session. Two busy flags in
 * HotKeys keep the note pad and the command list from being opened over themselves.
 */
#include "editor/text_editor.h"

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "editor/edit_keys.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

namespace {

// The title that tells the NotePad from the Description and Hardware buffers.
const char* const NotePadTitle = " Note Pad ";

EditorFrameSpec FrameOf(const EditorBuffer& b) {
  return {b.Left, b.Upper, b.Width, b.Rows, Palette[b.FrameColour], b.Title};
}

// Lines of the wrong length would break the column arithmetic of the commands.
void KeepLineInvariant(EditorBuffer& b) {
  for (auto& line : b.Lines)
    if (line.size() != LineLength) line = FitLine(line);
}

std::string StatusLine(const EditorBuffer& b) {
  return "  Line " + NumberText(CurrentLine(b), 3) + "      Col" + NumberText(b.CursorCol, 3) +
         (b.InsertMode ? "       Insert    " : "       Overwrite ");
}

// The whole window is painted into video memory on every pass; the terminal is sent only
// the cells that changed.
void PaintEditor(const EditorBuffer& b) {
  SetWholeScreen();
  PutText(b.Left, b.Upper - 2, Palette[b.FrameColour], StatusLine(b));
  for (int row = 1; row <= b.Rows; ++row) {
    int number = b.Top + row;
    // Rows past the last line are painted as blanks: with 10 lines, Top 8 and Rows 5, rows 3 to 5
    // have no line behind them.
    std::string text = number <= static_cast<int>(b.Lines.size())
                           ? b.Lines[static_cast<std::size_t>(number - 1)].substr(0, b.Width)
                           : std::string(b.Width, ' ');
    // Line numbers start at 1, so a MarkedLine of 0 highlights nothing.
    uint8_t attr = number == b.MarkedLine ? Palette[PalEditorMark] : Palette[PalEditorText];
    PutText(b.Left, b.Upper + row - 1, attr, text);
  }
  GotoXY(b.Left + b.CursorCol - 1, b.Upper + b.CursorRow - 1);
}

// What a click or a held button does in the editor: Esc outside the text area and the bottom
// border, the command list on its label, nothing elsewhere (0).
KeyCode MouseKey(const EditorBuffer& b) {
  const int x = b.Left, y = b.Upper, w = b.Width, r = b.Rows;
  if (Mouse.MouseRow < y || Mouse.MouseRow > y + r + 1 || Mouse.MouseCol < x ||
      Mouse.MouseCol > x + w)
    return KeyEsc;
  // The label's columns are counted from the right edge: with Left 5 and Width 60 a click in
  // columns 48 to 62 opens the list.
  if (Mouse.MouseRow == y + r + 1 && Mouse.MouseCol >= x + w - 17 && Mouse.MouseCol <= x + w - 3)
    ShowEditorCommands();
  return 0;
}

}  // namespace

void EditBuffer(EditorBuffer& buffer) {
  // Must come before PushScreen, since this return skips the PopScreen at the end.
  if (buffer.Lines.empty() || buffer.Width == 0 || buffer.Rows == 0) return;
  KeepLineInvariant(buffer);
  // EditorKey indexes lines straight from the cursor, without a range check, so it has to be
  // inside the window before the first key.
  ClampCursor(buffer);
  PushScreen();
  CursorHide();
  // Only a note pad session sets the flag, so OpenNotePad still works while another buffer is
  // being edited.
  const bool notePad = buffer.Title == NotePadTitle;
  if (notePad) HotKeys.EditorBusy = true;
  ShowHelp("Read file: ^R to start File Finder,  ESC to exit editor");
  DrawEditorFrame(FrameOf(buffer));
  CursorShow();
  for (;;) {
    PaintEditor(buffer);
    TextKey typed = ReadTextKey();
    KeyCode key = typed.code;
    // A typed character can have the same code as an extended key, so it goes to the buffer before
    // any test for Esc, mouse or Ctrl-R.
    if (typed.typed) {
      EditorKey(buffer, key, true);
      continue;
    }
    // Translated before the Esc test, so that a click outside the window leaves by the same exit
    // as the key.
    if (key == KeyClick || key == KeyHold) key = MouseKey(buffer);
    if (key == KeyEsc) break;
    if (key == KeyCtrlR)
      ReadTextFile(buffer);
    else
      EditorKey(buffer, key);
  }
  CursorHide();
  if (notePad) HotKeys.EditorBusy = false;
  PopScreen();
}

void OpenNotePad() {
  if (!Program.EditorEnabled) {
    ShowMessage(MsgNotePadOff);
    return;
  }
  if (HotKeys.EditorBusy) return;
  EditBuffer(Editors.NotePad);
}

void ShowEditorCommands() {
  if (HotKeys.CommandListBusy) return;
  HotKeys.CommandListBusy = true;
  PushScreen();
  const uint8_t attr = Palette[PalInfoWindow];
  OpenWindow({10, 1, 70, 21, 2, attr, "Editor Commands"});
  static constexpr char Lines[][47] = {
      "",
      "Ctrl R  :  Read file",
      "Ctrl Y  :  Delete current line",
      "Ctrl N  :  Insert new line",
      "Ctrl J  :  Join two lines",
      "",
      "Ctrl L  :  Mark current line",
      "Ctrl C  :  Copy marked line to current line",
      "Ctrl V  :  Move marked line to current line",
      "",
      "Ctrl T  :  Delete word right of cursor",
      "",
      "Ctrl Right Arrow : Move cursor one word right",
      "Ctrl Left  Arrow : Move cursor one word left",
      "",
      "Insert Key : Toggle Insert / Overwrite mode",
      "",
      "   ESC,F10 : End editor session",
  };
  // Row 2 shows element 1 and row 18 element 17, the last; element 0 is never shown. A new entry
  // needs a higher row limit here.
  for (int row = 2; row <= 18; ++row) PutText(3, row, attr, PadTo(Lines[row - 1], 46));
  PressAnyKey();
  PopScreen();
  HotKeys.CommandListBusy = false;
}

}  // namespace disklore
