// Shared by the shell tests: a new catalogue home found as the program finds it before its
// start-up, the start-up run with its parameters, and the exit code of a command that ends
// the program.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "data/fatal_errors.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "store/catalogue_init.h"

namespace disklore::testing_support {

// A new, empty catalogue at dir as drive C:, with the memory budget the program starts with.
inline bool PrepareStartupHome(const std::string& dir, std::string& message) {
  if (!CreateEmptyCatalogue(dir, message)) return false;
  InitMemoryBudget();
  InitDosLayer(dir);
  return true;
}

// The exit code the command ended the program with; -1 when it returned. A StoreError ends
// it through the fatal screens, as in the program.
inline int ExitCodeOf(const std::function<void()>& command) {
  try {
    RunWithFatalScreens(command);
  } catch (const ProgramEnded& e) {
    return e.code;
  }
  return -1;
}

// Runs the start-up; returns the exit code when the program ended, -1 when it reached the
// main screen, -2 when it stopped waiting for keys.
inline int StartWith(const std::vector<std::string>& params) {
  ReadCommandLine(params);
  try {
    return ExitCodeOf(RunStartup);
  } catch (const EndOfScript&) {
    return -2;
  }
}

}  // namespace disklore::testing_support
