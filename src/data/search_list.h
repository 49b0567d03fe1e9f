// The Search List: entries selected by the searches, walked instead of a catalogue list
// while it governs. One block of at most 1000 slots booked once at start-up; every
// operation is a linear scan of the slots in use. Also the text of the export to SLIST.DTA
// (one line per slot: record number right-aligned in 7 columns, two blanks, the 50-character
// text, CR LF; no header, no trailer); the commands on the list are in search/.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/list_direction.h"
#include "data/list_kinds.h"

namespace disklore {

constexpr int64_t SearchListEntrySize = 55;  // bytes booked per slot
constexpr uint16_t SearchListMaxCapacity = 1000;
constexpr uint16_t SearchListMinCapacity = 51;  // fewer slots are not worth having
constexpr int64_t SearchListReserve = 30000;    // left to the rest of the program
constexpr std::size_t SearchTextWidth = 50;

struct SearchListEntry {
  int32_t RecordNumber = 0;  // 0 in a free slot
  std::string Text;          // key text of the entry, 50 characters; 50 blanks when free

  bool operator==(const SearchListEntry&) const = default;
};

// The Search List as the program holds it; one per process, put back as it is before
// start-up (no slots booked, empty, not governing, File Names) by ResetSearchList.
struct SearchListState {
  // Slots 1..SearchListCapacity; element 0 is not used.
  std::vector<SearchListEntry> SearchList;
  uint16_t SearchListCapacity = 0;     // 0, or 51..1000
  uint16_t SearchListCount = 0;        // slots 1..count are in use
  uint16_t SearchListCurrent = 0;      // slot the walks stand on; appends go after it
  bool SearchListOn = false;           // the Search List governs the current list
  uint8_t LoadOption = ListFileNames;  // the key the slots hold: 1 Package Name, 2 File Name,
                                       // 3 Label Name

  bool operator==(const SearchListState&) const = default;
};
extern SearchListState Slist;

void ResetSearchList();

// Once at start-up: as many slots as leave 30,000 bytes of the largest free block, at most
// 1000; none at all when fewer than 51 would fit. DEBUG lines on the console.
void AllocateSearchList();
// Every slot free, count and current 0. SearchListOn and LoadOption are left alone.
void ClearSearchList();
// Stores (r, text cut to 50) after the current slot when there is room. False when the last
// slot is taken (or there is none): the caller says so and stops there.
bool SearchListAppend(int32_t recordNumber, std::string_view text);
bool InSearchList(int32_t recordNumber);
// Takes the last slot holding the record number out, closing the gap.
void RemoveFromSearchList(int32_t recordNumber);

// The lines ExportSearchList writes.
std::string SearchListFileText();

// ---- the walks the catalogue's list operations use while the Search List governs ---------
// First, Next (after the count comes 1) or Previous (before 1 comes the count); the result
// is the slot then current. An empty list gives record number 0 and "EMPTY".
void SearchListStep(uint8_t direction, int32_t& recordNumber, std::string& text);
// Current := the last slot holding exactly this text and record number; the count when
// there is none.
void SearchListPosition(std::string_view text, int32_t recordNumber);
// Current := the last slot whose text begins with prefix (exact, case-sensitive), slot 1
// when none does; the result is that slot. An empty list gives 0 and "EMPTY".
void SearchListFind(std::string_view prefix, int32_t& recordNumber, std::string& text);

}  // namespace disklore
