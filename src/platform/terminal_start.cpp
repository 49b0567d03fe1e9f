// The terminal backend's start and stop: setting the terminal up and finding out what it can
// do, the signal handlers, and every way out putting the terminal back as it was found.
#include <fcntl.h>
#include <langinfo.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/terminal_backend.h"
#include "platform/terminal_internal.h"
#include "platform/video.h"

// Last, and without its macros (which would take names such as move and clear).
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace disklore {

namespace terminal_detail {

TerminalProcess Process;
volatile std::sig_atomic_t stopFlag = 0;
volatile std::sig_atomic_t resizeFlag = 0;

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void WriteAll(int fd, std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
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

void DrainWakePipe() {
  char buf[64];
  while (Process.wakeRead >= 0 && ::read(Process.wakeRead, buf, sizeof buf) > 0) {
  }
}

bool ReadReplies(int fd, TerminalCharset charset, int timeoutMs, std::deque<TerminalEvent>* others,
                 bool* kitty) {
  uint64_t until = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
  std::string bytes;
  for (;;) {
    uint64_t now = MonotonicMs();
    if (now >= until) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(until - now));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !(p.revents & POLLIN)) return false;  // quiet, or the terminal is gone
    char buf[ReadChunk];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    bytes.append(buf, static_cast<size_t>(n));
    DecodedInput d = DecodeTerminalInput(bytes, false, charset);
    bytes.erase(0, d.consumed);
    bool answered = false;
    for (const TerminalEvent& e : d.events) {
      if (e.kind == TerminalEventKind::DeviceReply)
        answered = true;
      else if (e.kind == TerminalEventKind::KittyFlags && kitty)
        *kitty = true;
      else if (others)
        others->push_back(e);
    }
    if (answered) return true;
  }
}

}  // namespace terminal_detail

using namespace terminal_detail;

namespace {

void AddRestore(const char* s) {
  if (!s || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (Process.restoreLength + n >= sizeof Process.restoreBytes) return;
  std::memcpy(Process.restoreBytes + Process.restoreLength, s, n);
  Process.restoreLength += n;
}

void WakeWaiter() {
  if (Process.wakeWrite >= 0) {
    char b = 0;
    ssize_t ignored = ::write(Process.wakeWrite, &b, 1);
    (void)ignored;
  }
}

void OnStopSignal(int) {
  int saved = errno;
  stopFlag = 1;
  WakeWaiter();
  errno = saved;
}
void OnResizeSignal(int) {
  int saved = errno;
  resizeFlag = 1;
  WakeWaiter();
  errno = saved;
}

void OnFatalSignal(int sig) {
  if (Process.restoreFd >= 0 && Process.restoreLength > 0) {
    ssize_t ignored = ::write(Process.restoreFd, Process.restoreBytes, Process.restoreLength);
    (void)ignored;
  }
  // Input the program never read (mouse reports above all) is dropped, not handed to the shell.
  if (Process.haveOriginalModes && Process.modesFd >= 0)
    tcsetattr(Process.modesFd, TCSAFLUSH, &Process.originalModes);
  // The handler was installed to run once; the signal now does what it always does.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void RestoreAtExit() {
  if (Process.active) Process.active->Restore();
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
  if (Process.wakeWrite < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      Process.wakeRead = fds[0];
      Process.wakeWrite = fds[1];
    }
  }
  // Ctrl-Break is off in this program: Ctrl-C arrives as key 3 (raw mode), a SIGINT sent
  // from elsewhere is ignored.
  InstallHandler(SIGINT, SIG_IGN, 0);
  InstallHandler(SIGTERM, OnStopSignal, SA_RESTART);
  InstallHandler(SIGHUP, OnStopSignal, SA_RESTART);
  InstallHandler(SIGWINCH, OnResizeSignal, SA_RESTART);
  InstallFatalHandlers();
}

// Locales whose character type is ISO-8859-1, for a terminal said to be one by the setting
// while the user's locale is something else.
// Held as characters, not pointers, so the table is read-only data needing no relocation.
constexpr char Latin1Locales[][18] = {"C.ISO-8859-1",
                                      "en_US.ISO-8859-1",
                                      "en_US.iso88591",
                                      "en_GB.ISO-8859-1",
                                      "de_DE.ISO-8859-1",
                                      "fr_FR.ISO-8859-1",
                                      "en_US",
                                      "de_DE",
                                      "fr_FR"};

// Puts in place a character type (LC_CTYPE only: numbers and collation stay as they are)
// whose codeset is the terminal's, since the curses library writes in the locale's codeset;
// where no such locale is there, a set it can write (ASCII, which the C locale always has).
TerminalCharset UseCharset(TerminalCharset want) {
  auto codesetIs = [](TerminalCharset cs) {
    return ChooseCharset(nl_langinfo(CODESET), nullptr) == cs;
  };
  if (codesetIs(want)) return want;
  if (want == TerminalCharset::Utf8) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") || std::setlocale(LC_CTYPE, "C.utf8")) return want;
  } else if (want == TerminalCharset::Latin1) {
    for (const char* name : Latin1Locales)
      if (std::setlocale(LC_CTYPE, name) && codesetIs(want)) return want;
  }
  std::setlocale(LC_CTYPE, "C");
  return TerminalCharset::Ascii;
}

