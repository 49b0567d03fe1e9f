/*
 * Draws hot-letter labels, button bars and boxes through PutText, so their coordinates count from
 * the current window. DrawButtonBar records which button is lit, and ButtonAt finds the one under
 * a cell.
 */
#include "screen/widgets.h"

#include "common/fixed_text.h"
#include "screen/palette.h"
#include "screen/screen_output.h"

namespace disklore {

// The hot letter is the second character, after the leading one; shorter labels have none.
char HotLetterOf(std::string_view label) { return label.size() > 1 ? label[1] : '\0'; }

void PutHotLabel(int col, int row, std::string_view label, bool lit) {
  PutText(col, row, Palette[lit ? PalLitLabel : PalLabel], std::string(label));
  if (label.size() > 1)
    PutText(col + 1, row, Palette[lit ? PalLitHotLetter : PalHotLetter],
            std::string(label.substr(1, 1)));
}

void DrawButtonBar(std::span<ButtonSpec> buttons, int current) {
  for (int i = 0; i < int(buttons.size()); ++i) {
    ButtonSpec& b = buttons[std::size_t(i)];
    // State 0 is the lit button; a current of -1 leaves them all unlit.
    b.State = i == current ? 0 : 1;
    PutHotLabel(b.Col, b.Row, b.Label, b.State == 0);
  }
}

int ButtonAt(std::span<const ButtonSpec> buttons, int col, int row) {
  for (int i = 0; i < int(buttons.size()); ++i) {
    const ButtonSpec& b = buttons[std::size_t(i)];
    // An 8-character label at column 10 answers to columns 10-17; col and row must count from the
    // same origin as the button's.
    if (row == b.Row && col >= b.Col && col < b.Col + int(b.Label.size())) return i;
  }
  return -1;
}

void DrawBox(int x1, int y1, int x2, int y2, int style, uint8_t attr) {
  const FrameSet& f = FrameChars[style == 2 ? 2 : 1];
  PutText(x1, y1, attr, std::string(1, f.topLeft));
  PutText(x2, y1, attr, std::string(1, f.topRight));
  PutText(x2, y2, attr, std::string(1, f.bottomRight));
  PutText(x1, y2, attr, std::string(1, f.bottomLeft));
  // Also keeps the length below from going negative before its conversion to size_t.
  if (x2 - x1 > 1) {
    std::string line = Repeat(f.horizontal, static_cast<std::size_t>(x2 - x1 - 1));
    PutText(x1 + 1, y1, attr, line);
    PutText(x1 + 1, y2, attr, line);
  }
  std::string bar(1, f.vertical);
  for (int y = y1 + 1; y < y2; ++y) {
    PutText(x1, y, attr, bar);
    PutText(x2, y, attr, bar);
  }
}

}  // namespace disklore
