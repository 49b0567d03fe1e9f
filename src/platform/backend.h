// The one interface with two implementations: the terminal a user sees, and the scripted
// backend the tests drive. A backend shows video memory, fills the keyboard buffer and the
// mouse driver state from what the user does, keeps the clock, and ends the program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace disklore {

enum class PrinterEnd : uint8_t;

class Backend {
 public:
  virtual ~Backend() = default;
  // Bring what the user sees up to date with video memory, the cursor and the mouse pointer.
  virtual void Present() = 0;
  // Take pending input into the keyboard buffer and the mouse state. When nothing is
  // pending, wait for input up to timeoutMs (0: do not wait; negative: until input, a
  // resize or a stop request comes).
  virtual void Poll(int timeoutMs) = 0;
  // BIOS timer ticks since midnight, 18.2 per second.
  virtual uint32_t Ticks() = 0;
  virtual void Delay(int ms) = 0;
  // Wall-clock time for the DOS date and time.
  virtual std::time_t Now() = 0;
  // Whether a mouse is there (the driver's reset answers).
  virtual bool HasMouse() = 0;
  // Speaker: a tone at hz, 0 silences it.
  virtual void Tone(uint32_t hz) = 0;
  // BIOS keyboard flag byte; bit 3 is Alt held (where the terminal can tell).
  virtual uint8_t ShiftFlags() = 0;
  // LPT1: status byte (90h ready, 30h not connected), output and the end of a job, none of
  // which waits on the printer (platform/printer.h).
  virtual uint8_t PrinterStatus();
  virtual bool PrinterWrite(std::string_view bytes, std::size_t& taken);
  virtual void PrinterWait(int ms);
  virtual PrinterEnd PrinterEndJob(std::size_t& unread);
  virtual void PrinterAbandonJob();
  // Whether the program has been told to stop (SIGTERM, SIGHUP, the terminal gone). Long
  // loops end early on it. From then on no input is taken and no key or button counts as
  // held; a wait returns at once, and one that waits for input gets Esc, until the next stop
  // point (StopPoint) saves and ends the program.
  virtual bool StopRequested() { return false; }
  // When a stop has been requested: runs the stop handler and ends the program with 0 (a
  // handler already running is left to end it). Else nothing. Only StopPoint calls it.
  virtual void ServeStop() {}
  // Ends the program with an exit code; the terminal backend restores the terminal first and
  // leaves the text that was on the screen readable.
  [[noreturn]] virtual void Exit(int code) = 0;
};

// The backend in use; tests and main install theirs. Without one, a scripted backend with an
// empty script is used. CurrentBackend may be called from two threads; the others are called
// from one.
Backend& CurrentBackend();
void SetBackend(Backend* backend);
// No backend installed (the empty script answers) and no stop deferral.
void ResetBackend();

// Shorthands used throughout the program.
[[noreturn]] void ProgramExit(int code);
uint32_t TickCount();
void Delay(int ms);
bool StopRequested();
// A point where the program may end: the key reader's wait for a key, where Save & Quit may
// run as well. A stop request is served here and nowhere else, so that no other wait ends
// the program half way through what it does. While the deferral given to SetStopDeferral
// says so (a change of the catalogue is open), the stop waits for the first stop point after.
void StopPoint();
void SetStopDeferral(bool (*deferred)());

}  // namespace disklore
