// Global run state of the program: product strings, command-line switches, home directory,
// the status of the last checked file operation.
#pragma once
#include <cstdint>
#include <string>

namespace disklore {

extern const std::string ProductTitle;     // "Disk-Lore!"
extern const std::string ProductSubtitle;  // "Diskette Library and File Register"
extern const std::string ProductVersion;   // "1.20"
extern const std::string CompileDate;      // "May 1,1995"

extern bool DebugMode;        // DEBUG: start-up trace, no welcome screen, debug keys
extern bool MonoMode;         // MONO: monochrome palette
extern bool MemoryMode;       // MEMORY: key reader shows screen-stack depth and free memory
extern bool EditorEnabled;    // false with -NPD: no NotePad
extern bool PrinterCheck;     // false with NO-PRT-CHK
extern int32_t MessageDelay;  // ms pause after progress messages; 0 with QUICK

extern std::string HomeDir;  // upper case, ends in a backslash, at most 79 characters
// The record layer's own codes for a short transfer, kept beside IoStatus because the fatal
// report names them too.
constexpr uint16_t StatusNoRecordRead = 100;     // ReadRecord transferred no record
constexpr uint16_t StatusNoRecordWritten = 101;  // WriteRecord transferred no record
// The result code of the calling thread's last checked file operation: one per thread, since
// each thread that reads a catalogue (a tool's second reader) checks its own operations.
extern constinit thread_local uint16_t IoStatus;
extern bool SavedVerify;       // DOS verify flag at start-up
extern uint8_t StartTextAttr;  // text attribute in force when the program started

extern bool QuitBusy;
extern bool SaveBusy;

// HomeDir + a fixed file name ("DISKLORE.CFG" -> "C:\DISKLORE.CFG").
std::string HomeFile(const std::string& name);

}  // namespace disklore
