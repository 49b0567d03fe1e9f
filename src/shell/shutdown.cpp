#include "shell/shutdown.h"

#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/tag_list.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "store/journal.h"
#include "store/package_store.h"

namespace disklore {

namespace {

// Messages of a save that failed.
constexpr uint8_t DiskFullMessage = 25;    // "Insufficient disk space"
constexpr uint8_t WriteErrorMessage = 26;  // "Error writing to file"

// The NotePad, the settings and the Tag List, each tried whatever became of the one before
// (each file is replaced whole or not at all). 0, or the error of the first that failed.
uint16_t SaveUserFiles() {
  uint16_t first = 0;
  for (uint16_t code : {SaveEditors(), WriteConfiguration(), SaveTagList()})
    if (code != 0 && first == 0) first = code;
  return first;
}

void ShowSaveFailure(uint16_t code) {
  ShowMessage(code == DosDiskFull ? DiskFullMessage : WriteErrorMessage);
}

// The end of Save & Quit once the files are saved (or the user chose to quit without them).
[[noreturn]] void CloseAndEnd(int exitCode) {
  CloseCatalogue();
  DosChDir(Program.HomeDir);
  MouseHide();
  ConsoleWindow(1, 1, ScreenCols, ScreenRows);
  InitVideo();
  MouseHide();
  ConsoleWindow(1, 1, ScreenCols, ScreenRows);
  ConsoleGotoXY(1, 20);
  CursorShow();
  DosSetVerify(Program.SavedVerify);
  Console.textAttr = Program.StartTextAttr;
  ProgramExit(exitCode);
}

}  // namespace

void SaveAndContinue() {
  Program.SaveBusy = true;
  if (AskYesNo("Save files to disk ?")) {
    ShowWait("Saving text files to disk");
    CheckpointJournal();
    uint16_t code = SaveUserFiles();
    if (code == 0) {
      CloseWait(3);
    } else {
      // Never reported as saved: the user sees why, and the old files are still there.
      PopScreen();
      ShowSaveFailure(code);
    }
  }
  Program.SaveBusy = false;
}

void SaveAndQuit() {
  Program.QuitBusy = true;
  if (!AskYesNo("Do you want to quit ?")) {
    Program.QuitBusy = false;
    return;
  }
  // The user's files first, while the program can still go on if they cannot be written.
  ShowWait("Saving Files and Closing Database");
  uint16_t code = SaveUserFiles();
  if (code != 0) {
    PopScreen();
    ShowSaveFailure(code);
    if (!AskYesNo(QuitUnsavedQuestion)) {
      Program.QuitBusy = false;
      return;
    }
    CloseAndEnd(1);
  }
  CloseAndEnd(0);
}

[[noreturn]] void QuitWithoutAsking() {
  Program.QuitBusy = true;
  ShowWait("Saving Files and Closing Database");
  // Nobody is there to ask: a save that failed ends with status 1.
  CloseAndEnd(SaveUserFiles() == 0 ? 0 : 1);
}

}  // namespace disklore
