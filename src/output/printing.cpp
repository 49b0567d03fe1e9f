#include "output/printing.h"

#include <algorithm>
#include <string>

#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/config_file.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "platform/backend.h"
#include "platform/printer.h"
#include "screen/choice_row.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "store/package_store.h"

namespace disklore {

namespace {

constexpr std::string_view Margin = "     ";
constexpr std::size_t MaxPrintWidth = 80;
constexpr std::size_t MaxHeadingWidth = 70;
constexpr char FormFeed = '\x0C';
constexpr std::string_view LineEnd = "\r\n";
// Status bytes that count as ready: the busy, selected and acknowledge bits alone.
constexpr uint8_t ReadyStatuses[] = {0x00, 0x10, 0x40, 0x50, 0x90};
constexpr uint8_t PowerOff = 0xC8, NoPaper = 0x28;
// What a printer that failed while taking a job shows: not one of the named faults.
constexpr uint8_t NotResponding = 0x01;
// How long one look at a printer that does not take data waits before keys are read again.
constexpr int PrinterWaitSliceMs = 50;

constexpr char Indent[] = "          ";
static_assert(sizeof(Indent) == 10 + 1);
constexpr char CategoryIndent[] = "                          ";
static_assert(sizeof(CategoryIndent) == 26 + 1);
constexpr char BlankCategory[] = "                ";
static_assert(sizeof(BlankCategory) == CategoryWidth + 1);

// The whole status byte must equal an entry. A ready bit joined by any other bit, such as 0x98,
// does not count as ready.
bool Ready(uint8_t status) {
  return std::find(std::begin(ReadyStatuses), std::end(ReadyStatuses), status) !=
         std::end(ReadyStatuses);
}

// Stops the job at the first failed write and says so once; the program goes on.
void PrinterFailed() {
  KeyReader.ContinueFlag = false;
  Output.PrintJob.Failed = true;
  uint8_t status = PrinterStatus();
  PrinterErrorBox(Ready(status) ? NotResponding : status);
}

// The printer's Error box with its two beeps, the text on its second line; closed again by
// the caller's PopScreen.
void OpenPrinterErrorBox(const char* text) {
  PushScreen();
  uint8_t attr = Palette[PalPrinterError];
  OpenWindow({20, 4, 60, 8, 2, attr, "Error"});
  Beep(70);
  Delay(70);
  Beep(70);
  PutText(4, 2, attr, text);
}

// "Printer not responding" and the choice to wait on; false when the user stops the job.
bool WaitOnStalledPrinter() {
  OpenPrinterErrorBox("     Printer not responding     ");
  bool wait = AskYesNo("Keep waiting for the printer ?");
  PopScreen();
  return wait;
}

// One pause while the printer does not take what it was given. A key asks the stop question
// as every print step does; a printer that took nothing for PrinterPatienceMs is reported,
// and the user waits on or stops. False when the job is to stop.
bool WaitForPrinter(int& stalledMs) {
  PrinterWait(PrinterWaitSliceMs);
  stalledMs += PrinterWaitSliceMs;
  CheckInterrupt();
  if (!KeyReader.ContinueFlag) return false;
  if (stalledMs < Output.PrinterPatienceMs) return true;
  stalledMs = 0;
  if (WaitOnStalledPrinter()) return true;
  KeyReader.ContinueFlag = false;
  return false;
}

// Gives the printer the bytes as it takes them, never blocking on it.
void Send(std::string_view bytes) {
  int stalledMs = 0;
  while (KeyReader.ContinueFlag && !bytes.empty()) {
    std::size_t taken = 0;
    if (!PrinterWrite(bytes, taken)) {
      PrinterFailed();
      return;
    }
    bytes.remove_prefix(taken);
    if (taken > 0) stalledMs = 0;
    if (!bytes.empty() && !WaitForPrinter(stalledMs)) return;
  }
}

// A package with its texts, read into copies of the Description and Hardware buffers so that
// printing never disturbs what the editor or the entry form holds in them.
void LoadPackage(int32_t r, PackageRecord& record, EditorBuffer& description,
                 EditorBuffer& hardware) {
  description = Editors.Description;
  hardware = Editors.Hardware;
  ReadEntry(record, r, true, description, hardware);
}

// As characters, not pointers: read-only data needing no relocation.
constexpr char SourceNames[][12] = {"All Program", "Tag List", "Search List"};
constexpr int SourceColumns[] = {3, 20, 34};

// "All Program" walks what the Files menu works on: the Search List while it is switched on,
// else the catalogue in the current list order (file order when the Search List was the list
// last shown).
EntrySource WalkedSource() {
  return Slist.SearchListOn ? EntrySource::SearchList : EntrySource::Catalogue;
}
uint8_t WalkedListKind() {
  if (Slist.SearchListOn) return ListSearchList;
  return CurrentList.ListKind >= ListPackageNames && CurrentList.ListKind <= ListLabelNames
             ? CurrentList.ListKind
             : uint8_t{ListFileNames};
}

bool SourceUsable(int choice) {
  switch (choice) {
    case 1:
      if (EntryCount(WalkedSource()) > 0) return true;
      ShowMessage(WalkedSource() == EntrySource::SearchList ? MsgSearchListEmpty
                                                            : MsgDatabaseEmpty);
      return false;
    case 2:
      if (!TagListEmpty()) return true;
      ShowMessage(MsgTagListEmpty);
      return false;
    default:
      if (Slist.SearchListCount > 0) return true;
      ShowMessage(MsgSearchListEmpty);
      return false;
  }
}

// Hard Copy's count box: the counter goes into the title line, just after its colon.
constexpr int HardCopyCounterColumn = 32;
constexpr int CountBoxLeft = 10;

}  // namespace

bool StartPrinting() {
  Output.PrintJob = {};
  KeyReader.ContinueFlag = false;
  if (!AskYesNo("Start printing?")) return false;
  if (!Program.PrinterCheck) {
    KeyReader.ContinueFlag = true;
    return true;
  }
  uint8_t status = PrinterStatus();
  if (Ready(status))
    KeyReader.ContinueFlag = true;
  else
    PrinterErrorBox(status);
  return KeyReader.ContinueFlag;
}

void PrinterErrorBox(uint8_t status) {
  OpenPrinterErrorBox(status == PowerOff              ? "  Printer power may not be on   "
                      : status == PrinterNotConnected ? "  Printer may not be connected  "
                      : status == NoPaper             ? "There is no paper in the printer"
                                                      : "     Printer not responding     ");
  PressAnyKey();
  PopScreen();
}

void PrintLine(std::string_view text) {
  if (KeyReader.ContinueFlag) {
    std::string line(Margin);
    line += CutTo(text, MaxPrintWidth);
    line += LineEnd;
    Send(line);
    bool lastOfPage = Output.PrintJob.LineCount == PrintPageLines - 1;
    ++Output.PrintJob.LineCount;
    if (lastOfPage) {
      PageEnd();
      PageHeader();
    }
  }
  CheckInterrupt();
}

void PageHeader() {
  if (!KeyReader.ContinueFlag) return;
  std::string heading = std::string(" ") + ProductTitle + "       " + DateTimeText(false) +
                        "        Page " + std::to_string(Output.PrintJob.PageNumber) + " ";
  heading = CutTo(heading, MaxHeadingWidth);
  std::string rule(heading.size(), '=');
  PrintLine(Indent + rule);
  PrintLine(Indent + heading);
  PrintLine(Indent + rule);
  PrintLine(std::string(Indent) + " ");
  ++Output.PrintJob.PageNumber;
}

void PageEnd() {
  if (!KeyReader.ContinueFlag) return;
  Send(std::string(1, FormFeed));
  Output.PrintJob.LineCount = 0;
}

void JobEnd() {
  if (Config.FormFeed != 0 && !Output.PrintJob.Failed) {
    if (KeyReader.ContinueFlag) {
      Send(std::string(1, FormFeed) + "\r\n");
    } else {
      std::size_t taken = 0;  // a stopped job's form feed: what the printer takes at once
      PrinterWrite(std::string(1, FormFeed) + "\r\n", taken);
    }
  }
  // The command gets the job only now; it may still refuse it (no printer set up for lp), or
  // not read it at all.
  int stalledMs = 0;
  std::size_t lastUnread = SIZE_MAX;
  while (KeyReader.ContinueFlag && !Output.PrintJob.Failed) {
    std::size_t unread = 0;
    PrinterEnd end = PrinterEndJob(unread);
    if (end == PrinterEnd::Done) return;
    if (end == PrinterEnd::Failed) {
      Output.PrintJob.Failed = true;
      PrinterErrorBox(NotResponding);
      break;
    }
    if (unread < lastUnread) stalledMs = 0;
    lastUnread = unread;
    WaitForPrinter(stalledMs);
  }
  // Stopped or failed: what was given so far is not a job to keep.
  PrinterAbandonJob();
}

// Bypasses PrintLine, so the code gets no margin or line end and does not count as a line of the
// page. An empty setting sends nothing.
void SendControlCode() { Send(Config.PrinterCode); }

void PrintTextBlock(const EditorBuffer& buffer) {
  PrintLine(Indent);
  int last = LastUsedLine(buffer);
  if (last == 0) {
    PrintLine(std::string(Indent) + "No text for " + buffer.Title);
  } else {
    PrintLine(Indent + buffer.Title.substr(std::min<std::size_t>(1, buffer.Title.size())));
    PrintLine(Indent);
    for (int i = 0; i < last; ++i) PrintLine(Indent + buffer.Lines[static_cast<std::size_t>(i)]);
  }
  PrintLine(Indent);
}

void PrintPackage(const PackageRecord& record, const EditorBuffer& description,
                  const EditorBuffer& hardware) {
  PageHeader();
  PrintLine("           Package Name : " + record.PackageName);
  PrintLine(std::string(13, ' '));
  PrintLine("              File Name : " + record.FileName);
  PrintLine("                  Label : " + record.LabelName);
  PrintLine("               Location : " + record.Location);
  for (std::size_t i = 0; i < CategoryCount; ++i) {
    const std::string& category = record.Categories[i];
    // Skips empty and all-blank categories, as neither sorts after a string of blanks.
    if (!(category > BlankCategory)) continue;
    PrintLine((i == 0 ? "               Category : " : CategoryIndent) + category);
  }
  PrintTextBlock(hardware);
  PrintTextBlock(description);
}

bool SourceChooser(int a, int b, int& choice) {
  PushScreen();
  ShowHelp("Use left or right arrow for selection, <CR> to accept");
  OpenWindow({static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(a + 53),
              static_cast<uint8_t>(b + 4), 2, Palette[PalChooser], "Please Select"});
  ChoiceRow row;
  row.count = 3;
  row.backKeys = {KeyLeft};
  row.onKeys = {KeyRight};
  row.letter = [](int n) { return SourceNames[n - 1][0]; };
  row.at = [a, b](int col, int r) {
    if (col < a || col > a + 53 || r < b || r > b + 4) return -1;
    const int d = col - a;
    return r != b + 2           ? 0
           : d >= 3 && d <= 19  ? 1
           : d >= 20 && d <= 33 ? 2
           : d >= 34 && d <= 45 ? 3
                                : 0;
  };
  choice = 1;
  choice = RunChoiceRow(
      row, choice,
      [&choice] {
        for (int i = 1; i <= 3; ++i)
          DrawChoice(SourceColumns[i - 1], 2, SourceNames[i - 1], i == choice);
      },
      SourceUsable);
  PopScreen();
  return choice != 0;
}

void ForEachSourcePackage(int choice, const std::function<bool()>& goOn,
                          const std::function<void(int32_t record, int counter)>& action) {
  if (choice == 1) {
    const uint8_t savedKind = CurrentList.ListKind;
    CurrentList.ListKind = WalkedListKind();
    int32_t r = 0, first = 0;
    std::string key;
    ListStep(ListFirst, r, key);
    first = r;
    int counter = 0;
    // A list is circular: the walk ends when its first entry comes round again.
    while (r != 0 && goOn()) {
      action(r, ++counter);
      ListStep(ListNext, r, key);
      if (r == first) break;
    }
    CurrentList.ListKind = savedKind;
  } else if (choice == 2) {
    for (int i = 1; i <= TagListSize && goOn(); ++i)
      if (TagList[static_cast<std::size_t>(i)].RecordNumber != 0)
        action(TagList[static_cast<std::size_t>(i)].RecordNumber, i);
  } else {
    for (int i = 1; i <= Slist.SearchListCount && goOn(); ++i)
      action(Slist.SearchList[static_cast<std::size_t>(i)].RecordNumber, i);
  }
}

void HardCopy() {
  int choice = 0;
  if (!SourceChooser(5, 12, choice)) return;
  if (!StartPrinting()) return;
  ShowHelp("Press any key to stop...");
  SendControlCode();
  PushScreen();
  OpenWindow({CountBoxLeft, 12, 68, 16, 1, Palette[PalFieldWindow], "Programs written :    "});
  PackageRecord record;
  EditorBuffer description, hardware;
  ForEachSourcePackage(
      choice, [] { return KeyReader.ContinueFlag; },
      [&](int32_t r, int counter) {
        LoadPackage(r, record, description, hardware);
        PutNumberRel(HardCopyCounterColumn - CountBoxLeft, 0, 3, Palette[PalFieldWindow], counter);
        PutText(4, 2, Palette[PalFrame], record.PackageName);
        Delay(Program.MessageDelay);
        PrintPackage(record, description, hardware);
        PageEnd();
      });
  PopScreen();
  JobEnd();
  ShowNote(18, "Printing Complete");
}

void PrintOnePackage(int32_t r) {
  if (!StartPrinting()) return;
  ShowWait("Printing Program");
  ShowHelp("Press any key to stop...");
  SendControlCode();
  PackageRecord record;
  EditorBuffer description, hardware;
  // Comes after StartPrinting, so a refused job reads nothing from the store.
  LoadPackage(r, record, description, hardware);
  PrintPackage(record, description, hardware);
  JobEnd();
  CloseWait(3);
}

void PrintCategoryList() {
  if (!StartPrinting()) return;
  ShowWait("Printing Category List");
  ShowHelp("Press any key to stop...");
  SendControlCode();
  PageHeader();
  if (!CategoryIndexEmpty()) {
    std::string first;
    IndexCursor at;
    CategorySeek(at, first);
    first = CutTo(first, CategoryWidth);
    std::string key = first;
    // Key order, once round: the walk wraps from the last category to the first.
    do {
      PrintLine(std::string(18, ' ') + key);
      key = CategoryStep(at, ListNext, key);
    } while (KeyReader.ContinueFlag && key != first);
  }
  JobEnd();
  CloseWait(3);
}

}  // namespace disklore
