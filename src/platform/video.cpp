/*
 * Keeps an 80 x 25 text screen, its cursor and a console window as plain state in memory; nothing
 * here draws on a display. Console output enters through ConsoleWrite, which stores cells by way
 * of CellAt and leaves line ends to NewLine, which scrolls the window once the cursor is on the
 * bottom row. Cursor and window bounds are kept as absolute, 1-based positions, and only
 * ConsoleGotoXY, ConsoleWhereX and ConsoleWhereY convert to or from window-relative ones.
 */
#include "platform/video.h"

#include <algorithm>

#include "platform/backend.h"

namespace disklore {

std::array<Cell, ScreenCols * ScreenRows> VideoMemory{};
HardwareCursor Cursor{};
ConsoleState Console{};

namespace {
// The adapter's video mode and the MONO switch; ResetVideo puts them back.
struct VideoAdapter {
  uint8_t mode = 3;
  bool monoDisplay = false;
};
VideoAdapter Adapter;
constexpr int ColourScanLines = 8, MonoScanLines = 14;
}  // namespace

Cell* CellAt(int col, int row) {
  if (col < 1 || col > ScreenCols || row < 1 || row > ScreenRows) return nullptr;
  // Cells lie row by row: (1, 1) is index 0, (80, 1) is 79, (1, 2) is 80 and (80, 25) is 1999.
  return &VideoMemory[(row - 1) * ScreenCols + (col - 1)];
}

uint8_t GetVideoMode() { return Adapter.mode; }

void SetAdapterMode(uint8_t mode) { Adapter.mode = mode; }

// Window, text attribute and cursor shape stay as they were. The cursor goes to the screen's
// corner, which may lie outside the window until ConsoleWrite pulls it back.
void SetVideoMode(uint8_t mode) {
  Adapter.mode = mode;
  VideoMemory.fill(Cell{' ', 0x07});
  Cursor.col = 1;
  Cursor.row = 1;
}

void ResetVideo() {
  VideoMemory.fill(Cell{});
  Cursor = HardwareCursor{};
  Console = ConsoleState{};
  Adapter = VideoAdapter{};
}

void SetCursorShape(uint8_t startLine, uint8_t endLine) {
  Cursor.startLine = startLine;
  Cursor.endLine = endLine;
}

bool CursorVisible() { return (Cursor.startLine & 0x20) == 0; }

bool CursorIsLarge(uint8_t startLine, uint8_t endLine) {
  int lines = Adapter.mode == 7 ? MonoScanLines : ColourScanLines;
  // A start below the end wraps round the cell, as the adapter draws it: two parts, large.
  int covered = startLine <= endLine ? endLine - startLine + 1 : lines - startLine + endLine + 1;
  // Half is tested without division: on 8 lines, 6..7 covers 2 (4 < 8, not large) and 4..7 covers
  // 4 (8 >= 8, large). Start 6 with end 1 wraps over 6, 7, 0 and 1, also 4.
  return 2 * covered >= lines;
}

void SetMonochromeDisplay(bool mono) { Adapter.monoDisplay = mono; }
bool MonochromeDisplay() { return Adapter.monoDisplay || Adapter.mode == 7; }

void ConsoleWindow(int left, int top, int right, int bottom) {
  // Left is settled before right because it is right's lower bound, and std::clamp needs bounds in
  // order. Edges 10 and 5 thus give a window one column wide, 10..10.
  left = std::clamp(left, 1, ScreenCols);
  right = std::clamp(right, left, ScreenCols);
  top = std::clamp(top, 1, ScreenRows);
  bottom = std::clamp(bottom, top, ScreenRows);
  Console.left = static_cast<uint8_t>(left);
  Console.top = static_cast<uint8_t>(top);
  Console.right = static_cast<uint8_t>(right);
  Console.bottom = static_cast<uint8_t>(bottom);
  Cursor.col = Console.left;
  Cursor.row = Console.top;
}

void ConsoleGotoXY(int x, int y) {
  int col = Console.left + x - 1;
  int row = Console.top + y - 1;
  // Tested while still int, before the narrowing to uint8_t could wrap a large value into range. A
  // target outside the window leaves the cursor where it was.
  if (col < Console.left || col > Console.right || row < Console.top || row > Console.bottom)
    return;
  Cursor.col = static_cast<uint8_t>(col);
  Cursor.row = static_cast<uint8_t>(row);
}

int ConsoleWhereX() { return Cursor.col - Console.left + 1; }
int ConsoleWhereY() { return Cursor.row - Console.top + 1; }

void ConsoleClrScr() {
  for (int r = Console.top; r <= Console.bottom; ++r)
    for (int c = Console.left; c <= Console.right; ++c) *CellAt(c, r) = Cell{' ', Console.textAttr};
  Cursor.col = Console.left;
  Cursor.row = Console.top;
}

namespace {
void ScrollUp() {
  // Runs from the top down, so each row is copied before it is overwritten. In a window one row
  // high nothing is copied and the row is only blanked.
  for (int r = Console.top; r < Console.bottom; ++r)
    for (int c = Console.left; c <= Console.right; ++c) *CellAt(c, r) = *CellAt(c, r + 1);
  for (int c = Console.left; c <= Console.right; ++c)
    *CellAt(c, Console.bottom) = Cell{' ', Console.textAttr};
}

void NewLine() {
  Cursor.col = Console.left;
  if (Cursor.row >= Console.bottom) {
    ScrollUp();
    Cursor.row = Console.bottom;
  } else {
    ++Cursor.row;
  }
}
}  // namespace

void ConsoleWrite(std::string_view text) {
  // Keep the cursor inside the window even if someone moved it outside.
  if (Cursor.col < Console.left || Cursor.col > Console.right) Cursor.col = Console.left;
  if (Cursor.row < Console.top || Cursor.row > Console.bottom) Cursor.row = Console.top;
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (c == '\r') {
      Cursor.col = Console.left;
    } else if (c == '\n') {
      NewLine();
    } else if (c == 7) {
      // Bell: the console beeps; nothing is written.
    } else if (c == 8) {
      // Backspace only moves: the character stays, and the left edge stops it.
      if (Cursor.col > Console.left) --Cursor.col;
    } else {
      *CellAt(Cursor.col, Cursor.row) = Cell{c, Console.textAttr};
      // The wrap comes as soon as the last column is filled, so a character in the bottom right
      // cell scrolls at once. In a window 10 wide, 10 characters and then '\n' move down two
      // lines.
      if (Cursor.col >= Console.right)
        NewLine();
      else
        ++Cursor.col;
    }
  }
}

void ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  NewLine();
}

std::string ScreenText(int row, int fromCol, int toCol) {
  std::string s;
  // Columns off the screen are skipped, not padded: 79..82 gives two characters, and a row off the
  // screen gives an empty string.
  for (int c = fromCol; c <= toCol; ++c) {
    const Cell* cell = CellAt(c, row);
    if (cell) s.push_back(static_cast<char>(cell->ch));
  }
  return s;
}

}  // namespace disklore
