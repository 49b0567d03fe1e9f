// The two fatal-error screens of the program. Both end the program with exit status 1; the
// text stays readable in the terminal afterwards.
#pragma once
#include <string>

namespace disklore {

// A required file could not be opened or read; IoStatus holds the code, and the line naming
// the file says what is wrong with it (missing, read-only home, access denied, too short).
[[noreturn]] void FatalFileError(const std::string& fileName);
// Too little memory at start-up, or an editor buffer that cannot be had.
[[noreturn]] void FatalMemoryError();

}  // namespace disklore
