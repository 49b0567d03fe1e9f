// The list browser: the full-screen, scrolling list of the catalogue in package-name,
// file-name or label order, or of the Search List, 17 lines at a time, with tag marks, quick
// search (Shift + letter, or "?" for a typed text) and a bar of seven buttons. Also the
// one-screen summary of an entry behind its View button, and the Listing menu's commands.
//
// Which list it shows is ListKind (declared with the current list in screen/current_list.h);
// for the Search List (4) title, headings and row layout follow LoadOption. The browser keeps
// only one page of the list, so every key costs at most one positioning and a page of steps
// whatever the size of the catalogue.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "screen/current_list.h"
#include "screen/widgets.h"

namespace disklore {

constexpr std::size_t SearchTextLength = 20;
constexpr int PageLines = 17;
constexpr int ButtonCount = 7;

// One line of the page.
struct PageRow {
  uint8_t Mark = 1;  // 0 on the cursor line
  int32_t RecordNumber = 0;
  std::string Key;      // the raw list key, to find the entry again
  std::string RowText;  // the key laid out under the headings
};

// What the browser keeps between keys and between openings. Only one browser is open at a
// time; a View or NotePad inside it does not open another. ResetListBrowser puts it back as it
// is before start-up.
struct ListBrowserState {
  // Last text accepted in the "Enter Search String" dialog; 20 blanks at start-up.
  std::string SearchText = std::string(SearchTextLength, ' ');
  // The browser's buttons 1..7 (element 0 unused): NotePad, Forward, Backward, Tag, UnTag,
  // View, Main Menu. Drawing the bar lights one of them.
  std::array<ButtonSpec, ButtonCount + 1> ButtonBar = {{
      {},
      {" NotePad ", 1, 2, 2},
      {" Forward ", 1, 14, 2},
      {" Backward ", 1, 26, 2},
      {" Tag ", 1, 39, 2},
      {" UnTag ", 1, 48, 2},
      {" View ", 1, 58, 2},
      {" Main Menu ", 1, 67, 2},
  }};
  std::array<PageRow, PageLines + 1> Page;  // lines 1..LineCount
  std::string TopKey;
  int32_t TopRecord = 0;
  int32_t Count = 0;
  int LineCount = 0;
  int CursorLine = 1;
  int CurrentButton = 2;  // Forward
};
extern ListBrowserState Browsing;

void ResetListBrowser();

// Browses the list ListKind names, starting with entry r on the top line, and returns the
// entry of the cursor line; the list's walking position is left on that entry.
int32_t ListBrowser(int32_t r);
// The summary of entry r: fields, the first lines of both texts; D and H open the texts.
void ShowEntrySummary(int32_t r);

// The Listing menu's first four items: set ListKind, browse from CurrentRecord and keep the
// entry the browser ends on. The Search List item refuses an empty list.
void BrowsePackageNames();
void BrowseFileNames();
void BrowseLabelNames();
void BrowseSearchList();

}  // namespace disklore
