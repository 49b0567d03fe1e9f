// The record search: the Create Search List dialog of the Search menu, its "Fill in the
// blank" dialogs, and the search that fills the Search List with the matching entries in
// package-name order.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace disklore {

constexpr int SearchCriteriaCount = 11;
constexpr std::size_t SearchCriterionWidth = 16;
constexpr int SearchItemCount = 10;  // nine kinds of criterion and the Tag List copy

using SearchCriteriaTable = std::array<std::string, SearchCriteriaCount + 1>;
// Every criterion 16 middle dots.
SearchCriteriaTable BlankSearchCriteria();

// What the Create Search List dialog keeps for the whole run.
struct SearchDialogState {
  // The criteria as last typed, in field form (blanks as middle dots, 16 characters):
  // [1..7] items 1-7, [8] [9] the two of Both Categories, [10] [11] the two of Either
  // Category. Element 0 is not used.
  SearchCriteriaTable SearchCriteria = BlankSearchCriteria();
  // The item the dialog opens on, 1..10; kept between uses.
  uint8_t SearchItemLit = 1;

  bool operator==(const SearchDialogState&) const = default;
};
extern SearchDialogState SearchDialog;

// As at start-up: every criterion 16 middle dots, item 1 highlighted.
void ResetSearchCriteria();

// The dialog. Returns the record number of Search List slot 1 when the list is ON after it
// (and makes that slot current), else r.
int32_t CreateSearchList(int32_t r);
// The search for the criteria of item 1..9: the Searching window with its counters, the
// Search List filled afresh, the Search Complete window; waits for a key or a click.
void RunRecordSearch(uint8_t item);
// The Search menu's "Search by ...": an empty catalogue is refused; the dialog starts from
// CurrentRecord and its result becomes CurrentRecord.
void SearchByCommand();

}  // namespace disklore
