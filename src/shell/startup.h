// Start-up of the program: command line, video, home directory, configuration, record layer,
// database, editor buffers, memory check, work tables, mouse, main screen, main menu.
#pragma once

namespace disklore {

// The whole program; the program ends through ProgramExit, so this returns only when a
// backend's exit returns (never in the real program).
int ProgramMain(int argc, char** argv);

}  // namespace disklore
