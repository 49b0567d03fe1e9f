/*
 * Writes catalogue entries to a text file in the home directory, either as full package records or
 * as one line per list entry. Both commands take the same steps in order: pick the source, settle
 * the destination name, ask about append or replace, then open, walk, write and close. The steps
 * share Output, which carries the name, the append choice and ExportOk, and
 * KeyReader.ContinueFlag, which tells whether the user let the run go on. The walk continues while
 * both flags are true, and RunEnd turns them into the way the target is closed, so a run sets both
 * before it opens the file.
 */
#include "output/ascii_export.h"

#include <algorithm>

#include "common/field_text.h"
#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "output/printing.h"
#include "platform/backend.h"
#include "screen/choice_row.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "store/catalogue_files.h"
#include "store/package_store.h"

namespace disklore {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr uint16_t DosBadName = 39;  // the code DOS gives a name it cannot take on write
// The single horizontal line of code page 437, drawn 70 wide after a package.
constexpr char RuleChar = '\xC4';
constexpr char ListIndent[] = "               ";
// sizeof counts the terminating NUL, hence 15 blanks plus 1.
static_assert(sizeof(ListIndent) == 15 + 1);
constexpr char BlankCategory[] = "                ";
static_assert(sizeof(BlankCategory) == CategoryWidth + 1);

// The count boxes of both runs: counters go into the title line after "Count:".
constexpr int CountBoxLeft = 10;
// Both counter columns are screen columns. The runs subtract CountBoxLeft to get a place inside
// the window: 21 becomes 11 and 24 becomes 14.
constexpr int SoftCopyCounterColumn = 21;
constexpr int ListCounterColumn = 24;

// The tables below are held as characters, not pointers, so they are read-only data needing
// no relocation.
// Device names DOS answers for whatever extension follows.
constexpr char DeviceNames[][7] = {"CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1", "COM2", "COM3",
                                   "COM4", "COM5", "COM6", "COM7", "COM8",   "COM9", "LPT1", "LPT2",
                                   "LPT3", "LPT4", "LPT5", "LPT6", "LPT7",   "LPT8", "LPT9"};
// The program's own files in the home directory besides the catalogue's six: an export must
// never overwrite one.
constexpr char OtherOwnFiles[][13] = {"DISKLORE.CFG", "DISKLORE.TAG", "DISKLORE.NPD",
                                      "DISKLORE.M01", "DISKLORE.M02", "DISKLORE.JNL",
                                      "SLIST.DTA"};

// The row comparison stops at an entry's NUL, so the padding behind short names does not matter.
// It is case-sensitive: callers pass upper-case text.
template <std::size_t N, std::size_t W>
bool InTable(const char (&table)[N][W], std::string_view name) {
  return std::any_of(std::begin(table), std::end(table),
                     [name](const char* entry) { return name == entry; });
}

// Compares the whole name with its extension, so it must run after CheckDestinationName has
// upper-cased the name and completed it with ".TXT".
bool OwnFile(std::string_view name) {
  for (const CatalogueFileSpec& spec : CatalogueFiles)
    if (name == spec.Name) return true;
  return InTable(OtherOwnFiles, name);
}

// Takes an unsigned char so that bytes from 0x80 up do not turn negative and fall under the 0x20
// test; they are allowed. The dot is allowed too, its place being checked by the caller.
bool ForbiddenChar(unsigned char c) {
  return c < 0x20 || c == 0x7F ||
         std::string_view(" :\\/*?\"<>|+,;=[]").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

// Writes bytes, keeping the first failure in IoStatus; no message.
bool WriteBytes(ExportTarget& target, std::string_view bytes) {
  std::size_t written = 0;
  IoStatus = DosWrite(target.File, bytes.data(), bytes.size(), written);
  // A write can report success and still take fewer bytes than given; that is treated as a full
  // disk, so a cut line counts as a failure.
  if (IoStatus == DosOk && written != bytes.size()) IoStatus = DosDiskFull;
  return IoStatus == DosOk;
}

// How the run that is ending ended.
DosOutputEnd RunEnd() {
  // A write error outranks a stop: with both flags false the result is Failed, and Completed needs
  // both true.
  return !Output.ExportOk         ? DosOutputEnd::Failed
         : KeyReader.ContinueFlag ? DosOutputEnd::Completed
                                  : DosOutputEnd::Stopped;
}

void ShowWriteError(uint16_t code) {
  ShowMessage(code == DosBadName ? MsgInvalidPathName : MsgNoDiskSpace);
}

// The list walk of an export line: raw writes, the run reports a failure once at its end.
void ListLine(ExportTarget& target, std::string_view text) {
  // After the first failure the remaining calls do nothing, and the cleared flag also ends the
  // loop in ListRun. Unlike ExportLine, no width limit is applied.
  if (!Output.ExportOk) return;
  std::string line(text);
  line += LineEnd;
  if (WriteBytes(target, line)) return;
  Output.ExportOk = false;
  CloseExportTarget(target, DosOutputEnd::Failed);
}

constexpr char ListNames[][13] = {"Package Name", "File Name", "Label Name", "Search List"};

// Decides whether a pick in ListChooser can be accepted; a refusal has already told the user why.
bool ListUsable(int choice) {
  if (choice == ListSearchList) {
    if (Slist.SearchListCount > 0) return true;
    ShowMessage(MsgSearchListEmpty);
    return false;
  }
  if (EntryCount(EntrySource::Catalogue) > 0) return true;
  ShowMessage(MsgDatabaseEmpty);
  return false;
}

// The titles are padded to 18 characters so that the date ListRun appends starts in the same place
// for all three. For other values the null makes ListRun leave the title line out.
const char* ListTitle(int fields) {
  switch (fields) {
    case 1:
      return "Package Name      ";
    case 2:
      return "File Name         ";
    case 3:
      return "Label Name        ";
    default:
      return nullptr;
  }
}

const char* ColumnHeading(int fields) {
  switch (fields) {
    case 1:
      return "Package Name";
    case 2:
      return "File Name     Label Name             Time Stamp";
    case 3:
      return "Label Name            File Name      Time Stamp";
    default:
      return "";
  }
}

void SoftCopyRun(int choice) {
  PushScreen();
  // Both flags are shared and may still be false from an earlier run, which would end this one
  // before its first package.
  Output.ExportOk = true;
  KeyReader.ContinueFlag = true;
  ExportTarget target;
  uint16_t opened = OpenExportTarget(target, HomeFile(Output.DestinationName), Output.AppendMode);
  if (opened != DosOk) {
    // Makes the code below take the abort branch and RunEnd answer Failed.
    Output.ExportOk = false;
  } else {
    uint8_t attr = Palette[PalFieldWindow];
    OpenWindow({CountBoxLeft, 12, 68, 16, 1, attr, "Count:     "});
    ShowHelp("Press any key to stop ...");
    // The flags are asked between packages and ExportLine does not look at ContinueFlag, so a key
    // press lets the current package be written to its end before the run stops.
    ForEachSourcePackage(
        choice, [] { return Output.ExportOk && KeyReader.ContinueFlag; },
        [&](int32_t r, int counter) {
          PutNumberRel(SoftCopyCounterColumn - CountBoxLeft, 0, 3, attr, counter);
          ExportPackage(target, r);
          Delay(Program.MessageDelay);
          CheckInterrupt();
        });
    // Closing can fail even though the writes went well. The message is shown here only if
    // ExportOk was still true, because ExportLine has already reported an earlier failure.
    // Clearing the flag also makes the RunEnd call below answer Failed instead of Completed.
    uint16_t closed = CloseExportTarget(target, RunEnd());
    if (closed != DosOk && Output.ExportOk) {
      Output.ExportOk = false;
      ShowWriteError(closed);
    }
  }
  if (Output.ExportOk && KeyReader.ContinueFlag)
    ShowNote(18, "Writing to file complete");
  else
    ShowNote(18, AbortNote("Aborting Softcopy request", target, RunEnd()));
  PopScreen();
}

void ListRun(int choice) {
  PushScreen();
  Output.ExportOk = true;
  KeyReader.ContinueFlag = true;
  ExportTarget target;
  if (OpenExportTarget(target, HomeFile(Output.DestinationName), Output.AppendMode) != DosOk) {
    ShowMessage(MsgWriteError);
    PopScreen();
    return;
  }
  uint8_t attr = Palette[PalFieldWindow];
  OpenWindow({CountBoxLeft, 12, 68, 16, 1, attr, "Count:       "});
  // ListStep is not told which list to walk, so the shared ListKind is switched for the run. It
  // must be put back before leaving; the early return above comes before the switch.
  const uint8_t savedKind = CurrentList.ListKind;
  CurrentList.ListKind = static_cast<uint8_t>(choice);
  ShowHelp("Press any key to stop ...");

  // A catalogue list's choice number is also its field number. The Search List takes its field
  // from LoadOption: with 2 it gets the title "Search List by: File Name" and the file name column
  // heading.
  const int fields = choice == ListSearchList ? Slist.LoadOption : choice;
  ListLine(target, "");
  ListLine(target, "");
  if (const char* title = ListTitle(fields)) {
    std::string by = choice == ListSearchList ? "Search List by: " : "Database List by: ";
    ListLine(target, ListIndent + by + title + DateTimeText(false));
  }
  ListLine(target, "");
  ListLine(target, ListIndent + std::string(ColumnHeading(fields)));
  ListLine(target, ListIndent + std::string(53, '-'));

  int32_t r = 0;
  std::string key;
  ListStep(ListFirst, r, key);
  const int32_t first = r;
  int counter = 0;
  // An r of 0 from the first step means an empty list, which leaves just the headings in the file.
  while (r != 0 && Output.ExportOk && KeyReader.ContinueFlag) {
    PutNumberRel(ListCounterColumn - CountBoxLeft, 0, 3, attr, ++counter);
    // KeyDisplayText changes its argument in place, so it gets a copy; ListStep continues from the
    // unchanged key.
    std::string text = key;
    KeyDisplayText(text, static_cast<uint8_t>(choice));
    PutText(4, 2, Palette[PalFrame], text);
    ListLine(target, ListIndent + text);
    Delay(Program.MessageDelay);
    CheckInterrupt();
    ListStep(ListNext, r, key);
    // The list is circular. With a single entry the next step gives the same record again, and the
    // loop ends after one line.
    if (r == first) break;
  }

  // A failed close is folded into ExportOk, so a failure while writing and one while closing lead
  // to the same single message.
  if (CloseExportTarget(target, RunEnd()) != DosOk) Output.ExportOk = false;
  if (!Output.ExportOk)
    ShowMessage(MsgWriteError);
  else if (KeyReader.ContinueFlag)
    ShowNote(18, "Writing to file complete");
  else
    ShowNote(18, AbortNote("Aborting request", target, RunEnd()));
  CurrentList.ListKind = savedKind;
  PopScreen();
}

}  // namespace

bool ListChooser(int a, int b, int& choice) {
  PushScreen();
  ShowHelp("Use up or down arrow for selection, <CR> to accept");
  OpenWindow({static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(a + 23),
              static_cast<uint8_t>(b + 7), 2, Palette[PalChooser], "Please Select"});
  ChoiceRow row;
  row.count = 4;
  row.backKeys = {KeyUp};
  row.onKeys = {KeyDown};
  row.letter = [](int n) { return ListNames[n - 1][0]; };
  // Answers -1 outside the window, 0 inside it but off the choices, else the choice number. Choice
  // i is drawn on window row i + 1, so with b = 8 screen row 10 gives 1 and row 13 gives 4.
  row.at = [a, b](int col, int r) {
    if (col < a || col > a + 23 || r < b || r > b + 7) return -1;
    if (r < b + 2 || r > b + 5 || col < a + 3 || col > a + 20) return 0;
    return r - b - 1;
  };
  choice = 1;
  // RunChoiceRow moves choice as the user goes up and down, and the drawing lambda reads the same
  // variable to highlight it. The result is 0 when the user leaves.
  choice = RunChoiceRow(
      row, choice,
      [&choice] {
        for (int i = 1; i <= 4; ++i) DrawChoice(3, i + 1, PadTo(ListNames[i - 1], 12), i == choice);
      },
      ListUsable);
  PopScreen();
  return choice != 0;
}

// The name is changed even when it is refused, so DestinationDialog passes a local copy and stores
// it after success.
bool CheckDestinationName(std::string& name) {
  name = UpperCase(name);
  // The test is taken on the name as typed; ".TXT" comes after it.
  const std::string& typed = name;
  if (typed.empty() || typed.size() > 12) return false;
  if (std::any_of(typed.begin(), typed.end(),
                  [](char c) { return ForbiddenChar(static_cast<unsigned char>(c)); }))
    return false;
  if (typed.find("..") != std::string::npos) return false;
  std::size_t dot = typed.find('.');
  if (dot == 0 || (dot != std::string::npos && dot + 1 > 9)) return false;
  if (dot == std::string::npos) name += ".TXT";
  // By now the name has a dot. The part before the first one is compared, so "CON.TXT" is refused
  // as "CON".
  std::string_view base = std::string_view(name).substr(0, name.find('.'));
  if (InTable(DeviceNames, base)) return false;
  if (OwnFile(name)) return false;

  const std::string path = HomeFile(name);
  // An existing file is accepted here without the probe below, because creating it would empty it.
  if (DosFileExists(path) == DosOk) return true;
  DosFile probe;
  if (DosCreate(probe, path) != DosOk) return false;
  DosClose(probe);
  DosDelete(path);
  return true;
}

bool DestinationDialog() {
  PushScreen();
  uint8_t attr = Palette[PalFieldWindow];
  OpenWindow({7, 5, 45, 9, 1, attr, "Enter Destination File Name"});
  if (Mouse.MousePresent) PutTextAbs(37, 9, attr, "[ OK ]");
  ShowHelp("Press <CR> to accept, ESC to quit");
  PutText(4, 2, Palette[PalField], " ");
  // Declared outside the loop, so a refused name stays in the field for correction.
  std::string field =
      FieldText(CutTo(Output.DestinationName, DestinationFieldWidth), DestinationFieldWidth);
  bool accepted = false;
  for (;;) {
    BeginPane(1, Palette[PalField]);
    Pane.FieldCursors[0] = 1;
    uint8_t result = EditField(field, 5, 2, DestinationFieldWidth, 1, PickNone);
    if (result == FieldCancelled) {
      // A cancel with the mouse on the button counts as acceptance. Columns 37 to 42 are the six
      // characters of "[ OK ]" drawn above and must move with them.
      bool onOk =
          Mouse.MousePresent && Mouse.MouseRow == 9 && Mouse.MouseCol >= 37 && Mouse.MouseCol <= 42;
      if (!onOk) break;
    }
    std::string name = CutTo(FieldValue(field, false), DestinationNameLength);
    if (CheckDestinationName(name)) {
      Output.DestinationName = name;
      accepted = true;
      break;
    }
    ShowMessage(MsgInvalidPathName);
  }
  PopScreen();
  return accepted;
}

// Works on Output.DestinationName, so DestinationDialog has to come first. AppendMode stays as it
// was when the user leaves.
bool AppendReplaceQuestion() {
  if (DosFileExists(HomeFile(Output.DestinationName)) != DosOk) {
    Output.AppendMode = false;
    return true;
  }
  const std::string message = "   File name already exist   ";
  const std::string names[2] = {"Append", "Replace"};
  constexpr int L = 12;
  // The message has 29 characters and the names need 6 + 7 + 12 = 25, so width is 29 and half
  // takes its minimum of 19. The window then spans columns 21 to 59, and the choices start at
  // window columns 6 and 21.
  int width = std::max<int>(static_cast<int>(message.size()),
                            static_cast<int>(names[0].size() + names[1].size()) + 12);
  int half = width >= 30 ? width / 2 + 4 : 19;
  uint8_t attr = Palette[PalChooser];
  PushScreen();
  ShowHelp("Use left or right arrow for selection, <CR> to accept");
  const int left = 40 - half, right = 40 + half, top = 10, bottom = 16;
  OpenWindow({static_cast<uint8_t>(left), top, static_cast<uint8_t>(right), bottom, 2, attr,
              "Please Select"});
  int inner = right - left - 1;
  PutText((inner - static_cast<int>(message.size())) / 2 + 1, 2, attr, message);
  const int at[2] = {half - L - 1, half + 2};
  ChoiceRow row;
  row.count = 2;
  row.backKeys = {KeyLeft};
  row.onKeys = {KeyRight};
  row.letter = [&names](int n) { return names[n - 1][0]; };
  row.at = [&](int col, int r) {
    if (col < left || col > right || r < top || r > bottom) return -1;
    for (int i = 0; i < 2; ++i) {
      // The clickable area is the name plus 5 further columns: "Append" covers screen columns 27
      // to 38 and "Replace" 42 to 54, both on row 14.
      int from = left + at[i], to = from + static_cast<int>(names[i].size()) + 5;
      if (r == top + 4 && col >= from && col <= to) return i + 1;
    }
    return 0;
  };
  int chosen = 1;  // Append
  const bool accepted = RunChoiceRow(row, chosen, [&] {
                          for (int i = 0; i < 2; ++i)
                            DrawChoice(at[i], 4, names[i], i + 1 == chosen);
                        }) != 0;
  PopScreen();
  if (accepted) Output.AppendMode = chosen == 1;
  return accepted;
}

// The result is also left in IoStatus, the same place WriteBytes keeps its own.
uint16_t OpenExportTarget(ExportTarget& target, std::string_view dosPath, bool append) {
  IoStatus = DosBeginOutput(target, dosPath, append);
  return IoStatus;
}

uint16_t CloseExportTarget(ExportTarget& target, DosOutputEnd end) {
  return DosEndOutput(target, end);
}

// Called after the close, with the same end the target was closed with. A kept file gives, for
// example, "Aborting request, NOTES.TXT kept as it was".
std::string AbortNote(std::string_view abort, const ExportTarget& target, DosOutputEnd end) {
  std::string note(abort);
  if (DosOutputKeepsOld(target, end)) note += ", " + Output.DestinationName + " kept as it was";
  return note;
}

void ExportLine(ExportTarget& target, std::string_view text) {
  if (!Output.ExportOk) return;
  // The cut comes before the line end is added, so a long line still ends in CR LF and takes at
  // most 81 bytes.
  std::string line = CutTo(text, ExportLineWidth);
  line += LineEnd;
  if (WriteBytes(target, line)) return;
  Output.ExportOk = false;
  // The file is put back before the message waits: whatever the user does next (even Save &
  // Quit from the message), nothing the file held is lost.
  uint16_t code = IoStatus;
  CloseExportTarget(target, DosOutputEnd::Failed);
  ShowWriteError(code);
}

void ExportTextBlock(ExportTarget& target, const EditorBuffer& buffer) {
  ExportLine(target, "");
  int last = LastUsedLine(buffer);
  if (last == 0) {
    ExportLine(target, "No text for " + buffer.Title);
  } else {
    // Drops the title's first character. The min covers an empty title, for which substr(1) would
    // throw; it gives an empty line instead.
    ExportLine(target, buffer.Title.substr(std::min<std::size_t>(1, buffer.Title.size())));
    ExportLine(target, "");
    for (int i = 0; i < last; ++i) ExportLine(target, buffer.Lines[static_cast<std::size_t>(i)]);
  }
  ExportLine(target, "");
}

void ExportPackage(ExportTarget& target, int32_t r) {
  // Copies of the two buffers, so that an export never disturbs what the editor holds.
  PackageRecord record;
  EditorBuffer description = Editors.Description, hardware = Editors.Hardware;
  ReadEntry(record, r, true, description, hardware);
  PutText(4, 2, Palette[PalFrame], record.PackageName);
  Delay(Program.MessageDelay);
  ExportLine(target, " Package Name : " + record.PackageName);
  ExportLine(target, "   ");
  ExportLine(target, "    File Name : " + record.FileName);
  ExportLine(target, "        Label : " + record.LabelName);
  ExportLine(target, "     Location : " + record.Location);
  for (std::size_t i = 0; i < CategoryCount; ++i) {
    const std::string& category = record.Categories[i];
    // Compared with 16 blanks, an empty or all-blank category is not greater and is skipped. The
    // label stands before slot 0 alone; later slots get 16 blanks, the label's width, to line up.
    if (!(category > BlankCategory)) continue;
    ExportLine(target, (i == 0 ? "     Category : " : std::string(16, ' ')) + category);
  }
  ExportTextBlock(target, hardware);
  ExportTextBlock(target, description);
  ExportLine(target, "");
  ExportLine(target, std::string(70, RuleChar));
  ExportLine(target, "");
}

// Leaving any of the three dialogs ends the command before the destination is opened, though a
// name already accepted stays in Output for the next time.
void SoftCopy() {
  int choice = 0;
  if (!SourceChooser(5, 12, choice)) return;
  if (!DestinationDialog()) return;
  if (!AppendReplaceQuestion()) return;
  SoftCopyRun(choice);
}

// Takes the same order as SoftCopy, as the append question looks up the name the dialog has just
// stored.
void ExportList() {
  int choice = 0;
  if (!ListChooser(8, 8, choice)) return;
  if (!DestinationDialog()) return;
  if (!AppendReplaceQuestion()) return;
  ListRun(choice);
}

}  // namespace disklore