bool HasCapability(const char* name) {
  const char* s = tigetstr(name);
  return s && s != reinterpret_cast<char*>(-1) && *s;
}

bool StartsWithAny(const char* term, std::initializer_list<const char*> prefixes) {
  if (!term) return false;
  for (const char* prefix : prefixes)
    if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

// Terminals known to report the mouse in the xterm way even where terminfo does not say so.
bool XtermLikeMouse(const char* term) {
  return StartsWithAny(term, {"xterm", "screen", "tmux", "rxvt", "kitty", "alacritty", "foot",
                              "wezterm", "st-", "vte", "gnome", "konsole", "mlterm", "putty"});
}

// Terminals that take DECSCUSR though their terminfo entry may not list it.
bool KnownCursorShapes(const char* term) {
  return StartsWithAny(term, {"xterm", "tmux", "kitty", "alacritty", "foot", "wezterm", "st-",
                              "vte", "gnome", "konsole"});
}

}  // namespace

void terminal_detail::PrepareRestoreBytes() {
  if (!Process.active) return;
  Process.restoreLength = 0;
  AddRestore(KittyOff);
  AddRestore(MouseOff);
  if (!Process.active->linuxConsole) AddRestore(MetaEscapeOff);
  if (Process.active->cursorShapes) AddRestore(CursorDefault);
  AddRestore(tigetstr("sgr0"));
  // Where there is no alternate screen the frame would stay: the screen is cleared and the
  // shell starts on the bottom line.
  AddRestore(tigetstr("clear"));
  if (const char* cup = tigetstr("cup"); cup && cup != reinterpret_cast<char*>(-1))
    AddRestore(tiparm(cup, getmaxy(stdscr) - 1, 0));
  AddRestore(tigetstr("cnorm"));
  AddRestore(tigetstr("rmkx"));
  AddRestore(tigetstr("rmcup"));
}

bool MouseWanted(const char* term, bool terminalReports, bool inTmux, bool inScreen,
                 const char* setting) {
  if (setting && strcasecmp(setting, "on") == 0) return true;
  if (setting && strcasecmp(setting, "off") == 0) return false;
  if (StartsWithAny(term, {"screen"}) && (inScreen || !inTmux)) return false;
  return terminalReports;
}

bool TerminalStopRequested() { return stopFlag != 0; }

bool TerminalBackend::StopRequested() { return stopFlag != 0; }
void SetStopHandler(void (*handler)()) { Process.stopHandler = handler; }

bool StdioIsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }
bool StderrIsTerminal() { return isatty(STDERR_FILENO); }

