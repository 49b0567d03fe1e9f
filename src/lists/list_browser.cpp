#include "lists/list_browser.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/editor_buffers.h"
#include "data/package_record.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "editor/text_editor.h"
#include "lists/tag_commands.h"
#include "screen/choice_row.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/hot_keys.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/search_export.h"
#include "screen/window_stack.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {

ListBrowserState Browsing;

void ResetListBrowser() { Browsing = ListBrowserState{}; }

namespace {

constexpr KeyCode KeyAltW = ExtendedKeyCode(ScanAltW);

enum Button {
  NotePadButton = 1,
  ForwardButton,
  BackwardButton,
  TagButton,
  UntagButton,
  ViewButton,
  MainMenuButton
};
static_assert(ForwardButton == 2, "the record's CurrentButton starts on Forward");

// Screen geometry of the page: line i is on row i + PageTopRow, its prefix at PrefixColumn.
constexpr int PageTopRow = 4;
constexpr int PrefixColumn = 8;

// The list whose layout the page takes: the Search List looks like the list of LoadOption.
uint8_t LayoutKind() {
  return CurrentList.ListKind == ListSearchList ? Slist.LoadOption : CurrentList.ListKind;
}

const char* ListTitle() {
  switch (LayoutKind()) {
    case ListPackageNames:
      return "List of Package Names";
    case ListLabelNames:
      return "List of Label Names";
    default:
      return "List of File Names";
  }
}

void DrawHeadings() {
  const uint8_t attr = Palette[PalFrame];
  switch (LayoutKind()) {
    case ListPackageNames:
      PutText(16, 4, attr, " Package Name ");
      break;
    case ListLabelNames:
      PutText(16, 4, attr, " Label Name ");
      PutText(38, 4, attr, " File Name ");
      PutText(52, 4, attr, " Time Stamp ");
      break;
    default:
      PutText(16, 4, attr, " File Name ");
      PutText(30, 4, attr, " Label Name ");
      PutText(52, 4, attr, " Time Stamp ");
      break;
  }
}

// Row texts are padded to the width of the layout, so a shorter text never leaves the tail
// of an earlier one on the screen.
std::size_t RowWidth() { return LayoutKind() == 1 ? ListKeyLength : ListKeyLength + 2; }

// The page from the top entry on; the list already stands on the top entry.
void FillPage() {
  Browsing.Page[1] = {1, Browsing.TopRecord, Browsing.TopKey, Browsing.TopKey};
  for (int i = 2; i <= Browsing.LineCount; ++i) {
    PageRow& row = Browsing.Page[std::size_t(i)];
    row = {};
    ListStep(ListNext, row.RecordNumber, row.Key);
    row.RowText = row.Key;
  }
  for (int i = 1; i <= Browsing.LineCount; ++i)
    KeyDisplayText(Browsing.Page[std::size_t(i)].RowText, CurrentList.ListKind);
}

// The top of the page moved n entries on or back; the page filled from there.
void StepTop(uint8_t direction, int n) {
  PositionList(Browsing.TopKey, Browsing.TopRecord);
  for (int i = 0; i < n; ++i) ListStep(direction, Browsing.TopRecord, Browsing.TopKey);
  FillPage();
}

// One line (n = 1) or one page (n = the line count). Both lists wrap, so neither move ever
// stops at an end.
void Move(bool down, int n) {
  if (n == 1 && Browsing.LineCount > 1) {
    int& cursor = Browsing.CursorLine;
    if (!down && cursor == 1) {
      if (Browsing.Count <= Browsing.LineCount)
        cursor = Browsing.LineCount;
      else
        StepTop(ListPrevious, 1);
    } else if (down && cursor == Browsing.LineCount) {
      if (Browsing.Count > Browsing.LineCount)
        StepTop(ListNext, 1);
      else
        cursor = 1;
    } else {
      cursor += down ? 1 : -1;
    }
    return;
  }
  StepTop(down ? ListNext : ListPrevious, n);
}

void QuickSearch(std::string_view prefix) {
  PositionPrefix(CutTo(prefix, SearchTextLength), Browsing.TopRecord, Browsing.TopKey);
  FillPage();
  Browsing.CursorLine = 1;
}

bool QuickSearchKey(KeyCode key) {
  return key == '!' || key == '#' || key == '$' || key == '@' || (key >= '0' && key <= '9') ||
         (key >= 'A' && key <= 'Z');
}

// Buttons 1..7 of the bar, without the unused element 0.
std::span<ButtonSpec> Buttons() { return std::span<ButtonSpec>(Browsing.ButtonBar).subspan(1); }

// What a click or a held button at the pointer means: a button's hot letter (rows 3 and 4
// above the page scroll back, the rows below it scroll on), or 0 after moving the cursor to
// a page line or for a place that means nothing.
char HitTest(KeyCode key) {
  const int col = Mouse.MouseCol, row = Mouse.MouseRow;
  if (col >= 5 && col <= 75 && row >= 3) {
    if (row <= 4) return 'B';
    if (row <= Browsing.LineCount + PageTopRow) {
      Browsing.CursorLine = row - PageTopRow;
      return 0;
    }
    return 'F';
  }
  if (key == KeyClick) {
    const int i = ButtonAt(Buttons(), col, row);
    if (i >= 0) return HotLetterOf(Buttons()[std::size_t(i)].Label);
  }
  return 0;
}

void DrawButtons() { DrawButtonBar(Buttons(), Browsing.CurrentButton - 1); }

void DrawPage() {
  for (int i = 1; i <= Browsing.LineCount; ++i) {
    PageRow& row = Browsing.Page[std::size_t(i)];
    row.Mark = i == Browsing.CursorLine ? 0 : 1;
    const bool cursor = row.Mark == 0;
    const bool tagged = IsTagged(row.RecordNumber);
    const char* prefix =
        tagged ? (cursor ? " Yes<--> " : " Yes     ") : (cursor ? "     --> " : "         ");
    PutText(PrefixColumn, i + PageTopRow, Palette[cursor ? PalListCursor : PalListLine],
            prefix + PadTo(row.RowText, RowWidth()));
  }
}

// The "Enter Search String" dialog; afterwards the quick search for the text in force, even
// when the dialog was cancelled (the earlier text is searched again).
void AskSearchText() {
  PushScreen();
  OpenWindow({17, 11, 46, 15, 1, Palette[PalFieldWindow], "Enter Search String"});
  BeginPane(1, Palette[PalField]);
  PutText(4, 2, Palette[PalField], " ");
  std::string field = FieldText(Browsing.SearchText, int(SearchTextLength));
  uint8_t result = 0;
  do {
    result = EditField(field, 5, 2, uint8_t(SearchTextLength), 1, PickNone);
  } while (result != FieldAccepted && result != FieldCancelled);
  if (result == FieldAccepted) {
    std::string value = FieldValue(field, false);
    if (!value.empty()) value[0] = UpperChar(value[0]);
    Browsing.SearchText = CutTo(value, SearchTextLength);
  }
  PopScreen();
  // The start-up text of blanks is no search text: cancelling the first dialog stays put.
  if (!TrimRight(Browsing.SearchText).empty()) QuickSearch(Browsing.SearchText);
}

// The first entry of the page. An entry that is not in the list (a Search List that does
// not hold it, or a number that names no entry) gives way to one the list does hold.
void StartOn(int32_t r) {
  if (CurrentList.ListKind == ListSearchList) {
    int slot = 1;
    for (int i = 1; i <= Slist.SearchListCount; ++i)
      if (Slist.SearchList[std::size_t(i)].RecordNumber == r) slot = i;
    Browsing.TopRecord = Slist.SearchList[std::size_t(slot)].RecordNumber;
    Browsing.TopKey = Slist.SearchList[std::size_t(slot)].Text;
    SearchListPosition(Browsing.TopKey, Browsing.TopRecord);
    return;
  }
  if (r <= 0 || r >= RecordCount(Catalogue().PackageFile)) {
    ListStep(ListFirst, Browsing.TopRecord, Browsing.TopKey);
    return;
  }
  const PackageRecord record = ReadEntryRecord(r, true);
  const std::string key = CutTo(ListKey(record, CurrentList.ListKind), ListKeyLength);
  PositionList(key, r);
  // Back and on again names the entry the list now stands on: r itself, or the entry after
  // where r would be.
  int32_t at = 0;
  std::string atKey;
  ListStep(ListPrevious, at, atKey);
  ListStep(ListNext, at, atKey);
  Browsing.TopRecord = at;
  Browsing.TopKey = atKey;
}

void ActOnButton(int button) {
  const int32_t r = Browsing.Page[std::size_t(Browsing.CursorLine)].RecordNumber;
  switch (button) {
    case NotePadButton:
      RunHotKeyAction(HotKeyAction::NotePad);
      break;
    case ForwardButton:
      Move(true, 1);
      break;
    case BackwardButton:
      Move(false, 1);
      break;
    case TagButton:
      TagPackage(r);
      break;
    case UntagButton:
      UntagPackage(r);
      break;
    case ViewButton:
      ShowEntrySummary(r);
      break;
    default:
      break;
  }
}

int32_t Browse(uint8_t kind, int32_t r) {
  CurrentList.ListKind = kind;
  return ListBrowser(r);
}

// The browser's buttons as a row of choices.
ChoiceRow BrowserButtonRow() {
  ChoiceRow bar;
  bar.count = ButtonCount;
  bar.backKeys = {KeyShiftTab, KeyLeft};
  bar.onKeys = {KeyTab, KeyRight};
  bar.buttons = true;
  bar.letter = [](int n) { return HotLetterOf(Browsing.ButtonBar[std::size_t(n)].Label); };
  bar.at = [](int, int) { return 0; };  // clicks come through HitTest as letters
  // The pointer and the arrows become the buttons' hot letters, typed in lower case.
  bar.translate = [](KeyCode key) -> KeyCode {
    if (key == KeyClick || key == KeyHold) return KeyCode(HitTest(key) + 32);
    if (key == KeyUp) return 'b';
    if (key == KeyDown) return 'f';
    return key;
  };
  // Capitals and digits search; the page keys move a whole page.
  bar.ownKey = [](KeyCode key) {
    if (key == KeyPgDn || key == KeyPgUp) {
      const bool down = key == KeyPgDn;
      Browsing.CurrentButton = down ? ForwardButton : BackwardButton;
      Move(down, Browsing.LineCount);
    } else if (key == '?') {
      AskSearchText();
    } else if (QuickSearchKey(key)) {
      QuickSearch(std::string(1, char(key)));
    } else if (key == KeyAltW) {
      if (CurrentList.ListKind == ListSearchList && AskYesNo("Export Search List?"))
        ExportSearchList();
    } else {
      return false;
    }
    return true;
  };
  return bar;
}

}  // namespace

