// The command line: switches into the run-state globals, and the HELP and VERSION texts.
#pragma once
#include <string>
#include <vector>

namespace disklore {

enum class CommandLineAction { Run, Help, Version };

// Only the first 20 parameters are looked at, each cut to 20 characters and upper-cased;
// "?" / "HELP" count only in first place; "VERSION" stops the scan. "--help" and
// "--version" work like HELP and VERSION.
CommandLineAction ReadCommandLine(const std::vector<std::string>& params);
std::string HelpText();     // the parameter list, each line ending in "\n"
std::string VersionText();  // the version block

}  // namespace disklore