TerminalBackend* StartTerminal(FILE* in, FILE* out) {
  if (Process.active) return Process.active;
  int inFd = fileno(in), outFd = fileno(out);
  if (inFd < 0 || outFd < 0 || !isatty(inFd) || !isatty(outFd)) return nullptr;

  // The terminal's character set is the locale's (its character type only), unless the
  // setting names another.
  std::setlocale(LC_CTYPE, "");
  TerminalCharset charset =
      UseCharset(ChooseCharset(nl_langinfo(CODESET), std::getenv("DISKLORE_CHARSET")));

  Process.haveOriginalModes = tcgetattr(inFd, &Process.originalModes) == 0;
  Process.modesFd = inFd;
  // Ours first, so the library keeps its hands off these signals.
  InstallSignalHandlers();

  SCREEN* scr = newterm(nullptr, out, in);
  if (!scr) return nullptr;
  set_term(scr);
  if (!HasCapability("cup")) {  // a terminal that cannot place the cursor cannot show a screen
    endwin();
    delscreen(scr);
    if (Process.haveOriginalModes) tcsetattr(inFd, TCSANOW, &Process.originalModes);
    return nullptr;
  }

  delete Process.owned;
  Process.owned = new TerminalBackend();
  TerminalBackend* t = Process.owned;
  t->screen_ = scr;
  t->inputFd = inFd;
  t->outputFd = outFd;
  t->charset = charset;
  if (charset != TerminalCharset::Utf8) {
    const char* acsc = tigetstr("acsc");
    if (acsc && acsc != reinterpret_cast<char*>(-1) && HasCapability("smacs")) t->acsc_ = acsc;
  }
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // never cut an update short to look at input: this backend reads it itself
  set_escdelay(EscapeDelayMs);
  scrollok(stdscr, FALSE);
  // NO_COLOR (set and not empty) asks for no colours whatever the terminal can do.
  const char* noColour = std::getenv("NO_COLOR");
  if (has_colors() && !(noColour && *noColour)) {
    start_color();
    t->colours_ = COLORS;
  }
  // Without colours the program sees a monochrome adapter, which draws with normal, bright,
  // underlined and reverse text: its palette keeps hot letters and fields visible.
  if (t->colours_ < 8) SetAdapterMode(MonochromeMode);
  t->pairs_.assign(16 * 8, 0);
  wrefresh(stdscr);

  const char* term = std::getenv("TERM");
  t->mouseOn = MouseWanted(term, HasCapability("kmous") || XtermLikeMouse(term),
                           std::getenv("TMUX") != nullptr, std::getenv("STY") != nullptr,
                           std::getenv("DISKLORE_MOUSE"));
  if (t->mouseOn) WriteAll(outFd, MouseOn);
  t->cursorShapes = HasCapability("Ss") || KnownCursorShapes(term);

  char shift = LinuxShiftState;
  t->linuxConsole = ioctl(inFd, TIOCLINUX, &shift) == 0;
  // The Linux console always sends Esc before an Alt key.
  if (!t->linuxConsole) WriteAll(outFd, MetaEscapeOn);

  Process.active = t;
  Process.restoreFd = outFd;
  PrepareRestoreBytes();
  if (!Process.atExitSet) std::atexit(RestoreAtExit);
  Process.atExitSet = true;

  // Ask whether the keyboard protocol is there; the device attributes answer ends the
  // replies. Keys typed while starting are kept.
  WriteAll(outFd, std::string(KittyQuery) + DeviceQuery);
  bool kitty = false;
  t->answersQueries = ReadReplies(inFd, t->charset, ProbeRepliesMs, &t->queued_, &kitty);
  if (kitty) {
    WriteAll(outFd, KittyOn);
    t->kittyKeys = true;
  }

  t->HandleResize();
  return t;
}

void TerminalBackend::Restore() {
  if (Process.active != this || !screen_) return;
  Process.active = nullptr;
  // Reporting is switched off while the line is still raw: a report arriving once the modes
  // are back would be echoed, or read by the shell as typed text.
  if (kittyKeys) WriteAll(outputFd, KittyOff);
  if (mouseOn) WriteAll(outputFd, MouseOff);
  if (!linuxConsole) WriteAll(outputFd, MetaEscapeOff);
  if (cursorShapes && cursorShape_ != nullptr) WriteAll(outputFd, CursorDefault);
  DiscardReportsInFlight();
  // Cleared, with the cursor on the bottom line: where the terminal has no alternate screen
  // (or it is switched off) the shell then starts on a clean line, not over the last frame.
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  wmove(stdscr, getmaxy(stdscr) - 1, 0);
  wrefresh(stdscr);
  curs_set(CursorNormal);
  endwin();
  if (Process.haveOriginalModes) tcsetattr(inputFd, TCSANOW, &Process.originalModes);
  Process.restoreLength = 0;  // a signal after this has nothing more to put back
}

// Reads away what the terminal sent before it saw reporting switched off, and any late answer
// to a query. Once the answer to a device query is back nothing is on its way; a terminal
// that never answered at start gets only what has already arrived dropped.
void TerminalBackend::DiscardReportsInFlight() {
  if (answersQueries) {
    WriteAll(outputFd, DeviceQuery);
    ReadReplies(inputFd, charset, ReportsDrainMs, nullptr, nullptr);
  }
  tcflush(inputFd, TCIFLUSH);
}

void TerminalBackend::Exit(int code) {
  Restore();
  // Leave what was on the screen (a fatal error's text) readable in the terminal.
  std::string text = ScreenTextForExitInColour(VideoMemory, colours_, MonochromeDisplay(), charset);
  if (!text.empty()) WriteAll(outputFd, text);
  std::exit(code);
}

}  // namespace disklore
