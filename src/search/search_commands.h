// The Search menu's commands on the Search List: Toggle On/Off, Load Option, the copy of the
// Tag List, and the append that says when the list is full.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace disklore {

// Stores (r, text cut to 50) after the current slot when there is room. When the last slot
// is taken (or there is none) it says "Search List is full" and returns false: the caller
// stops there.
bool AppendToSearchList(int32_t recordNumber, std::string_view text);
// Asks ON or OFF; ON only takes with entries in the list ("Search List is empty" otherwise).
void ToggleSearchList();
// Which key text new entries carry. Changing it while the list holds entries asks first,
// and on Yes empties the list and switches it OFF.
void ChooseLoadOption();
// After the question, the 20 Tag List slots into slots 1..20 (gaps copied as they are) and
// the list switched ON. A list with fewer than 20 slots takes what fits and says it is full.
void TagListToSearchList();

// A line of the Search Complete window, at most 34 characters (padded with blanks).
constexpr std::size_t CompleteRowWidth = 34;
using CompleteRow = char[CompleteRowWidth + 1];
// The end of a search: the Search List ON with what was found (the Search Complete window
// at foundLeft with foundRows) or OFF (noneRows), then a wait for a key or a click.
void ShowSearchComplete(uint8_t foundLeft, std::span<const CompleteRow> foundRows,
                        std::span<const CompleteRow> noneRows);

}  // namespace disklore
