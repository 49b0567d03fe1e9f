// Save & Continue and Save & Quit, reachable from the Quit menu and the global hot keys.
#pragma once

namespace disklore {

// Asked when Save & Quit could not save the user's files.
inline constexpr const char* QuitUnsavedQuestion = "Files were not saved. Quit anyway ?";

// Asks "Save files to disk ?"; on Yes saves the NotePad, the configuration and the Tag List.
// A file that cannot be written shows "Insufficient disk space" (disk full) or "Error writing
// to file"; its old version stays.
void SaveAndContinue();
// Asks "Do you want to quit ?"; on Yes saves everything, closes the database and ends the
// program with exit status 0. When a file cannot be written, the failure is shown and
// QuitUnsavedQuestion asked: Yes ends with status 1, No goes back to the program. Returns
// only when the user does not quit.
void SaveAndQuit();
// Save & Quit without the questions: the terminal went away or the program was told to stop.
// Ends with status 1 when a file could not be saved.
[[noreturn]] void QuitWithoutAsking();

}  // namespace disklore
