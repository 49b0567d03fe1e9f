/*
 * Turns a failure met deep in the data code into one thrown StoreError and, at the top, into a
 * last screen and exit status 1. FatalFileError and FatalAccessReport build the error from
 * IoStatus, so they must be called before another checked operation changes it. RunGuarded hands
 * the error back to callers that go on, while RunWithFatalScreens passes it to FatalStoreError.
 * FatalMemoryError throws nothing and draws at once.
 */
#include "data/fatal_errors.h"

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/video.h"

namespace disklore {

FatalScreenHooks FatalHooks;

void ResetFatalHooks() { FatalHooks = FatalScreenHooks{}; }

namespace {

// What is wrong with the file, for the line that names it.
std::string FileErrorText(uint16_t code) {
  switch (code) {
    case DosWriteProtected:
      return "Home is read-only, can not write file: ";
    case DosAccessDenied:
      return "Access denied to file: ";
    case StatusNoRecordRead:
      return "File damaged (too short): ";
    case DosNotRegularFile:
      return "Not a regular file: ";
    default:
      return "Can not open or find file: ";
  }
}

}  // namespace

// An opening error already had its file name cut to 50, so a second cut would lose the end of the
// name: "Access denied to file: " alone takes 23 characters.
std::string StoreErrorText(const StoreError& error) {
  return error.opening ? error.detail : CutTo(error.detail, 50);
}

// On success error keeps whatever it held, so test the result first. Exceptions of other types
// pass through.
bool RunGuarded(StoreError& error, const std::function<void()>& operation) {
  try {
    operation();
  } catch (const StoreError& e) {
    error = e;
    return false;
  }
  return true;
}

bool RunGuarded(const std::function<void()>& operation) {
  StoreError error;
  return RunGuarded(error, operation);
}

void RunWithFatalScreens(const std::function<void()>& work) {
  try {
    work();
  } catch (const StoreError& error) {
    FatalStoreError(error);
  }
}

void FatalFileError(const std::string& fileName) {
  std::string name = CutTo(fileName, 50);
  StoreError error{IoStatus, fileName, {}, true};
  // The symbolic link text puts the name first, so it cannot come from FileErrorText, whose texts
  // go before the name.
  error.detail = IoStatus == DosSymbolicLink ? name + " is a symbolic link, not used"
                                             : FileErrorText(IoStatus) + name;
  throw error;
}

void FatalAccessReport(const std::string& message) { throw StoreError{IoStatus, {}, message}; }

void FatalStoreError(const StoreError& error) {
  if (error.opening) {
    if (FatalHooks.BeforeFileErrorScreen) FatalHooks.BeforeFileErrorScreen();
    Console.textAttr = 0x0E;
    ConsoleWindow(1, 1, ScreenCols, ScreenRows);
    ConsoleClrScr();
    for (int i = 0; i < 6; ++i) ConsoleWriteLn();
    ConsoleWriteLn("      Critical File Error #" + std::to_string(error.code));
    ConsoleWriteLn();
    ConsoleWriteLn("      " + StoreErrorText(error));
    ConsoleWriteLn();
    ConsoleWriteLn("      Program Aborted...");
    Console.textAttr = 0x07;
    ConsoleWriteLn();
    ConsoleWriteLn();
    // Ends the program, so the plainer report below is reached only when opening is false.
    ProgramExit(1);
  }
  ConsoleWindow(1, 1, ScreenCols, ScreenRows);
  Console.textAttr = 0x07;
  // Cleared first, so that the report is not read among what the screen showed.
  ConsoleClrScr();
  ConsoleWriteLn();
  ConsoleWriteLn();
  ConsoleWriteLn("     Critical error has occured!");
  ConsoleWriteLn();
  ConsoleWriteLn("     " + StoreErrorText(error));
  ConsoleWriteLn();
  ConsoleWriteLn();
  Console.textAttr = Program.StartTextAttr;
  ProgramExit(1);
}

void FatalMemoryError() {
  // The hook is null before start-up, and memory can run out that early.
  if (FatalHooks.BeforeMemoryErrorScreen) FatalHooks.BeforeMemoryErrorScreen();
  Console.textAttr = 0x0E;
  ConsoleWriteLn();
  ConsoleWriteLn(" Fatal Error : Insufficient Memory ");
  ConsoleWriteLn();
  ConsoleWriteLn();
  ConsoleWriteLn(std::string(" ") + ProductTitle + " requires 423 kb RAM ");
  ConsoleWriteLn();
  ConsoleWriteLn(" Program Aborted ");
  ConsoleWriteLn();
  ConsoleWriteLn(" Memory Available when Aborted : " + NumberText(MemAvail(), 12));
  ConsoleWriteLn();
  ConsoleWriteLn(" Type  DISKLORE ?   to review parameter list ");
  ConsoleWriteLn("                    and reduce memory requirements ");
  ConsoleWriteLn();
  ConsoleWriteLn();
  Console.textAttr = 0x07;
  ProgramExit(1);
}

}  // namespace disklore
