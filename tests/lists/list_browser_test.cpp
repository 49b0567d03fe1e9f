// The list browser: its screen by list, line and page moves on the circular lists, quick
// search, the button bar with its hot letters, the mouse, Alt-W, leaving on the cursor line,
// and the entry summary.
#include <fstream>
#include <iterator>

#include "common/stamp_text.h"
#include "list_fixture.h"
#include "screen/dialogs.h"

namespace disklore::testing {
namespace {

// Attributes of the page and the buttons in colour.
constexpr uint8_t CursorAttr = 0x0E, LineAttr = 0x05, ButtonAttr = 0x03, ButtonHot = 0x07,
                  LitButton = 0x70, LitButtonHot = 0x74, FrameAttr = 0x02;

// These tests queue keys or clicks, run the browser until the script is used up, and then read the
// picture it left behind. The windows stay open for that reading, so a test that runs the browser
// repeatedly calls CloseAll before the next run. Page line n sits on screen row n + 4: the tag
// mark starts at column 8, the cursor prefix at column 13 and the row text at column 17.
class Browser : public ListScreens {
 protected:
  // The first characters of every page line's row text (column 17 on), top to bottom, for
  // the lines that hold text.
  static std::vector<std::string> Page(int width = 6) {
    // Rows 5 to 21 give at most 17 lines. The strings keep their padding, so they match Names and
    // NameRange only while Name yields exactly as many characters as the width asked for.
    std::vector<std::string> out;
    for (int row = 5; row <= 21; ++row) {
      std::string s = Text(17, row, width);
      // The first blank line ends the page, so a list shorter than 17 entries gives a shorter
      // vector, and a size mismatch shows up in the comparison.
      if (TrimRight(s).empty()) break;
      out.push_back(s);
    }
    return out;
  }
  // The page line the cursor prefix is on (0: none).
  static int CursorLine() {
    // The scan runs through all 17 lines without stopping at a match, so if two lines carried the
    // prefix the lower one would be returned.
    int found = 0;
    for (int line = 1; line <= 17; ++line)
      if (Text(13, line + 4, 4) == "--> ") found = line;
    return found;
  }
  static std::vector<std::string> Names(std::initializer_list<int> numbers) {
    std::vector<std::string> out;
    for (int i : numbers) out.push_back(Name(i));
    return out;
  }
  // Both ends are included: NameRange(18, 30) gives 13 names.
  static std::vector<std::string> NameRange(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(Name(i));
    return out;
  }
  // Takes the 1-based number of the button expected to be lit and checks all seven, so a second
  // lit button fails as well. Labels begin with a blank, which puts the hot letter at col + 1: for
  // " Forward " at column 14 the F is at 15.
  static void ExpectButtons(int current) {
    const std::vector<std::pair<int, std::string>> labels = {
        {2, " NotePad "}, {14, " Forward "}, {26, " Backward "}, {39, " Tag "},
        {48, " UnTag "},  {58, " View "},    {67, " Main Menu "}};
    for (int i = 1; i <= 7; ++i) {
      const auto& [col, label] = labels[std::size_t(i - 1)];
      bool lit = i == current;
      EXPECT_EQ(Text(col, 2, int(label.size())), label);
      EXPECT_EQ(Attr(col, 2), lit ? LitButton : ButtonAttr) << label;
      EXPECT_EQ(Attr(col + 1, 2), lit ? LitButtonHot : ButtonHot) << label;
    }
  }
};

// Writer falls in the middle of all three orders (Artist, Writer, Zapper; PAINT, WRITE, ZAP; ART,
// DOCS, TOOLS). A page that starts on it therefore shows Writer on row 5, Zapper on row 6 and,
// after wrapping, Artist on row 7.
TEST_F(Browser, ScreenTitleAndHeadingsFollowTheListOrTheLoadOption) {
  // Only this entry is given a stamp; the rows of the other two must show 16 blanks in the stamp
  // column.
  int32_t first = Add("Writer", "WRITE.EXE", "DOCS", 0x1E8E1000);
  Add("Artist", "PAINT.EXE", "ART");
  Add("Zapper", "ZAP.COM", "TOOLS");
  // Each heading pairs a screen column with its text. The topRow text belongs to the first entry
  // in list order and is looked for on row 7, where the wrapped page reaches it.
  struct Case {
    uint8_t kind, loadOption;
    const char* title;
    std::vector<std::pair<int, std::string>> headings;
    std::string topRow;  // the row text of the first page line
  };
  const std::string stamp = StampText(0x1E8E1000);
  const std::vector<Case> cases = {
      {1, 2, "List of Package Names", {{16, " Package Name "}}, PadTo("Artist", 50)},
      {2,
       2,
       "List of File Names",
       {{16, " File Name "}, {30, " Label Name "}, {52, " Time Stamp "}},
       PadTo("PAINT.EXE", 12) + "  " + PadTo("ART", 20) + "  " + std::string(16, ' ')},
      {3,
       1,
       "List of Label Names",
       {{16, " Label Name "}, {38, " File Name "}, {52, " Time Stamp "}},
       PadTo("ART", 20) + "  " + PadTo("PAINT.EXE", 12) + "  " + std::string(16, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CurrentList.ListKind = c.kind;
    Slist.LoadOption = c.loadOption;
    // No keys are queued, so the script ends as soon as the browser waits for input and the first
    // picture stays up.
    BrowseUntilScriptEnds(first);
    // The title is searched for within 40 columns, since its start shifts with its length; the
    // headings below are checked at fixed columns.
    EXPECT_NE(Text(21, 1, 40).find(std::string(" ") + c.title + " "), std::string::npos);
    for (const auto& [col, text] : c.headings) {
      EXPECT_EQ(Text(col, 4, int(text.size())), text);
      EXPECT_EQ(Attr(col, 4), FrameAttr);
    }
    EXPECT_EQ(Text(8, 4, 5), " Tag ");
    EXPECT_EQ(Text(55, 22, 10), " Count: 3 ");
    EXPECT_EQ(Ch(5, 4), 0xC9);
    EXPECT_EQ(Ch(75, 22), 0xBC);
    EXPECT_NE(ScriptedBackend::Row(24).find(" Quick Search:  Shift + Letter  -or-  \"?\" "),
              std::string::npos);
    ExpectButtons(2);
    // The page starts on the entry it was given, whatever its place in the list.
    const std::string top = c.kind == 1 ? PadTo("Writer", 50)
                            : c.kind == 2
                                ? PadTo("WRITE.EXE", 12) + "  " + PadTo("DOCS", 20) + "  " + stamp
                                : PadTo("DOCS", 20) + "  " + PadTo("WRITE.EXE", 12) + "  " + stamp;
    EXPECT_EQ(Text(8, 5, 9), "     --> ");
    EXPECT_EQ(Text(17, 5, int(top.size())), top);
    // Checked at column 8 and again at column 60, because the cursor colour runs from the tag mark
    // through the row text.
    EXPECT_EQ(Attr(8, 5), CursorAttr);
    EXPECT_EQ(Attr(60, 5), CursorAttr);
    // Circular: after the last entry the first one follows on the page.
    EXPECT_EQ(Text(17, 7, int(c.topRow.size())), c.topRow);
    EXPECT_EQ(Text(8, 6, 9), std::string(9, ' '));
    EXPECT_EQ(Attr(17, 6), LineAttr);
    EXPECT_EQ(Text(17, 8, 10), std::string(10, ' '));  // three lines only
    CloseAll();
  }

  // The Search List looks like the list of its Load Option.
  CurrentList.ListKind = 4;
  // Kind 4 takes its title and columns from LoadOption, so the text appended must be the key of
  // the same layout: option 3 goes with LabelKey. The count of 1 shows that the slots are counted
  // here, not the three catalogue entries.
  Slist.LoadOption = 3;
  ClearSearchList();
  PackageRecord record;
  ReadEntry(record, first, true, Editors.Description, Editors.Hardware);
  SearchListAppend(first, LabelKey(record));
  BrowseUntilScriptEnds(first);
  EXPECT_NE(Text(21, 1, 40).find(" List of Label Names "), std::string::npos);
  EXPECT_EQ(Text(38, 4, 11), " File Name ");
  EXPECT_EQ(Text(55, 22, 10), " Count: 1 ");
  EXPECT_EQ(Text(17, 5, 22), PadTo("DOCS", 20) + "  ");
}

// The page holds 17 lines and the list is a ring. With 30 entries, PgDn from a page starting at 1
// starts at 18, and another one at 18 + 17 - 30 = 5; PgUp from 1 starts at 1 - 17 + 30 = 14. When
// the whole list fits on the page, only the cursor moves.
TEST_F(Browser, LineAndPageMovesWrapAroundTheList) {
  struct Case {
    const char* what;
    int entries;
    Script keys;
    std::vector<std::string> page;  // the row texts from the top
    int cursor;
  };
  const std::vector<Case> cases = {
      {"one entry: Forward shows it again", 1, [](ScriptedBackend& b) { b.Keys("ff"); }, Names({1}),
       1},
      {"one entry: Backward and a page down too", 1,
       [](ScriptedBackend& b) { b.Keys("b").Extended(ScanPgDn); }, Names({1}), 1},
      {"ten: Up on line 1 goes to line 10", 10, [](ScriptedBackend& b) { b.Extended(ScanUp); },
       NameRange(1, 10), 10},
      {"ten: Down on line 10 goes to line 1", 10,
       [](ScriptedBackend& b) {
         for (int i = 0; i < 10; ++i) b.Extended(ScanDown);
       },
       NameRange(1, 10), 1},
      {"ten: a page never scrolls",
       10,
       [](ScriptedBackend& b) { b.Keys("ff").Extended(ScanPgDn); },
       {Name(1), Name(2), Name(3), Name(4), Name(5), Name(6), Name(7), Name(8), Name(9), Name(10)},
       3},
      {"thirty: Down on line 17 scrolls by one", 30,
       [](ScriptedBackend& b) {
         for (int i = 0; i < 17; ++i) b.Extended(ScanDown);
       },
       NameRange(2, 18), 17},
      {"thirty: Up on line 1 scrolls back past the start", 30,
       [](ScriptedBackend& b) { b.Extended(ScanUp); },
       [] {
         // One step back from entry 1 puts entry 30 on top; entries 1 to 16 fill the other 16
         // lines.
         auto v = Names({30});
         for (auto& n : NameRange(1, 16)) v.push_back(n);
         return v;
       }(),
       1},
      {"thirty: PgDn shows 18-30 then 1-4", 30,
       [](ScriptedBackend& b) { b.Keys("f").Extended(ScanPgDn); },
       [] {
         auto v = NameRange(18, 30);
         for (auto& n : NameRange(1, 4)) v.push_back(n);
         return v;
       }(),
       2},
      {"thirty: PgUp from the top shows 14-30", 30,
       [](ScriptedBackend& b) { b.Extended(ScanPgUp); }, NameRange(14, 30), 1},
      {"thirty: two pages down and two up come back", 30,
       [](ScriptedBackend& b) {
         b.Extended(ScanPgDn).Extended(ScanPgDn).Extended(ScanPgUp).Extended(ScanPgUp);
       },
       NameRange(1, 17), 1},
  };
  // Entries are added and never removed within this loop, so the order of the cases matters: one
  // with a smaller list placed after a larger one would run against too many entries.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases go by growing list size; the catalogue grows with them.
    AddNumbered(c.entries, EntryCount(EntrySource::Catalogue) + 1);
    int32_t r = 0;
    std::string key;
    ListStep(ListFirst, r, key);
    c.keys(backend);
    BrowseUntilScriptEnds(r);
    EXPECT_EQ(Page(), c.page) << ScriptedBackend::Dump();
    EXPECT_EQ(CursorLine(), c.cursor);
    CloseAll();
  }
}

// Each run starts afresh with Forward, button 2, lit. Tab and Right add one and wrap from 7 to 1,
// so six Tabs go 3, 4, 5, 6, 7, 1; Shift-Tab and two Lefts go 1, 7, 6.
TEST_F(Browser, PageKeysAndArrowsMakeTheirButtonCurrent) {
  AddNumbered(3);
  struct Case {
    const char* what;
    Script keys;
    int button;
  };
  const std::vector<Case> cases = {
      {"at first", [](ScriptedBackend&) {}, 2},
      {"PgUp", [](ScriptedBackend& b) { b.Extended(ScanPgUp); }, 3},
      {"PgUp then PgDn", [](ScriptedBackend& b) { b.Extended(ScanPgUp).Extended(ScanPgDn); }, 2},
      {"Tab and Right go on", [](ScriptedBackend& b) { b.Key(9).Extended(ScanRight); }, 4},
      {"after 7 comes 1", [](ScriptedBackend& b) { b.Keys("\t\t\t\t\t\t"); }, 1},
      {"Shift-Tab and Left go back, before 1 comes 7",
       [](ScriptedBackend& b) { b.Extended(ScanShiftTab).Extended(ScanLeft).Extended(ScanLeft); },
       6},
      {"a hot letter", [](ScriptedBackend& b) { b.Keys("u"); }, 5},
      {"a letter of no button", [](ScriptedBackend& b) { b.Keys("x"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.keys(backend);
    // Only the button bar is read afterwards, so it makes no difference which entry the page
    // starts on.
    BrowseUntilScriptEnds(Catalogue().CurrentRecord);
    ExpectButtons(c.button);
    CloseAll();
  }
}

TEST_F(Browser, QuickSearchByShiftLetterAndBySearchString) {
  for (const char* name : {"Alpha", "Beta", "Tango", "Tetris", "Word", "  Spaced"}) {
    Add(name, "X.EXE", "D");
  }
  // Package names start upper case, so "  Spaced" is stored with its blanks and sorts first.
  struct Case {
    const char* what;
    Script keys;
    std::string top;
    std::string searchText;  // SearchText afterwards
  };
  // Twenty blanks, the width of the input field, stand for no earlier search text. A search by
  // Shift + letter must leave them as they are.
  const std::string blanks(20, ' ');
  // The stored order is "  Spaced", Alpha, Beta, Tango, Tetris, Word. In the case with the earlier
  // text, "?wo" stores "Wo" and finds Word, "A" moves to Alpha, and Esc in the reopened dialog
  // searches for "Wo" again and returns to Word.
  const std::vector<Case> cases = {
      {"Shift + letter jumps to the first name at or after it",
       [](ScriptedBackend& b) { b.Keys("T"); }, "Tango", blanks},
      {"no name at or after Z: the first entry", [](ScriptedBackend& b) { b.Keys("Z"); },
       "  Spaced", blanks},
      {"typed text, first letter made upper case", [](ScriptedBackend& b) { b.Keys("?te\r"); },
       "Tetris", "Te"},
      {"leading blanks kept, trailing ones dropped",
       [](ScriptedBackend& b) { b.Keys("?  Sp  \r"); }, "  Spaced", "  Sp"},
      {"Esc searches the earlier text again", [](ScriptedBackend& b) { b.Keys("?wo\rA?").Key(27); },
       "Word", "Wo"},
      {"Esc with no earlier text stays put", [](ScriptedBackend& b) { b.Keys("B?").Key(27); },
       "Beta", blanks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The search text outlives a browser run, so without this reset the Esc cases would pick up
    // the text of the case before.
    Browsing.SearchText = blanks;
    c.keys(backend);
    int32_t r = 0;
    std::string key;
    ListStep(ListFirst, r, key);
    BrowseUntilScriptEnds(r);
    EXPECT_EQ(TrimRight(Text(17, 5, 20)), c.top) << ScriptedBackend::Dump();
    // A search puts its hit on the first page line with the cursor on it, rather than moving the
    // cursor down the page.
    EXPECT_EQ(CursorLine(), 1);
    EXPECT_EQ(Browsing.SearchText, c.searchText);
    CloseAll();
  }
}

// The script ends while the dialog waits for input, which leaves it on the screen. The earlier
// text is offered in a field of 20 characters: "Pk" and 18 fill characters.
TEST_F(Browser, SearchStringDialog) {
  AddNumbered(2);
  Browsing.SearchText = "Pk";
  backend.Keys("?");
  BrowseUntilScriptEnds(Catalogue().CurrentRecord);
  EXPECT_EQ(Text(20, 11, 21), " Enter Search String ");
  EXPECT_EQ(Ch(17, 11), 0xDA);  // single line
  EXPECT_EQ(Text(21, 13, 1), " ");
  EXPECT_EQ(Text(22, 13, 20), "Pk" + std::string(18, '\xFA'));
  EXPECT_EQ(Attr(21, 13), 0x70);
}

// Search List slots keep the order in which they were appended, so the search cannot rely on
// sorting. M matches slots 1 and 2 and takes Melon in slot 2; Q matches nothing and falls back to
// slot 1, Mango.
TEST_F(Browser, QuickSearchOnTheSearchListTakesTheLastSlotWithThePrefix) {
  std::vector<int32_t> r = AddNumbered(4);
  CurrentList.ListKind = 4;
  Slist.LoadOption = 1;
  SearchListAppend(r[0], PadTo("Mango", 50));
  SearchListAppend(r[1], PadTo("Melon", 50));
  SearchListAppend(r[2], PadTo("Apple", 50));
  SearchListAppend(r[3], PadTo("Cherry", 50));
  struct Case {
    const char* key;
    const char* top;
  };
  for (const Case& c : std::vector<Case>{{"M", "Melon"}, {"C", "Cherry"}, {"Q", "Mango"}}) {
    SCOPED_TRACE(c.key);
    backend.Keys(c.key);
    // The start is Apple, which none of the cases expects, so each result proves that the search
    // moved the page.
    BrowseUntilScriptEnds(r[2]);
    EXPECT_EQ(TrimRight(Text(17, 5, 10)), c.top);
    CloseAll();
  }
}

TEST_F(Browser, LowerCaseTTagsUpperCaseTJumps) {
  for (const char* name : {"Able", "Baker", "Tango"}) Add(name, "X.EXE", "D");
  int32_t r = 0;
  std::string key;
  ListStep(ListFirst, r, key);  // Able

  backend.Keys("t");
  BrowseUntilScriptEnds(r);
  EXPECT_TRUE(IsTagged(r));
  // Columns 8 to 16 hold the tag mark and the prefix together. On a tagged cursor line the arrow
  // gains a "<" at column 12, while columns 13 to 16 still read "--> ", which is what CursorLine
  // looks for.
  EXPECT_EQ(Text(8, 5, 9), " Yes<--> ");
  ExpectButtons(4);
  CloseAll();

  // Tagged lines off the cursor show " Yes" alone; "T" jumps and tags nothing.
  backend.Keys("T");
  // With Tango on top, the ring continues with Able on row 6, so the tagged entry is now a line
  // without the cursor.
  BrowseUntilScriptEnds(r);
  EXPECT_EQ(TrimRight(Text(17, 5, 10)), "Tango");
  EXPECT_EQ(Text(8, 6, 9), " Yes     ");
  EXPECT_EQ(TagCount(), 1);
  CloseAll();

  // A second tag only beeps; UnTag takes it off, a second UnTag beeps again.
  backend.tones.clear();
  // The entry is still tagged from the first run: "t" beeps, the first "u" removes the tag and the
  // second "u" beeps. A beep is recorded as 880 followed by 0, hence four tones.
  backend.Keys("tuu");
  BrowseUntilScriptEnds(r);
  EXPECT_FALSE(IsTagged(r));
  EXPECT_EQ(Text(8, 5, 9), "     --> ");
  EXPECT_EQ(backend.tones, (std::vector<uint32_t>{880, 0, 880, 0}));
  CloseAll();
}

TEST_F(Browser, MouseOnTheBarThePageAndAroundIt) {
  AddNumbered(30);
  struct Case {
    const char* what;
    int col, row;
    std::string top;  // first page line afterwards
    int cursor;
    int button;
  };
  const std::vector<Case> cases = {
      // (Columns 1-10 of rows 1-3 belong to the NotePad everywhere.)
      {"row 3 is Backward", 11, 3, Name(30), 1, 3},
      {"row 4 is Backward", 5, 4, Name(30), 1, 3},
      {"row 4 is Backward", 75, 4, Name(30), 1, 3},
      {"a page line moves the cursor only", 40, 9, Name(1), 5, 2},
      {"below the page is Forward", 40, 22, Name(1), 2, 2},
      {"left of the page is nothing", 4, 9, Name(1), 1, 2},
      {"a button's label", 49, 2, Name(1), 1, 5},
      {"between buttons is nothing", 12, 2, Name(1), 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t r = 0;
    std::string key;
    ListStep(ListFirst, r, key);
    // The "t" runs before the click and lights button 4; the click on column 49, inside the label
    // that starts at 48, must then light button 5 and take the tag off.
    if (c.button == 5) backend.Keys("t");  // so the UnTag has something to take off
    backend.Click(c.col, c.row);
    BrowseUntilScriptEnds(r);
    EXPECT_EQ(TrimRight(Text(17, 5, 10)), c.top);
    EXPECT_EQ(CursorLine(), c.cursor);
    ExpectButtons(c.button);
    if (c.button == 5) {
      EXPECT_FALSE(IsTagged(r));
    }
    CloseAll();
  }

  // A held button on row 2 is no click: nothing happens.
  backend.MouseMove(60, 2).MouseDown().Wait(1000);
  // Column 60 lies on the View label, which covers 58 to 63. Had the held button counted as a
  // click, the entry summary with its "Press D or H" line would be open.
  BrowseUntilScriptEnds(Catalogue().CurrentRecord);
  EXPECT_FALSE(ScreenShows("Press D or H"));
}

// The Search List already holds an entry in the first half, so what decides whether Alt-W asks its
// question is the list being browsed, not whether there is something to export.
TEST_F(Browser, AltWExportsOnlyTheSearchList) {
  std::vector<int32_t> r = AddNumbered(2);
  SearchListAppend(r[1], "second");
  backend.Extended(ScanAltW);
  BrowseUntilScriptEnds(r[0]);
  EXPECT_FALSE(ScreenShows("Export Search List?"));
  CloseAll();

  CurrentList.ListKind = 4;
  backend.Extended(ScanAltW).Keys("Y");
  BrowseUntilScriptEnds(r[1]);
  // Binary mode keeps the carriage returns, which the comparison below includes.
  std::ifstream in(HostPath("SLIST.DTA"), std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them this line would
  // declare a function instead of reading the file.
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, NumberText(r[1], 7) + "  second\r\n");
  CloseAll();
}

// Two things must agree after leaving: the record returned, and the place where the shared list
// position stands. ListNext checks the second by stepping to the follower of the cursor entry.
TEST_F(Browser, LeavingReturnsTheCursorEntryAndLeavesTheListOnIt) {
  std::vector<int32_t> r = AddNumbered(5);
  // The same file on the same diskette with three stamps: keys alike up to the stamp.
  const int32_t stamps[] = {0x1E8E1000, 0x1E8E2000, 0x1E8E3000};
  // These become r[5] to r[7] and follow r[4] in the file and label orders. Starting at r[4], "ff"
  // ends on the middle twin, so a list positioned without regard to the stamp could stand on
  // another twin and give the wrong follower.
  for (int32_t stamp : stamps) r.push_back(Add("Twin", "TWIN.EXE", "DISK 99", stamp));
  // The Search List in the file-name layout, whose row texts differ from its keys.
  Slist.LoadOption = 2;
  // Only the five numbered entries go on the Search List, in the order of r, so its case uses the
  // same indexes as the sorted lists.
  for (int i = 0; i < 5; ++i) {
    PackageRecord record;
    ReadEntry(record, r[std::size_t(i)], true, Editors.Description, Editors.Hardware);
    SearchListAppend(r[std::size_t(i)], FileKey(record));
  }
  struct Case {
    uint8_t kind;
    int from, to, next;  // indexes into r: start, cursor entry after "ff", its follower
  };
  const std::vector<Case> cases = {{1, 0, 2, 3}, {2, 0, 2, 3}, {3, 0, 2, 3},
                                   {4, 0, 2, 3}, {2, 4, 6, 7}, {3, 4, 6, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    CurrentList.ListKind = c.kind;
    backend.Keys("ff").Key(27);
    EXPECT_EQ(ListBrowser(r[std::size_t(c.from)]), r[std::size_t(c.to)]);
    int32_t next = 0;
    std::string key;
    ListStep(ListNext, next, key);
    EXPECT_EQ(next, r[std::size_t(c.next)]) << "the list stands on the cursor entry";
    EXPECT_EQ(WindowStackDepth(), 0);
  }
  // The Main Menu button leaves too, and the Listing items keep the entry.
  Catalogue().CurrentRecord = r[0];
  // Forward moves from r[0] to r[1] before M leaves. The last case above left kind 3 selected, so
  // the check for kind 2 shows that the Listing item sets the list itself.
  backend.Keys("fm");
  BrowseFileNames();
  EXPECT_EQ(Catalogue().CurrentRecord, r[1]);
  EXPECT_EQ(CurrentList.ListKind, 2);
}

// The list holds r[2] and r[3]. A start on r[3] opens at slot 2, and Forward wraps to r[2]; r[0]
// is not on the list, so the browser opens at slot 1 and Forward gives r[3].
TEST_F(Browser, ASearchListStartsOnItsOwnEntries) {
  std::vector<int32_t> r = AddNumbered(4);
  CurrentList.ListKind = 4;
  Slist.LoadOption = 1;  // rows as held, no blanks put in
  // Texts made elsewhere (the Tag List copy) are shown as they are held.
  SearchListAppend(r[2], "tag text of three");
  SearchListAppend(r[3], "tag text of four");
  struct Case {
    int32_t start;
    const char* top;
  };
  for (const Case& c : std::vector<Case>{{r[3], "tag text of four"}, {r[0], "tag text of three"}}) {
    backend.Keys("f").Key(27);
    EXPECT_EQ(ListBrowser(c.start), c.start == r[3] ? r[2] : r[3]);
    // Nothing is queued for this second run; it only shows which line the page opens on, which the
    // first run had already moved away from.
    backend.Keys("");
    BrowseUntilScriptEnds(c.start);
    EXPECT_EQ(TrimRight(Text(17, 5, 30)), c.top);
    CloseAll();
  }

  // The Listing item refuses an empty list.
  ClearSearchList();
  LeaveOpen(BrowseSearchList);
  EXPECT_TRUE(ScreenShows("Search List is empty"));
}

// A Tag List copied with gaps puts record 0 on some lines, and a Tag file from elsewhere can
// name records this catalogue does not have: View and Tag there must not take the program
// down as a damaged catalogue.
TEST_F(Browser, LinesThatNameNoEntryCannotBeViewedOrTagged) {
  std::vector<int32_t> r = AddNumbered(2);
  CurrentList.ListKind = 4;
  Slist.LoadOption = 1;
  SearchListAppend(r[0], "first");
  SearchListAppend(0, std::string(50, ' '));  // a gap of the Tag List copy
  // The catalogue has two entries, so this number names none of them, although it is not 0 like
  // the gap above.
  SearchListAppend(99999, "from another catalogue");
  for (int line : {2, 3}) {
    SCOPED_TRACE(line);
    backend.tones.clear();
    backend.Keys(std::string(std::size_t(line - 1), 'f') + "vt");
    BrowseUntilScriptEnds(r[0]);
    EXPECT_EQ(CursorLine(), line);
    EXPECT_FALSE(ScreenShows("Press D or H")) << ScriptedBackend::Dump();
    // Exactly one beep is expected for the two keys, so View must stay silent as well as closed.
    EXPECT_EQ(backend.tones, (std::vector<uint32_t>{880, 0})) << "the Tag only beeps";
    EXPECT_TRUE(TagListEmpty());
    CloseAll();
  }
}

// ---- the entry summary -------------------------------------------------------------------

class Summary : public ListScreens {};

// The texts are longer than their windows in both directions. Of 16 lines, 14 fit on rows 8 to 21,
// so line index 13 is the last one shown, and each line is cut to 47 characters for the
// Description and 26 for the Hardware.
TEST_F(Summary, ShowsTheFieldsAndTheFirstLinesOfBothTexts) {
  PackageRecord rec;
  rec.PackageName = PadTo("Word processor", 50);
  rec.FileName = PadTo("WP.EXE", 12);
  rec.LabelName = PadTo("OFFICE 1", 20);
  rec.Location = PadTo("\\APPS\\WP", 25);
  const char* categories[] = {"text", "office", "dos", "editor", "writing", "print"};
  for (std::size_t i = 0; i < 6; ++i) rec.Categories[i] = PadTo(categories[i], 16);
  rec.Stamp = int32_t(PackDosStamp(DosDateTime{1995, 5, 7, 0, 15, 4, 0, 0}));
  ClearBuffer(Editors.Description);
  ClearBuffer(Editors.Hardware);
  for (int i = 0; i < 16; ++i) {
    Editors.Description.Lines[std::size_t(i)] =
        FitLine("Description line " + std::to_string(i + 1) + " " + std::string(40, 'x') + "END");
    Editors.Hardware.Lines[std::size_t(i)] =
        FitLine("Hw " + std::to_string(i + 1) + std::string(30, 'h'));
  }
  int32_t r = AddEntry(rec, Editors.Description, Editors.Hardware);
  // With the buffer emptied after the entry is stored, the Description lines expected below are
  // those the buffer holds once the summary has been opened. The field table must therefore be
  // built after that call; built before it, it would hold blank lines.
  ClearBuffer(Editors.Description);

  LeaveOpen([r] { ShowEntrySummary(r); });
  struct Field {
    int col, row;
    std::string text;
    uint8_t attr;
  };
  const std::vector<Field> fields = {
      {5, 2, "   File Name: ", 0x05},
      {19, 2, "WP.EXE      ", 0x0E},
      {40, 2, "  Date Stamp: ", 0x02},
      {54, 2, " 5-07-95", 0x0E},
      {62, 2, " ", 0x05},  // only the date of the stamp
      {5, 3, "Where is it?: ", 0x05},
      {19, 3, PadTo("\\APPS\\WP", 25), 0x0E},
      {40, 3, "       Label: ", 0x02},
      {54, 3, PadTo("OFFICE 1", 20), 0x0E},
      {5, 4, "Package Name: ", 0x05},
      {19, 4, PadTo("Word processor", 50), 0x0E},
      {5, 5, "    Category: ", 0x05},
      {19, 5, PadTo("text", 16), 0x0E},
      {38, 5, "office", 0x0E},
      {56, 5, "dos", 0x0E},
      {19, 6, "editor", 0x0E},
      {38, 6, "writing", 0x0E},
      {56, 6, "print", 0x0E},
      {3, 7, " Description ", 0x03},
      {53, 7, " Hardware ", 0x03},  // " D", " H" in colour
      {3, 8, CutTo(Editors.Description.Lines[0], 47), 0x07},
      {3, 21, CutTo(Editors.Description.Lines[13], 47), 0x07},
      {50, 8, " ", 0x05},  // cut at 47 characters
      {53, 8, CutTo(Editors.Hardware.Lines[0], 26), 0x07},
      {53, 21, CutTo(Editors.Hardware.Lines[13], 26), 0x07},
  };
  // The text is compared in full, but the attribute only at the first cell, so a caption with two
  // colours needs the separate checks after the loop.
  for (const Field& f : fields) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(Text(f.col, f.row, int(f.text.size())), f.text);
    EXPECT_EQ(Attr(f.col, f.row), f.attr);
  }
  // The caption starts with a blank at column 3, so D is at 4 in the hot colour and the rest
  // begins at 5 in the plain one. For Hardware, starting at 53, the plain part begins at 55.
  EXPECT_EQ(Attr(4, 7), 0x03);
  EXPECT_EQ(Attr(5, 7), 0x05);
  EXPECT_EQ(Attr(55, 7), 0x05);
  // The box with its cross lines and their joints.
  const std::vector<std::tuple<int, int, uint8_t>> frame = {
      {1, 1, 0xC9},  {80, 1, 0xBB}, {1, 22, 0xC8},  {80, 22, 0xBC}, {1, 7, 0xCC},
      {80, 7, 0xB9}, {51, 7, 0xCB}, {51, 22, 0xCA}, {51, 8, 0xBA},  {51, 21, 0xBA},
      {30, 7, 0xCD}, {51, 6, ' '},  {1, 12, 0xBA}};
  // The upright at column 51 runs from its joint on row 7 to the one on row 22; the blank expected
  // at row 6 proves it does not reach into the fields above.
  for (const auto& [col, row, ch] : frame) EXPECT_EQ(Ch(col, row), ch) << col << "," << row;
  EXPECT_NE(ScriptedBackend::Row(24).find("Press D or H to expand text window, ESC to Quit"),
            std::string::npos);
}

TEST_F(Summary, KeysAndClicks) {
  int32_t r = Add("Able", "A.EXE", "D");
  struct Case {
    const char* what;
    Script keys;
    // This flag also selects how the case is run: a summary that stays up has to be ended by the
    // script running out, while one that closes returns by itself.
    bool open;      // the summary is still up when the script ends
    bool viewNote;  // a text was asked for
  };
  const std::vector<Case> cases = {
      {"D asks for the Description", [](ScriptedBackend& b) { b.Keys("d"); }, true, true},
      {"H asks for the Hardware", [](ScriptedBackend& b) { b.Keys("H"); }, true, true},
      {"a click on the D caption", [](ScriptedBackend& b) { b.Click(16, 7); }, true, true},
      {"a click on the H caption", [](ScriptedBackend& b) { b.Click(53, 7); }, true, true},
      {"other keys are ignored", [](ScriptedBackend& b) { b.Keys("xq\r"); }, true, false},
      {"a held button is ignored",
       [](ScriptedBackend& b) { b.MouseMove(40, 12).MouseDown().Wait(500); }, true, false},
      {"Esc leaves", [](ScriptedBackend& b) { b.Key(27); }, false, false},
      {"a click elsewhere leaves", [](ScriptedBackend& b) { b.Click(40, 12); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the summary opens, so the cases that leave can check that the whole screen,
    // text and attributes, is back as it was.
    auto before = VideoMemory;
    c.keys(backend);
    if (c.open) {
      LeaveOpen([r] { ShowEntrySummary(r); });
      // The Description caption is still visible when a text has been asked for, so this holds for
      // every open case; the viewer's own help line tells the two kinds apart.
      EXPECT_TRUE(ScreenShows(" Description ")) << ScriptedBackend::Dump();
      // The text viewer's help line.
      EXPECT_EQ(ScreenShows("Press F10 to close window"), c.viewNote);
    } else {
      // Called directly because it must return. The check that follows makes sure it used up the
      // queued input before doing so.
      ShowEntrySummary(r);
      EXPECT_TRUE(backend.ScriptDone());
      EXPECT_TRUE(VideoMemory == before) << ScriptedBackend::Dump();
      EXPECT_EQ(Console.textAttr, 0) << "the clear attribute is left as pop-ups leave it";
    }
    // One case leaves the button held down; without the release it would still be down when the
    // next case starts.
    backend.MouseUp();
    CloseAll();
  }
}

}  // namespace
}  // namespace disklore::testing
