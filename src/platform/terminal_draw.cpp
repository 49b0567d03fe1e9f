// The terminal backend's drawing: DOS attributes as terminal looks, video memory with the
// mouse pointer sent as the changed cells only, the cursor and its shape, the too-small
// notice and the bell.
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "platform/mouse_driver.h"
#include "platform/terminal_backend.h"
#include "platform/terminal_internal.h"
#include "platform/video.h"

// Last, and without its macros (which would take names such as move and clear).
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace disklore {

using namespace terminal_detail;

namespace {
constexpr uint8_t BlinkBit = 0x80;
constexpr int UnderlineColour = 1;  // the monochrome adapter underlines foreground 1
}  // namespace

int AnsiColourOf(int dosColour) {
  return ((dosColour & 1) << 2) | (dosColour & 2) | ((dosColour & 4) >> 2) | (dosColour & 8);
}

TerminalLook LookOfAttr(uint8_t attr, int terminalColours, bool monoAdapter) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  TerminalLook look;
  if (monoAdapter) {
    // The monochrome adapter knows normal, bright, underline and reverse; blinking text is
    // shown bright, since a terminal's blink is rarely kept. Colours never show.
    look.bold = (fg & 8) != 0 || (attr & BlinkBit) != 0;
    look.reverse = bg != 0 && bg > (fg & 7);
    look.underline = !look.reverse && (fg & 7) == UnderlineColour;
    return look;
  }
  if (terminalColours < 8) {
    look.bold = (fg & 8) != 0;
    look.reverse = bg > (fg & 7);
    return look;
  }
  look.bg = AnsiColourOf(bg);
  if (terminalColours >= 16) {
    look.fg = AnsiColourOf(fg);
  } else {
    look.fg = AnsiColourOf(fg & 7);
    look.bold = (fg & 8) != 0;
  }
  return look;
}

ScreenCells ComposeFrame(const ScreenCells& video, bool pointerVisible, int pointerX,
                         int pointerY) {
  ScreenCells frame = video;
  int col = pointerX / PixelsPerCell, row = pointerY / PixelsPerCell;
  if (pointerVisible && col >= 0 && col < ScreenCols && row >= 0 && row < ScreenRows) {
    Cell& c = frame[row * ScreenCols + col];
    uint16_t drawn = DriverPointerCell(static_cast<uint16_t>(c.ch | (c.attr << 8)));
    c.ch = static_cast<uint8_t>(drawn & 0xFF);
    c.attr = static_cast<uint8_t>(drawn >> 8);
  }
  return frame;
}

std::vector<int> ChangedCells(const ScreenCells& shown, const ScreenCells& wanted) {
  std::vector<int> changed;
  for (int i = 0; i < ScreenCols * ScreenRows; ++i)
    if (!(shown[i] == wanted[i])) changed.push_back(i);
  return changed;
}

namespace {

std::string SgrOf(const TerminalLook& look) {
  std::string s = "\x1b[0";
  if (look.bold) s += ";1";
  if (look.underline) s += ";4";
  if (look.reverse) s += ";7";
  s += ";" + std::to_string(look.fg < 8 ? 30 + look.fg : 90 + look.fg - 8);
  s += ";" + std::to_string(40 + (look.bg & 7));
  return s + "m";
}

// The rows up to the last one with text, each without its trailing blanks; in colour when
// the terminal has colours or the adapter is monochrome.
std::string ExitText(const ScreenCells& cells, bool coloured, int terminalColours, bool monoAdapter,
                     TerminalCharset charset) {
  std::vector<std::string> rows;
  size_t lastNonBlank = 0;
  for (int r = 0; r < ScreenRows; ++r) {
    int end = ScreenCols;
    while (end > 0) {
      uint8_t ch = cells[r * ScreenCols + end - 1].ch;
      if (ch != ' ' && ch != 0 && ch != 0xFF) break;
      --end;
    }
    std::string line;
    int attr = -1;
    for (int c = 0; c < end; ++c) {
      const Cell& cell = cells[r * ScreenCols + c];
      if (coloured && cell.attr != attr) {
        attr = cell.attr;
        line += SgrOf(LookOfAttr(cell.attr, terminalColours, monoAdapter));
      }
      line += BytesOf(GlyphOf(cell.ch, charset, {}), charset);
    }
    if (attr >= 0) line += "\x1b[0m";
    rows.push_back(line);
    if (end > 0) lastNonBlank = r + 1;
  }
  std::string text;
  for (size_t r = 0; r < lastNonBlank; ++r) text += rows[r] + "\n";
  return text;
}

}  // namespace

std::string ScreenTextForExit(const ScreenCells& cells, TerminalCharset charset) {
  return ExitText(cells, false, 0, false, charset);
}

std::string ScreenTextForExitInColour(const ScreenCells& cells, int terminalColours,
                                      bool monoAdapter, TerminalCharset charset) {
  return ExitText(cells, terminalColours >= 8 || monoAdapter, terminalColours, monoAdapter,
                  charset);
}

