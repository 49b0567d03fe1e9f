// The read-only viewer of a buffer: rows + 1 lines at a time, with a more/end marker, scrolled
// by keys and by the mouse.
#include <algorithm>

#include "common/fixed_text.h"
#include "editor/text_editor.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

namespace {

// Pause per line while a held mouse button scrolls, so the text moves at a readable pace.
constexpr int MouseScrollPauseMs = 60;

std::string ShownLine(const EditorBuffer& b, int number) {
  if (number < 1 || number > static_cast<int>(b.Lines.size())) return std::string(b.Width, ' ');
  return PadTo(b.Lines[static_cast<std::size_t>(number - 1)], b.Width);
}

}  // namespace

void ViewBuffer(EditorBuffer& buffer) {
  if (buffer.Width == 0 || buffer.Rows == 0) return;
  const int x = buffer.Left, y = buffer.Upper, w = buffer.Width, rows = buffer.Rows;
  const int shown = rows + 1;  // the row above the editor's text area is used too
  const int used = LastUsedLine(buffer);
  const int total = std::max(used, shown);
  const uint8_t attr = Palette[PalFieldShown];
  PushScreen();
  DrawEditorFrame({buffer.Left, buffer.Upper, buffer.Width, buffer.Rows,
                   Palette[buffer.FrameColour], buffer.Title});
  SetWholeScreen();
  ShowHelp(used > shown ? "Use cursor keys to scroll text.  Press F10 to close window"
                        : "Press F10 to close window");
  int first = 1;
  for (;;) {
    PutText(x + w - 11, y + rows, attr,
            first + shown - 1 < total ? " \xAE more \xAF " : " \xAE end \xAF ");
    for (int i = 0; i < shown; ++i) PutText(x, y - 1 + i, attr, ShownLine(buffer, first + i));
    KeyCode key = ReadKeyCode();
    if (key == KeyClick || key == KeyHold) {
      bool inside = Mouse.MouseCol >= x && Mouse.MouseCol <= x + w && Mouse.MouseRow >= y - 2 &&
                    Mouse.MouseRow <= y + rows;
      bool onFrame = Mouse.MouseCol >= x - 2 && Mouse.MouseCol <= x + w + 1 &&
                     Mouse.MouseRow >= y - 3 && Mouse.MouseRow <= y + rows + 1;
      if (inside) {
        key = Mouse.MouseRow < y + rows / 2 ? KeyUp : KeyDown;
        Delay(MouseScrollPauseMs);
        // While the button stays down the reader answers at once without looking for new
        // input, so take what came in (the release) here.
        WaitForInput(0);
      } else {
        key = onFrame ? 0 : KeyEsc;
      }
    }
    if (key == KeyEsc) break;
    switch (key) {
      case KeyUp:
        if (first > 1) --first;
        break;
      case KeyDown:
        if (first < total - shown + 1) ++first;
        break;
      case KeyPgUp:
        first = first > shown ? first - shown : 1;
        break;
      case KeyPgDn:
        first = first + 2 * shown < total ? first + shown : total - shown + 1;
        break;
      default:
        break;
    }
  }
  PopScreen();
}

}  // namespace disklore
