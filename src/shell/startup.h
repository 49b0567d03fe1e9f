// Start-up of the program: command line, video, home directory, configuration, record layer,
// database, editor buffers, memory check, work tables, mouse, main screen, main menu.
#pragma once
#include <string>
#include <vector>

namespace disklore {

// The whole program; returns only in tests (the program ends through ProgramExit).
int ProgramMain(int argc, char** argv);

// Command line: what was asked and the text to print for HELP / VERSION.
enum class CommandLineAction { Run, Help, Version };
// Reads the switches into the run-state globals; HELP (first only) and VERSION end the scan.
CommandLineAction ReadCommandLine(const std::vector<std::string>& params);
std::string HelpText();     // the parameter list, lines ending in "\n"
std::string VersionText();  // the version block

}  // namespace disklore
