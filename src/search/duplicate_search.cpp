/*
 * Fills the Search List with the files whose name occurs more than once, in one walk round the
 * circular file name list. Each entry is compared with the one after it, so equal names must stand
 * next to each other in that order. The search replaces the previous Search List, and ends back at
 * the first entry, when the list is full or when ContinueFlag goes false.
 */
#include "search/duplicate_search.h"

#include <string>

#include "common/fixed_text.h"
#include "data/list_kinds.h"
#include "data/package_record.h"
#include "data/search_list.h"
#include "platform/keyboard.h"
#include "screen/current_list.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "search/search_commands.h"
#include "store/package_store.h"

namespace disklore {

namespace {

constexpr int ProgressWidth = 6;
// The counter moves and a key is looked for every this many files: often enough to stop at
// once, seldom enough that a walk of a million keys is not spent asking the terminal.
constexpr int32_t ProgressEvery = 256;

// Compares only the first FileNameWidth characters, so keys that differ further on still match; a
// shorter key is compared as far as it goes.
bool SameFileName(const std::string& a, const std::string& b) {
  return a.compare(0, FileNameWidth, b, 0, FileNameWidth) == 0;
}

}  // namespace

void FindDuplicateFiles() {
  PushScreen();
  ShowHelp("Press any key to stop...");
  OpenWindow({18, 4, 55, 10, 2, Palette[PalFrame], "Searching"});
  PutText(5, 2, Palette[PalWindowText], "Files searched: ");
  PutText(5, 4, Palette[PalWindowText], "Files selected: ");
  ClearSearchList();
  Slist.SearchListOn = false;
  bool equalPair = false;
  KeyReader.ContinueFlag = true;
  int32_t searched = 0;
  int32_t selected = 0;
  CurrentList.ListKind = ListFileNames;
  Slist.LoadOption = ListFileNames;

  int32_t current = 0;
  std::string currentKey;
  ListStep(ListFirst, current, currentKey);
  const int32_t first = current;
  PutNumberRel(21, 4, ProgressWidth, Palette[PalWindowText], selected);
  if (current > 0) {
    do {
      // Copies are needed because ListStep overwrites both variables, while the entry to be
      // appended is the one just left.
      const int32_t previous = current;
      const std::string previousKey = currentKey;
      ++searched;
      ListStep(ListNext, current, currentKey);
      // The walk of a single entry comes back to it: an entry is no duplicate of itself.
      bool take = false;
      // For names A, B, B, C the first B is taken because the next name is equal, and the second
      // because equalPair is still set when C differs. A run at the end of the list is closed by
      // the step back to the first entry.
      if (current != previous && SameFileName(previousKey, currentKey)) {
        equalPair = true;
        take = true;
      } else if (equalPair) {
        equalPair = false;  // the previous entry closes a run of equal names
        take = true;
      }
      if (take) {
        ++selected;
        PutNumberRel(21, 4, ProgressWidth, Palette[PalWindowText], selected);
        AppendToSearchList(previous, previousKey);
      }
      // True at 1, 257, 513 and so on, so the counter shows at once; the exact total is written
      // after the loop.
      if (searched % ProgressEvery == 1) {
        PutNumberRel(21, 2, ProgressWidth, Palette[PalWindowText], searched);
        CheckInterrupt();
      }
    } while (current != first && Slist.SearchListCount < Slist.SearchListCapacity &&
             KeyReader.ContinueFlag);
  }
  PutNumberRel(21, 2, ProgressWidth, Palette[PalWindowText], searched);

  static constexpr CompleteRow foundRows[] = {"",
                                              "   The Search List is now ON      ",
                                              "",
                                              "  Use Listing/Search List feature ",
                                              "  to scroll through the list.     ",
                                              "",
                                              "  Select On/Off to switch between ",
                                              "  the Search List and the normal  ",
                                              "  list of all Programs.           ",
                                              ""};
  static constexpr CompleteRow noneRows[] = {"", "     No items were found          ",
                                             "     matching your request.       ", ""};
  ShowSearchComplete(18, foundRows, noneRows);
  PopScreen();
}

void DuplicateFilesCommand() {
  // Returning before the search starts leaves an existing Search List as it was.
  if (EntryCount(EntrySource::Catalogue) <= 0) return ShowEmptyMessage();
  FindDuplicateFiles();
}

}  // namespace disklore