int32_t ListBrowser(int32_t r) {
  // Each opening starts the page afresh; the search text and the bar last for the run.
  ListBrowserState fresh;
  fresh.SearchText = std::move(Browsing.SearchText);
  fresh.ButtonBar = std::move(Browsing.ButtonBar);
  Browsing = std::move(fresh);
  Browsing.Count = EntryCount(CurrentList.ListKind == ListSearchList ? EntrySource::SearchList
                                                                     : EntrySource::Catalogue);
  if (Browsing.Count <= 0) {
    ShowMessage(CurrentList.ListKind == ListSearchList ? MsgSearchListEmpty : MsgDatabaseEmpty);
    return r;
  }
  PushScreen();
  PutTextAbs(10, 2, 0, Repeat(' ', 71));
  OpenWindow({5, 4, 75, 22, 2, Palette[PalFrame], "Tag"});
  PutTextAbs(55, 22, Palette[PalFrame], " Count: " + std::to_string(Browsing.Count) + " ");
  DrawMainFrame(1);
  ShowTitle(ListTitle());
  DrawHeadings();
  Browsing.CurrentButton = ForwardButton;
  ShowHelp(" Quick Search:  Shift + Letter  -or-  \"?\" ");
  Browsing.LineCount = std::min<int32_t>(Browsing.Count, PageLines);
  Browsing.CursorLine = 1;
  StartOn(r);
  FillPage();

  const ChoiceRow bar = BrowserButtonRow();
  const auto draw = [] {
    DrawButtons();
    DrawPage();
  };
  while (const int button = RunChoiceRow(bar, Browsing.CurrentButton, draw)) {
    if (button == MainMenuButton) break;
    ActOnButton(button);
  }

  // The list is left on the cursor line's entry, by its raw key: the row text is laid out
  // for the screen and no longer equals the key.
  const PageRow& line = Browsing.Page[std::size_t(Browsing.CursorLine)];
  PositionList(line.Key, line.RecordNumber);
  PopScreen();
  return line.RecordNumber;
}

