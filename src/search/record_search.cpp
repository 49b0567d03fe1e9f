/*
 * Carries a catalogue search from the menu to its result. SearchByCommand hands the current record
 * to CreateSearchList, whose dialog picks an item and passes its number to RunItem. That number
 * then selects the label, the stored criteria and the kind of request, until RunRecordSearch scans
 * the catalogue and fills the Search List. No outcome is returned along the way: it is left in
 * Slist, and CreateSearchList looks there after the item has run to decide which record becomes
 * current. SearchDialog outlives each use, so the criteria and the highlighted item are still
 * there next time.
 */
#include "search/record_search.h"

#include <span>

#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/list_kinds.h"
#include "data/search_list.h"
#include "data/search_match.h"
#include "platform/keyboard.h"
#include "screen/choice_row.h"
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
#include "search/search_commands.h"
#include "store/entry_scan.h"
#include "store/package_store.h"

namespace disklore {

SearchCriteriaTable BlankSearchCriteria() {
  SearchCriteriaTable criteria;
  for (std::string& c : criteria) c = Repeat(MiddleDot, SearchCriterionWidth);
  return criteria;
}

SearchDialogState SearchDialog;

namespace {

constexpr int HoldWaitMs = 50;

// The dialog's window, its items at column 2, rows 1..10 inside it.
constexpr int ItemsLeft = 12, ItemsTop = 4, ItemsRight = 32, ItemsBottom = 15;
// As characters, not pointers: read-only data needing no relocation.
constexpr char ItemLabels[SearchItemCount][18] = {
    " Package Name    ", " File Name       ", " Label           ", " Where is it?    ",
    " Description     ", " Hardware        ", " Category        ", " Both Categories ",
    " Either Category ", " Tag List        "};
constexpr uint8_t TagListItem = 10;

// The fill-in windows: "[ OK ]" on screen row 20, columns 27..32 of the one-field window.
constexpr int OkRow = 20, OkLeft = 27, OkRight = 32;

constexpr int ProgressWidth = 6;

std::array<ButtonSpec, SearchItemCount> ItemButtons() {
  std::array<ButtonSpec, SearchItemCount> items;
  // Item n is drawn on row n inside the window. The click test in CreateSearchList turns a screen
  // row back into an item by the same rule, so the two must change together.
  for (int i = 0; i < SearchItemCount; ++i)
    items[std::size_t(i)] = {ItemLabels[i], 1, 2, uint8_t(i + 1)};
  return items;
}

// The first of the criteria an item uses (8 and 9 use two).
int CriterionIndex(uint8_t item) { return item == 9 ? 10 : item; }

// Items 8 and 9 take two neighbouring criteria: item 8 reads elements 8 and 9, item 9 reads 10 and
// 11. Every other item reads the single element with its own number.
SearchRequest RequestFor(uint8_t item) {
  const int at = CriterionIndex(item);
  if (item == 8 || item == 9)
    return MakeSearchRequest(item, SearchDialog.SearchCriteria[at],
                             SearchDialog.SearchCriteria[at + 1]);
  return MakeSearchRequest(item, SearchDialog.SearchCriteria[at]);
}

// Items 1-7: true when accepted.
bool FillInOneField(uint8_t item) {
  OpenWindow({10, 16, 34, 20, 2, Palette[PalFrame], "Fill in the blank"});
  // Positions here count from the window's corner at column 10, row 16, so column 17, row 4 is
  // screen column 27, row 20. OkLeft and OkRow hold that screen position for the click test below;
  // move the window and they must follow.
  if (Mouse.MousePresent) PutText(17, 4, Palette[PalFrame], "[ OK ]");
  BeginPane(1, Palette[PalField]);
  // A reference into SearchDialog, not a copy: the field is edited in the same table that
  // RequestFor reads when the search starts.
  std::string& criterion = SearchDialog.SearchCriteria[CriterionIndex(item)];
  PutText(4, 2, Palette[PalField], " ");
  PutText(5, 2, Palette[PalField], criterion);
  const uint8_t result = EditField(criterion, 5, 2, SearchCriterionWidth, 1,
                                   item == SearchByCategory ? PickCategory : PickNone);
  if (result == FieldAccepted) return true;
  // Esc or a click: a click (or Esc) with the pointer on "[ OK ]" accepts.
  return Mouse.MousePresent && Mouse.MouseRow == OkRow && Mouse.MouseCol >= OkLeft &&
         Mouse.MouseCol <= OkRight;
}

// Items 8 and 9: always accepted.
void FillInTwoFields(uint8_t item) {
  OpenWindow({10, 16, 48, 22, 2, Palette[PalFrame], "Fill in the blank"});
  if (Mouse.MousePresent) PutText(31, 6, Palette[PalFrame], "[ OK ]");
  BeginPane(2, Palette[PalField]);
  PutText(4, 2, Palette[PalWindowText], "1st Category : ");
  PutText(4, 4, Palette[PalWindowText], "2nd Category : ");
  const int at = CriterionIndex(item);
  // The two fields stand on rows 2 and 4, and the edit loop below has to use the same rows.
  for (int f = 0; f < 2; ++f) {
    PutText(19, 2 + 2 * f, Palette[PalField], " ");
    PutText(20, 2 + 2 * f, Palette[PalField], SearchDialog.SearchCriteria[at + f]);
  }
  uint8_t field = 1;
  for (;;) {
    // Fields are numbered from 1, so field 1 of item 9 is element 10 + 1 - 1 = 10 and field 2 is
    // element 11.
    uint8_t next = EditField(SearchDialog.SearchCriteria[at + field - 1], 20, field == 1 ? 2 : 4,
                             SearchCriterionWidth, field, PickCategory);
    // A result of 1 or 2 names the field to edit next. Any other result, a cancel included, ends
    // the entry, and RunItem goes on to its question.
    if (next != 1 && next != 2) break;
    field = next;
  }
}

// The Tag List copy leaves early because it asks its own question and needs neither criteria nor a
// scan. For the others nothing in the lists changes until the criteria are accepted and the
// question is answered Yes.
void RunItem(uint8_t item) {
  if (item == TagListItem) {
    TagListToSearchList();
    return;
  }
  bool accepted = true;
  if (item <= SearchByCategory)
    accepted = FillInOneField(item);
  else
    FillInTwoFields(item);
  if (!accepted || !AskYesNo("Start Searching Programs ?")) return;
  // Package names become the current list and the Search List stops governing before the scan, so
  // an empty catalogue also leaves the list OFF.
  CurrentList.ListKind = ListPackageNames;
  Slist.SearchListOn = false;
  if (EntryCount(EntrySource::Catalogue) > 0)
    RunRecordSearch(item);
  else
    ShowEmptyMessage();
}

void ShowCounters(int32_t searched, int32_t selected) {
  PutNumberRel(24, 2, ProgressWidth, Palette[PalWindowText], searched);
  PutNumberRel(24, 4, ProgressWidth, Palette[PalWindowText], selected);
}

}  // namespace

void ResetSearchCriteria() { SearchDialog = SearchDialogState{}; }

void RunRecordSearch(uint8_t item) {
  ShowHelp("Press any key to stop...");
  OpenWindow({38, 4, 75, 10, 2, Palette[PalFrame], "Searching"});
  PutText(5, 2, Palette[PalWindowText], " Records searched: ");
  PutText(5, 4, Palette[PalWindowText], " Records selected: ");
  ClearSearchList();
  Slist.SearchListOn = false;
  // Must be set before the scan: the progress callback returns this flag, and a false value left
  // by an earlier interruption would end the new search at its first report.
  KeyReader.ContinueFlag = true;
  ShowCounters(0, 0);

  // The counters move and a key is looked for every few hundred entries, so a key stops
  // even a search of a million entries at once.
  const SearchProgress progress = [](int32_t searched, int32_t selected) {
    ShowCounters(searched, selected);
    CheckInterrupt();
    return KeyReader.ContinueFlag;
  };
  // The scan gets the list's capacity and, for each text editor, the smaller of its line count and
  // its capacity, so the capacity passed on never exceeds the lines that exist.
  const PackageListSearch found = ScanPackageList(
      RequestFor(item), Slist.SearchListCapacity,
      std::min<std::size_t>(Editors.Description.Lines.size(), Editors.Description.Capacity),
      std::min<std::size_t>(Editors.Hardware.Lines.size(), Editors.Hardware.Capacity), progress);
  for (int32_t r : found.Records) {
    // Each match is read again to build its key text, which follows the Load Option in force. That
    // is why ChooseLoadOption empties the list when the option changes.
    const PackageRecord record = ReadEntryRecord(r, true);
    // A refused append has already shown its message, so stopping here keeps it from appearing
    // once for every remaining match.
    if (!AppendToSearchList(r, ListKey(record, Slist.LoadOption))) break;
  }
  // A list without slots still says it is full when the first entry matched.
  if (Slist.SearchListCapacity == 0 && found.Selected > 0) AppendToSearchList(0, "");
  // The callback reports only at intervals, so the final totals are written once more after the
  // scan.
  ShowCounters(found.Searched, found.Selected);

  static constexpr CompleteRow foundRows[] = {"",
                                              "   The Search List is now ON      ",
                                              "",
                                              "  Use Listing/Search List to page ",
                                              "  though the selected program     ",
                                              "",
                                              "  Select On/Off to switch between ",
                                              "  the Search List and the normal  ",
                                              "  list of all Programs.           ",
                                              ""};
  static constexpr CompleteRow noneRows[] = {"", "     No Programs were found       ",
                                             "     matching your request.       ", ""};
  ShowSearchComplete(38, foundRows, noneRows);
}

int32_t CreateSearchList(int32_t r) {
  PushScreen();
  ShowTitle("Create Search List");
  OpenWindow({ItemsLeft, ItemsTop, ItemsRight, ItemsBottom, 1, Palette[PalFrame], ""});
  ShowSearchListFlag();
  // The highlighted item is used as an index below, so a value outside 1..10 is put back to the
  // first item.
  if (SearchDialog.SearchItemLit < 1 || SearchDialog.SearchItemLit > SearchItemCount)
    SearchDialog.SearchItemLit = 1;
  std::array<ButtonSpec, SearchItemCount> items = ItemButtons();
  for (bool done = false; !done;) {
    DrawButtonBar(items, SearchDialog.SearchItemLit - 1);
    ShowHelp("Use Cursor keys to move about, press <CR> to select");
    KeyCode key = static_cast<KeyCode>(UpperChar(static_cast<char>(ReadKeyCode())));
    // No new input yet: wait briefly and read again, without treating it as a key.
    if (key == KeyHold) {
      WaitForInput(HoldWaitMs);
      continue;
    }
    if (key == KeyClick) {
      // The bottom frame row is left out, so the rows that count are 4..14. Row 4 is the top frame
      // and does nothing; rows 5..14 are items 1..10.
      const bool inside = Mouse.MouseCol >= ItemsLeft && Mouse.MouseCol <= ItemsRight &&
                          Mouse.MouseRow >= ItemsTop && Mouse.MouseRow <= ItemsBottom - 1;
      key = 0;
      if (!inside) {
        key = KeyEsc;
      } else if (Mouse.MouseRow > ItemsTop) {
        const uint8_t at = uint8_t(Mouse.MouseRow - ItemsTop);
        // The first click on an item only highlights it and a second one runs it. With item 3 lit,
        // a click on row 9 lights item 5, and another click there acts as Enter.
        if (at == SearchDialog.SearchItemLit) key = KeyEnter;
        SearchDialog.SearchItemLit = at;
      }
    } else if (key >= 'A' && key <= 'Z') {
      // The letter is kept apart because key is cleared first: a letter that matches no label must
      // do nothing. A match both highlights the item and runs it.
      KeyCode letter = key;
      key = 0;
      for (int i = 0; i < SearchItemCount; ++i) {
        if (HotLetterOf(ItemLabels[i]) == char(letter)) {
          SearchDialog.SearchItemLit = uint8_t(i + 1);
          key = KeyEnter;
        }
      }
    }
    switch (key) {
      case KeyUp:
        SearchDialog.SearchItemLit =
            uint8_t(StepChoice(SearchDialog.SearchItemLit, SearchItemCount, -1));
        break;
      case KeyDown:
        SearchDialog.SearchItemLit =
            uint8_t(StepChoice(SearchDialog.SearchItemLit, SearchItemCount, 1));
        break;
      case KeyEnter:
        DrawButtonBar(items, SearchDialog.SearchItemLit - 1);
        RunItem(SearchDialog.SearchItemLit);
        // The dialog closes after one item, even when the user answered No or nothing was found.
        done = true;
        break;
      case KeyEsc:
        done = true;
        break;
      default:
        break;
    }
  }
  int32_t result = r;
  // Tests the state of the list, not what was done in the dialog, so a list that was already ON
  // also leads to its first slot after Esc.
  if (Slist.SearchListOn && Slist.SearchListCount > 0) {
    result = Slist.SearchList[1].RecordNumber;
    Slist.SearchListCurrent = 1;
  }
  PopScreen();
  return result;
}

void SearchByCommand() {
  // The search is over the catalogue, whichever list was shown last.
  if (EntryCount(EntrySource::Catalogue) <= 0) return ShowEmptyMessage();
  Catalogue().CurrentRecord = CreateSearchList(Catalogue().CurrentRecord);
}

}  // namespace disklore
