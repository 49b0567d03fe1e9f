// Start-up of the program: command line, video, home directory, configuration, record layer,
// database, editor buffers, memory check, work tables, mouse, main screen, main menu.
#pragma once

namespace disklore {

// The whole program. Help and version return 0 and the checks before the terminal return 1;
// otherwise the program ends through ProgramExit, a StoreError through its fatal screen.
int ProgramMain(int argc, char** argv);
// Start-up from InitVideo to the main screen (with the welcome screen when help is ON), on the
// backend in place; the main menu loop is not started. Tests drive it on the scripted backend.
// A StoreError is not caught here: ProgramMain draws it.
void RunStartup();
// Fills the hot-key table and the fatal-screen hook; RunStartup does it first.
void RegisterShellHandlers();

// What the shell holds for the whole run: the handle that keeps the exclusive lock on the
// catalogue's first record file (-1 while none is held).
struct ShellRunState {
  int CatalogueLock = -1;
};
extern ShellRunState ShellRun;
// One program owns a catalogue: takes the lock for the run. True when this run holds it now
// or the file is missing (the database open reports that); false when another run holds it.
bool LockCatalogue();
// The lock released, as before start-up.
void ResetShellRun();

}  // namespace disklore
