// The terminal backend: ncursesw draws video memory, raw terminal input becomes BIOS keys
// and mouse driver state, and every way out puts the terminal back as it was found.
#include "platform/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"

// Last, and without its macros (which would take names such as move and clear).
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace disklore {

// ---- colours and the screen ---------------------------------------------------------------

int AnsiColourOf(int dosColour) {
  return ((dosColour & 1) << 2) | (dosColour & 2) | ((dosColour & 4) >> 2) | (dosColour & 8);
}

TerminalLook LookOfAttr(uint8_t attr, int terminalColours, bool monoAdapter) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  TerminalLook look;
  if (monoAdapter) {
    // The monochrome adapter knows normal, bright, underline and reverse only.
    look.bold = (fg & 8) != 0;
    look.reverse = bg == 7;
    look.underline = !look.reverse && (fg & 7) == 1;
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
  int col = pointerX / 8, row = pointerY / 8;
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

std::string ScreenTextForExit(const ScreenCells& cells) {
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
    for (int c = 0; c < end; ++c) line += Utf8Of(Cp437ToUnicode(cells[r * ScreenCols + c].ch));
    rows.push_back(line);
    if (end > 0) lastNonBlank = r + 1;
  }
  std::string text;
  for (size_t r = 0; r < lastNonBlank; ++r) text += rows[r] + "\n";
  return text;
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

}  // namespace

std::string ScreenTextForExitInColour(const ScreenCells& cells, int terminalColours,
                                      bool monoAdapter) {
  if (terminalColours < 8 && !monoAdapter) return ScreenTextForExit(cells);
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
      if (cell.attr != attr) {
        attr = cell.attr;
        line += SgrOf(LookOfAttr(cell.attr, terminalColours, monoAdapter));
      }
      line += Utf8Of(Cp437ToUnicode(cell.ch));
    }
    if (attr >= 0) line += "\x1b[0m";
    rows.push_back(line);
    if (end > 0) lastNonBlank = r + 1;
  }
  std::string text;
  for (size_t r = 0; r < lastNonBlank; ++r) text += rows[r] + "\n";
  return text;
}

// ---- process-wide terminal state ----------------------------------------------------------

namespace {

TerminalBackend* active = nullptr;
// The backend lives until the process ends, even through static destruction, since the
// installed backend may still be asked for; a new start after a restore replaces it.
TerminalBackend* owned = nullptr;
volatile std::sig_atomic_t stopFlag = 0;
volatile std::sig_atomic_t resizeFlag = 0;
void (*stopHandler)() = nullptr;

struct termios originalModes;
bool haveOriginalModes = false;
int restoreFd = -1;
int modesFd = -1;
// What a fatal signal writes to put the terminal back; made in advance, since a signal
// handler may only write bytes and reset the line modes.
char restoreBytes[512];
size_t restoreLength = 0;

constexpr char MouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char MouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// Keyboard protocol: report event types, alternate keys, all keys as escape codes and the
// text of a key, so Alt presses and releases arrive; focus reports catch a lost release.
constexpr char KittyOn[] = "\x1b[>30u\x1b[?1004h";
constexpr char KittyOff[] = "\x1b[?1004l\x1b[<u";
// xterm by default sets the eighth bit for Alt, which in a UTF-8 locale arrives as an accented
// letter (Alt-N as U+00EE); this mode makes Alt send Esc first, as other terminals do. The
// user's own setting is saved and put back.
constexpr char MetaEscapeOn[] = "\x1b[?1036s\x1b[?1036h";
constexpr char MetaEscapeOff[] = "\x1b[?1036r";
// Asks the terminal for its device attributes; every terminal that answers does so in order.
constexpr char DeviceQuery[] = "\x1b[c";
// How long the way out waits for that answer.
constexpr int ReportsDrainMs = 300;

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}
void WriteAll(int fd, std::string_view s) { WriteAll(fd, s.data(), s.size()); }

