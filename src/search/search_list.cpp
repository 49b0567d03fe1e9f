/*
 * Keeps the Search List in memory and offers the commands that fill, browse and export it. Slots
 * are numbered from 1 and element 0 holds no entry, so a count or current slot of 0 means none.
 * AllocateSearchList fixes the capacity from the free memory; the list then changes only within
 * it. Filling starts with ClearSearchList, after which AppendToSearchList or TagListToSearchList
 * puts entries in, and the step, position and find functions move SearchListCurrent among them.
 */
#include "search/search_list.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "lists/tag_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/video.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "shell/run_state.h"

namespace disklore {

// Holds SearchListCapacity + 1 elements, because element 0 is spare.
std::vector<SearchListEntry> SearchList;
uint16_t SearchListCapacity = 0;
// The highest slot in use. Slots up to it may be gaps with record number 0 after a Tag List copy.
uint16_t SearchListCount = 0;
uint16_t SearchListCurrent = 0;
bool SearchListOn = false;
// Runs from 1 to 3 and matches the index into LoadOptionNames, so the start value is File Name.
uint8_t LoadOption = 2;

namespace {

SearchListEntry FreeSlot() { return {0, Repeat(' ', SearchTextWidth)}; }

// Reads the slot without a check: the caller must first bring SearchListCurrent into
// 1..SearchListCount.
void ReturnSlot(int32_t& recordNumber, std::string& text) {
  recordNumber = SearchList[SearchListCurrent].RecordNumber;
  text = SearchList[SearchListCurrent].Text;
}

void ReturnEmpty(int32_t& recordNumber, std::string& text) {
  recordNumber = 0;
  text = "EMPTY";
}

}  // namespace

void AllocateSearchList() {
  // Judged on the block as it was before the list took its share: a list that leaves
  // exactly the reserve must not be booked and then thrown away.
  const int64_t freeBlock = MaxAvail();
  if (freeBlock > SearchListReserve) {
    // The division rounds down, so the slots booked never eat into the reserve. The cap at
    // SearchListMaxCapacity comes before the cast to 16 bits.
    int64_t n = (MaxAvail() - SearchListReserve) / SearchListEntrySize;
    if (n >= SearchListMinCapacity) {
      SearchListCapacity = uint16_t(std::min<int64_t>(n, SearchListMaxCapacity));
      int64_t bytes = int64_t(SearchListCapacity) * SearchListEntrySize;
      MemAllocate(bytes);
      SearchList.assign(std::size_t(SearchListCapacity) + 1, FreeSlot());
      if (DebugMode)
        ConsoleWriteLn("MList Record Size: " + std::to_string(SearchListCapacity) +
                       "   Mem Reqd: " + std::to_string(bytes));
    }
  }
  if (freeBlock <= SearchListReserve) {
    SearchListCapacity = 0;
    SearchListCount = 0;
    SearchListCurrent = 0;
    SearchListOn = false;
    SearchList.assign(1, FreeSlot());
    if (DebugMode) ConsoleWriteLn("Not enough memory to load Search List");
  }
  // Reached with an empty vector when memory is above the reserve but too small for
  // SearchListMinCapacity slots: nothing was booked, yet element 0 must exist.
  if (SearchList.empty()) SearchList.assign(1, FreeSlot());
}

// Leaves SearchListOn as it is, so a caller that empties the list for good has to switch it OFF
// itself.
void ClearSearchList() {
  SearchList.assign(std::size_t(SearchListCapacity) + 1, FreeSlot());
  SearchListCurrent = 0;
  SearchListCount = 0;
}

// False means that no further entry fits, not that this one was lost. With capacity 3, the first
// two calls return true; the third stores its entry, shows the message and returns false. A fourth
// would store nothing and return false again.
bool AppendToSearchList(int32_t recordNumber, std::string_view text) {
  if (SearchList.size() < std::size_t(SearchListCapacity) + 1) ClearSearchList();
  if (SearchListCurrent < SearchListCapacity) {
    // The new entry goes after the current slot, which is the end of the list only while current
    // and count are equal, as they are after ClearSearchList.
    ++SearchListCurrent;
    ++SearchListCount;
    SearchList[SearchListCurrent] = {recordNumber, CutTo(text, SearchTextWidth)};
  }
  if (SearchListCurrent < SearchListCapacity) return true;
  ShowMessage(3);
  return false;
}

bool InSearchList(int32_t recordNumber) {
  for (int i = 1; i <= SearchListCount; ++i)
    if (SearchList[i].RecordNumber == recordNumber) return true;
  return false;
}

// If a record is listed more than once, the last of its slots goes. With 4 entries and the match
// in slot 2, slots 3 and 4 move down to 2 and 3, slot 4 is freed and the count becomes 3.
void RemoveFromSearchList(int32_t recordNumber) {
  int found = 0;
  for (int i = 1; i <= SearchListCount; ++i)
    if (SearchList[i].RecordNumber == recordNumber) found = i;
  if (found == 0) return;  // nothing to take out: the count must not drop
  for (int i = found; i < SearchListCount; ++i) SearchList[i] = SearchList[i + 1];
  // Uses the old count, so it has to come before the decrement.
  SearchList[SearchListCount] = FreeSlot();
  --SearchListCount;
  // Keeps the current slot within the list; taking out the only entry leaves it at 0.
  if (SearchListCurrent > SearchListCount) SearchListCurrent = SearchListCount;
}

// ---- the Search menu and the other commands on the list -------------------------------

namespace {

const char* const LoadOptionNames[4] = {"", "Package Name", "File Name", "Label Name"};
constexpr int LoadOptionColumn[4] = {0, 3, 20, 34};  // inside the window
constexpr int LoadWindowLeft = 12, LoadWindowTop = 4, LoadWindowRight = 65, LoadWindowBottom = 8;
constexpr int LoadChoiceRow = 6;  // on the screen

void DrawLoadChoices(int lit) {
  for (int i = 1; i <= 3; ++i) {
    std::string name = LoadOptionNames[i];
    if (i == lit)
      PutText(LoadOptionColumn[i], 2, Palette[24], " \xAE " + name + " \xAF ");
    else
      PutText(LoadOptionColumn[i], 2, Palette[25], "   " + name + "   ");
  }
}

// The choice under a click on the choice row, 0 elsewhere.
int LoadChoiceAt(int col) {
  // Screen columns, while LoadOptionColumn counts inside the window: 12 + 3 is 15, 12 + 20 is 32
  // and 12 + 34 is 46.
  if (col >= 15 && col <= 31) return 1;
  if (col >= 32 && col <= 45) return 2;
  if (col >= 46 && col <= 57) return 3;
  return 0;
}

}  // namespace

void ToggleSearchList() {
  bool on = SelectChoice(SearchListOn, SearchListOn ? "Search List is ON" : "Search List is OFF",
                         "Change to : ", "ON", "OFF");
  SearchListOn = false;
  if (on) {
    if (SearchListCount > 0)
      SearchListOn = true;
    else
      ShowMessage(1);
  }
  ShowSearchListFlag();
}

void ChooseLoadOption() {
  PushScreen();
  ShowHelp("Use left or right arrow for selection, <CR> to accept");
  OpenWindow({LoadWindowLeft, LoadWindowTop, LoadWindowRight, LoadWindowBottom, 2, Palette[23],
              "Please Select"});
  int lit = 1;  // whatever the option in force
  for (;;) {
    DrawLoadChoices(lit);
    KeyCode key = static_cast<KeyCode>(UpperChar(static_cast<char>(ReadKeyCode())));
    if (key == KeyClick) {
      bool inside = MouseCol >= LoadWindowLeft && MouseCol <= LoadWindowRight &&
                    MouseRow >= LoadWindowTop && MouseRow <= LoadWindowBottom;
      int at = MouseRow == LoadChoiceRow ? LoadChoiceAt(MouseCol) : 0;
      if (!inside) {
        key = KeyEsc;
      } else if (at != 0) {
        // The test needs the old mark: only a click on the choice already lit accepts it, while a
        // click on another moves the mark there.
        if (at == lit) key = KeyEnter;
        lit = at;
      }
    }
    if (key == 'P') lit = 1;
    if (key == 'F') lit = 2;
    if (key == 'L') lit = 3;
    if (key == KeyLeft) lit = lit == 1 ? 3 : lit - 1;
    if (key == KeyRight) lit = lit == 3 ? 1 : lit + 1;
    if (key == KeyEsc) break;
    if (key == KeyEnter) {
      if (lit != LoadOption) {
        if (SearchListCount == 0) {
          LoadOption = uint8_t(lit);
        } else if (AskYesNo("Changing Load Option will erase current Search List.  Continue?")) {
          LoadOption = uint8_t(lit);
          SearchListOn = false;
          ClearSearchList();
        }
      }
      break;
    }
  }
  PopScreen();
  ShowSearchListFlag();
}

void TagListToSearchList() {
  if (TagListEmpty()) {
    ShowMessage(5);
    return;
  }
  if (!AskYesNo("Load Tag List onto Search List?")) return;
  ClearSearchList();
  // Gaps between tags are copied as they are; the count reaches the last tag that fits.
  const int fits = std::min<int>(TagListSize, SearchListCapacity);
  bool leftOut = false;
  // Runs over all Tag List slots even when fewer fit, because the rest must still be checked for
  // tags that are left out.
  for (int i = 1; i <= TagListSize; ++i) {
    if (i > fits) {
      leftOut = leftOut || TagList[i].RecordNumber > 0;
      continue;
    }
    SearchList[i] = {TagList[i].RecordNumber, CutTo(TagList[i].Name, SearchTextWidth)};
    if (TagList[i].RecordNumber > 0) SearchListCount = uint16_t(i);
  }
  if (leftOut) ShowMessage(3);
  if (SearchListCount == 0) {
    // Nothing fitted: an empty list must not govern the Files commands.
    SearchListOn = false;
    ShowSearchListFlag();
    return;
  }
  SearchListOn = true;
  ShowSearchListFlag();
  ShowNote(9, "Tag List loaded onto Search List");
}

// One line for each slot up to the count, gaps included with record number 0. An empty list gives
// an empty text.
std::string SearchListFileText() {
  std::string out;
  for (int i = 1; i <= SearchListCount; ++i)
    out += NumberText(SearchList[i].RecordNumber, 7) + "  " + SearchList[i].Text + "\r\n";
  return out;
}

void ExportSearchList() {
  std::string text = SearchListFileText();
  ShowWait("Writing Search List to SLIST.DTA ...");
  IoStatus = DosWriteFileAtomic(HomeFile("SLIST.DTA"), text);
  // The wait window goes before a failure is reported, so the message does not appear beneath it.
  CloseWait(3);
  if (IoStatus != 0) ShowMessage(26);
}

// Next and previous go round: with 3 entries, next from slot 3 gives 1 and previous from slot 1
// gives 3. Any other direction stays on the current slot, or goes to 1 if that is out of range. An
// empty list returns record 0 and "EMPTY".
void SearchListStep(uint8_t direction, int32_t& recordNumber, std::string& text) {
  if (SearchListCount == 0) return ReturnEmpty(recordNumber, text);
  switch (direction) {
    case ListFirst:
      SearchListCurrent = 1;
      break;
    case ListNext:
      SearchListCurrent = SearchListCurrent >= SearchListCount ? 1 : SearchListCurrent + 1;
      break;
    case ListPrevious:
      SearchListCurrent = (SearchListCurrent <= 1 || SearchListCurrent > SearchListCount)
                              ? SearchListCount
                              : SearchListCurrent - 1;
      break;
    default:
      if (SearchListCurrent < 1 || SearchListCurrent > SearchListCount) SearchListCurrent = 1;
      break;
  }
  ReturnSlot(recordNumber, text);
}

void SearchListPosition(std::string_view text, int32_t recordNumber) {
  // Stored texts were cut to the same width, so a longer text could not match without this.
  std::string key = CutTo(text, SearchTextWidth);
  // Without a match the last entry becomes current, or 0 in an empty list. Record number and text
  // must both agree, and the last such slot wins.
  uint16_t found = SearchListCount;
  for (int i = 1; i <= SearchListCount; ++i)
    if (SearchList[i].RecordNumber == recordNumber && SearchList[i].Text == key)
      found = uint16_t(i);
  SearchListCurrent = found;
}

void SearchListFind(std::string_view prefix, int32_t& recordNumber, std::string& text) {
  if (SearchListCount == 0) {
    SearchListCurrent = 0;
    return ReturnEmpty(recordNumber, text);
  }
  // Slot 1 is the answer when nothing matches. The loop does not stop at a match, so the last one
  // counts: with AB, AC, B the prefix A gives slot 2, and an empty prefix gives the last slot.
  uint16_t found = 1;
  for (int i = 1; i <= SearchListCount; ++i)
    if (std::string_view(SearchList[i].Text).starts_with(prefix)) found = uint16_t(i);
  SearchListCurrent = found;
  ReturnSlot(recordNumber, text);
}

}  // namespace disklore
