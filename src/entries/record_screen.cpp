#include "entries/record_screen.h"

#include <span>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "editor/text_editor.h"
#include "entries/entry_form.h"
#include "output/printing.h"
#include "screen/choice_row.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/tag_package.h"
#include "screen/widgets.h"
#include "screen/window_stack.h"
#include "store/package_store.h"

namespace disklore {

namespace {

// A button of the constant tables below: its label held as characters, not a pointer, so the
// tables are read-only data needing no relocation.
struct ButtonPlace {
  char Label[14];
  uint8_t Col, Row;
};
constexpr ButtonPlace ViewButtons[] = {
    {" NotePad ", 2, 2},    {" Forward ", 13, 2},    {" Backward ", 24, 2},
    {" Tag ", 36, 2},       {" UnTag ", 42, 2},      {" Print ", 51, 2},
    {" Main Menu ", 61, 2}, {" Description ", 3, 9}, {" Hardware ", 53, 9},
};
constexpr ButtonPlace RemoveButtons[] = {
    {" NotePad ", 2, 2}, {" Forward", 14, 2},    {" Backward", 26, 2},    {" Remove ", 39, 2},
    {" Print ", 50, 2},  {" Main Menu ", 61, 2}, {" Description ", 3, 9}, {" Hardware ", 53, 9},
};
constexpr ButtonPlace AlterButtons[] = {
    {" NotePad ", 2, 2}, {" Forward ", 13, 2},   {" Backward ", 24, 2},   {" Alterations ", 36, 2},
    {" Print ", 51, 2},  {" Main Menu ", 61, 2}, {" Description ", 3, 9}, {" Hardware ", 53, 9},
};

// The buttons of a mode, all drawn normal until one is lit.
std::vector<ButtonSpec> ModeButtons(uint8_t mode) {
  using Table = std::span<const ButtonPlace>;
  const Table table = mode == ViewMode     ? Table(ViewButtons)
                      : mode == RemoveMode ? Table(RemoveButtons)
                                           : Table(AlterButtons);
  std::vector<ButtonSpec> buttons;
  for (const ButtonPlace& b : table) buttons.push_back({b.Label, 1, b.Col, b.Row});
  return buttons;
}

// The list the walks use: the Search List behind ListKind 4, else the catalogue.
EntrySource WalkedList() {
  return CurrentList.ListKind == ListSearchList ? EntrySource::SearchList : EntrySource::Catalogue;
}

// One step of the walked list; 0 when it is empty. A Search List copied from the Tag List may
// hold free slots (record 0), which name no entry and are stepped over.
int32_t Step(uint8_t direction) {
  int32_t r = 0;
  std::string key;
  ListStep(direction, r, key);
  const uint8_t onward = direction == ListFirst ? ListNext : direction;
  for (int32_t left = EntryCount(WalkedList()); r <= 0 && left > 0; --left)
    ListStep(onward, r, key);
  return r;
}

void Refresh(int32_t r) {
  PackageRecord record;
  ReadEntry(record, r, true, Editors.Description, Editors.Hardware);
  ShowEntryFields(record, true);
  ShowDescriptionBox();
  ShowHardwareBox();
}

// Takes r off the Tag List and the Search List, removes it and moves r to the entry before
// the place it held, which still exists; 0 when the list walked is empty now.
void Removal(int32_t& r) {
  if (!AskYesNo("Remove this plant ?")) return;
  if (!RoomForRemoval(r)) {
    ShowMessage(MsgNoDiskSpace);
    return;
  }
  ShowWait("Updating Database ...");
  if (IsTagged(r)) UntagPackage(r);
  // The slot the walk comes back to: where the last copy of r stood, less the copies before it.
  int slot = 0, before = 0;
  for (int i = 1; i <= Slist.SearchListCount; ++i) {
    if (Slist.SearchList[static_cast<std::size_t>(i)].RecordNumber != r) continue;
    if (slot) ++before;
    slot = i;
  }
  while (InSearchList(r)) RemoveFromSearchList(r);
  const PackageRecord removed = ReadEntryRecord(r, true);
  RemoveEntry(r);
  // The current list moves to the entry that followed the removed one.
  PositionList(ListKey(removed, CurrentList.ListKind), r);
  if (slot && WalkedList() == EntrySource::SearchList)
    Slist.SearchListCurrent = static_cast<uint16_t>(slot - before);
  r = Step(ListPrevious);
  CloseWait(3);
  if (EntryCount(WalkedList()) > 0 && r > 0) Refresh(r);
}

// A record screen's buttons as a row of choices.
ChoiceRow RecordButtonRow(const std::vector<ButtonSpec>& buttons) {
  ChoiceRow bar;
  bar.count = static_cast<int>(buttons.size());
  bar.backKeys = {KeyShiftTab, KeyLeft};
  bar.onKeys = {KeyTab, KeyRight};
  bar.buttons = true;
  bar.letter = [&buttons](int n) {
    return UpperChar(HotLetterOf(buttons[static_cast<std::size_t>(n - 1)].Label));
  };
  bar.at = [&buttons](int col, int row) {
    return ButtonAt(std::span<const ButtonSpec>(buttons), col, row) + 1;
  };
  // The arrows and the page keys walk the list; a held button does nothing.
  bar.translate = [](KeyCode key) -> KeyCode {
    if (key == KeyHold) return 0;
    if (key == KeyUp || key == KeyPgUp) return 'B';
    if (key == KeyDown || key == KeyPgDn) return 'F';
    return key;
  };
  return bar;
}

}  // namespace

int32_t RecordScreen(int32_t r, uint8_t mode, bool& chosen, bool& finished) {
  // A current entry that is gone (the list emptied before) gives way to the list's first.
  if (r <= 0) r = Step(ListFirst);
  if (r <= 0) return r;
  PushScreen();
  SetWholeScreen();
  ClearWindow();
  DrawMainFrame(1);
  std::vector<ButtonSpec> buttons = ModeButtons(mode);
  int current = mode == ViewMode ? 6 : 5;
  ShowTitle(mode == ViewMode     ? "View Complete Record"
            : mode == RemoveMode ? "Select Record to Remove"
                                 : "Select Record to Alter");
  DrawFormFrame();
  ShowHelp("Press D or H to explode text windows");
  Refresh(r);
  const ChoiceRow bar = RecordButtonRow(buttons);
  const auto draw = [&] {
    PutText(71, 4, Palette[PalTagMark], IsTagged(r) ? " -Tagged-" : std::string(9, ' '));
    DrawButtonBar(std::span<ButtonSpec>(buttons), current - 1);
  };
  for (bool done = false; !done;) {
    if (!RunChoiceRow(bar, current, draw)) {
      finished = true;
      break;
    }
    DrawButtonBar(std::span<ButtonSpec>(buttons), current - 1);  // lit while it acts
    switch (const char hot = HotLetterOf(buttons[static_cast<std::size_t>(current - 1)].Label)) {
      case 'N':
        OpenNotePad();
        break;
      case 'F':
      case 'B':
        if (const int32_t n = Step(hot == 'F' ? ListNext : ListPrevious); n > 0) {
          r = n;
          Refresh(r);
        }
        break;
      case 'T':
        TagPackage(r);
        break;
      case 'U':
        UntagPackage(r);
        break;
      case 'R':
        Removal(r);
        break;
      case 'A':
        chosen = true;
        done = true;
        break;
      case 'P':
        PrintOnePackage(r);
        Refresh(r);  // printing may have loaded other texts into the buffers
        break;
      case 'M':
        if (mode == AlterMode) finished = true;
        done = true;
        break;
      case 'D':
        ViewBuffer(Editors.Description);
        break;
      case 'H':
        ViewBuffer(Editors.Hardware);
        break;
      default:
        break;
    }
    if (EntryCount(WalkedList()) == 0 || r <= 0) done = true;
  }
  PopScreen();
  return r;
}

namespace {

// While a Files command runs, the walks follow the Search List when it is on (it governs the
// Files menu then) and the catalogue otherwise; ListKind 4 with the list off would walk a
// list the menu did not count, so the package names stand in for it.
class FilesWalk {
 public:
  FilesWalk() : saved_(CurrentList.ListKind) {
    if (Slist.SearchListOn)
      CurrentList.ListKind = ListSearchList;
    else if (CurrentList.ListKind == ListSearchList)
      CurrentList.ListKind = ListPackageNames;
  }
  ~FilesWalk() { CurrentList.ListKind = saved_; }
  FilesWalk(const FilesWalk&) = delete;
  FilesWalk& operator=(const FilesWalk&) = delete;

 private:
  uint8_t saved_;
};

void RunRecordScreen(uint8_t mode) {
  FilesWalk walk;
  bool chosen = false, finished = false;
  Catalogue().CurrentRecord = RecordScreen(Catalogue().CurrentRecord, mode, chosen, finished);
}

}  // namespace

void RunViewEntries() { RunRecordScreen(ViewMode); }
void RunRemoveEntries() { RunRecordScreen(RemoveMode); }

void RunAlterEntries() {
  FilesWalk walk;
  bool finished = false;
  for (;;) {
    bool chosen = false;
    const int32_t r = RecordScreen(Catalogue().CurrentRecord, AlterMode, chosen, finished);
    if (r <= 0) break;
    Catalogue().CurrentRecord = r;
    if (chosen) Catalogue().CurrentRecord = EntryForm(r, Catalogue().CurrentRecord);
    if (finished || !chosen) break;
  }
}

}  // namespace disklore
