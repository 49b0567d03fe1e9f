/*
 * Keeps the Search List in memory and moves a current position through it. Entries occupy slots 1
 * to SearchListCount; slot 0 is a spare, so position 0 can mean that none is chosen.
 * AllocateSearchList fixes the capacity from free memory, SearchListAppend fills the slots, and
 * the step and find functions set the position before handing out its entry.
 */
#include "data/search_list.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/memory_budget.h"
#include "platform/video.h"

namespace disklore {

SearchListState Slist;

void ResetSearchList() { Slist = SearchListState{}; }

namespace {

SearchListEntry FreeSlot() { return {0, Repeat(' ', SearchTextWidth)}; }

void ReturnSlot(int32_t& recordNumber, std::string& text) {
  recordNumber = Slist.SearchList[Slist.SearchListCurrent].RecordNumber;
  text = Slist.SearchList[Slist.SearchListCurrent].Text;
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
    int64_t n = (MaxAvail() - SearchListReserve) / SearchListEntrySize;
    if (n >= SearchListMinCapacity) {
      Slist.SearchListCapacity = uint16_t(std::min<int64_t>(n, SearchListMaxCapacity));
      int64_t bytes = int64_t(Slist.SearchListCapacity) * SearchListEntrySize;
      MemAllocate(bytes);
      // One slot more than the capacity, because entries count from 1.
      Slist.SearchList.assign(std::size_t(Slist.SearchListCapacity) + 1, FreeSlot());
      if (Program.DebugMode)
        ConsoleWriteLn("MList Record Size: " + std::to_string(Slist.SearchListCapacity) +
                       "   Mem Reqd: " + std::to_string(bytes));
    }
  }
  if (freeBlock <= SearchListReserve) {
    Slist.SearchListCapacity = 0;
    Slist.SearchListCount = 0;
    Slist.SearchListCurrent = 0;
    Slist.SearchListOn = false;
    Slist.SearchList.assign(1, FreeSlot());
    if (Program.DebugMode) ConsoleWriteLn("Not enough memory to load Search List");
  }
  // Still without slots when the free block exceeds the reserve but holds fewer than
  // SearchListMinCapacity entries; slot 0 must exist even then.
  if (Slist.SearchList.empty()) Slist.SearchList.assign(1, FreeSlot());
}

// The capacity stays, so the list can be filled again without booking memory anew.
void ClearSearchList() {
  Slist.SearchList.assign(std::size_t(Slist.SearchListCapacity) + 1, FreeSlot());
  Slist.SearchListCurrent = 0;
  Slist.SearchListCount = 0;
}

// Writes after the current position, so that must stand on the last entry, as it does after
// ClearSearchList and further appends. The result tells whether another entry fits: with capacity
// 3 the third call stores its entry and returns false, and a fourth stores nothing.
bool SearchListAppend(int32_t recordNumber, std::string_view text) {
  // Lays out the slots if they are not there yet; the write below would otherwise run past the
  // end.
  if (Slist.SearchList.size() < std::size_t(Slist.SearchListCapacity) + 1) ClearSearchList();
  if (Slist.SearchListCurrent < Slist.SearchListCapacity) {
    ++Slist.SearchListCurrent;
    ++Slist.SearchListCount;
    Slist.SearchList[Slist.SearchListCurrent] = {recordNumber, CutTo(text, SearchTextWidth)};
  }
  return Slist.SearchListCurrent < Slist.SearchListCapacity;
}

bool InSearchList(int32_t recordNumber) {
  for (int i = 1; i <= Slist.SearchListCount; ++i)
    if (Slist.SearchList[i].RecordNumber == recordNumber) return true;
  return false;
}

// Takes out one entry per call, the last one with that number. Removing slot 2 of 4 moves slots 3
// and 4 up and blanks slot 4. A position on slot 4 falls back to 3, while one on slot 2 now shows
// the following entry.
void RemoveFromSearchList(int32_t recordNumber) {
  int found = 0;
  for (int i = 1; i <= Slist.SearchListCount; ++i)
    if (Slist.SearchList[i].RecordNumber == recordNumber) found = i;
  if (found == 0) return;  // nothing to take out: the count must not drop
  for (int i = found; i < Slist.SearchListCount; ++i) Slist.SearchList[i] = Slist.SearchList[i + 1];
  Slist.SearchList[Slist.SearchListCount] = FreeSlot();
  --Slist.SearchListCount;
  if (Slist.SearchListCurrent > Slist.SearchListCount)
    Slist.SearchListCurrent = Slist.SearchListCount;
}

std::string SearchListFileText() {
  std::string out;
  for (int i = 1; i <= Slist.SearchListCount; ++i)
    out +=
        NumberText(Slist.SearchList[i].RecordNumber, 7) + "  " + Slist.SearchList[i].Text + "\r\n";
  return out;
}

// Next and previous wrap round: with 5 entries, next from 5 gives 1 and previous from 1, or from
// position 0, gives 5. Another direction rereads the current entry, going to the first if the
// position is out of range.
void SearchListStep(uint8_t direction, int32_t& recordNumber, std::string& text) {
  if (Slist.SearchListCount == 0) return ReturnEmpty(recordNumber, text);
  switch (direction) {
    case ListFirst:
      Slist.SearchListCurrent = 1;
      break;
    case ListNext:
      Slist.SearchListCurrent =
          Slist.SearchListCurrent >= Slist.SearchListCount ? 1 : Slist.SearchListCurrent + 1;
      break;
    case ListPrevious:
      Slist.SearchListCurrent =
          (Slist.SearchListCurrent <= 1 || Slist.SearchListCurrent > Slist.SearchListCount)
              ? Slist.SearchListCount
              : Slist.SearchListCurrent - 1;
      break;
    default:
      if (Slist.SearchListCurrent < 1 || Slist.SearchListCurrent > Slist.SearchListCount)
        Slist.SearchListCurrent = 1;
      break;
  }
  ReturnSlot(recordNumber, text);
}

void SearchListPosition(std::string_view text, int32_t recordNumber) {
  // Cut as SearchListAppend cuts, or a long text would never equal its stored form.
  std::string key = CutTo(text, SearchTextWidth);
  // Without a match the position goes to the last entry, or to 0 in an empty list. Among equal
  // entries the last wins, as the loop runs on.
  uint16_t found = Slist.SearchListCount;
  for (int i = 1; i <= Slist.SearchListCount; ++i)
    if (Slist.SearchList[i].RecordNumber == recordNumber && Slist.SearchList[i].Text == key)
      found = uint16_t(i);
  Slist.SearchListCurrent = found;
}

void SearchListFind(std::string_view prefix, int32_t& recordNumber, std::string& text) {
  if (Slist.SearchListCount == 0) {
    Slist.SearchListCurrent = 0;
    return ReturnEmpty(recordNumber, text);
  }
  // Without a match the first entry is returned. The loop does not stop at a hit, so the last
  // entry starting with prefix wins, and an empty prefix leads to the end of the list.
  uint16_t found = 1;
  for (int i = 1; i <= Slist.SearchListCount; ++i)
    if (std::string_view(Slist.SearchList[i].Text).starts_with(prefix)) found = uint16_t(i);
  Slist.SearchListCurrent = found;
  ReturnSlot(recordNumber, text);
}

}  // namespace disklore
