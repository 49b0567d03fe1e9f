// Run state of the program: product strings, the command-line switches, the home directory,
// what start-up found and shutdown puts back, the status of the last checked file operation.
#pragma once
#include <cstdint>
#include <string>

namespace disklore {

inline constexpr char ProductTitle[] = "Disk-Lore!";
inline constexpr char ProductSubtitle[] = "Diskette Library and File Register";
inline constexpr char ProductVersion[] = "1.20";
inline constexpr char CompileDate[] = "May 1,1995";

// The run's settings: set by the command line and the start-up, read everywhere; one per
// process. ResetRun puts them back as they are before start-up.
struct RunState {
  bool DebugMode = false;        // DEBUG: start-up trace, no welcome screen, debug keys
  bool MonoMode = false;         // MONO: monochrome palette
  bool MemoryMode = false;       // MEMORY: key reader shows screen-stack depth and free memory
  bool EditorEnabled = true;     // false with -NPD: no NotePad
  bool PrinterCheck = true;      // false with NO-PRT-CHK
  int32_t MessageDelay = 250;    // ms pause after progress messages; 0 with QUICK
  std::string HomeDir = "C:\\";  // upper case, ends in a backslash, at most 79 characters
  bool SavedVerify = false;      // DOS verify flag at start-up
  uint8_t StartTextAttr = 0x07;  // text attribute in force when the program started
  bool QuitBusy = false;         // Save & Quit is running: its hot keys are not taken again
  bool SaveBusy = false;         // Save & Continue is running

  bool operator==(const RunState&) const = default;
};
extern RunState Program;

void ResetRun();

// The record layer's own codes for a short transfer, kept beside IoStatus because the fatal
// report names them too.
constexpr uint16_t StatusNoRecordRead = 100;     // ReadRecord transferred no record
constexpr uint16_t StatusNoRecordWritten = 101;  // WriteRecord transferred no record
// The result code of the calling thread's last checked file operation: one per thread, since
// each thread that reads a catalogue (a tool's second reader) checks its own operations.
extern constinit thread_local uint16_t IoStatus;

// HomeDir + a fixed file name ("DISKLORE.CFG" -> "C:\DISKLORE.CFG").
std::string HomeFile(const std::string& name);

}  // namespace disklore
