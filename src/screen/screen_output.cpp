/*
 * Writes text straight into the cells of video memory and builds windows, titles and the HelpLine
 * on that. The text functions here end in PutTextAbs; PutText first adds the origin of the current
 * console window, so where it lands depends on the last window set. OpenWindow, DrawMainFrame and
 * DrawEditorFrame change that window and leave it changed for the caller. ShowHelp records the
 * clock line it drew in ScreenOutput, and the two clock functions compare that record with the
 * screen before they wait or repaint.
 */
#include "screen/screen_output.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/config_file.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/speaker.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/widgets.h"

namespace disklore {

ScreenOutputState ScreenOutput;

const FrameSet FrameChars[3] = {
    {'\xDA', '\xBF', '\xD9', '\xC0', '\xC4', '\xB3', '\xC2', '\xC1', '\xC3', '\xB4'},
    {'\xDA', '\xBF', '\xD9', '\xC0', '\xC4', '\xB3', '\xC2', '\xC1', '\xC3', '\xB4'},
    {'\xC9', '\xBB', '\xBC', '\xC8', '\xCD', '\xBA', '\xCB', '\xCA', '\xCC', '\xB9'},
};

namespace {

// A style other than 2 falls back to the single line, so no style value can index outside
// FrameChars.
const FrameSet& Frame(int style) { return FrameChars[style == 2 ? 2 : 1]; }

// Hides the pointer for the life of the guard when it sits on one of the given rows, and
// shows it again afterwards only if this guard hid it.
struct PointerRowGuard {
  bool hid = false;
  PointerRowGuard(int rowA, int rowB) {
    if (Mouse.MousePresent && (Mouse.MouseRow == rowA || Mouse.MouseRow == rowB)) {
      MouseHide();
      hid = true;
    }
  }
  ~PointerRowGuard() {
    if (hid) MouseShow();
  }
};

}  // namespace

void InitVideo() {
  ScreenOutput.ScreenWidth = 80;
  uint8_t mode = GetVideoMode();
  bool monoAdapter = mode == MonochromeMode;
  // The 40-column modes are replaced by their 80-column forms.
  if (mode == 0)
    mode = 2;
  else if (mode == 1)
    mode = 3;
  SetVideoMode(mode);
  SetMonochromeDisplay(monoAdapter);
  // Only the switch to mono is made here; otherwise the palette already in force stays, so colour
  // must have been chosen before.
  if (Program.MonoMode || monoAdapter) UseMonoPalette();
}

void PutTextAbs(int x, int y, uint8_t attr, std::string_view text) {
  // Cells count from 0 along the rows: (79, 1) gives 78, so a text of four characters fills
  // columns 79-80 of row 1 and 1-2 of row 2. Characters before cell 0 are skipped, not written.
  int offset = (y - 1) * ScreenCols + (x - 1);
  for (char ch : text) {
    if (offset >= ScreenCols * ScreenRows) break;
    if (offset >= 0)
      VideoMemory[static_cast<std::size_t>(offset)] = Cell{static_cast<uint8_t>(ch), attr};
    ++offset;
  }
}

void PutText(int x, int y, uint8_t attr, std::string_view text) {
  int col = x + Console.left - 1;
  int row = y + Console.top - 1;
  bool hid = false;
  // The pointer's position is read anew before the test, and hid makes sure that MouseShow is
  // called only to match a MouseHide made here.
  if (Mouse.MousePresent) {
    MouseReadPosition();
    int length = static_cast<int>(text.size());
    if (Mouse.MouseRow == row && Mouse.MouseCol >= col && Mouse.MouseCol <= col + length) {
      MouseHide();
      hid = true;
    }
  }
  PutTextAbs(col, row, attr, text);
  if (hid) MouseShow();
}

void PutNumber(int x, int y, uint8_t attr, int32_t value) {
  PutTextAbs(x, y, attr, NumberText(value, 12));
}

void PutNumberRel(int x, int y, int width, uint8_t attr, int32_t value) {
  // A negative width is raised to 0 first, because the cast to an unsigned size would turn it into
  // a huge one.
  PutText(x, y, attr, NumberText(value, static_cast<std::size_t>(std::max(width, 0))));
}

void SetWindow(int left, int top, int right, int bottom) {
  ConsoleWindow(left, top, right, bottom);
}

void SetWholeScreen() { ConsoleWindow(1, 1, ScreenCols, ScreenRows); }

void SetClearAttr(uint8_t attr) { Console.textAttr = attr; }

void ClearWindow() {
  MouseHide();
  ConsoleClrScr();
  MouseShow();
}

// The order matters: the clear covers the whole outer rectangle, then box and title need the whole
// screen as window because their coordinates are absolute. Corners (51, 2)-(71, 23) put the title
// at column 54 and leave columns 52-70, rows 3-22 current. The clear attribute ends as 0, so a
// caller that clears the interior again must set its own.
void OpenWindow(const WindowSpec& spec) {
  SetClearAttr(spec.Attr);
  SetWindow(spec.X1, spec.Y1, spec.X2, spec.Y2);
  ClearWindow();
  SetClearAttr(0);
  SetWholeScreen();
  DrawBox(spec.X1, spec.Y1, spec.X2, spec.Y2, spec.Style, spec.Attr);
  if (!spec.Title.empty())
    PutText(spec.X1 + 3, spec.Y1, spec.Attr, " " + CutTo(spec.Title, 50) + " ");
  SetWindow(spec.X1 + 1, spec.Y1 + 1, spec.X2 - 1, spec.Y2 - 1);
}

void GotoXY(int x, int y) { ConsoleGotoXY(x, y); }
int WhereX() { return ConsoleWhereX(); }
int WhereY() { return ConsoleWhereY(); }

void CursorShow() {
  SetCursorShape(Config.CursorStart, Config.CursorEnd);
  ScreenOutput.CursorShown = true;
}

void CursorHide() {
  SetCursorShape(0x20, 0x20);
  ScreenOutput.CursorShown = false;
}

void Beep(int ms) {
  // Leaving here also skips the delay, and keeps a negative tone from becoming a huge unsigned
  // frequency.
  if (Config.BeeperTone <= 0) return;
  SoundOn(static_cast<uint32_t>(Config.BeeperTone));
  Delay(ms);
  SoundOff();
}

void DrawMainFrame(int style) {
  MouseHide();
  SetWholeScreen();
  uint8_t attr = Palette[PalFrame];
  DrawBox(1, 1, 80, 3, style, attr);
  // The bottom box is single line whatever the style of the top one.
  DrawBox(1, 23, 80, 25, 1, attr);
  MouseShow();
}

void ShowTitle(std::string_view text) {
  PointerRowGuard guard(1, 25);
  char line = Frame(1).horizontal;
  // Each pass adds one line character at both ends, so " Setup " grows from 7 to 41 characters and
  // an even length stops at 40. This also wipes a longer title drawn before, up to that width.
  std::string s = CutTo(" " + std::string(text) + " ", 79);
  while (s.size() < 40) s = CutTo(line + s + line, 79);
  PutTextAbs(21, 1, Palette[PalFrame], s);
  PutTextAbs(20, 25, Palette[PalFrame], Repeat(line, 40));
}

namespace {
constexpr int HelpCol = 9, HelpRow = 24;
constexpr std::size_t HelpWidth = 62;

// A posted notice wins over the hint, and the hint over the clock. The result is padded to the
// full 62 columns, which erases the previous line and lets ClockInSight index every column of a
// stored clock. A text of 20 characters gets 31 - 10 = 21 leading blanks.
std::string HelpLineText(std::string_view text) {
  std::string s = CutTo(!ScreenOutput.helpNotice.empty() ? std::string_view(ScreenOutput.helpNotice)
                        : HelpLevelOn()                  ? text
                                                         : DateTimeText(true),
                        HelpWidth);
  std::size_t lead = HelpWidth / 2 - s.size() / 2;
  return PadTo(std::string(lead, ' ') + s, HelpWidth);
}

// The clock line is still on row 24 as it was drawn (no window has been put over it).
bool ClockInSight() {
  if (ScreenOutput.shownClock.empty()) return false;
  for (std::size_t i = 0; i < HelpWidth; ++i) {
    const Cell* c = CellAt(HelpCol + static_cast<int>(i), HelpRow);
    if (!c || c->ch != static_cast<uint8_t>(ScreenOutput.shownClock[i]) ||
        c->attr != Palette[PalHelpLine])
      return false;
  }
  return true;
}
}  // namespace

void ResetScreenOutput() {
  ScreenOutput = {};
  SetWholeScreen();
}

void ShowHelp(std::string_view text) {
  PointerRowGuard guard(HelpRow, HelpRow);
  std::string s = HelpLineText(text);
  PutTextAbs(HelpCol, HelpRow, Palette[PalHelpLine], s);
  // An empty shownClock marks a hint or notice, which stops the clock functions from painting over
  // it.
  ScreenOutput.shownClock = HelpLevelOn() || !ScreenOutput.helpNotice.empty() ? std::string() : s;
  ShowSearchListFlag();
}

void PostHelpNotice(std::string_view text) { ScreenOutput.helpNotice = text; }
void ClearHelpNotice() { ScreenOutput.helpNotice.clear(); }

int HelpClockWaitMs() {
  if (!ClockInSight()) return -1;
  constexpr int SecondsPerMinute = 60;
  int second = static_cast<int>(CurrentBackend().Now() % SecondsPerMinute);
  // At second 45 this gives 15000, at second 0 a full 60000, so the wait is never zero.
  return (SecondsPerMinute - second) * 1000;
}

void RefreshHelpClock() {
  if (!ClockInSight()) return;
  std::string s = HelpLineText({});
  if (s == ScreenOutput.shownClock) return;
  PutTextAbs(HelpCol, HelpRow, Palette[PalHelpLine], s);
  ScreenOutput.shownClock = s;
}

void ShowSearchListFlag() {
  PointerRowGuard guard(23, 25);
  if (Slist.SearchListOn)
    PutTextAbs(34, 23, Palette[PalLabel], " Search List ");
  else
    PutTextAbs(34, 23, Palette[PalFrame], Repeat(Frame(1).horizontal, 15));
}

// With X 10, Y 6, Width 60 and Height 10 the frame runs (8, 3)-(71, 17) and the text area (10,
// 6)-(69, 15), leaving blank margins between them. The inside is cleared in the attribute last
// given to SetClearAttr; editor.Attr colours only the box and the F1 hint.
void DrawEditorFrame(const EditorFrameSpec& editor) {
  SetWholeScreen();
  int left = editor.X - 2;
  int right = editor.X + editor.Width + 1;
  int top = editor.Y - 3;
  int bottom = editor.Y + editor.Height + 1;
  DrawBox(left, top, right, bottom, 1, editor.Attr);
  PutText(left + 3, top, Palette[PalEditorTitle], editor.Title);
  PutText(right - 19, bottom, editor.Attr, "[ F1 - Commands ]");
  SetWindow(left + 1, top + 1, right - 1, bottom - 1);
  ClearWindow();
  SetWindow(editor.X, editor.Y, editor.X + editor.Width - 1, editor.Y + editor.Height - 1);
}

}  // namespace disklore
