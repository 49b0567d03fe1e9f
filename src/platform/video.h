// Stand-in for the PC text screen: 80 x 25 cells of (CP437 character, attribute), the video
// mode, the hardware cursor, and console-style output (the DOS/CRT console: a text window, a
// text attribute and a cursor relative to that window, writing and scrolling).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace disklore {

constexpr int ScreenCols = 80;
constexpr int ScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The screen buffer itself stays one plain global, as the adapter's memory is one: every
// layer draws into it and reads it back, the backends show it, and the tests assert on it.
// The hardware cursor and the console below are records beside it; ResetVideo puts all of
// them, with the video mode, back as they are before the program's start.
extern std::array<Cell, ScreenCols * ScreenRows> VideoMemory;
void ResetVideo();

// Cell at absolute (col, row), both 1-based; nullptr outside the screen.
Cell* CellAt(int col, int row);

constexpr uint8_t MonochromeMode = 7;

// Video mode: 3 colour text, 7 monochrome. Setting a mode clears the screen (blank, 07h).
uint8_t GetVideoMode();
void SetVideoMode(uint8_t mode);
// The adapter's mode as found at start; the terminal backend sets 7 on a terminal without
// colours.
void SetAdapterMode(uint8_t mode);

// Hardware cursor: absolute position and shape (start line 20h = invisible).
struct HardwareCursor {
  uint8_t col = 1, row = 1;
  uint8_t startLine = 6, endLine = 7;
};
extern HardwareCursor Cursor;
void SetCursorShape(uint8_t startLine, uint8_t endLine);
bool CursorVisible();
// The cursor covers half its cell or more (a block rather than an underline): scan lines
// 0..7 on a colour adapter, 0..13 on a monochrome one.
bool CursorIsLarge(uint8_t startLine, uint8_t endLine);

// The screen is to be shown as a monochrome adapter shows it (mode 7): intensity, underline
// and reverse, no colours. The MONO switch on a colour adapter changes only the palette,
// whose values are then shown in their colours.
void SetMonochromeDisplay(bool mono);
bool MonochromeDisplay();

// Console output. The window is absolute and 1-based; the cursor is relative to it.
struct ConsoleState {
  uint8_t left = 1, top = 1, right = 80, bottom = 25;
  uint8_t textAttr = 0x07;
};
extern ConsoleState Console;
void ConsoleWindow(int left, int top, int right, int bottom);
void ConsoleGotoXY(int x, int y);  // relative to the window
int ConsoleWhereX();
int ConsoleWhereY();
void ConsoleClrScr();                      // blanks in textAttr, cursor to (1, 1)
void ConsoleWrite(std::string_view text);  // at the cursor, wrapping and scrolling
void ConsoleWriteLn(std::string_view text = {});

// The text of an absolute screen row, columns from..to (CP437 bytes).
std::string ScreenText(int row, int fromCol = 1, int toCol = ScreenCols);

}  // namespace disklore
