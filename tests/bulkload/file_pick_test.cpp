// Grab All Files and the Pick & Choose list: drawing, moving, paging, selecting, the mouse.
#include "bulk_fixture.h"

namespace disklore::testing {
namespace {

using Script = std::function<void(ScriptedBackend&)>;

// Tests here queue keys or mouse events in the scripted backend first, then run PickAndChoose or
// GrabAllFiles through Finishes. A queue without a closing key gives false and leaves the window
// up, so its cells can be read; such a test must pop the windows itself before the next run.
class FilePick : public BulkLoadTest {
 protected:
  // n files as a scan leaves them: F001.TXT, F002.TXT, ... in A:\, all selected.
  static void Fill(int n) {
    // Clearing first drops the entries of a longer earlier list. Fill never sets Selected, so "all
    // selected" rests on the state ClearFileTable leaves.
    ClearFileTable();
    for (int i = 1; i <= n; ++i) {
      // The table counts from 1. Three digits keep the number at a fixed place: 7 gives F007.TXT,
      // and TopEntry reads 007 from columns 13 to 15.
      Diskette.FileTable[i].Name = PadTo("F" + PadLeft(std::to_string(i), 3, '0') + ".TXT", 12);
      Diskette.FileTable[i].Location = PadTo("A:\\", 25);
    }
    Diskette.FileCount = static_cast<uint16_t>(n);
  }
  // "Y" or "N" for entries 1..n.
  static std::string Selections(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += Diskette.FileTable[i].Selected ? 'Y' : 'N';
    return s;
  }
  // The list as it stands on the screen: the entry shown on line 1 and the cursor line.
  static int TopEntry() { return std::stoi(Text(13, 5, 3)); }
  // Finds the cursor by its colour, since the text alone does not mark it. Line n is on row 4 + n;
  // 0 means no line is highlighted, which matches no expected cursor.
  static int CursorLine(int lines) {
    for (int line = 1; line <= lines; ++line)
      if (Attr(11, 4 + line) == Palette[12]) return line;
    return 0;
  }
};

TEST_F(FilePick, DrawsTheListWithItsCountSelectionsAndCursor) {
  Fill(5);
  Diskette.FileTable[2].Selected = 0;
  Diskette.FileTable[3].Location = PadTo("A:\\...\\LEVEL002\\LEVEL003", 25);
  // No key is queued, so the list is still waiting when the checks below read the screen.
  EXPECT_FALSE(Finishes([] { PickAndChoose(); }));
  EXPECT_EQ(static_cast<uint8_t>(Text(3, 4, 1)[0]), 0xC9);  // double-line frame
  // The bottom corner follows the count: top frame on row 4, five lines on rows 5 to 9, bottom on
  // row 10. With 40 files the 17 lines put it on row 22.
  EXPECT_EQ(static_cast<uint8_t>(Text(53, 10, 1)[0]), 0xBC);
  EXPECT_EQ(Text(6, 4, 9), " 5 items ");
  EXPECT_EQ(Attr(3, 4), Palette[17]);
  // Columns 5 to 52 are the inside of the frame; CutTo trims the longer literal to those 48.
  EXPECT_EQ(Text(5, 5, 48), CutTo("  Yes  F001.TXT       A:\\                            ", 48));
  EXPECT_EQ(Text(5, 6, 48), CutTo("   No  F002.TXT       A:\\                            ", 48));
  EXPECT_EQ(Text(5, 7, 48), CutTo("  Yes  F003.TXT       A:\\...\\LEVEL002\\LEVEL003     ", 48));
  // Row 6 holds the unselected F002.TXT and has a colour of its own; the selected lines use
  // Palette[34].
  EXPECT_EQ(Attr(5, 6), Palette[35]);
  EXPECT_EQ(Attr(52, 7), Palette[34]);
  // The cursor line repeats the name between blanks in the highlight.
  EXPECT_EQ(Text(11, 5, 14), " F001.TXT     ");
  EXPECT_EQ(Attr(11, 5), Palette[12]);
  // The highlight spans columns 11 to 24: a blank, the 12-character name field and a blank. Column
  // 25 is back in the line's own colour.
  EXPECT_EQ(Attr(24, 5), Palette[12]);
  EXPECT_EQ(Attr(25, 5), Palette[34]);
  EXPECT_TRUE(ScreenShows("Toggle Insert/Delete Key    + Select All    - UnSelect All "));

  // A long list shows 17 lines in a taller window.
  while (WindowStackDepth() > 0) PopScreen();
  Fill(40);
  EXPECT_FALSE(Finishes([] { PickAndChoose(); }));
  EXPECT_EQ(Text(6, 4, 10), " 40 items ");
  EXPECT_EQ(static_cast<uint8_t>(Text(3, 22, 1)[0]), 0xC8);
  EXPECT_EQ(Text(12, 21, 8), "F017.TXT");
}

TEST_F(FilePick, MovingAndPagingKeepToTheList) {
  struct Case {
    const char* what;
    int count;
    Script keys;
    int top, cursor;
  };
  auto times = [](ScriptedBackend& b, uint8_t scan, int n) {
    for (int i = 0; i < n; ++i) b.Extended(scan);
  };
  const std::vector<Case> cases = {
      {"5 files: PgDn goes to line 5", 5, [](ScriptedBackend& b) { b.Extended(ScanPgDn); }, 1, 5},
      {"5 files: Up on line 1 does nothing", 5, [](ScriptedBackend& b) { b.Extended(ScanUp); }, 1,
       1},
      {"5 files: Down stops on the last line", 5,
       [&](ScriptedBackend& b) { times(b, ScanDown, 7); }, 1, 5},
      {"5 files: End then PgUp", 5,
       [](ScriptedBackend& b) { b.Extended(ScanEnd).Extended(ScanPgUp); }, 1, 1},
      {"Tab and Right move up, Shift-Tab and Left down", 5,
       [](ScriptedBackend& b) {
         // The cursor goes 1, 2, 3, 4 with the first three keys, then back to 3 and 2.
         b.Extended(ScanShiftTab)
             .Extended(ScanShiftTab)
             .Extended(ScanLeft)
             .Extended(ScanRight)
             .Key(9);
       },
       1, 2},
      {"1 file: nothing moves", 1,
       [](ScriptedBackend& b) { b.Extended(ScanDown).Extended(ScanPgDn); }, 1, 1},
      {"40 files: End shows 24-40 with the cursor on line 17", 40,
       [](ScriptedBackend& b) { b.Extended(ScanEnd); }, 24, 17},
      {"40 files: Down past line 17 scrolls", 40,
       [&](ScriptedBackend& b) { times(b, ScanDown, 20); }, 5, 17},
      {"40 files: Down at the end does nothing", 40,
       [](ScriptedBackend& b) { b.Extended(ScanEnd).Extended(ScanDown); }, 24, 17},
      {"40 files: Up from the end moves the cursor", 40,
       [&](ScriptedBackend& b) {
         b.Extended(ScanEnd);
         times(b, ScanUp, 3);
       },
       24, 14},
      {"40 files: Up on line 1 scrolls back", 40,
       [&](ScriptedBackend& b) {
         b.Extended(ScanEnd);
         times(b, ScanUp, 18);
       },
       22, 1},
      {"40 files: PgDn is 17 moves down", 40, [](ScriptedBackend& b) { b.Extended(ScanPgDn); }, 2,
       17},
      {"40 files: PgDn stops at the end", 40, [&](ScriptedBackend& b) { times(b, ScanPgDn, 3); },
       24, 17},
      {"40 files: PgDn then PgUp", 40,
       [](ScriptedBackend& b) { b.Extended(ScanPgDn).Extended(ScanPgUp); }, 1, 1},
      {"40 files: Home", 40, [](ScriptedBackend& b) { b.Extended(ScanEnd).Extended(ScanHome); }, 1,
       1},
      {"18 files: End", 18, [](ScriptedBackend& b) { b.Extended(ScanEnd); }, 2, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(c.count);
    c.keys(backend);
    EXPECT_FALSE(Finishes([] { PickAndChoose(); }));
    EXPECT_EQ(TopEntry(), c.top);
    // A list shorter than the window has only as many lines as files, so the search stops there.
    EXPECT_EQ(CursorLine(std::min(c.count, 17)), c.cursor);
    while (WindowStackDepth() > 0) PopScreen();
  }
}

TEST_F(FilePick, SelectionKeysAndTheirResult) {
  struct Case {
    const char* what;
    Script keys;
    const char* selections;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"Del unselects and moves down",
       [](ScriptedBackend& b) { b.Extended(ScanDel).Extended(ScanDel).Key(13); }, "NNYYY", true},
      {"Del on the last line stays there",
       [](ScriptedBackend& b) { b.Extended(ScanEnd).Extended(ScanDel).Extended(ScanDel).Key(13); },
       "YYYYN", true},
      {"Ins selects again",
       [](ScriptedBackend& b) { b.Extended(ScanDel).Extended(ScanUp).Extended(ScanIns).Key(13); },
       "YYYYY", true},
      {"- unselects every entry", [](ScriptedBackend& b) { b.Key('-').Key(13); }, "NNNNN", true},
      {"+ selects every entry", [](ScriptedBackend& b) { b.Key('-').Key('+').Key(13); }, "YYYYY",
       true},
      {"Esc keeps the selections made",
       [](ScriptedBackend& b) { b.Key('-').Extended(ScanIns).Key(27); }, "YNNNN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(5);
    // It starts at 1 so that an unselect running past the count would show.
    Diskette.FileTable[6].Selected = 1;  // beyond the count: never touched
    c.keys(backend);
    bool accepted = false;
    ASSERT_TRUE(Finishes([&] { accepted = PickAndChoose(); }));
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(Selections(5), c.selections);
    EXPECT_EQ(Diskette.FileTable[6].Selected, 1);
    // A list that returns has taken down its own window, by Enter as well as by Esc.
    EXPECT_EQ(WindowStackDepth(), 0);
  }
}

TEST_F(FilePick, MouseTogglesMovesAndLeaves) {
  // Five files: the frame is rows 4 and 10, columns 3 and 53; line n is row 4 + n.
  struct Case {
    const char* what;
    Script events;
    const char* selections;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"a click outside the window is Esc", [](ScriptedBackend& b) { b.Key('-').Click(30, 15); },
       "NNNNN", false},
      {"a click left of the frame is Esc", [](ScriptedBackend& b) { b.Click(2, 6); }, "YYYYY",
       false},
      {"a click on the cursor line toggles and moves down",
       [](ScriptedBackend& b) { b.Click(20, 5).Click(20, 6).Click(20, 7).Key(13); }, "NNNYY", true},
      {"a click on another line moves the cursor there",
       [](ScriptedBackend& b) { b.Click(40, 7).Click(40, 7).Key(13); }, "YYNYY", true},
      {"a click on the top frame moves up",
       [](ScriptedBackend& b) {
         b.Extended(ScanDown).Extended(ScanDown).Click(20, 4).Extended(ScanDel).Key(13);
       },
       "YNYYY", true},
      {"a click on the bottom frame moves down",
       [](ScriptedBackend& b) { b.Click(20, 10).Extended(ScanDel).Key(13); }, "YNYYY", true},
      {"a button held outside the window is Esc",
       [](ScriptedBackend& b) { b.MouseMove(30, 20).MouseDown().Wait(2000); }, "YYYYY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(5);
    c.events(backend);
    bool accepted = true;
    ASSERT_TRUE(Finishes([&] { accepted = PickAndChoose(); }));
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(Selections(5), c.selections);
    EXPECT_EQ(WindowStackDepth(), 0);
    // The held-button case ends with the button still down, which would carry over into later
    // input.
    backend.MouseUp();
    backend.Wait(100);
    // The result is ignored, as it does not matter whether a key comes back.
    Finishes([] { ReadKeyCode(); });  // let the release through before the next case
  }
}

TEST_F(FilePick, GrabAllFilesPromptsTestsAndScans) {
  File("DOCS/GUIDE.TXT");
  std::filesystem::create_directories(home_ + "/WORK");
  // Starting away from the root makes a scan that fails to restore the directory visible.
  ASSERT_EQ(DosChDir("C:\\WORK"), 0);

  // The prompt names the drive in use.
  BulkChoices.FloppyDrive = "B:\\";
  SetDriveRoot('B', disk_);
  // Without a key the run stops at the prompt, before any scan.
  EXPECT_FALSE(Finishes(GrabAllFiles));
  EXPECT_TRUE(ScreenShows("Insert diskette into drive B:\\")) << ScriptedBackend::Dump();
  while (WindowStackDepth() > 0) PopScreen();

  // Any key starts the scan; the current directory is back afterwards.
  backend.Key(' ');
  ASSERT_TRUE(Finishes(GrabAllFiles));
  EXPECT_EQ(Found(), std::vector<std::string>{"B:\\DOCS\\|GUIDE.TXT"});
  EXPECT_EQ(CurrentDir(), "C:\\WORK");

  // A drive that is not ready is reported and the file list stays as it was.
  SetDriveRoot('B', "");
  backend.Key(' ');
  // The one key answers the insert prompt; the message then waits for another, so the run does not
  // finish.
  EXPECT_FALSE(Finishes(GrabAllFiles));
  EXPECT_TRUE(ScreenShows("Requested floppy drive is not ready")) << ScriptedBackend::Dump();
  while (WindowStackDepth() > 0) PopScreen();
  // One key for the prompt, one to dismiss the message.
  backend.Key(' ').Key(' ');
  ASSERT_TRUE(Finishes(GrabAllFiles));
  // This is still the list of the earlier successful scan.
  EXPECT_EQ(Found(), std::vector<std::string>{"B:\\DOCS\\|GUIDE.TXT"});
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
  EXPECT_EQ(WindowStackDepth(), 0);
}

}  // namespace
}  // namespace disklore::testing
