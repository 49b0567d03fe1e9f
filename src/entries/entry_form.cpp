#include "entries/entry_form.h"

#include <span>

#include "common/field_text.h"
#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/fatal_errors.h"
#include "data/path_helpers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "editor/text_editor.h"
#include "finder/file_finder.h"
#include "platform/dos.h"
#include "screen/choice_row.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/tag_package.h"
#include "screen/window_stack.h"
#include "store/package_store.h"

namespace disklore {

EntryFormState Form;

void ResetEntryForm() { Form = EntryFormState{}; }

namespace {

constexpr int BoxLines = 12;
constexpr int NewModeNumber = 0;

// One field of the pane: where it is, how wide, its pick key. Table order is the order of the
// typed entry's pane; a diskette entry's pane leaves out the first (its file name).
struct PaneField {
  uint8_t Col, Row, Width, Pick;
};
constexpr PaneField PaneFields[11] = {
    {},
    {19, 4, 12, PickFileFinder},  // FileName
    {19, 5, 25, PickNone},        // Location
    {54, 5, 20, PickNone},        // LabelName
    {19, 6, 50, PickNone},        // PackageName
    {19, 7, 16, PickCategory},
    {38, 7, 16, PickCategory},
    {56, 7, 16, PickCategory},
    {19, 8, 16, PickCategory},
    {38, 8, 16, PickCategory},
    {56, 8, 16, PickCategory},
};

std::string& FieldOf(PackageRecord& record, int entry) {
  switch (entry) {
    case 1:
      return record.FileName;
    case 2:
      return record.Location;
    case 3:
      return record.LabelName;
    case 4:
      return record.PackageName;
    default:
      return record.Categories[static_cast<std::size_t>(entry - 5)];
  }
}

PackageRecord& Edited() { return Form.Altering ? Form.AlterRecord : Config.NewEntry; }

bool Blank(const std::string& text) {
  for (char c : text)
    if (c != ' ' && c != MiddleDot) return false;
  return true;
}

// Every text field in field form at its width (a configuration of an older run may hold an
// empty or shorter record).
void ToFieldForm(PackageRecord& record) {
  for (int entry = 1; entry <= 10; ++entry) {
    std::string& text = FieldOf(record, entry);
    text = FieldText(text, PaneFields[entry].Width);
  }
}

void ReturnHome() {
  std::string home = Program.HomeDir;
  // "C:" alone would be the drive's current directory, which the File Finder moved; the root
  // needs its backslash.
  if (home.size() > 3 && home.back() == '\\') home.pop_back();
  IoStatus = DosChDir(home);
  if (IoStatus != DosOk) FatalAccessReport("Can not return to the home directory " + home);
}

// After every edit of the file-name field: "*.*" (or a drive and a pattern) opens the File
// Finder, whose choice fills the name, optionally the location, and the stamp.
void FileNameLookup(PackageRecord& record) {
  const std::string name = FieldValue(record.FileName, false);
  const FinderRequest request = ParseFinderRequest(name);
  if (!request.IsRequest) return;
  std::string path;
  std::string chosen;
  // A drive that cannot be used counts as a File Finder left without a choice.
  if (ChooseFinderDrive(request.Drive, path)) chosen = RunFileFinder(request.Filter, path);
  const uint8_t edit = Palette[PalFieldEdit];
  if (!chosen.empty()) {
    record.FileName = FieldText(chosen, FileNameWidth);
    PutText(19, 4, edit, record.FileName);
    if (AskYesNo("Update \"Where is it?\" field with path?")) {
      record.Location = FieldText(CutTo(path, LocationWidth), LocationWidth);
      PutText(19, 5, edit, record.Location);
    }
    // A date the catalogue cannot show (a negative stamp: beyond 2043, and the clamp beyond
    // 2107) is no date at all.
    DosSearchRec found;
    record.Stamp = DosFindFirst(path + chosen, AttrAnyFile, found) == DosOk
                       ? static_cast<int32_t>(found.time)
                       : 0;
    if (record.Stamp < 0) record.Stamp = 0;
    PutText(54, 4, edit, StampText(record.Stamp).substr(0, 8));
  } else {
    record.FileName = FieldText("", FileNameWidth);
    PutText(19, 4, edit, record.FileName);
    Form.FieldPosition = 1;
    Pane.FieldCursors[0] = 1;
  }
  ReturnHome();
}

void EditEntryFields(PackageRecord& record) {
  PushScreen();
  const uint8_t saved = Form.FieldPosition;
  ShowHelp("Use Tab or <CR> to move about,  ESC to end");
  const bool diskette = record.FromDiskette != 0;
  const int skip = diskette ? 1 : 0;
  const uint8_t count = diskette ? 9 : 10;
  BeginPane(count, Palette[PalFieldEdit]);
  ShowEntryFields(record, false);
  if (Form.FieldPosition < 1 || Form.FieldPosition > count) Form.FieldPosition = 1;
  do {
    const int entry = Form.FieldPosition + skip;
    const PaneField& f = PaneFields[entry];
    std::string& text = FieldOf(record, entry);
    Form.FieldPosition = EditField(text, f.Col, f.Row, f.Width, Form.FieldPosition, f.Pick);
    if (entry == 1) FileNameLookup(record);
  } while (Form.FieldPosition != FieldCancelled);
  Form.FieldPosition = saved;
  PopScreen();
  ShowEntryFields(record, true);
}

void ResetForm() {
  if (!Form.Altering) {
    ClearEntry(Config.NewEntry);
  } else {
    ReadEntry(Form.AlterRecord, Form.AlterNumber, false, Editors.Description, Editors.Hardware);
  }
  ShowEntryFields(Edited(), true);
  ShowDescriptionBox();
  ShowHardwareBox();
  Form.FieldPosition = 1;
}

void DrawFormButtons() {
  DrawButtonBar(std::span<ButtonSpec>(Form.FormButtons.data() + 1, FormButtonCount),
                Form.CurrentButton - 1);
}

// The form's buttons as a row: a button's column up to one past its label's end still counts
// for a click.
ChoiceRow FormButtonRow() {
  ChoiceRow row;
  row.count = FormButtonCount;
  row.backKeys = {KeyUp, KeyLeft};
  row.onKeys = {KeyDown, KeyTab, KeyRight};
  row.buttons = true;
  row.letter = [](int n) {
    return UpperChar(HotLetterOf(Form.FormButtons[static_cast<std::size_t>(n)].Label));
  };
  row.at = [](int col, int r) {
    for (int i = 1; i <= FormButtonCount; ++i) {
      const ButtonSpec& b = Form.FormButtons[static_cast<std::size_t>(i)];
      if (r == b.Row && col >= b.Col && col <= b.Col + static_cast<int>(b.Label.size())) return i;
    }
    return 0;
  };
  return row;
}

// Every Search List slot that holds the old number gets the stored entry's number and its key
// text for the Load Option in force.
void RenewSearchListSlots(int32_t oldNumber, int32_t newNumber) {
  const PackageRecord stored = ReadEntryRecord(newNumber, true);
  const std::string text = ListKey(stored, ListSearchList);
  for (int i = 1; i <= Slist.SearchListCount; ++i) {
    SearchListEntry& slot = Slist.SearchList[static_cast<std::size_t>(i)];
    if (slot.RecordNumber == oldNumber) slot = {newNumber, CutTo(text, SearchTextWidth)};
  }
}

// True when the form is to close.
bool Save(int32_t& result) {
  Form.CurrentButton = 6;
  PackageRecord& record = Edited();
  if (!CheckEntry(record)) return false;
  if (!AskYesNo(Form.Altering ? "Save altered program ?" : "Save new program ?")) return false;
  // The free space is looked at again: the disk may have filled since it was last measured.
  if (Catalogue().DiskSpaceOk)
    Catalogue().DiskSpaceOk = DosDiskFree(DriveNumber(Program.HomeDir)) > MinimumFreeSpace;
  // And the space this change can need, before anything changes: on a drive that cannot
  // give it the form stays as typed.
  if (!Catalogue().DiskSpaceOk || !RoomForEntry(record, Editors.Description, Editors.Hardware,
                                                Form.Altering ? Form.AlterNumber : 0)) {
    ShowMessage(MsgNoSpaceForPrograms);
    return false;
  }
  ShowWait("Updating Disk-Lore! ...");
  if (!Form.Altering) {
    result = AddEntry(record, Editors.Description, Editors.Hardware);
    FollowEntry(result);  // the current list stands on the new entry
    CloseWait(3);
    ResetForm();
    return false;
  }
  const bool listed = InSearchList(Form.AlterNumber);
  const bool tagged = IsTagged(Form.AlterNumber);
  // The Search List slots and the tag follow the entry in the same change.
  result = AlterEntry(Form.AlterNumber, record, Editors.Description, Editors.Hardware,
                      [&](int32_t oldNumber, int32_t newNumber) {
                        if (listed) RenewSearchListSlots(oldNumber, newNumber);
                        if (tagged) RenewTag(oldNumber, newNumber);
                      });
  // The current list stands on the altered entry again (the Search List slot has only now
  // got its new text).
  FollowEntry(result);
  Form.AlterNumber = result;
  CloseWait(3);
  ResetForm();
  return true;
}

// True when the form is to close.
bool PressButton(int button, int32_t& result) {
  switch (button) {
    case 1:
      OpenNotePad();
      break;
    case 2:
      if (AskYesNo(Form.FormButtons[2].Label + "?")) ResetForm();
      break;
    case 3:
      return Save(result);
    case 4:
      return true;
    case 5:
      EditEntryFields(Edited());
      break;
    case 6:
      EditBuffer(Editors.Description);
      ShowDescriptionBox();
      break;
    case 7:
      EditBuffer(Editors.Hardware);
      ShowHardwareBox();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace

void ClearEntry(PackageRecord& record) {
  record = BlankNewEntryRecord();
  ClearBuffer(Editors.Description);
  ClearBuffer(Editors.Hardware);
}

bool ValidDosFileName(const std::string& name) {
  static constexpr std::string_view Refused = "\"*+,/:;<=>?[\\]| ";
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  for (const std::string& part : {base, ext}) {
    for (char c : part) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 32 || u == 127 || Refused.find(c) != std::string_view::npos || c == '.') return false;
    }
  }
  return true;
}

bool CheckEntry(const PackageRecord& record) {
  if (Blank(record.PackageName)) {
    ShowMessage(MsgPackageNameBlank);
    return false;
  }
  if (Blank(record.FileName)) {
    ShowMessage(MsgFileNameBlank);
    return false;
  }
  // A name DOS would not take could never be found on a diskette (and a pattern left in the
  // field is no name at all).
  if (!ValidDosFileName(FieldValue(record.FileName, false))) {
    ShowMessage(MsgInvalidPathName);
    return false;
  }
  return true;
}

void DrawFormFrame() {
  const FrameSet& f = FrameChars[1];
  const uint8_t attr = Palette[PalFrame];
  SetWholeScreen();
  PutText(2, 9, attr, Repeat(f.horizontal, 78));
  const std::string bar(1, f.vertical);
  for (int row = 4; row <= 22; ++row) {
    PutText(1, row, attr, bar);
    PutText(80, row, attr, bar);
  }
  for (int row = 10; row <= 22; ++row) PutText(51, row, attr, bar);
  for (int row : {3, 9, 23}) {
    PutText(1, row, attr, std::string(1, f.teeRight));
    PutText(80, row, attr, std::string(1, f.teeLeft));
  }
  PutText(51, 9, attr, std::string(1, f.teeDown));
  PutText(51, 23, attr, std::string(1, f.teeUp));
}

void ShowEntryFields(const PackageRecord& record, bool normal) {
  const uint8_t value = Palette[normal ? PalFieldShown : PalFieldEdit];
  const uint8_t shown = Palette[PalFieldShown];
  const uint8_t label = Palette[PalFrame];
  PutText(5, 4, label, "   File Name: ");
  PutText(40, 4, label, "  Date Stamp: ");
  PutText(5, 5, label, "Where is it?: ");
  PutText(40, 5, label, "       Label: ");
  PutText(5, 6, label, "Package Name: ");
  PutText(5, 7, label, "    Category: ");
  PutText(19, 4, record.FromDiskette ? shown : value, record.FileName);
  PutText(54, 4, shown, StampText(record.Stamp).substr(0, 8));
  PutText(54, 5, value, record.LabelName);
  PutText(19, 5, value, record.Location);
  PutText(19, 6, value, record.PackageName);
  for (int i = 0; i < static_cast<int>(CategoryCount); ++i) {
    const PaneField& f = PaneFields[5 + i];
    PutText(f.Col, f.Row, value, record.Categories[static_cast<std::size_t>(i)]);
  }
}

namespace {
void ShowBox(const EditorBuffer& buffer, int col, std::size_t width) {
  for (int line = 1; line <= BoxLines; ++line) {
    const std::size_t i = static_cast<std::size_t>(line - 1);
    const std::string text = i < buffer.Lines.size() ? buffer.Lines[i] : std::string();
    PutText(col, 10 + line, Palette[PalFieldShown], PadTo(text, width));
  }
}
}  // namespace

void ShowDescriptionBox() { ShowBox(Editors.Description, 3, 47); }
void ShowHardwareBox() { ShowBox(Editors.Hardware, 53, 26); }

int32_t EntryForm(int32_t r, int32_t current) {
  PushScreen();
  ClearPromptLine();
  int32_t result = current;
  ResetEntryForm();
  Form.Altering = r != NewModeNumber;
  Form.AlterNumber = r;
  SetWholeScreen();
  ClearWindow();
  DrawMainFrame(1);
  DrawFormFrame();
  if (!Form.Altering) {
    ToFieldForm(Config.NewEntry);
    ShowEntryFields(Config.NewEntry, true);
    ShowTitle("Enter New Information");
  } else {
    Form.FormButtons[2].Label = " Clear Changes ";
    ResetForm();
    ShowTitle("Alter existing Program");
  }
  ShowDescriptionBox();
  ShowHardwareBox();
  const ChoiceRow bar = FormButtonRow();
  const auto draw = [] {
    DrawFormButtons();
    ShowHelp("Press D or H to explode text windows, F to enter File Name");
  };
  while (const int button = RunChoiceRow(bar, Form.CurrentButton, draw)) {
    DrawFormButtons();  // a button taken by its letter or a click is lit while it acts
    if (PressButton(button, result)) break;
  }
  PopScreen();
  return result;
}

void RunNewEntry() {
  ClearBuffer(Editors.Description);
  ClearBuffer(Editors.Hardware);
  LoadBufferFile(Editors.Description);
  LoadBufferFile(Editors.Hardware);
  Catalogue().CurrentRecord = EntryForm(0, Catalogue().CurrentRecord);
  // The texts of an entry not saved yet must not vanish unnoticed.
  if (SaveBufferFile(Editors.Description) != DosOk || SaveBufferFile(Editors.Hardware) != DosOk)
    ShowMessage(MsgWriteError);
  ClearBuffer(Editors.Description);
  ClearBuffer(Editors.Hardware);
}

}  // namespace disklore
