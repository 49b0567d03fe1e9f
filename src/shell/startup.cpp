#include "shell/startup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bulkload/diskette_scan.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/fatal_errors.h"
#include "data/path_helpers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "editor/text_editor.h"
#include "lists/tag_commands.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "platform/keyboard.h"
#include "platform/media_formats.h"
#include "platform/memory_budget.h"
#include "platform/terminal_backend.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/hot_keys.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "search/record_search.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/shutdown.h"
#include "shell/welcome_screen.h"
#include "store/catalogue_files.h"
#include "store/journal.h"
#include "store/open_checks.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {

ShellRunState ShellRun;

bool LockCatalogue() {
  if (ShellRun.CatalogueLock >= 0) return true;
  int handle = -1;
  if (Files().Open(CatalogueFiles[Db1File].Name, FileOpenMode::Read, handle) != DosOk)
    return true;  // a missing file is reported by the database open
  if (Files().TryLock(handle) != DosOk) {
    Files().Close(handle);
    return false;
  }
  ShellRun.CatalogueLock = handle;
  return true;
}

void ResetShellRun() {
  if (ShellRun.CatalogueLock >= 0) Files().Close(ShellRun.CatalogueLock);
  ShellRun = {};
}

namespace {

void DebugLine(const std::string& text) {
  if (Program.DebugMode) ConsoleWriteLn(text);
}

}  // namespace

// What the global keys and the fatal screens reach above the screen layer.
void RegisterShellHandlers() {
  SetHotKeyAction(HotKeyAction::EditorCommands, ShowEditorCommands);
  SetHotKeyAction(HotKeyAction::NotePad, OpenNotePad);
  SetHotKeyAction(HotKeyAction::SaveAndContinue, SaveAndContinue);
  SetHotKeyAction(HotKeyAction::SaveAndQuit, SaveAndQuit);
  SetHotKeyAction(HotKeyAction::TagList, ShowTagList);
  FatalHooks.BeforeFileErrorScreen = [] {
    ClearWindow();
    CursorShow();
  };
  FatalHooks.BeforeMemoryErrorScreen = InitVideo;
}

void RunStartup() {
  RegisterShellHandlers();
  // The verify flag, the command line and the checks that need no terminal come first, in
  // ProgramMain.
  Program.StartTextAttr = Console.textAttr;
  InitVideo();

  std::string dir;
  DosGetCurrentDir(0, dir);
  Program.HomeDir = CutTo(dir, 79);
  if (Program.DebugMode) ConsoleWrite(Program.HomeDir + "  -----  ");
  NormalisePath(Program.HomeDir);
  DebugLine(Program.HomeDir);
  // A save killed between writing its temporary file and the rename leaves the file behind.
  if (std::string host; DosHostPath(Program.HomeDir, host) == 0) {
    if (int removed = RemoveStaleSaveFiles(host))
      DebugLine("Removed " + std::to_string(removed) + " unfinished save file(s)");
  }

  // The diskette drives, and every other drive that is set: what each is and why it cannot
  // be read.
  for (uint8_t drive = 1; drive <= 26 && Program.DebugMode; ++drive) {
    if (drive == 3) continue;
    DriveProblem p = DosDriveProblem(drive);
    if (drive <= 2 || !p.value.empty())
      DebugLine(std::string("Drive ") + p.letter + ": " + DriveProblemText(p));
  }
  DebugLine("Open Configuration");
  LoadConfiguration();

  InitRecordLayer();
  DebugLine("Init TAccess " + std::to_string(StoreWide.StartMemory - MemAvail()));
  DebugLine("Open Database: " + std::to_string(MaxAvail()) + " kb Max Available");
  OpenCatalogue(Catalogue().CurrentRecord);

  InitEditors();
  if (MaxAvail() < 70000) FatalMemoryError();
  // From here on a hang-up or stop request saves the files as Save & Quit does; earlier it
  // would write settings that were never loaded over the user's files.
  SetStopHandler([] { QuitWithoutAsking(); });
  // Never inside a change of the catalogue: its end comes first.
  SetStopDeferral(JournalChangeOpen);

  AllocateBulkArrays();
  ClearFileTable();

  ResetSearchCriteria();
  AllocateSearchList();
  MouseInit();

  // Shared working state; the window stack is still empty here.
  ResetHotKeyBusyFlags();
  Program.QuitBusy = false;
  Program.SaveBusy = false;
  Slist.SearchListOn = false;
  Slist.LoadOption = ListFileNames;
  CurrentList.ListKind = ListFileNames;

  if (Program.DebugMode) {
    ConsoleWriteLn("Screen Memory Reqd : " + std::to_string(ScreenLevelBytes) + " kb/screen");
    ConsoleWriteLn();
    ConsoleWriteLn("Memory Start : " + NumberText(StoreWide.StartMemory, 12) + " bytes");
    ConsoleWriteLn("Memory Now   : " + NumberText(MemAvail(), 12) + " bytes");
    ConsoleWriteLn("   consummed : " + NumberText(StoreWide.StartMemory - MemAvail(), 12) +
                   " bytes");
    ConsoleWrite("Press any key ... ");
    while (!KeyPressed()) WaitForInput(WaitUntilInput);
    ConsoleClrScr();
  }

  ClearSearchList();
  MouseShow();
  CursorHide();
  ConsoleWindow(1, 1, ScreenCols, ScreenRows);
  ClearWindow();
  DrawMainFrame(1);
  PaintMenuBar();
  ShowTitle(ProductTitle);
  // A catalogue the start has doubts about is told on the welcome screen, with help off too
  // (whose help line holds the clock).
  if (!Program.DebugMode && (HelpLevelOn() || !Catalogue().CatalogueDoubts.empty()))
    ShowWelcomeScreen();
}

int ProgramMain(int argc, char** argv) {
  RegisterMediaDecoders();  // the drives read compressed and sector images too
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);

  Program.SavedVerify = DosGetVerify();
  DosSetVerify(true);
  switch (ReadCommandLine(params)) {
    case CommandLineAction::Help:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case CommandLineAction::Version:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case CommandLineAction::Run:
      break;
  }
  if (!StdioIsTerminal()) {
    std::fprintf(stderr, "disklore: standard input and output must be a terminal.\n");
    return 1;
  }
  if (!LockCatalogue()) {
    // A tool that holds the catalogue is named: it ends on its own.
    if (const std::string tool = HostLockTool(CatalogueFiles[Db1File].Name); !tool.empty())
      std::fprintf(stderr,
                   "disklore: this catalogue is in use by %s; try again when it has ended.\n",
                   tool.c_str());
    else
      std::fprintf(stderr,
                   "disklore: this catalogue is already in use by another Disk-Lore! run.\n");
    return 1;
  }
  InitMemoryBudget();
  InitDosLayer();
  ReportDriveProblemsAtExit();
  TerminalBackend* terminal = StartTerminal();
  if (!terminal) {
    std::fprintf(stderr, "disklore: the terminal could not be set up.\n");
    return 1;
  }
  SetBackend(terminal);
  // The one place damage and I/O failures arrive, from wherever they were met.
  RunWithFatalScreens([] {
    RunStartup();
    RunMainMenu();
  });
  return 1;  // (not reached: the main menu ends the program)
}

}  // namespace disklore
