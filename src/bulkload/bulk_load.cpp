/*
 * Loads the files of a diskette into the catalogue, either in one pass or step by step from a
 * menu. Both ways work on the shared Diskette record: a scan fills its file table, the label
 * window sets DiskLabel, and LoadDatabase turns the selected files into entries, then clears table
 * and label. A scan empties the label as well, so the label has to be given after it. The record
 * number r goes through the stages and comes back as the last entry added, or unchanged, and the
 * two menu commands store it in CurrentRecord.
 */
#include "bulkload/bulk_load.h"

#include "bulkload/diskette_scan.h"
#include "bulkload/drive_settings.h"
#include "bulkload/file_pick.h"
#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/package_record.h"
#include "data/path_helpers.h"
#include "load/archive_members.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/widgets.h"
#include "screen/window_stack.h"
#include "store/package_store.h"

namespace disklore {

namespace {

// Held as characters, not pointers, so the tables are read-only data needing no relocation.
struct StepSpec {
  // Exactly 17 characters and the closing NUL. Character 0 is a blank and character 1 is the
  // letter ManualMode compares with a typed key, so the steps need different letters there.
  char label[18];
  char help[44];
};
// Entry 0 is a filler, so that ManualStep (1 to 4) indexes the table directly.
constexpr StepSpec Steps[ManualSteps + 1] = {
    {"", ""},
    {" Grab All Files  ", "Scan the diskette for available files"},
    {" Pick & Choose   ", "Select some or all the files"},
    {" Edit Label Name ", "Enter the label name for the diskette"},
    {" Load Database   ", "Load your database with the selected files"},
};
// The step menu's box: its corner, and the columns and rows a click chooses a step on.
constexpr int MenuLeft = 46, MenuTop = 5;
constexpr int LabelLength = 17;
constexpr int MenuRight = MenuLeft + LabelLength + 3;
constexpr int MenuBottom = MenuTop + ManualSteps + 1;
// The labels start at column 2 of the box, so they cover columns 46 + 2 = 48 to 48 + 17 - 1 = 64.
// A change of MenuLeft or LabelLength has to be carried over here by hand.
constexpr int ClickLeft = 48, ClickRight = 64;

bool RememberDirectory(std::string& dir) { return DosGetCurrentDir(0, dir) == DosOk; }

// The HelpLine's width.
constexpr std::size_t SummaryWidth = 62;

// Reads ScanLeftOut, which ClearFileTable empties, so it has to run before the table is cleared.
void PostLoadSummary(int loaded) {
  PostHelpNotice(LoadSummaryText(loaded, Diskette.ScanLeftOut, SummaryWidth));
}

void DrawStepMenu() {
  OpenWindow({MenuLeft, MenuTop, MenuRight, MenuBottom, 1, Palette[PalFrame], ""});
  for (int step = 1; step <= ManualSteps; ++step) {
    PutHotLabel(2, step, Steps[step].label, step == BulkChoices.ManualStep);
  }
  ShowHelp(BulkHelpText(Steps[BulkChoices.ManualStep].help));
}

// Only step 4 can change r. A finished load empties the file table, so choosing step 4 again
// without a new scan gives the no-files message.
void RunStep(int32_t& r) {
  switch (BulkChoices.ManualStep) {
    case 1:
      GrabAllFiles();
      break;
    case 2:
      if (Diskette.FileCount > 0)
        PickAndChoose();
      else
        ShowMessage(MsgNoFiles);
      break;
    case 3:
      EditLabelName();
      break;
    case 4:
      if (Diskette.FileCount > 0)
        r = LoadDatabase(r);
      else
        ShowMessage(MsgNoFiles);
      break;
    default:
      break;
  }
}

}  // namespace

void EditLabelName() {
  PushScreen();
  OpenWindow({7, 14, 49, 18, 1, Palette[PalFieldWindow], ""});
  BeginPane(1, Palette[PalField]);
  PutText(4, 2, Palette[PalFieldWindow], "Label Name:");
  // A label already given is offered again for editing; otherwise the window starts from the
  // volume label of the medium in the drive.
  std::string field = FieldText(
      Diskette.DiskLabel.empty() ? MediumVolumeLabel(BulkChoices.FloppyDrive) : Diskette.DiskLabel,
      DiskLabelWidth);
  // A text that CheckDuplicateLabel refuses keeps the window open; only an accepted label or Esc
  // ends the loop.
  for (;;) {
    uint8_t result = EditField(field, 17, 2, DiskLabelWidth, 1, PickNone);
    if (result == FieldCancelled) {
      Diskette.DiskLabel.clear();
      break;
    }
    if (result == FieldAccepted) {
      std::string text = FieldValue(field, false);
      if (CheckDuplicateLabel(text)) {
        Diskette.DiskLabel = text;
        break;
      }
    }
  }
  PopScreen();
}

bool CheckDuplicateLabel(const std::string& text) {
  if (text.empty()) {
    ShowMessage(MsgLabelBlank);
    return false;
  }
  bool duplicate = false;
  for (const std::string& recent : BulkChoices.RecentLabels) {
    // A recent label that begins with the text counts as a duplicate: GAMES is questioned after
    // GAMES 2, but GAMES 2 is not questioned after GAMES. Unused slots are empty, thus shorter
    // than the text, and cannot match.
    if (recent.size() >= text.size() && recent.compare(0, text.size(), text) == 0) duplicate = true;
  }
  bool result = duplicate ? AskYesNo("WARNING! Duplicate Label Name, use again?") : true;
  if (result) {
    // Moves from the oldest slot down, so each label is copied before its slot is overwritten; the
    // oldest one drops out.
    for (int i = RecentLabelCount - 1; i > 0; --i)
      BulkChoices.RecentLabels[i] = BulkChoices.RecentLabels[i - 1];
    BulkChoices.RecentLabels[0] = text;
  }
  return result;
}

// Builds a full and a brief wording side by side and takes the brief one only when the full one is
// wider than width. With 12 loaded, 3 hidden and 2 without extension, the full text "12 entries
// loaded; 5 left out: 3 hidden/system, 2 no extension" has 62 characters and just fits 62; with
// 120 loaded it has 63, and the brief text is used.
std::string LoadSummaryText(int loaded, const LeftOutCounts& left, std::size_t width) {
  std::string text = NumberText(loaded) + (loaded == 1 ? " entry" : " entries") + " loaded";
  const std::string bad = left.badEntries == 0 ? std::string()
                                               : NumberText(left.badEntries) + " bad entr" +
                                                     (left.badEntries == 1 ? "y" : "ies");
  if (left.Total() == 0)
    return CutTo(text + (bad.empty() ? ", no file left out" : "; " + bad), width);
  // The arrays hold the longest wording and its NUL: 21 + 1 characters for full, 11 + 1 for brief.
  struct Cause {
    LeftOut cause;
    char full[22];
    char brief[12];
  };
  static constexpr Cause Causes[] = {
      {LeftOut::FileLimit, " over 500 files", " >500 files"},
      {LeftOut::DirectoryLimit, " in dirs over 100", " >100 dirs"},
      {LeftOut::HiddenOrSystem, " hidden/system", " hidden"},
      {LeftOut::NoExtension, " no extension", " no ext"},
      {LeftOut::ExtensionFilter, " not of the extension", " filter"},
  };
  std::string full = text + "; " + NumberText(left.Total()) + " left out:";
  std::string brief = text + ", " + NumberText(left.Total()) + " out:";
  // Empty before the first cause named and a comma from then on, so skipped causes leave no stray
  // comma.
  const char* separator = "";
  for (const Cause& c : Causes) {
    if (left[c.cause] == 0) continue;
    full += separator + (" " + NumberText(left[c.cause])) + c.full;
    brief += separator + (" " + NumberText(left[c.cause])) + c.brief;
    separator = ",";
  }
  if (!bad.empty()) {
    full += "; " + bad;
    brief += ", " + NumberText(left.badEntries) + " bad";
  }
  return CutTo(full.size() <= width ? full : brief, width);
}

int32_t LoadDatabase(int32_t r) {
  ClearBuffer(Editors.Description);
  ClearBuffer(Editors.Hardware);
  // Without a label the file table is kept, so the user can enter one and load without scanning
  // again.
  if (Diskette.DiskLabel.empty()) {
    ShowMessage(MsgLabelBlank);
    return r;
  }
  std::vector<ScannedFile> files;
  for (int i = 1; i <= Diskette.FileCount; ++i) {
    const BulkFileEntry& file = Diskette.FileTable[i];
    if (file.Selected) files.push_back({file.Name, file.Location, file.Stamp, file.Directory});
  }
  ShowWait("Loading database... ");
  // LastRecord equals r when nothing was added, and the current list is then left where it stands.
  LoadResult loaded = LoadMedium(files, {Diskette.DiskLabel, false, {}}, r);
  // The current list stands on the last entry added, as after any add.
  if (loaded.LastRecord != r) FollowEntry(loaded.LastRecord);
  PostLoadSummary(loaded.Added + loaded.Archives.members);
  ClearFileTable();
  CloseWait(1);
  if (loaded.Archives.cut)
    ShowNote(11, "Only the first " + std::to_string(MaxArchiveMembersPerMedium) +
                     " archive members of this diskette were loaded");
  // A drive that could not give the next entry's space stopped the load there, as a stop key
  // would: what was loaded stays.
  if (loaded.End == LoadEnd::Failed && loaded.Error == DosDiskFull)
    ShowMessage(MsgNoSpaceForPrograms);
  return loaded.LastRecord;
}

// Whatever way the run ends, the cleanup at the bottom restores the directory and empties table
// and label, so a later Manual Mode starts without files from here.
int32_t AutomaticMode(int32_t r) {
  std::string remembered;
  bool haveRemembered = RememberDirectory(remembered);
  std::string drive = BulkChoices.FloppyDrive;
  NormalisePath(drive);
  if (!DriveReady(drive)) {
    ShowMessage(MsgDriveNotReady);
  } else {
    ScanDiskette(drive, BulkChoices.ExtensionFilter);
    // Told to stop during the scan: nothing more is asked; the next wait for input saves and
    // ends the program.
    if (!StopRequested()) {
      // Must follow the scan, which empties DiskLabel. Esc leaves it empty, and nothing is loaded.
      EditLabelName();
      if (Diskette.DiskLabel.empty())
        ShowMessage(MsgLabelBlank);
      else if (Diskette.FileCount > 0)
        r = LoadDatabase(r);
      else {
        ShowMessage(MsgNoFiles);
        // Tells what the scan left out, which can explain why there is no file to load.
        PostLoadSummary(0);
      }
    }
  }
  if (haveRemembered) DosChDir(remembered);
  ClearFileTable();
  Diskette.DiskLabel.clear();
  return r;
}

// Clicks and letters are first turned into a step and a key, so every choice reaches the single
// RunStep call below. Esc leaves the file table and the label as they are, ready for the next use
// of the menu.
int32_t ManualMode(int32_t r) {
  PushScreen();
  for (;;) {
    DrawStepMenu();
    KeyCode key = static_cast<KeyCode>(UpperChar(static_cast<char>(ReadKeyCode())));
    if (key == KeyClick) {
      if (Mouse.MouseCol >= ClickLeft && Mouse.MouseCol <= ClickRight &&
          Mouse.MouseRow >= MenuTop + 1 && Mouse.MouseRow <= MenuTop + ManualSteps) {
        // Row 7 gives 7 - 5 = 2, Pick & Choose. The first click on a step only lights it; a click
        // on the lit step runs it, and a click off the labels leaves the menu.
        int step = Mouse.MouseRow - MenuTop;
        if (step == BulkChoices.ManualStep) {
          key = KeyEnter;
        } else {
          BulkChoices.ManualStep = static_cast<uint8_t>(step);
          key = 0;
        }
      } else {
        key = KeyEsc;
      }
    } else if (key == KeyHold) {
      key = 0;
    } else if (key >= 'A' && key <= 'Z') {
      KeyCode letter = key;
      key = 0;
      for (int step = 1; step <= ManualSteps; ++step) {
        // Unlike a first click, a letter lights its step and runs it at once; a letter no step has
        // does nothing.
        if (Steps[step].label[1] == static_cast<char>(letter)) {
          BulkChoices.ManualStep = static_cast<uint8_t>(step);
          key = KeyEnter;
        }
      }
    }
    // The lit step wraps round: up from 1 goes to 4, down from 4 goes to 1.
    if (key == KeyUp)
      BulkChoices.ManualStep = static_cast<uint8_t>(
          BulkChoices.ManualStep <= 1 ? ManualSteps : BulkChoices.ManualStep - 1);
    if (key == KeyDown)
      BulkChoices.ManualStep = static_cast<uint8_t>(
          BulkChoices.ManualStep >= ManualSteps ? 1 : BulkChoices.ManualStep + 1);
    if (key == KeyEnter) RunStep(r);
    if (key == KeyEsc) break;
  }
  PopScreen();
  return r;
}

void RunAutomaticMode() { Catalogue().CurrentRecord = AutomaticMode(Catalogue().CurrentRecord); }
void RunManualMode() { Catalogue().CurrentRecord = ManualMode(Catalogue().CurrentRecord); }

}  // namespace disklore
