// Save & Continue and Save & Quit, reachable from the Quit menu and the global hot keys.
#pragma once

namespace disklore {

// Asks "Save files to disk ?"; on Yes saves the NotePad, the configuration and the Tag List.
void SaveAndContinue();
// Asks "Do you want to quit ?"; on Yes closes the database, saves everything and ends the
// program with exit status 0. Returns only when the user answers No.
void SaveAndQuit();
// Save & Quit without the question: the terminal went away or the program was told to stop.
[[noreturn]] void QuitWithoutAsking();

}  // namespace disklore
