/*
 * Keeps the selected entries in one vector with slots counted from 1, so it is one element longer
 * than the capacity. AllocateSearchList settles the capacity, SearchListAppend fills the slots,
 * and the walks move SearchListCurrent and hand back the slot it then stands on. Appending uses
 * that same variable, so a fill should begin with ClearSearchList, which brings current and count
 * together at 0; scans and removal go by the count.
 */
#include "data/search_list.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/memory_budget.h"
#include "platform/video.h"

namespace disklore {

std::vector<SearchListEntry> SearchList;
uint16_t SearchListCapacity = 0;
uint16_t SearchListCount = 0;
uint16_t SearchListCurrent = 0;
bool SearchListOn = false;
uint8_t LoadOption = ListFileNames;

namespace {

SearchListEntry FreeSlot() { return {0, Repeat(' ', SearchTextWidth)}; }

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
    // The smallest block that yields a list is 32,805 bytes: 2,805 / 55 = 51 slots. One byte less
    // gives 50, and nothing is booked.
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
  // Reached with no slots when the block exceeds the reserve but too few would fit. Element 0
  // alone is made, the capacity stays 0, and an append then stores nothing and returns false.
  if (SearchList.empty()) SearchList.assign(1, FreeSlot());
}

void ClearSearchList() {
  SearchList.assign(std::size_t(SearchListCapacity) + 1, FreeSlot());
  SearchListCurrent = 0;
  SearchListCount = 0;
}

bool SearchListAppend(int32_t recordNumber, std::string_view text) {
  // A vector shorter than the capacity demands, as before any set-up, is built first; otherwise
  // the store below could index past its end.
  if (SearchList.size() < std::size_t(SearchListCapacity) + 1) ClearSearchList();
  if (SearchListCurrent < SearchListCapacity) {
    ++SearchListCurrent;
    ++SearchListCount;
    SearchList[SearchListCurrent] = {recordNumber, CutTo(text, SearchTextWidth)};
  }
  // Judged after the store: with 1000 slots the 1000th entry is kept and the answer is already
  // false, so false does not mean that the entry was lost.
  return SearchListCurrent < SearchListCapacity;
}

bool InSearchList(int32_t recordNumber) {
  for (int i = 1; i <= SearchListCount; ++i)
    if (SearchList[i].RecordNumber == recordNumber) return true;
  return false;
}

void RemoveFromSearchList(int32_t recordNumber) {
  int found = 0;
  for (int i = 1; i <= SearchListCount; ++i)
    if (SearchList[i].RecordNumber == recordNumber) found = i;
  if (found == 0) return;  // nothing to take out: the count must not drop
  // With 5 entries and found = 2, slots 3..5 move to 2..4, slot 5 is freed and the count becomes
  // 4. When the last slot is the one found, nothing moves.
  for (int i = found; i < SearchListCount; ++i) SearchList[i] = SearchList[i + 1];
  SearchList[SearchListCount] = FreeSlot();
  --SearchListCount;
  // A current slot still within the count keeps its number, so if its own entry was removed it now
  // stands on the one that followed.
  if (SearchListCurrent > SearchListCount) SearchListCurrent = SearchListCount;
}

std::string SearchListFileText() {
  std::string out;
  for (int i = 1; i <= SearchListCount; ++i)
    out += NumberText(SearchList[i].RecordNumber, 7) + "  " + SearchList[i].Text + "\r\n";
  return out;
}

void SearchListStep(uint8_t direction, int32_t& recordNumber, std::string& text) {
  if (SearchListCount == 0) return ReturnEmpty(recordNumber, text);
  switch (direction) {
    case ListFirst:
      SearchListCurrent = 1;
      break;
    case ListNext:
      // Current 0, as a clear leaves it, also leads to slot 1.
      SearchListCurrent = SearchListCurrent >= SearchListCount ? 1 : SearchListCurrent + 1;
      break;
    case ListPrevious:
      SearchListCurrent = (SearchListCurrent <= 1 || SearchListCurrent > SearchListCount)
                              ? SearchListCount
                              : SearchListCurrent - 1;
      break;
    default:
      // Any other direction code rereads the current slot, after a position outside 1..count is
      // brought back to 1.
      if (SearchListCurrent < 1 || SearchListCurrent > SearchListCount) SearchListCurrent = 1;
      break;
  }
  ReturnSlot(recordNumber, text);
}

void SearchListPosition(std::string_view text, int32_t recordNumber) {
  // Cut the same way as in SearchListAppend, so a longer text still equals its stored form.
  std::string key = CutTo(text, SearchTextWidth);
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
  // There is no early exit below, so a later match replaces an earlier one.
  uint16_t found = 1;
  for (int i = 1; i <= SearchListCount; ++i)
    if (std::string_view(SearchList[i].Text).starts_with(prefix)) found = uint16_t(i);
  SearchListCurrent = found;
  ReturnSlot(recordNumber, text);
}

}  // namespace disklore
