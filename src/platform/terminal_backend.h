// The backend a user sees: video memory drawn on a Linux terminal with ncursesw, terminal
// keys and mouse reports turned into the BIOS key pairs and mouse driver state a PC gives.
// The pieces that need no terminal (the input decoder, the code page table, the colour
// mapping, the screen diff) are plain functions so they can be checked on their own.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace disklore {

// ---- code page 437 ------------------------------------------------------------------------

// The Unicode character shown for a CP437 byte (00h shows as a blank, FFh as a no-break
// space; 01h-1Fh and 7Fh are the PC's glyphs). Every one is a single cell wide.
char32_t Cp437ToUnicode(uint8_t ch);
// The CP437 byte for a typed Unicode character: ASCII as it is, the characters of 80h-FFh
// back to their byte; 0 when the code page has no such character (control glyphs are never
// produced from typing).
uint8_t UnicodeToCp437(char32_t cp);
// UTF-8 of one code point, and of a whole CP437 text.
std::string Utf8Of(char32_t cp);
std::string Cp437ToUtf8(std::string_view text);

// ---- the terminal's character set -----------------------------------------------------------

// What the terminal takes: UTF-8, ISO-8859-1, or seven-bit ASCII. Outside UTF-8 no byte from
// 80h to 9Fh is ever sent, since an 8-bit terminal takes those as control codes.
enum class TerminalCharset { Utf8, Latin1, Ascii };
// The set for a locale's codeset name (nl_langinfo(CODESET)); `setting` (the value of
// DISKLORE_CHARSET: "utf-8", "latin1" or "ascii", any case; null or other: not given) overrides it.
TerminalCharset ChooseCharset(const char* codeset, const char* setting);

// How one CP437 character goes to the terminal. With lineDrawing, ch is the letter of the
// terminal's line-drawing set (the VT100 letters terminfo's acsc maps: 'q' a horizontal line,
// 'l' an upper left corner ...), sent between smacs and rmacs; otherwise ch is the character
// itself, a code point of the set (below 80h for ASCII, below 100h for ISO-8859-1).
struct TerminalGlyph {
  char32_t ch = ' ';
  bool lineDrawing = false;
  bool operator==(const TerminalGlyph&) const = default;
};
// `acsc` is the terminal's acsc string (pairs of VT100 letter and the terminal's character);
// a line-drawing letter it does not list gives plain ASCII ("+ - | #") instead, as does an
// empty acsc. Characters the set lacks are "?".
TerminalGlyph GlyphOf(uint8_t ch, TerminalCharset charset, std::string_view acsc);
// The bytes of a glyph that is not line drawing, in the set.
std::string BytesOf(const TerminalGlyph& glyph, TerminalCharset charset);

// ---- colours ------------------------------------------------------------------------------

// How one DOS attribute looks on the terminal. fg and bg are ANSI colour numbers (0-15 and
// 0-7); with fewer than 16 colours a bright foreground becomes bold instead. On a monochrome
// adapter (mode 7) and on terminals without colour, the look is made of bold, underline and
// reverse. The blink bit is ignored.
struct TerminalLook {
  int fg = 7, bg = 0;
  bool bold = false, underline = false, reverse = false;
  bool operator==(const TerminalLook&) const = default;
};
// DOS colour numbers have red and blue the other way round from ANSI.
int AnsiColourOf(int dosColour);
TerminalLook LookOfAttr(uint8_t attr, int terminalColours, bool monoAdapter);

// ---- the screen ---------------------------------------------------------------------------

using ScreenCells = std::array<Cell, ScreenCols * ScreenRows>;

// Video memory with the mouse pointer cell drawn over it, as the driver would show it.
ScreenCells ComposeFrame(const ScreenCells& video, bool pointerVisible, int pointerX, int pointerY);
// Indices (row * 80 + column, 0-based) of the cells that differ between what was last sent
// and what should be shown now, in screen order.
std::vector<int> ChangedCells(const ScreenCells& shown, const ScreenCells& wanted);
// The text of the screen as left readable after the program ends: rows up to the last
// non-blank one, trailing blanks cut, as lines in the terminal's character set (line drawing
// as plain ASCII outside UTF-8).
std::string ScreenTextForExit(const ScreenCells& cells,
                              TerminalCharset charset = TerminalCharset::Utf8);
// The same text in the colours it had on the screen (SGR sequences as LookOfAttr gives them,
// each line ending with the colours reset), so a fatal report left behind keeps its look.
// Without colours (fewer than 8, no monochrome adapter) it is the plain text.
std::string ScreenTextForExitInColour(const ScreenCells& cells, int terminalColours,
                                      bool monoAdapter,
                                      TerminalCharset charset = TerminalCharset::Utf8);
// Text broken into lines of at most width characters between words (a word longer than a
// line is cut), for the notice on a terminal too narrow for the screen.
std::vector<std::string> WrapWords(std::string_view text, int width);

// ---- terminal input -----------------------------------------------------------------------

enum class TerminalEventKind {
  Key,      // key: a BIOS pair
  Mouse,    // an SGR (or X10) mouse report
  AltDown,  // an Alt key went down / up (kitty modifier events)
  AltUp,
  FocusOut,     // the terminal lost focus: no key can be held any more
  KittyFlags,   // the terminal answered the keyboard protocol query (value: its flags)
  DeviceReply,  // the answer to the device attributes request
};

struct TerminalEvent {
  TerminalEventKind kind = TerminalEventKind::Key;
  BiosKey key{};
  // Mouse: the report's button code (0 left, 1 middle, 2 right, 3 none, +32 motion,
  // +64 wheel, +4/8/16 modifiers), the 1-based cell, and whether it is a release.
  int button = 0, col = 0, row = 0;
  bool release = false;
  int value = 0;
};

