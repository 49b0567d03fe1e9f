// What the program cannot go on from, and its fatal screens. Damage or an I/O failure is met
// deep down (in the store, the configuration, the files the start needs) and becomes one
// StoreError value there; it travels up to one handler: the shell's, which draws the fatal
// screen (FatalStoreError), or a tool's, which prints StoreErrorText. Nothing is drawn where
// the error is met. Memory that cannot be had ends the program at once (FatalMemoryError).
// Both screens end the program with exit status 1; the text stays readable in the terminal
// afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace disklore {

struct StoreError {
  uint16_t code = 0;     // the status: a DOS code, 100/101 or one of the record layer's own
  std::string file;      // the file part of the file it concerns; empty when none is named
  std::string detail;    // the report's line: what is wrong (with the file where it names one)
  bool opening = false;  // a required file could not be opened: the file error screen
};

// The line the report shows for the error, and the text a tool prints for it.
std::string StoreErrorText(const StoreError& error);

// Runs operation; a StoreError it raises becomes false, with the error in `error`. For the
// places that go on after damage: the check, the tools, the fuzz targets.
bool RunGuarded(StoreError& error, const std::function<void()>& operation);
bool RunGuarded(const std::function<void()>& operation);

// The handler of the program: the file error screen or "Critical error has occured!" with the
// message (cut to 50) on the cleared screen; ends the program with status 1.
[[noreturn]] void FatalStoreError(const StoreError& error);
// Runs work; a StoreError it raises ends the program through FatalStoreError. The shell runs
// the whole program so; tests run what they drive so, to see what the user would.
void RunWithFatalScreens(const std::function<void()>& work);

// What the screens above do before a report: the shell sets the first to clear the window
// on show and show the cursor, the second to start the video afresh. None before start-up,
// and again after ResetFatalHooks.
struct FatalScreenHooks {
  void (*BeforeFileErrorScreen)() = nullptr;
  void (*BeforeMemoryErrorScreen)() = nullptr;

  bool operator==(const FatalScreenHooks&) const = default;
};
extern FatalScreenHooks FatalHooks;

void ResetFatalHooks();

// A required file could not be opened or read; IoStatus holds the code, and the line naming
// the file says what is wrong with it (missing, read-only home, access denied, too short).
// Raises the StoreError of it.
[[noreturn]] void FatalFileError(const std::string& fileName);
// A file operation failed: raises the StoreError of IoStatus with the message.
[[noreturn]] void FatalAccessReport(const std::string& message);
// Too little memory at start-up, or an editor buffer that cannot be had: drawn at once.
[[noreturn]] void FatalMemoryError();

}  // namespace disklore
