/*
 * Turns the words of the command line into settings of the shared Program record and tells the
 * caller whether to run or to show one of the two texts built here.
 */
#include "shell/command_line.h"

#include "common/fixed_text.h"
#include "data/run_state.h"

namespace disklore {

CommandLineAction ReadCommandLine(const std::vector<std::string>& params) {
  std::vector<std::string> p;
  for (std::size_t i = 0; i < params.size() && i < 20; ++i)
    p.push_back(UpperCase(CutTo(params[i], 20)));

  // Every switch starts from its default on each call, before the early return for help, so no
  // value of an earlier call survives and even a help call leaves these fields set.
  Program.DebugMode = false;
  Program.MonoMode = false;
  Program.MemoryMode = false;
  Program.EditorEnabled = true;
  Program.PrinterCheck = true;
  Program.MessageDelay = 250;

  if (!p.empty() && (p[0] == "?" || p[0] == "HELP" || p[0] == "--HELP"))
    return CommandLineAction::Help;
  // Unknown words are passed over without a message. Switches in front of VERSION have already
  // taken effect when it returns, and those after it are not read: QUICK VERSION MONO sets the
  // delay to 0 and leaves MonoMode false.
  for (const std::string& s : p) {
    if (s == "QUICK")
      Program.MessageDelay = 0;
    else if (s == "DEBUG")
      Program.DebugMode = true;
    else if (s == "MONO")
      Program.MonoMode = true;
    else if (s == "MEMORY")
      Program.MemoryMode = true;
    else if (s == "NO-PRT-CHK")
      Program.PrinterCheck = false;
    else if (s == "-NPD")
      Program.EditorEnabled = false;
    else if (s == "VERSION" || s == "--VERSION")
      return CommandLineAction::Version;
  }
  return CommandLineAction::Run;
}

std::string HelpText() {
  const char* lines[] = {
      "",
      "Command Line Paramaters --------------------------------------",
      "",
      "          QUICK : bypass delay timer for messages             ",
      "     NO-PRT-CHK : bypass checking printer status              ",
      "           MONO : force Panelcrafter into Black & White mode  ",
      "        VERSION : Version and Compile Date                    ",
      "",
      "    Do NOT load editor (saves on memory requirements)         ",
      "",
      "           -NPD : Editor for NotePad                          ",
      "",
      "--------------------------------------------------------------",
  };
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\n";
  return s;
}

std::string VersionText() {
  return std::string("\n     Program: ") + ProductTitle + "\n     Version: " + ProductVersion +
         "\n     Compile: " + CompileDate + "\n\n";
}

}  // namespace disklore