struct DecodedInput {
  std::vector<TerminalEvent> events;
  size_t consumed = 0;  // bytes used; the rest is the start of a sequence still arriving
};

// Turns bytes read from the terminal into events. Sequences cut off at the end of `bytes`
// are left unconsumed, unless `flush` says nothing more has arrived within the escape delay:
// then a lone Esc is the Esc key and anything else unfinished is dropped. Typed characters
// are taken in `charset`: in ISO-8859-1 a byte from A0h up is a character (80h-9Fh are
// dropped); in ASCII a byte with the high bit set is a meta (Alt) key, unless it starts a
// whole UTF-8 character (a UTF-8 terminal run with a plain C locale).
DecodedInput DecodeTerminalInput(std::string_view bytes, bool flush,
                                 TerminalCharset charset = TerminalCharset::Utf8);

// The driver's button bits (bit 0 left, 1 right, 2 middle) after a mouse report.
uint8_t MouseButtonsAfter(uint8_t buttons, const TerminalEvent& report);

// Whether to switch mouse reporting on. `term` is TERM; `terminalReports` says that terminfo
// or the terminal's name promise xterm mouse reports; `inTmux` and `inScreen` that TMUX and
// STY (set by GNU screen in its windows) are set; `setting` is DISKLORE_MOUSE ("on" or
// "off", any case; null or other: not given). GNU screen holds a lone Esc for good while any
// mouse mode is on, so under it (TERM screen*, with STY or without TMUX) the mouse stays off
// unless the setting says on.
bool MouseWanted(const char* term, bool terminalReports, bool inTmux, bool inScreen,
                 const char* setting);

// ---- the backend --------------------------------------------------------------------------

// The text shown instead of the screen while the terminal is too small.
inline constexpr std::string_view TerminalTooSmallText =
    "Disk-Lore! needs a terminal of at least 80 x 25; please enlarge it.";
// How long the rest of an escape sequence may take to arrive before a lone Esc is the key.
inline constexpr int EscapeDelayMs = 25;
// The least time between two bells.
inline constexpr int BellIntervalMs = 300;

class TerminalBackend;
// Sets up the terminal (raw keys, colours, mouse, keyboard protocol, signal handlers) and
// returns the backend, or nullptr when the terminal cannot be used. The caller installs it
// with SetBackend.
TerminalBackend* StartTerminal(FILE* in = stdin, FILE* out = stdout);

class TerminalBackend : public Backend {
 public:
  void Present() override;
  void Poll(int timeoutMs) override;
  uint32_t Ticks() override;
  void Delay(int ms) override;
  std::time_t Now() override;
  bool HasMouse() override;
  void Tone(uint32_t hz) override;
  uint8_t ShiftFlags() override;
  bool StopRequested() override;
  void ServeStop() override;
  [[noreturn]] void Exit(int code) override;

  // Puts the terminal back as it was found (idempotent); Exit and the atexit handler use it.
  void Restore();

  // What the backend found out about the terminal at start.
  int inputFd = -1;
  int outputFd = -1;
  bool mouseOn = false;                             // mouse reporting was switched on
  bool kittyKeys = false;                           // the keyboard protocol reports Alt presses
  bool linuxConsole = false;                        // TIOCLINUX answers the shift state
  TerminalCharset charset = TerminalCharset::Utf8;  // of what is sent and typed
  bool answersQueries = false;  // the terminal answered the device attributes request
  bool cursorShapes = false;    // the terminal takes DECSCUSR (block or underline cursor)
  bool tooSmall = false;

 private:
  friend TerminalBackend* StartTerminal(FILE* in, FILE* out);
  // input
  void Apply(const TerminalEvent& e);
  bool ApplyQueued();
  bool ReadSome(int waitMs);
  void ReadInput(int timeoutMs);
  void ServeResize();
  // start and stop
  void DiscardReportsInFlight();
  // drawing
  void HandleResize();
  void ShowNotice();
  void DrawCell(int index, const Cell& cell);
  int PairFor(int fg, int bg);
  void RingBell();

  std::string pending_;               // bytes of a sequence still arriving
  std::deque<TerminalEvent> queued_;  // decoded, not yet handed to keyboard and mouse
  ScreenCells shown_{};               // what the terminal shows now
  bool shownValid_ = false;           // false: everything must be drawn again
  bool noticeShown_ = false;
  int cursorState_ = -1;  // curs_set value last given
  int cursorX_ = -1, cursorY_ = -1;
  bool altHeld_ = false;
  bool mouseReported_ = false;         // the terminal has sent a mouse report
  const char* cursorShape_ = nullptr;  // DECSCUSR shape last sent
  uint64_t lastBellMs_ = 0;
  bool bellRung_ = false;
  bool stopping_ = false;  // the stop handler is running
  int colours_ = 0;
  std::string acsc_;        // the terminal's line-drawing pairs (terminfo acsc), outside UTF-8
  std::vector<int> pairs_;  // (bg * 16 + fg) -> colour pair, 0 not made yet
  int nextPair_ = 1;
  void* screen_ = nullptr;  // the ncurses SCREEN
};

// stdin and stdout are both terminals.
bool StdioIsTerminal();
// Whether standard error is a terminal (where a tool may draw a progress line).
bool StderrIsTerminal();
// SIGHUP or SIGTERM has come: the program should save and end.
bool TerminalStopRequested();
// Run by the first stop point (StopPoint) once a stop is requested (Save & Quit without
// asking). If it returns, the backend ends the program itself with status 0.
void SetStopHandler(void (*handler)());

}  // namespace disklore
