// What the three files of the terminal backend share (start and stop, input, drawing): the
// escape sequences it sends, the process-wide state the signal handlers touch, and the one
// loop that reads the terminal's replies. Not for use outside the backend.
#pragma once
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/terminal_backend.h"

namespace disklore::terminal_detail {

// ---- sequences ---------------------------------------------------------------------------
// Button-event tracking, motion (so the pointer follows the mouse) and SGR reports.
inline constexpr char MouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
inline constexpr char MouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// Keyboard protocol: report event types, alternate keys, all keys as escape codes and the
// text of a key, so Alt presses and releases arrive; focus reports catch a lost release.
inline constexpr char KittyOn[] = "\x1b[>30u\x1b[?1004h";
inline constexpr char KittyOff[] = "\x1b[?1004l\x1b[<u";
inline constexpr char KittyQuery[] = "\x1b[?u";
// xterm by default sets the eighth bit for Alt, which in a UTF-8 locale arrives as an accented
// letter (Alt-N as U+00EE); this mode makes Alt send Esc first, as other terminals do. The
// user's own setting is saved and put back.
inline constexpr char MetaEscapeOn[] = "\x1b[?1036s\x1b[?1036h";
inline constexpr char MetaEscapeOff[] = "\x1b[?1036r";
// Asks the terminal for its device attributes; every terminal that answers does so in order,
// so the answer marks the end of whatever it sent before.
inline constexpr char DeviceQuery[] = "\x1b[c";
// Cursor shapes (DECSCUSR): blinking block, blinking underline, the terminal's own.
inline constexpr char CursorBlock[] = "\x1b[1 q";
inline constexpr char CursorUnderline[] = "\x1b[3 q";
inline constexpr char CursorDefault[] = "\x1b[0 q";

// ---- limits ------------------------------------------------------------------------------
// How long the start waits for the answers to its queries, and the way out for reports still
// on their way.
inline constexpr int ProbeRepliesMs = 500;
inline constexpr int ReportsDrainMs = 300;
// TIOCLINUX subcode that answers the shift state on the Linux console.
inline constexpr char LinuxShiftState = 6;
// The Linux console sends nothing for Alt held alone, so a wait there looks at the shift
// state this often; everywhere else a wait sleeps until something happens.
inline constexpr int AltSampleMs = 50;
// Bytes taken from the terminal per read.
inline constexpr int ReadChunk = 4096;
// Mouse driver coordinates per character cell.
inline constexpr int PixelsPerCell = 8;
// curs_set values.
inline constexpr int CursorHidden = 0, CursorNormal = 1, CursorVeryVisible = 2;

// ---- process-wide state ------------------------------------------------------------------
// The terminal the process has set up, one in a process: what the signal handlers read to
// put it back, the wake pipe and the stop handler. Restore is its reset: the terminal put back
// as it was found, nothing left for a signal to write.
struct TerminalProcess {
  TerminalBackend* active = nullptr;  // the backend started and not yet restored
  // The backend lives until the process ends, even through static destruction, since the
  // installed backend may still be asked for; a new start after a restore replaces it.
  TerminalBackend* owned = nullptr;
  // The pipe the signal handlers write a byte to, so a wait in poll wakes for a signal that
  // arrives just before it starts; -1 when there is none.
  int wakeRead = -1, wakeWrite = -1;
  void (*stopHandler)() = nullptr;
  // The line modes found at the start, and the terminal they are put back on.
  struct termios originalModes {};
  bool haveOriginalModes = false;
  int modesFd = -1;
  // What a fatal signal writes to put the terminal back; made in advance, since a signal
  // handler may only write bytes and reset the line modes.
  int restoreFd = -1;
  char restoreBytes[512] = {};
  size_t restoreLength = 0;
  bool atExitSet = false;  // the exit handler is registered (once in a process)
};
extern TerminalProcess Process;
// The two flags the signal handlers set stay plain globals of the one type a handler may
// write (volatile sig_atomic_t); the loops read and clear them.
extern volatile std::sig_atomic_t stopFlag;
extern volatile std::sig_atomic_t resizeFlag;

// Makes the bytes a fatal signal writes to put the terminal back (again after a resize, for
// the bottom line's place).
void PrepareRestoreBytes();

uint64_t MonotonicMs();
void WriteAll(int fd, std::string_view s);
void DrainWakePipe();

// The reply-reading loop: reads what the terminal sends until the answer to DeviceQuery comes
// or timeoutMs pass. Other events go to `others` (nullptr: dropped); kitty, when given, is
// set when the keyboard protocol answered. True when the device answer came.
bool ReadReplies(int fd, TerminalCharset charset, int timeoutMs, std::deque<TerminalEvent>* others,
                 bool* kitty);

}  // namespace disklore::terminal_detail