void AddRestore(const char* s) {
  if (!s || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (restoreLength + n >= sizeof restoreBytes) return;
  std::memcpy(restoreBytes + restoreLength, s, n);
  restoreLength += n;
}

void OnStopSignal(int) { stopFlag = 1; }
void OnResizeSignal(int) { resizeFlag = 1; }

void OnFatalSignal(int sig) {
  if (restoreFd >= 0 && restoreLength > 0) {
    ssize_t ignored = ::write(restoreFd, restoreBytes, restoreLength);
    (void)ignored;
  }
  // Input the program never read (mouse reports above all) is dropped, not handed to the shell.
  if (haveOriginalModes && modesFd >= 0) tcsetattr(modesFd, TCSAFLUSH, &originalModes);
  // The handler was installed to run once; the signal now does what it always does.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void RestoreAtExit() {
  if (active) active->Restore();
}

void InstallHandler(int sig, void (*fn)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// Signals whose default action ends the process without this program's say; the handler
// puts the terminal back first. Those above the first five are taken only when nobody else
// (a profiler, a debugging tool) has claimed them.
void InstallFatalHandlers() {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
    InstallHandler(sig, OnFatalSignal, SA_RESETHAND);
  for (int sig : {SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                  SIGPROF, SIGSTKFLT, SIGPWR}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
        old.sa_handler == SIG_DFL)
      InstallHandler(sig, OnFatalSignal, SA_RESETHAND);
  }
}

void InstallSignalHandlers() {
  // Ctrl-Break is off in this program: Ctrl-C arrives as key 3 (raw mode), a SIGINT sent
  // from elsewhere is ignored.
  InstallHandler(SIGINT, SIG_IGN, 0);
  InstallHandler(SIGTERM, OnStopSignal, SA_RESTART);
  InstallHandler(SIGHUP, OnStopSignal, SA_RESTART);
  InstallHandler(SIGWINCH, OnResizeSignal, SA_RESTART);
  InstallFatalHandlers();
}

bool LocaleIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

bool HasCapability(const char* name) {
  const char* s = tigetstr(name);
  return s && s != reinterpret_cast<char*>(-1) && *s;
}

// Terminals known to report the mouse in the xterm way even where terminfo does not say so.
bool XtermLikeMouse(const char* term) {
  if (!term) return false;
  for (const char* prefix : {"xterm", "screen", "tmux", "rxvt", "kitty", "alacritty", "foot",
                             "wezterm", "st-", "vte", "gnome", "konsole", "mlterm", "putty"})
    if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

}  // namespace

bool TerminalStopRequested() { return stopFlag != 0; }
void SetStopHandler(void (*handler)()) { stopHandler = handler; }

bool StdioIsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// ---- start --------------------------------------------------------------------------------

TerminalBackend* StartTerminal(FILE* in, FILE* out) {
  if (active) return active;
  int inFd = fileno(in), outFd = fileno(out);
  if (inFd < 0 || outFd < 0 || !isatty(inFd) || !isatty(outFd)) return nullptr;

  // Wide output needs a UTF-8 character type; where the user's locale is plain C, the
  // terminal is still taken to be UTF-8, as practically every terminal today is. Only the
  // character type is taken from the environment: numbers and collation stay as they are.
  std::setlocale(LC_CTYPE, "");
  bool userUtf8 = LocaleIsUtf8();
  const char* codeset = nl_langinfo(CODESET);
  bool plainC = codeset &&
                (std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0);
  if (!userUtf8 && !std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");

  haveOriginalModes = tcgetattr(inFd, &originalModes) == 0;
  modesFd = inFd;
  // Ours first, so the library keeps its hands off these signals.
  InstallSignalHandlers();

  SCREEN* scr = newterm(nullptr, out, in);
  if (!scr) return nullptr;
  set_term(scr);
  if (!HasCapability("cup")) {  // a terminal that cannot place the cursor cannot show a screen
    endwin();
    delscreen(scr);
    if (haveOriginalModes) tcsetattr(inFd, TCSANOW, &originalModes);
    return nullptr;
  }

  delete owned;
  owned = new TerminalBackend();
  TerminalBackend* t = owned;
  t->screen_ = scr;
  t->inputFd = inFd;
  t->outputFd = outFd;
  t->utf8Input = userUtf8 || plainC;
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // never cut an update short to look at input: this backend reads it itself
  set_escdelay(EscapeDelayMs);
  scrollok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    t->colours_ = COLORS;
  }
  t->pairs_.assign(16 * 8, 0);
  wrefresh(stdscr);

  const char* term = std::getenv("TERM");
  t->mouseOn = HasCapability("kmous") || XtermLikeMouse(term);
  if (t->mouseOn) WriteAll(outFd, MouseOn);

  char shift = 6;
  t->linuxConsole = ioctl(inFd, TIOCLINUX, &shift) == 0;
  // The Linux console always sends Esc before an Alt key.
  if (!t->linuxConsole) WriteAll(outFd, MetaEscapeOn);

  active = t;
  restoreFd = outFd;
  restoreLength = 0;
  AddRestore(KittyOff);
  AddRestore(MouseOff);
  if (!t->linuxConsole) AddRestore(MetaEscapeOff);
  AddRestore(tigetstr("sgr0"));
  AddRestore(tigetstr("cnorm"));
  AddRestore(tigetstr("rmkx"));
  AddRestore(tigetstr("rmcup"));
  static bool atExitSet = false;
  if (!atExitSet) std::atexit(RestoreAtExit);
  atExitSet = true;

  // Ask whether the keyboard protocol is there; the device attributes answer, which every
  // terminal gives, marks the end of the replies.
  WriteAll(outFd, "\x1b[?u\x1b[c");
  uint64_t until = MonotonicMs() + 500;
  bool answered = false, kitty = false;
  std::string bytes;
  while (!answered) {
    uint64_t now = MonotonicMs();
    if (now >= until) break;
    pollfd p{inFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(until - now)) <= 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[256];
    ssize_t n = ::read(inFd, buf, sizeof buf);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    DecodedInput d = DecodeTerminalInput(bytes, false, t->utf8Input);
    bytes.erase(0, d.consumed);
    for (const TerminalEvent& e : d.events) {
      if (e.kind == TerminalEventKind::KittyFlags)
        kitty = true;
      else if (e.kind == TerminalEventKind::DeviceReply)
        answered = true;
      else
        t->queued_.push_back(e);  // typed while starting: kept
    }
  }
  t->answersQueries = answered;
  if (kitty) {
    WriteAll(outFd, KittyOn);
    t->kittyKeys = true;
  }

  t->HandleResize();
  return t;
}

// ---- the backend --------------------------------------------------------------------------

void TerminalBackend::Restore() {
  if (active != this || !screen_) return;
  active = nullptr;
  // Reporting is switched off while the line is still raw: a report arriving once the modes
  // are back would be echoed, or read by the shell as typed text.
  if (kittyKeys) WriteAll(outputFd, KittyOff);
  if (mouseOn) WriteAll(outputFd, MouseOff);
  if (!linuxConsole) WriteAll(outputFd, MetaEscapeOff);
  DiscardReportsInFlight();
  curs_set(1);
  endwin();
  if (haveOriginalModes) tcsetattr(inputFd, TCSANOW, &originalModes);
  restoreLength = 0;  // a signal after this has nothing more to put back
}

// Reads away what the terminal sent before it saw reporting switched off. The terminal
// answers in order, so once the answer to a device query is back no report is on its way.
// A terminal that never answered at start gets only what has already arrived dropped.
void TerminalBackend::DiscardReportsInFlight() {
  if ((mouseOn || kittyKeys) && answersQueries) {
    WriteAll(outputFd, DeviceQuery);
    uint64_t until = MonotonicMs() + ReportsDrainMs;
    std::string bytes;
    bool answered = false;
    while (!answered) {
      uint64_t now = MonotonicMs();
      if (now >= until) break;
      pollfd p{inputFd, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(until - now));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || !(p.revents & POLLIN)) break;  // quiet, or the terminal is gone
      char buf[512];
      ssize_t n = ::read(inputFd, buf, sizeof buf);
      if (n <= 0) break;
      bytes.append(buf, static_cast<size_t>(n));
      DecodedInput d = DecodeTerminalInput(bytes, false, utf8Input);
      bytes.erase(0, d.consumed);
      for (const TerminalEvent& e : d.events)
        if (e.kind == TerminalEventKind::DeviceReply) answered = true;
    }
  }
  tcflush(inputFd, TCIFLUSH);
}

