// The two fatal-error screens of the program. Both end the program with exit status 1; the
// text stays readable in the terminal afterwards.
#pragma once
#include <string>

namespace disklore {

// What the screens above do before the report: the shell sets the first to clear the window
// on show and show the cursor, the second to start the video afresh.
extern void (*BeforeFileErrorScreen)();
extern void (*BeforeMemoryErrorScreen)();

// A required file could not be opened or read; IoStatus holds the code, and the line naming
// the file says what is wrong with it (missing, read-only home, access denied, too short).
[[noreturn]] void FatalFileError(const std::string& fileName);
// A file operation failed or the catalogue is damaged: "Critical error has occured!" and the
// message (cut to 50), on the cleared screen. Raised by the store, which draws nothing.
[[noreturn]] void FatalAccessReport(const std::string& message);
// Too little memory at start-up, or an editor buffer that cannot be had.
[[noreturn]] void FatalMemoryError();

}  // namespace disklore
