// The backend of the tests: a script of keys, mouse events, Alt presses and waits, a virtual
// clock (Delay advances it at once), a recorded speaker and printer, and video memory to
// assert on. When the program waits for input and the script has run out, the run ends with
// EndOfScript; the program's own ending throws ProgramEnded with its exit code.
#pragma once
#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace disklore {

struct EndOfScript {};
struct ProgramEnded {
  int code;
};

class ScriptedBackend : public Backend {
 public:
  ScriptedBackend();  // installs itself as the current backend
  // One that is not installed: the backend CurrentBackend answers with when none is.
  struct Standby {};
  explicit ScriptedBackend(Standby);
  ~ScriptedBackend() override;

  // ---- the script --------------------------------------------------------------------
  ScriptedBackend& Key(uint8_t ch);              // an ordinary key
  ScriptedBackend& Keys(std::string_view text);  // one key per character
  ScriptedBackend& Extended(uint8_t scan);       // 0 + scan code (F1 is 59, Up 72, ...)
  ScriptedBackend& AltDown();
  ScriptedBackend& AltUp();
  ScriptedBackend& MouseMove(int col, int row);
  ScriptedBackend& MouseDown();
  ScriptedBackend& MouseUp();
  ScriptedBackend& Click(int col, int row);  // move, down, up
  ScriptedBackend& Wait(int ms);             // the clock moves on while nothing happens
  bool ScriptDone() const { return events_.empty(); }

  // ---- what happened --------------------------------------------------------------------
  std::vector<uint32_t> tones;  // every Tone call, 0 for off
  std::string printed;          // bytes sent to the printer
  uint8_t printerStatus = 0x90;
  std::size_t printerRoom = SIZE_MAX;  // bytes the printer takes before it fails
  int printJobs = 0;                   // jobs ended, completed or abandoned
  int abandonedJobs = 0;               // jobs stopped or failed
  // The host printer of DISKLORE_PRINTER instead of the recorded one; its waits pass on the
  // script's clock as well.
  bool hostPrinter = false;
  int presents = 0;
  bool hasMouse = true;  // whether MouseReset finds a mouse

  // ---- a stop request (SIGTERM, a closed terminal) --------------------------------------
  // Set, or set by the stopAtCheck-th look at StopRequested (a stop that arrives while a
  // loop runs). Then, as on the terminal, polls take no more of the script (a waiting one
  // gets Esc), and the next stop point runs onStop and ends the run with 0.
  bool stopRequested = false;
  int stopAtCheck = 0;  // 0: never
  int stopChecks = 0;   // how often StopRequested was asked
  void (*onStop)() = nullptr;

  // ---- clock -------------------------------------------------------------------------
  uint64_t virtualMs = 0;  // since the start of the run
  std::time_t startTime;   // wall-clock time at virtualMs 0
  void SetTime(int year, int month, int day, int hour, int minute, int second = 0);

  // ---- screen queries ------------------------------------------------------------------
  static std::string Text(int col, int row, int len);
  static std::string Row(int row);
  static uint8_t Attr(int col, int row);
  static std::string Dump();  // whole screen, one line per row, for failure messages

  // ---- Backend -----------------------------------------------------------------------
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
  uint8_t PrinterStatus() override;
  bool PrinterWrite(std::string_view bytes, std::size_t& taken) override;
  void PrinterWait(int ms) override;
  PrinterEnd PrinterEndJob(std::size_t& unread) override;
  void PrinterAbandonJob() override;
  [[noreturn]] void Exit(int code) override;

 private:
  enum class Kind { Key, AltDown, AltUp, Move, Down, Up, Wait };
  struct Event {
    Kind kind;
    uint8_t ch = 0, scan = 0;
    int a = 0, b = 0;
  };
  std::deque<Event> events_;
  bool alt_ = false;
  bool stopping_ = false;  // onStop is running
  uint64_t idleMs_ = 0;
  uint64_t emptyPolls_ = 0;
  bool TakeEvent(bool waiting, int timeoutMs);
};

}  // namespace disklore