void TerminalBackend::Exit(int code) {
  Restore();
  // Leave what was on the screen (a fatal error's text) readable in the terminal.
  std::string text = ScreenTextForExitInColour(VideoMemory, colours_, GetVideoMode() == 7);
  if (!text.empty()) WriteAll(outputFd, text);
  std::exit(code);
}

void TerminalBackend::HandleResize() {
  winsize ws{};
  if (ioctl(outputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  int rows = getmaxy(stdscr), cols = getmaxx(stdscr);
  tooSmall = rows < ScreenRows || cols < ScreenCols;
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
  TerminalLook look = LookOfAttr(cell.attr, colours_, GetVideoMode() == 7);
  attr_t a = A_NORMAL;
  if (look.bold) a |= A_BOLD;
  if (look.underline) a |= A_UNDERLINE;
  if (look.reverse) a |= A_REVERSE;
  int pair = colours_ >= 8 ? PairFor(look.fg, look.bg) : 0;
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
  cchar_t cc;
  int y = index / ScreenCols, x = index % ScreenCols;
  if (setcchar(&cc, text, a, static_cast<short>(pair), nullptr) == OK) {
    mvwadd_wch(stdscr, y, x, &cc);
  } else {
    // Without a wide-character locale only ASCII can be shown.
    wchar_t plain[2] = {text[0] < 0x7F ? text[0] : L'?', 0};
    setcchar(&cc, plain, a, static_cast<short>(pair), nullptr);
    mvwadd_wch(stdscr, y, x, &cc);
  }
}

void TerminalBackend::Present() {
  if (active != this) return;
  if (resizeFlag) {
    resizeFlag = 0;
    HandleResize();
  }
  if (tooSmall) {
    if (!noticeShown_) {
      werase(stdscr);
      std::string notice(TerminalTooSmallText);
      mvwaddnstr(stdscr, 0, 0, notice.c_str(), static_cast<int>(notice.size()));
      curs_set(0);
      cursorState_ = 0;
      wrefresh(stdscr);
      noticeShown_ = true;
    }
    return;
  }
  ScreenCells frame =
      ComposeFrame(VideoMemory, DriverPointerVisible(), MouseDriver.x, MouseDriver.y);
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
  int want = (CursorVisible() && inside) ? (Cursor.startLine <= 4 ? 2 : 1) : 0;
  if (want != cursorState_) {
    if (curs_set(want) == ERR && want == 2) curs_set(1);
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
}

void TerminalBackend::Apply(const TerminalEvent& e) {
  switch (e.kind) {
    case TerminalEventKind::Key:
      PushBiosKey(e.key);
      break;
    case TerminalEventKind::Mouse: {
      int col = e.col < 1 ? 1 : e.col > ScreenCols ? ScreenCols : e.col;
      int row = e.row < 1 ? 1 : e.row > ScreenRows ? ScreenRows : e.row;
      // While the notice hides the screen, a click (the one that focuses the window, say)
      // would act on something the user cannot see: no button counts as down.
      DriverMouseInput(col, row, tooSmall ? 0 : MouseButtonsAfter(MouseDriver.buttons, e));
      break;
    }
    case TerminalEventKind::AltDown:
      altHeld_ = true;
      break;
    case TerminalEventKind::AltUp:
    case TerminalEventKind::FocusOut:
      altHeld_ = false;
      break;
    case TerminalEventKind::KittyFlags:
    case TerminalEventKind::DeviceReply:
      break;
  }
}

// Events are handed over in order, but at most one change of the mouse buttons per poll:
// a press and its release read together must still be seen apart, or the click is lost.
bool TerminalBackend::ApplyQueued() {
  bool any = false, buttonChanged = false;
  while (!queued_.empty()) {
    const TerminalEvent& e = queued_.front();
    if (e.kind == TerminalEventKind::Mouse &&
        MouseButtonsAfter(MouseDriver.buttons, e) != MouseDriver.buttons) {
      if (buttonChanged) break;
      buttonChanged = true;
    }
    Apply(e);
    queued_.pop_front();
    any = true;
  }
  return any;
}

// Reads what the terminal has sent, waiting up to timeoutMs for the first byte; the rest of
// a sequence cut off by the read gets the escape delay to arrive.
void TerminalBackend::ReadInput(int timeoutMs) {
  auto readSome = [this](int waitMs) -> bool {
    pollfd p{inputFd, POLLIN, 0};
    int r = poll(&p, 1, waitMs);
    if (r <= 0) return false;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) stopFlag = 1;  // the terminal is gone
      return false;
    }
    char buf[4096];
    ssize_t n = ::read(inputFd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      stopFlag = 1;
      return false;
    }
    if (n < 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
    return true;
  };
  if (!readSome(timeoutMs < 0 ? 0 : timeoutMs)) return;
  while (readSome(0)) {
  }
  for (;;) {
    DecodedInput d = DecodeTerminalInput(pending_, false, utf8Input);
    queued_.insert(queued_.end(), d.events.begin(), d.events.end());
    pending_.erase(0, d.consumed);
    if (pending_.empty()) return;
    if (readSome(EscapeDelayMs)) continue;
    d = DecodeTerminalInput(pending_, true, utf8Input);
    queued_.insert(queued_.end(), d.events.begin(), d.events.end());
    pending_.clear();
    return;
  }
}

void TerminalBackend::Poll(int timeoutMs) {
  if (active != this) return;
  if (stopping_) {
    // Saving on the way out: the terminal may be gone, so no wait may block. Esc leaves any
    // question the save might still ask without change.
    if (timeoutMs > 0 && KeyboardBufferEmpty()) PushBiosKey({27, 1});
    return;
  }
  if (resizeFlag) {
    resizeFlag = 0;
    HandleResize();
    Present();
  }
  if (!ApplyQueued()) {
    ReadInput(timeoutMs);
    ApplyQueued();
  }
  if (stopFlag) {
    stopping_ = true;
    ClearKeyboardBuffer();
    if (stopHandler) stopHandler();
    Exit(0);
  }
}

uint32_t TerminalBackend::Ticks() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  uint64_t msOfDay = (tm.tm_hour * 3600ULL + tm.tm_min * 60ULL + tm.tm_sec) * 1000ULL +
                     static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  return static_cast<uint32_t>(msOfDay * 182 / 10000);
}

void TerminalBackend::Delay(int ms) {
  Present();
  if (ms <= 0) return;
  timespec req{ms / 1000, (ms % 1000) * 1000000L}, rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

std::time_t TerminalBackend::Now() { return std::time(nullptr); }

bool TerminalBackend::StopRequested() { return stopFlag != 0; }

bool TerminalBackend::HasMouse() { return mouseOn; }

void TerminalBackend::Tone(uint32_t hz) {
  if (hz == 0 || active != this) return;
  uint64_t now = MonotonicMs();
  if (bellRung_ && now - lastBellMs_ < static_cast<uint64_t>(BellIntervalMs)) return;
  bellRung_ = true;
  lastBellMs_ = now;
  beep();
}

uint8_t TerminalBackend::ShiftFlags() {
  uint8_t flags = 0;
  if (linuxConsole) {
    char state = 6;
    if (ioctl(inputFd, TIOCLINUX, &state) == 0 && (state & KbAltFlag)) flags |= KbAltFlag;
  }
  if (kittyKeys) {
    Poll(0);  // the release may be waiting in the input
    if (altHeld_) flags |= KbAltFlag;
  }
  return flags;
}

}  // namespace disklore