void ShowEntrySummary(int32_t r) {
  // A line may name no entry (a gap of a Tag List copy, or a Tag file of another catalogue):
  // reading it would end the program as a damaged catalogue, so there is nothing to show.
  if (r < 1 || r >= RecordCount(Catalogue().PackageFile)) return;
  PushScreen();
  SetWindow(1, 1, ScreenCols, 22);
  SetClearAttr(Palette[PalSummary]);
  ClearWindow();
  SetClearAttr(0);  // as every pop-up leaves it, so later clears are not in this colour
  SetWholeScreen();

  const FrameSet& f = FrameChars[2];
  const uint8_t frame = Palette[PalSummary];
  const std::string across = Repeat(f.horizontal, 78);
  PutText(1, 1, frame, f.topLeft + across + f.topRight);
  PutText(1, 7, frame, f.teeRight + across + f.teeLeft);
  PutText(1, 22, frame, f.bottomLeft + across + f.bottomRight);
  for (int row = 2; row <= 21; ++row) {
    if (row == 7) continue;
    PutText(1, row, frame, std::string(1, f.vertical));
    PutText(80, row, frame, std::string(1, f.vertical));
    if (row >= 8) PutText(51, row, frame, std::string(1, f.vertical));
  }
  PutText(51, 7, frame, std::string(1, f.teeDown));
  PutText(51, 22, frame, std::string(1, f.teeUp));

  ShowHelp("Press D or H to expand text window, ESC to Quit");
  PackageRecord record;
  ReadEntry(record, r, true, Editors.Description, Editors.Hardware);

  const uint8_t value = Palette[PalSummaryValue];
  PutText(5, 2, Palette[PalSummary], "   File Name: ");
  PutText(19, 2, value, record.FileName);
  PutText(40, 2, Palette[PalFrame], "  Date Stamp: ");
  PutText(54, 2, value, StampText(record.Stamp).substr(0, 8));
  PutText(5, 3, Palette[PalSummary], "Where is it?: ");
  PutText(19, 3, value, record.Location);
  PutText(40, 3, Palette[PalFrame], "       Label: ");
  PutText(54, 3, value, record.LabelName);
  PutText(5, 4, Palette[PalSummary], "Package Name: ");
  PutText(19, 4, value, record.PackageName);
  PutText(5, 5, Palette[PalSummary], "    Category: ");
  constexpr int CategoryColumns[3] = {19, 38, 56};
  for (std::size_t i = 0; i < CategoryCount; ++i)
    PutText(CategoryColumns[i % 3], int(5 + i / 3), value, record.Categories[i]);

  for (int line = 1; line <= 14; ++line) {
    auto lineOf = [line](const EditorBuffer& buffer, std::size_t width) {
      return std::size_t(line) <= buffer.Lines.size()
                 ? CutTo(buffer.Lines[std::size_t(line - 1)], width)
                 : std::string(width, ' ');
    };
    PutText(3, line + 7, Palette[PalFieldShown], lineOf(Editors.Description, 47));
    PutText(53, line + 7, Palette[PalFieldShown], lineOf(Editors.Hardware, 26));
  }

  PutText(3, 7, Palette[PalSummary], " Description ");
  PutText(3, 7, Palette[PalLabel], " D");
  PutText(53, 7, Palette[PalSummary], " Hardware ");
  PutText(53, 7, Palette[PalLabel], " H");

  for (;;) {
    KeyCode key = KeyCode(UpperChar(char(ReadKeyCode())));
    if (key == KeyClick) {
      if (Mouse.MouseRow == 7 && Mouse.MouseCol >= 3 && Mouse.MouseCol <= 16)
        key = 'D';
      else if (Mouse.MouseRow == 7 && Mouse.MouseCol >= 53 && Mouse.MouseCol <= 66)
        key = 'H';
      else
        break;
    }
    if (key == 'D') ViewBuffer(Editors.Description);
    if (key == 'H') ViewBuffer(Editors.Hardware);
    if (key == KeyEsc) break;
  }
  PopScreen();
}

void BrowsePackageNames() { Catalogue().CurrentRecord = Browse(1, Catalogue().CurrentRecord); }
void BrowseFileNames() { Catalogue().CurrentRecord = Browse(2, Catalogue().CurrentRecord); }
void BrowseLabelNames() { Catalogue().CurrentRecord = Browse(3, Catalogue().CurrentRecord); }

void BrowseSearchList() {
  if (Slist.SearchListCount == 0) {
    ShowMessage(MsgSearchListEmpty);
    return;
  }
  Catalogue().CurrentRecord = Browse(4, Catalogue().CurrentRecord);
}

}  // namespace disklore
