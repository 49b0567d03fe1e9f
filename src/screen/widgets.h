// The pieces every screen paints: a label with its hot letter, a button bar with its hit test
// and a frame. Lit and normal labels use palette entries 12/13 and 10/11 (text/hot letter).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace disklore {

// The hot letter of a label is its second character (the first is a blank); '\0' when none.
char HotLetterOf(std::string_view label);
// The label at (col, row) of the current window, its hot letter in its own colour.
void PutHotLabel(int col, int row, std::string_view label, bool lit);

// One button of a button bar or step menu.
struct ButtonSpec {
  std::string Label;  // at most 30 characters, starts with a blank
  uint8_t State = 1;  // 0 highlighted, 1 normal
  uint8_t Col = 0;    // screen position of the label's first character
  uint8_t Row = 0;
};
// Every button, the one at index current (into buttons) lit and the others normal.
void DrawButtonBar(std::span<ButtonSpec> buttons, int current);
// Index into buttons of the button whose label covers (col, row), or -1.
int ButtonAt(std::span<const ButtonSpec> buttons, int col, int row);

// The frame lines and corners of a rectangle (style 2 double line, else single line),
// written through PutText with the whole screen as the current window.
void DrawBox(int x1, int y1, int x2, int y2, int style, uint8_t attr);

}  // namespace disklore
