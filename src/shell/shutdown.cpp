#include "shell/shutdown.h"

#include "editor/editor_buffers.h"
#include "lists/tag_list.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/dialogs.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "shell/config_file.h"
#include "shell/run_state.h"
#include "store/journal.h"
#include "store/package_store.h"

namespace disklore {

namespace {

// Everything Save & Quit does once the user has said yes; also used when the terminal goes
// away or the program is told to stop, so nothing typed is lost.
[[noreturn]] void CloseEverythingAndEnd() {
  ShowWait("Saving Files and Closing Database");
  CloseDatabase();
  SaveEditors();
  WriteConfiguration();
  SaveTagList();
  DosChDir(HomeDir);
  MouseHide();
  ConsoleWindow(1, 1, ScreenCols, ScreenRows);
  InitVideo();
  MouseHide();
  ConsoleWindow(1, 1, ScreenCols, ScreenRows);
  ConsoleGotoXY(1, 20);
  CursorShow();
  DosSetVerify(SavedVerify);
  Console.textAttr = StartTextAttr;
  ProgramExit(0);
}

}  // namespace

void SaveAndContinue() {
  SaveBusy = true;
  if (AskYesNo("Save files to disk ?")) {
    ShowWait("Saving text files to disk");
    CheckpointJournal();
    SaveEditors();
    WriteConfiguration();
    SaveTagList();
    CloseWait(3);
  }
  SaveBusy = false;
}

void SaveAndQuit() {
  QuitBusy = true;
  if (!AskYesNo("Do you want to quit ?")) {
    QuitBusy = false;
    return;
  }
  CloseEverythingAndEnd();
}

[[noreturn]] void QuitWithoutAsking() {
  QuitBusy = true;
  CloseEverythingAndEnd();
}

}  // namespace disklore