std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width < 1) width = 1;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(at, end - at));
    at = end;
    if (word.empty()) break;
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<size_t>(width)) {
      lines.push_back(line);
      line.clear();
    }
    // A word longer than the whole line is the only place a line breaks inside a word.
    while (word.size() > static_cast<size_t>(width)) {
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      }
      lines.push_back(word.substr(0, static_cast<size_t>(width)));
      word.erase(0, static_cast<size_t>(width));
    }
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void TerminalBackend::HandleResize() {
  winsize ws{};
  if (ioctl(outputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  int rows = getmaxy(stdscr), cols = getmaxx(stdscr);
  tooSmall = rows < ScreenRows || cols < ScreenCols;
  PrepareRestoreBytes();
  wclear(stdscr);
  shownValid_ = false;
  noticeShown_ = false;
  cursorState_ = -1;
}

int TerminalBackend::PairFor(int fg, int bg) {
  int key = bg * 16 + fg;
  if (key < 0 || key >= static_cast<int>(pairs_.size())) return 0;
  if (pairs_[key] == 0) {
    if (nextPair_ >= COLOR_PAIRS || fg >= colours_ || bg >= colours_) return 0;
    init_pair(static_cast<short>(nextPair_), static_cast<short>(fg), static_cast<short>(bg));
    pairs_[key] = nextPair_++;
  }
  return pairs_[key];
}

void TerminalBackend::DrawCell(int index, const Cell& cell) {
  TerminalLook look = LookOfAttr(cell.attr, colours_, MonochromeDisplay());
  attr_t a = A_NORMAL;
  if (look.bold) a |= A_BOLD;
  if (look.underline) a |= A_UNDERLINE;
  if (look.reverse) a |= A_REVERSE;
  int pair = colours_ >= 8 ? PairFor(look.fg, look.bg) : 0;
  TerminalGlyph glyph = GlyphOf(cell.ch, charset, acsc_);
  if (glyph.lineDrawing) a |= A_ALTCHARSET;  // the library maps the letter through acsc
  wchar_t text[2] = {static_cast<wchar_t>(glyph.ch), 0};
  cchar_t cc;
  int y = index / ScreenCols, x = index % ScreenCols;
  if (setcchar(&cc, text, a, static_cast<short>(pair), nullptr) == OK) {
    mvwadd_wch(stdscr, y, x, &cc);
  } else {
    wchar_t plain[2] = {L'?', 0};
    setcchar(&cc, plain, a, static_cast<short>(pair), nullptr);
    mvwadd_wch(stdscr, y, x, &cc);
  }
}

void TerminalBackend::ShowNotice() {
  if (noticeShown_) return;
  werase(stdscr);
  int cols = getmaxx(stdscr), rows = getmaxy(stdscr);
  std::vector<std::string> lines = WrapWords(TerminalTooSmallText, cols);
  for (int r = 0; r < rows && r < static_cast<int>(lines.size()); ++r)
    mvwaddnstr(stdscr, r, 0, lines[r].c_str(), static_cast<int>(lines[r].size()));
  curs_set(CursorHidden);
  cursorState_ = CursorHidden;
  wrefresh(stdscr);
  noticeShown_ = true;
}

void TerminalBackend::Present() {
  if (Process.active != this) return;
  if (resizeFlag) {
    resizeFlag = 0;
    HandleResize();
  }
  if (tooSmall) {
    ShowNotice();
    return;
  }
  // A terminal that has never reported the mouse may not report it at all: no pointer then,
  // rather than a character standing over the text for good.
  bool pointer = mouseReported_ && DriverPointerVisible();
  ScreenCells frame = ComposeFrame(VideoMemory, pointer, MouseDriver.x, MouseDriver.y);
  bool drawn = false;
  if (!shownValid_) {
    for (int i = 0; i < ScreenCols * ScreenRows; ++i) DrawCell(i, frame[i]);
    drawn = true;
  } else {
    for (int i : ChangedCells(shown_, frame)) {
      DrawCell(i, frame[i]);
      drawn = true;
    }
  }
  shown_ = frame;
  shownValid_ = true;

  bool inside =
      Cursor.col >= 1 && Cursor.col <= ScreenCols && Cursor.row >= 1 && Cursor.row <= ScreenRows;
  bool large = CursorIsLarge(Cursor.startLine, Cursor.endLine);
  int want =
      (CursorVisible() && inside) ? (large ? CursorVeryVisible : CursorNormal) : CursorHidden;
  if (want != cursorState_) {
    if (curs_set(want) == ERR && want == CursorVeryVisible) curs_set(CursorNormal);
    cursorState_ = want;
    drawn = true;
  }
  int cy = want ? Cursor.row - 1 : ScreenRows - 1, cx = want ? Cursor.col - 1 : 0;
  if (cy != cursorY_ || cx != cursorX_) {
    cursorY_ = cy;
    cursorX_ = cx;
    drawn = true;
  }
  if (drawn) {
    wmove(stdscr, cy, cx);
    wrefresh(stdscr);
  }
  // The shape goes after the update, which the library has written out in full by now.
  const char* shape = large ? CursorBlock : CursorUnderline;
  if (cursorShapes && want != CursorHidden && shape != cursorShape_) {
    WriteAll(outputFd, shape);
    cursorShape_ = shape;
  }
}

void TerminalBackend::RingBell() {
  uint64_t now = MonotonicMs();
  if (bellRung_ && now - lastBellMs_ < static_cast<uint64_t>(BellIntervalMs)) return;
  bellRung_ = true;
  lastBellMs_ = now;
  beep();
}

void TerminalBackend::Tone(uint32_t hz) {
  if (hz == 0 || Process.active != this) return;
  RingBell();
}

}  // namespace disklore
