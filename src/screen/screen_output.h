// Direct screen output: text and numbers into video memory, the current window (the console
// window of the platform, so console output and PutText agree), framed pop-up windows, the
// cursor, the beeper and the fixed furniture of the main screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace disklore {

// What this module keeps between calls.
struct ScreenOutputState {
  // Screen width in columns, set by InitVideo.
  int ScreenWidth = 80;
  // Whether the text cursor is shown (with the configured shape) or hidden.
  bool CursorShown = false;
  // The HelpLine clock line last drawn by ShowHelp; empty while the HelpLine shows a hint.
  std::string shownClock;
  // What PostHelpNotice asked for, until the next key.
  std::string helpNotice;
  bool operator==(const ScreenOutputState&) const = default;
};
extern ScreenOutputState ScreenOutput;

// Box characters of one line style.
struct FrameSet {
  char topLeft, topRight, bottomRight, bottomLeft;
  char horizontal, vertical;
  char teeDown, teeUp, teeRight, teeLeft;
};
// FrameChars[1] single line, FrameChars[2] double line (index 0 repeats the single line).
extern const FrameSet FrameChars[3];

// A framed window: absolute corners (the frame is drawn on them), line style 1 or 2, the
// attribute of frame, title and interior, and the title (at most 50 characters; empty: none).
struct WindowSpec {
  uint8_t X1 = 1, Y1 = 1, X2 = 80, Y2 = 25;
  uint8_t Style = 1;
  uint8_t Attr = 0x07;
  std::string Title;
};

// The part of an editor window that DrawEditorFrame needs: the text area's top-left corner,
// its size, the frame attribute and the title.
struct EditorFrameSpec {
  uint8_t X = 1, Y = 1, Width = 1, Height = 1;
  uint8_t Attr = 0x07;
  std::string Title;
};

// Detects the adapter, resets the text mode (clearing the screen) and chooses the palette.
void InitVideo();
// The start-up state of this module: 80 columns, the whole screen the current window, the
// cursor hidden, no clock and no notice on show.
void ResetScreenOutput();

// Text at absolute (x, y); runs on past column 80 onto the next row, nothing past the end.
void PutTextAbs(int x, int y, uint8_t attr, std::string_view text);
// Text at (x, y) of the current window; hides the mouse pointer when it is in the way.
void PutText(int x, int y, uint8_t attr, std::string_view text);
// A number right-aligned in 12 columns at absolute (x, y).
void PutNumber(int x, int y, uint8_t attr, int32_t value);
// A number right-aligned in `width` columns at (x, y) of the current window.
void PutNumberRel(int x, int y, int width, uint8_t attr, int32_t value);

// The current window (absolute, 1-based) and its clear attribute.
void SetWindow(int left, int top, int right, int bottom);
void SetWholeScreen();
void SetClearAttr(uint8_t attr);
// Blanks in the clear attribute over the current window; cursor to its (1, 1).
void ClearWindow();
// Frames and clears a window; afterwards the current window is its interior.
void OpenWindow(const WindowSpec& spec);

// Cursor position relative to the current window.
void GotoXY(int x, int y);
int WhereX();
int WhereY();
void CursorShow();
void CursorHide();

// Sounds the configured beeper tone for ms milliseconds (silent and instant with tone 0).
void Beep(int ms);

// The boxes of rows 1-3 (given style) and rows 23-25 (always single line).
void DrawMainFrame(int style);
// The title centred in line characters on row 1 from column 21; the line of row 25.
void ShowTitle(std::string_view text);
// The HelpLine on row 24, or the date and time when the help level is OFF.
void ShowHelp(std::string_view text);
// The result of a job that has ended, shown on the HelpLine (whatever the help level) in place
// of the texts ShowHelp is given until the next key is read.
void PostHelpNotice(std::string_view text);
void ClearHelpNotice();
// While the HelpLine shows the clock and nothing has been drawn over it since: milliseconds
// until its minute changes; otherwise -1 (no deadline).
int HelpClockWaitMs();
// Draws the HelpLine clock again when its minute has changed and it is still in sight.
void RefreshHelpClock();
// " Search List " on row 23 while the Search List governs, else the frame line.
void ShowSearchListFlag();
// Frames an editor window around its text area and makes the text area the current window.
void DrawEditorFrame(const EditorFrameSpec& editor);

}  // namespace disklore
