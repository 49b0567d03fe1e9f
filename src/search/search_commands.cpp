/*
 * Holds what the searches and the Search menu share for changing the Search List and telling the
 * user about it. The list itself lives in Slist: its slots, its count, its ON flag and the Load
 * Option that decides the key text. The code keeps one rule throughout, that the list is switched
 * ON only while its count is above zero. Each change of the flag is followed by
 * ShowSearchListFlag, so that the screen agrees with it.
 */
#include "search/search_commands.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/choice_row.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

bool AppendToSearchList(int32_t recordNumber, std::string_view text) {
  if (SearchListAppend(recordNumber, text)) return true;
  ShowMessage(MsgSearchListFull);
  return false;
}

namespace {

void ShowRows(std::span<const CompleteRow> rows) {
  int row = 1;
  // Padding each row to the full width overwrites whatever stood in those cells.
  for (const char* text : rows)
    PutText(2, row++, Palette[PalWindowText], PadTo(text, CompleteRowWidth));
}

}  // namespace

void ShowSearchComplete(uint8_t foundLeft, std::span<const CompleteRow> foundRows,
                        std::span<const CompleteRow> noneRows) {
  constexpr int HoldWaitMs = 50;
  // The count decides, not the number of matches: a search that matched entries but could store
  // none ends as if nothing was found.
  if (Slist.SearchListCount > 0) {
    Slist.SearchListOn = true;
    ShowSearchListFlag();
    OpenWindow({foundLeft, 11, static_cast<uint8_t>(foundLeft + 37), 22, 2, Palette[PalFrame],
                "Search Complete"});
    ShowRows(foundRows);
  } else {
    Slist.SearchListOn = false;
    ShowSearchListFlag();
    OpenWindow({38, 11, 75, 16, 2, Palette[PalFrame], "Search Complete"});
    ShowRows(noneRows);
  }
  ShowHelp("Search complete.   Press any to continue.");
  while (!WaitAnyInput()) WaitForInput(HoldWaitMs);
}

// ---- the Search menu and the other commands on the list -------------------------------

namespace {

constexpr char LoadOptionNames[4][13] = {"", "Package Name", "File Name", "Label Name"};
// Element 0 is a filler here and in the names, so choices 1..3 index both directly. Added to the
// window's left column 12, these offsets give screen columns 15, 32 and 46, where the ranges in
// LoadChoiceAt begin.
constexpr int LoadOptionColumn[4] = {0, 3, 20, 34};  // inside the window
constexpr int LoadWindowLeft = 12, LoadWindowTop = 4, LoadWindowRight = 65, LoadWindowBottom = 8;
constexpr int LoadChoiceRow = 6;  // on the screen

// The choice under a click on the choice row, 0 elsewhere.
int LoadChoiceAt(int col) {
  if (col >= 15 && col <= 31) return 1;
  if (col >= 32 && col <= 45) return 2;
  if (col >= 46 && col <= 57) return 3;
  return 0;
}

}  // namespace

void ToggleSearchList() {
  bool on = SelectChoice(Slist.SearchListOn,
                         Slist.SearchListOn ? "Search List is ON" : "Search List is OFF",
                         "Change to : ", "ON", "OFF");
  // OFF is set first, so choosing ON with an empty list leaves it OFF after the message.
  Slist.SearchListOn = false;
  if (on) {
    if (Slist.SearchListCount > 0)
      Slist.SearchListOn = true;
    else
      ShowMessage(MsgSearchListEmpty);
  }
  ShowSearchListFlag();
}

void ChooseLoadOption() {
  PushScreen();
  ShowHelp("Use left or right arrow for selection, <CR> to accept");
  OpenWindow({LoadWindowLeft, LoadWindowTop, LoadWindowRight, LoadWindowBottom, 2,
              Palette[PalChooser], "Please Select"});
  ChoiceRow row;
  row.count = 3;
  row.backKeys = {KeyLeft};
  row.onKeys = {KeyRight};
  row.letter = [](int n) { return LoadOptionNames[n][0]; };
  // Three kinds of answer: -1 outside the window, 0 inside it but not on a choice, and 1..3 for a
  // choice. A click at column 33 on row 6 gives 2.
  row.at = [](int col, int r) {
    if (col < LoadWindowLeft || col > LoadWindowRight || r < LoadWindowTop || r > LoadWindowBottom)
      return -1;
    return r == LoadChoiceRow ? LoadChoiceAt(col) : 0;
  };
  int lit = 1;  // whatever the option in force
  const bool accepted = RunChoiceRow(row, lit, [&lit] {
                          for (int i = 1; i <= 3; ++i)
                            DrawChoice(LoadOptionColumn[i], 2, LoadOptionNames[i], i == lit);
                        }) != 0;
  // Accepting the option already in force changes nothing and keeps the list.
  if (accepted && lit != Slist.LoadOption) {
    if (Slist.SearchListCount == 0) {
      // With no entries there is no text made under the old option, so no question is needed.
      Slist.LoadOption = uint8_t(lit);
    } else if (AskYesNo("Changing Load Option will erase current Search List.  Continue?")) {
      // The stored texts were built under the old option and would not match new ones, so the list
      // is switched OFF and emptied together with the change.
      Slist.LoadOption = uint8_t(lit);
      Slist.SearchListOn = false;
      ClearSearchList();
    }
  }
  PopScreen();
  ShowSearchListFlag();
}

void TagListToSearchList() {
  if (TagListEmpty()) {
    ShowMessage(MsgTagListEmpty);
    return;
  }
  if (!AskYesNo("Load Tag List onto Search List?")) return;
  // Cleared only after the Yes, so a refusal leaves the old list whole.
  ClearSearchList();
  // Gaps between tags are copied as they are; the count reaches the last tag that fits.
  const int fits = std::min<int>(TagListSize, Slist.SearchListCapacity);
  bool leftOut = false;
  for (int i = 1; i <= TagListSize; ++i) {
    if (i > fits) {
      // The loop runs on past the last slot just to learn whether a real tag was left behind; gaps
      // do not count. With 5 slots and tags at 1, 3 and 7, slots 1..5 are filled, the count is 3,
      // and tag 7 brings the full message.
      leftOut = leftOut || TagList[i].RecordNumber > 0;
      continue;
    }
    Slist.SearchList[i] = {TagList[i].RecordNumber, CutTo(TagList[i].Name, SearchTextWidth)};
    if (TagList[i].RecordNumber > 0) Slist.SearchListCount = uint16_t(i);
  }
  if (leftOut) ShowMessage(MsgSearchListFull);
  if (Slist.SearchListCount == 0) {
    // Nothing fitted: an empty list must not govern the Files commands.
    Slist.SearchListOn = false;
    ShowSearchListFlag();
    return;
  }
  Slist.SearchListOn = true;
  ShowSearchListFlag();
  ShowNote(9, "Tag List loaded onto Search List");
}

}  // namespace disklore
