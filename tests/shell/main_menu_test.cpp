// The main menu: bar and pull-downs on the screen, the key and mouse rules, the HelpLine, the
// welcome screen and the dispatch of every item.
#include "shell/main_menu.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/feature_state.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"
#include "store/record_file.h"

using namespace disklore;

namespace {

using Script = std::function<void(ScriptedBackend&)>;

// Colour attributes of the menu: normal text, its hot letter, highlighted text, its hot
// letter, and the frames.
constexpr uint8_t Normal = 0x03, NormalHot = 0x07, Lit = 0x70, LitHot = 0x74, FrameAttr = 0x02;

// All four edges are inclusive, 1-based screen coordinates, and they name the frame cells
// themselves. A pull-down's first item therefore sits at left + 2, top + 1: the Files box {12, 4,
// 26, 13} has its eight items on rows 5 to 12, starting in column 14.
struct Box {
  int left, top, right, bottom;
};

class MainMenu : public ::testing::Test {
 protected:
  // A member, so it exists before SetUp runs and each test starts with a fresh script. Input
  // queued on it is consumed by RunMainMenu, and running out of it is what ends the loop.
  ScriptedBackend backend;

  void SetUp() override {
    // Has to come before the assignments below, which replace some of the state it resets.
    testing_support::ResetFeatureState();
    Config.HelpLevel = 1;
    Config.BeeperTone = 0;
    Program.MessageDelay = 250;
    Program.EditorEnabled = false;  // the NotePad then answers with a fixed message
    SetMemoryBudget(200000);
    // 13:07 on May 1, 1995 is the moment the date and time check in HelpLineFollowsTheHighlight
    // expects, shown there as 1:07 on a Monday.
    backend.SetTime(1995, 5, 1, 13, 7);
    SetVideoMode(3);
    SetWholeScreen();
    DrawMainFrame(1);
    // Picks up the mouse state of the backend at this moment. A fixture that changes hasMouse
    // afterwards has to call it again, as MenuDispatch does.
    MouseInit();
    ResetMenuBar();
  }

  // Runs the menu loop until the script is used up (inside a command or in the menu).
  static void RunUntilScriptEnds() { EXPECT_THROW(RunMainMenu(), EndOfScript); }

  static std::string Text(int col, int row, int len) {
    return ScriptedBackend::Text(col, row, len);
  }
  static uint8_t Attr(int col, int row) { return ScriptedBackend::Attr(col, row); }
  // Read as an unsigned byte, so the line-drawing codes above 0x7F compare equal to constants such
  // as 0xDA. A plain char may be signed and would then come out negative.
  static uint8_t Ch(int col, int row) { return CellAt(col, row)->ch; }
  // Searches one row at a time, so a text that is split over two rows is not found. Colours play
  // no part.
  static bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= ScreenRows; ++row) {
      if (ScriptedBackend::Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The HelpLine (row 24, columns 9-70) shows text alone, centred to within a column.
  static ::testing::AssertionResult HelpLineShows(const std::string& text) {
    // 62 characters cover columns 9 to 70, so the indexes below run from 0 to 61.
    std::string line = Text(9, 24, 62);
    std::size_t first = line.find_first_not_of(' ');
    std::size_t last = line.find_last_not_of(' ');
    // Tested before substr, because on a blank line first and last are both npos and the
    // arithmetic would be meaningless.
    if (first == std::string::npos) return ::testing::AssertionFailure() << "blank HelpLine";
    std::string shown = line.substr(first, last - first + 1);
    // Blanks on either side of the text. "Program Maintenance" has 19 characters, which leaves 43
    // blanks: 21 on one side and 22 on the other, a difference of one that still passes. Signed
    // types are needed so that the differences below can be negative.
    long before = static_cast<long>(first), after = static_cast<long>(61 - last);
    if (shown != text || before - after > 1 || after - before > 1)
      return ::testing::AssertionFailure() << "HelpLine is \"" << line << "\"";
    return ::testing::AssertionSuccess();
  }

  // A title or item with its hot letter, highlighted or not.
  static void ExpectEntry(int col, int row, const std::string& text, bool lit) {
    EXPECT_EQ(Text(col, row, static_cast<int>(text.size())), text) << "at " << col << "," << row;
    EXPECT_EQ(Attr(col, row), lit ? Lit : Normal) << text;
    EXPECT_EQ(Attr(col + 1, row), lit ? LitHot : NormalHot) << text;
    EXPECT_EQ(Attr(col + static_cast<int>(text.size()) - 1, row), lit ? Lit : Normal) << text;
  }
  // Takes a menu number from 1 to 7, or 0 to require that no title is lit. All seven titles are
  // compared, so a highlight left behind on a former title fails as well.
  static void ExpectTitles(int highlighted) {
    const std::vector<std::pair<int, std::string>> titles = {
        {3, " NotePad "},  {15, " Files "},      {25, " Bulk Load "}, {38, " Search "},
        {48, " Listing "}, {58, " Misc Stuff "}, {72, " Quit "}};
    for (int m = 1; m <= 7; ++m) {
      // Menus count from 1 and the vector from 0, hence m - 1.
      ExpectEntry(titles[m - 1].first, 2, titles[m - 1].second, m == highlighted);
    }
  }
  // Samples the four corners and one cell of each edge, not the whole outline. The edge cells lie
  // next to the top left or the bottom right corner, so a box drawn one column or row too small or
  // too large is noticed.
  static void ExpectSingleFrame(const Box& b) {
    EXPECT_EQ(Ch(b.left, b.top), 0xDA);
    EXPECT_EQ(Ch(b.right, b.top), 0xBF);
    EXPECT_EQ(Ch(b.right, b.bottom), 0xD9);
    EXPECT_EQ(Ch(b.left, b.bottom), 0xC0);
    EXPECT_EQ(Ch(b.left + 1, b.top), 0xC4);
    EXPECT_EQ(Ch(b.right - 1, b.bottom), 0xC4);
    EXPECT_EQ(Ch(b.left, b.top + 1), 0xB3);
    EXPECT_EQ(Ch(b.right, b.bottom - 1), 0xB3);
    EXPECT_EQ(Attr(b.left, b.top), FrameAttr);
    EXPECT_EQ(Attr(b.right, b.bottom), FrameAttr);
  }
  // Rows 4-22 are black blanks except inside the given box (or everywhere without one).
  static void ExpectWorkAreaClearOutside(const Box* box) {
    for (int row = 4; row <= 22; ++row) {
      for (int col = 1; col <= 80; ++col) {
        if (box && col >= box->left && col <= box->right && row >= box->top && row <= box->bottom) {
          continue;
        }
        // A blank with a colour left on it counts as not clear, which catches a pull-down that was
        // erased by writing spaces without restoring the attribute.
        if (Ch(col, row) != ' ' || Attr(col, row) != 0) {
          ADD_FAILURE() << "work area not clear at " << col << "," << row << "\n"
                        << ScriptedBackend::Dump();
          // Stops at the first bad cell, so a leftover box gives one failure with one screen dump
          // instead of one for each of its cells.
          return;
        }
      }
    }
  }
};

TEST_F(MainMenu, BarBeforeTheLoopHasNoTitleHighlighted) {
  PaintMenuBar();
  // 0 matches none of the menu numbers 1 to 7, so all titles must be in the normal colours.
  ExpectTitles(0);
  EXPECT_EQ(Text(1, 5, 80), std::string(80, ' '));  // no pull-down
}

TEST_F(MainMenu, LoopStartsOnAnOpenFilesMenu) {
  RunUntilScriptEnds();
  ExpectTitles(2);
  // 14 line characters, the 12 characters of the name with its blanks, and 14 more fill columns 21
  // to 60, the middle half of the 80-column row.
  EXPECT_EQ(Text(21, 1, 40), Repeat('\xC4', 14) + " Disk-Lore! " + Repeat('\xC4', 14));
  Box files{12, 4, 26, 13};
  ExpectSingleFrame(files);
  ExpectWorkAreaClearOutside(&files);
  const char* items[] = {" View      ", " New       ", " Remove    ", " Alter     ",
                         " Hard Copy ", " Soft Copy ", " Tag List  ", " UnTag All "};
  // Item i is on row 4 + i because the frame's top line takes row 4. The first item is the lit
  // one.
  for (int i = 1; i <= 8; ++i) ExpectEntry(14, 4 + i, items[i - 1], i == 1);
  EXPECT_EQ(Text(13, 5, 1), " ");  // inside column 1 stays blank
  EXPECT_TRUE(HelpLineShows("View the all information about the package"));
}

TEST_F(MainMenu, EveryPullDownBoxWithItsRunTimeTexts) {
  // These three settings supply the changing parts of the texts expected below: (B:\) and (ZIP) in
  // Bulk Load, and (LN) for load option 3 in Search.
  BulkChoices.FloppyDrive = "B:\\";
  BulkChoices.ExtensionFilter = "ZIP";
  Slist.LoadOption = 3;
  struct Case {
    int rights;  // Right presses from Files
    int menu;
    Box box;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {0,
       2,
       {12, 4, 26, 13},
       {" View      ", " New       ", " Remove    ", " Alter     ", " Hard Copy ", " Soft Copy ",
        " Tag List  ", " UnTag All "}},
      {1,
       3,
       {22, 4, 47, 9},
       {" Automatic Mode       ", " Manual Mode        \x10 ", " Select Drive   (B:\\) ",
        " File Extension (ZIP) "}},
      {2,
       4,
       {32, 4, 53, 9},
       {" Search by ...    ", " Toggle On/Off    ", " Duplicate Files  ", " Load Option (LN) "}},
      {3,
       5,
       {43, 4, 61, 12},
       {" Package Names ", " File Names    ", " Label Names   ", " Search List   ",
        " Export        ", " Tag List      ", " UnTag All     "}},
      {4,
       6,
       {54, 4, 75, 14},
       {" Category List    ", " Printer Control  ", " Beeper Tone      ", " Cursor Size      ",
        " Mouse Pointer    ", " Database Stats   ", " Form Feed        ", " Help Level       ",
        " About Disk-Lore! "}},
      {5, 7, {64, 4, 80, 7}, {" Exit to DOS ", " Save Files  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    // The previous case left another menu open. Without the reset the Right presses would count
    // from there and not from Files, menu 2; with it, three presses reach menu 5.
    ResetMenuBar();
    for (int i = 0; i < c.rights; ++i) backend.Extended(ScanRight);
    RunUntilScriptEnds();
    ExpectTitles(c.menu);
    ExpectSingleFrame(c.box);
    ExpectWorkAreaClearOutside(&c.box);  // the box of the menu before it is gone
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      ExpectEntry(c.box.left + 2, c.box.top + 1 + static_cast<int>(i), c.items[i], i == 0);
    }
  }
}

// The settings change between two paints without a ResetMenuBar, so PaintPullDown itself has to
// bring the texts up to date.
TEST_F(MainMenu, BulkLoadAndSearchTextsFollowTheSettings) {
  struct Case {
    const char* drive;
    const char* extension;
    uint8_t loadOption;
    const char* driveItem;
    const char* extensionItem;
    const char* loadItem;
  };
  // The items keep their width whatever the setting. A one-letter extension is set against the
  // right side, "   (C) ", and an empty one leaves blanks without brackets, so each File Extension
  // text is 22 characters long.
  const std::vector<Case> cases = {
      {"A:\\", "", 1, " Select Drive   (A:\\) ", " File Extension       ", " Load Option (PN) "},
      {"B:\\", "C", 2, " Select Drive   (B:\\) ", " File Extension   (C) ", " Load Option (FN) "},
      {"A:\\", "EXE", 3, " Select Drive   (A:\\) ", " File Extension (EXE) ", " Load Option (LN) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driveItem + std::string(c.extension));
    BulkChoices.FloppyDrive = c.drive;
    BulkChoices.ExtensionFilter = c.extension;
    Slist.LoadOption = c.loadOption;
    // Painted directly, without running the loop. Select Drive and File Extension are the third
    // and fourth items, so they are on rows 7 and 8.
    PaintPullDown(3);
    EXPECT_EQ(Text(24, 7, 22), c.driveItem);
    EXPECT_EQ(Text(24, 8, 22), c.extensionItem);
    PaintPullDown(4);
    EXPECT_EQ(Text(34, 8, 18), c.loadItem);
  }
}

TEST_F(MainMenu, MovingBetweenMenusAndItems) {
  struct Case {
    const char* what;
    Script script;
    int menu;
    bool open;
    int item;  // current item of that menu
  };
  auto right = [](ScriptedBackend& b, int n) {
    for (int i = 0; i < n; ++i) b.Extended(ScanRight);
  };
  // Runs start with Files open on item 1, so five Rights give menu 7 and a sixth wraps to menu 1.
  // Letters have two meanings: with the menu closed they pick a title, with it open they pick an
  // item. That is why the title cases send Esc (27) first. Where a key should do nothing while
  // closed, a final Enter can reopen the menu to show that the item has not moved.
  const std::vector<Case> cases = {
      {"Right to Quit", [&](ScriptedBackend& b) { right(b, 5); }, 7, true, 1},
      {"Right from Quit wraps to NotePad", [&](ScriptedBackend& b) { right(b, 6); }, 1, true, 1},
      {"Left from Files to NotePad", [](ScriptedBackend& b) { b.Extended(ScanLeft); }, 1, true, 1},
      {"Left from NotePad wraps to Quit",
       [](ScriptedBackend& b) { b.Extended(ScanLeft).Extended(ScanLeft); }, 7, true, 1},
      {"Up on the first item wraps to the last", [](ScriptedBackend& b) { b.Extended(ScanUp); }, 2,
       true, 8},
      {"Down to the last item",
       [](ScriptedBackend& b) {
         // Files has eight items, so seven presses from the first reach the last one without
         // wrapping.
         for (int i = 0; i < 7; ++i) b.Extended(ScanDown);
       },
       2, true, 8},
      {"Down on the last item wraps to the first",
       [](ScriptedBackend& b) { b.Extended(ScanUp).Extended(ScanDown); }, 2, true, 1},
      {"Up and Down do nothing on the NotePad",
       [](ScriptedBackend& b) { b.Extended(ScanLeft).Extended(ScanDown).Extended(ScanUp); }, 1,
       true, 1},
      {"the item is kept per menu",
       [&](ScriptedBackend& b) {
         // Two Downs put Files on item 3. The Down pressed in Bulk Load must change that menu's
         // own entry in CurrentItem, so returning with Left finds Files still on 3.
         b.Extended(ScanDown).Extended(ScanDown);
         right(b, 1);
         b.Extended(ScanDown);
         b.Extended(ScanLeft);
       },
       2, true, 3},
      {"Esc closes the menu", [](ScriptedBackend& b) { b.Key(27); }, 2, false, 1},
      {"Esc with the menu closed does nothing", [](ScriptedBackend& b) { b.Key(27).Key(27); }, 2,
       false, 1},
      {"Enter with the menu closed opens it", [](ScriptedBackend& b) { b.Key(27).Key(13); }, 2,
       true, 1},
      {"Right while closed moves the highlight only",
       [](ScriptedBackend& b) { b.Key(27).Extended(ScanRight); }, 3, false, 1},
      {"Up and Down while closed do nothing",
       [](ScriptedBackend& b) { b.Key(27).Extended(ScanDown).Extended(ScanUp).Key(13); }, 2, true,
       1},
      {"a title letter opens its menu", [](ScriptedBackend& b) { b.Key(27).Key('m'); }, 6, true, 1},
      {"an unknown letter with the menu closed does nothing",
       [](ScriptedBackend& b) { b.Key(27).Key('x'); }, 2, false, 1},
      {"an unknown letter in an open menu does nothing", [](ScriptedBackend& b) { b.Key('z'); }, 2,
       true, 1},
      {"letters do nothing with the NotePad open",
       [](ScriptedBackend& b) { b.Extended(ScanLeft).Key('q').Key('F'); }, 1, true, 1},
      {"other keys are ignored", [](ScriptedBackend& b) { b.Extended(ScanHome).Key('5'); }, 2, true,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMenuBar();
    c.script(backend);
    RunUntilScriptEnds();
    EXPECT_EQ(Menu.CurrentMenu, c.menu);
    EXPECT_EQ(Menu.MenuOpen, c.open);
    EXPECT_EQ(Menu.CurrentItem[c.menu], c.item);
    // Holds for the open cases too: a pull-down is not kept on the window stack. A depth above 0
    // would mean that a key had started a command.
    EXPECT_EQ(WindowStackDepth(), 0);
    ExpectTitles(c.menu);
    // The NotePad has no pull-down, so the work area must be clear even while MenuOpen is true for
    // menu 1.
    if (!c.open || c.menu == 1) ExpectWorkAreaClearOutside(nullptr);
    // The expected text is read from the screen itself, so the text comparison cannot fail here.
    // What this checks is the colours: the row of the current item must be the lit one.
    if (c.open && c.menu == 2) ExpectEntry(14, 4 + c.item, Text(14, 4 + c.item, 11), true);
  }
}

TEST_F(MainMenu, KeysThatRunCommands) {
  struct Case {
    const char* what;
    Script script;
    const char* shown;
    int menu, item;
  };
  // The expected item shows which entry ran. Three Ups from item 1 wrap to 8 and go on to 7 and 6,
  // Soft Copy, while the letter h both moves the highlight to 5, Hard Copy, and runs it. Upper and
  // lower case letters both open Misc Stuff.
  const std::vector<Case> cases = {
      {"c in Misc Stuff runs Cursor Size, not Category List",
       [](ScriptedBackend& b) { b.Key(27).Key('M').Key('c'); }, " Set Cursor Size ", 6, 4},
      {"a in Misc Stuff runs About", [](ScriptedBackend& b) { b.Key(27).Key('m').Key('a'); },
       " About Disk-Lore! ", 6, 9},
      {"n with the menu closed opens the NotePad", [](ScriptedBackend& b) { b.Key(27).Key('n'); },
       "NotePad feature has been turned OFF", 1, 1},
      {"Enter on the closed NotePad runs it",
       [](ScriptedBackend& b) { b.Key(27).Extended(ScanLeft).Key(13); },
       "NotePad feature has been turned OFF", 1, 1},
      {"Enter on the open NotePad runs it",
       [](ScriptedBackend& b) { b.Extended(ScanLeft).Key(13); },
       "NotePad feature has been turned OFF", 1, 1},
      {"Enter runs the highlighted item",
       [](ScriptedBackend& b) { b.Extended(ScanUp).Extended(ScanUp).Extended(ScanUp).Key(13); },
       "All Program", 2, 6},
      {"an item letter runs it at once", [](ScriptedBackend& b) { b.Key('h'); }, "All Program", 2,
       5},
      {"q then e leaves through Save & Quit's question",
       [](ScriptedBackend& b) { b.Key(27).Key('q').Key('e'); }, "Do you want to quit ?", 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMenuBar();
    c.script(backend);
    RunUntilScriptEnds();
    EXPECT_TRUE(ScreenShows(c.shown)) << ScriptedBackend::Dump();
    // The script ends inside the command, so its window must still be on the stack. The loop at
    // the end of the case pops it, or the next case would start with a window open.
    EXPECT_GE(WindowStackDepth(), 1);
    EXPECT_EQ(Menu.CurrentMenu, c.menu);
    EXPECT_EQ(Menu.CurrentItem[c.menu], c.item);
    while (WindowStackDepth() > 0) PopScreen();
  }
}

TEST_F(MainMenu, AfterACommandTheMenuComesBackAsItWas) {
  // Hard Copy's chooser, left with Esc; the Files menu is back with Hard Copy highlighted.
  backend.Key('h').Key(27);
  // The Esc is consumed by the chooser and not by the menu, so the pull-down has to be open again
  // when the loop asks for the next input.
  RunUntilScriptEnds();
  EXPECT_EQ(WindowStackDepth(), 0);
  ExpectTitles(2);
  ExpectSingleFrame({12, 4, 26, 13});
  ExpectEntry(14, 9, " Hard Copy ", true);
  ExpectEntry(14, 5, " View      ", false);
  EXPECT_FALSE(ScreenShows("not available"));
}

TEST_F(MainMenu, MouseRules) {
  struct Case {
    const char* what;
    Script script;
    int menu;
    bool open;
    int item;
    const char* shown;  // text of a command that ran, or nullptr
  };
  // The click positions sit on limits. Column 45 is the last cell of " Search " (38 to 45), 35
  // that of " Bulk Load " and 11 that of " NotePad ", while 13 lies in the gap before " Files ".
  // In a pull-down the item is the row minus 4: row 7 gives item 3 and row 13 gives item 9. Column
  // 12 is the frame of the Files box and still counts as part of the item's row.
  const std::vector<Case> cases = {
      {"a click on another title closes the open menu", [](ScriptedBackend& b) { b.Click(40, 2); },
       4, false, 1, nullptr},
      {"a second click on it opens it", [](ScriptedBackend& b) { b.Click(40, 2).Click(45, 2); }, 4,
       true, 1, nullptr},
      {"a click on a title with the menu closed opens it",
       [](ScriptedBackend& b) { b.Key(27).Click(35, 2); }, 3, true, 1, nullptr},
      {"a click on an item selects it", [](ScriptedBackend& b) { b.Click(16, 7); }, 2, true, 3,
       nullptr},
      {"a click on the selected item runs it",
       [](ScriptedBackend& b) { b.Click(20, 9).Click(25, 9); }, 2, true, 5, "All Program"},
      {"a click on the box frame beside an item selects it",
       [](ScriptedBackend& b) { b.Click(12, 8); }, 2, true, 4, nullptr},
      {"a click on the top frame line does nothing", [](ScriptedBackend& b) { b.Click(16, 4); }, 2,
       true, 1, nullptr},
      {"a click outside the box closes the menu", [](ScriptedBackend& b) { b.Click(40, 15); }, 2,
       false, 1, nullptr},
      {"a click between titles closes the menu", [](ScriptedBackend& b) { b.Click(13, 2); }, 2,
       false, 1, nullptr},
      {"with the menu closed a click elsewhere does nothing",
       [](ScriptedBackend& b) { b.Key(27).Click(40, 15); }, 2, false, 1, nullptr},
      {"a click on the NotePad title with the menu closed runs it",
       [](ScriptedBackend& b) { b.Key(27).Click(11, 2); }, 1, false, 1,
       "NotePad feature has been turned OFF"},
      {"with the NotePad open every click closes it",
       [](ScriptedBackend& b) { b.Extended(ScanLeft).Click(16, 7); }, 1, false, 1, nullptr},
      {"in Misc Stuff a click picks by row",
       [](ScriptedBackend& b) { b.Key(27).Key('m').Click(60, 13).Click(60, 13); }, 6, true, 9,
       " About Disk-Lore! "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMenuBar();
    c.script(backend);
    RunUntilScriptEnds();
    EXPECT_EQ(Menu.CurrentMenu, c.menu);
    // MenuOpen keeps its value while a command runs: true for a command started from a pull-down,
    // false for the NotePad run by a click on its title.
    EXPECT_EQ(Menu.MenuOpen, c.open);
    EXPECT_EQ(Menu.CurrentItem[c.menu], c.item);
    if (c.shown) {
      EXPECT_TRUE(ScreenShows(c.shown)) << ScriptedBackend::Dump();
      while (WindowStackDepth() > 0) PopScreen();
    } else {
      // No command was expected, so a window on the stack would mean that the click ran something
      // instead of just selecting, opening or closing.
      EXPECT_EQ(WindowStackDepth(), 0);
      ExpectTitles(c.menu);
      if (!c.open) ExpectWorkAreaClearOutside(nullptr);
    }
  }
}

TEST_F(MainMenu, HelpLineFollowsTheHighlight) {
  struct Case {
    const char* what;
    Script script;
    const char* help;
  };
  // Up on the first item wraps to the last, which reaches the final item's text with one key:
  // UnTag All in Files, File Extension in Bulk Load and About in Misc Stuff. With the menu closed
  // the text belongs to the title instead.
  const std::vector<Case> cases = {
      {"an open menu shows the item's text", [](ScriptedBackend& b) { b.Extended(ScanUp); },
       "Start a new Tag List"},
      {"a closed menu shows the menu's text", [](ScriptedBackend& b) { b.Key(27); },
       "Program Maintenance"},
      {"the NotePad shows its own text", [](ScriptedBackend& b) { b.Extended(ScanLeft); },
       "Pop-up NotePad"},
      {"Bulk Load item", [](ScriptedBackend& b) { b.Key(27).Key('b').Extended(ScanUp); },
       "Choose only certain files, such as ZIP, EXE, or TXT"},
      {"closed Search",
       [](ScriptedBackend& b) { b.Key(27).Extended(ScanRight).Extended(ScanRight); },
       "Prepare a Search List of selected packages"},
      {"Listing item", [](ScriptedBackend& b) { b.Key(27).Key('l').Extended(ScanDown); },
       "Scroll through a list of File Names"},
      {"the About item", [](ScriptedBackend& b) { b.Key(27).Key('m').Extended(ScanUp); },
       "What Disk-Lore! does and how to use it"},
      {"Quit item", [](ScriptedBackend& b) { b.Key(27).Key('q').Extended(ScanDown); },
       "Save files to disk and continue with Disk-Lore!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMenuBar();
    c.script(backend);
    RunUntilScriptEnds();
    EXPECT_TRUE(HelpLineShows(c.help));
    // Column 9 is the first cell of the line. It is normally a blank beside the centred text, so
    // this shows that the colour covers the padding too.
    EXPECT_EQ(Attr(9, 24), 0x0E);
  }
  // With the help level OFF the line shows the date and time whatever is highlighted (the
  // clock keeps time while the menu waits, so the minutes are not compared).
  Config.HelpLevel = 0;
  // Set again because the clock has moved on during the cases above.
  backend.SetTime(1995, 5, 1, 13, 7);
  ResetMenuBar();
  backend.Extended(ScanDown);
  RunUntilScriptEnds();
  std::string shown = Text(9, 24, 62);
  // Ends after the hour, which is shown on the 12-hour clock: 13 becomes 1. The two characters
  // that follow are the minutes.
  const std::string date = "Monday        May 1,1995        1:";
  std::size_t at = shown.find(date);
  ASSERT_NE(at, std::string::npos) << shown;
  std::string minutes = shown.substr(at + date.size(), 2);
  // The minutes read from the screen are put back into the expected text, so this checks that
  // nothing follows them and that the line is centred.
  EXPECT_TRUE(HelpLineShows(date + minutes)) << minutes;
  // A string comparison gives the right order because both sides have two digits. The search for
  // "1:" above already requires that the hour has not changed.
  EXPECT_GE(minutes, "07");
}

TEST_F(MainMenu, WelcomeScreen) {
  PaintMenuBar();
  // Taken with the bar painted and no window up; it is what the screen must match again after the
  // welcome screen is dismissed.
  auto before = VideoMemory;
  // With an empty script the screen throws while waiting for a key and leaves its window up, so
  // its contents can be examined.
  EXPECT_THROW(ShowWelcomeScreen(), EndOfScript);
  EXPECT_EQ(Ch(5, 6), 0xC9);
  EXPECT_EQ(Ch(75, 6), 0xBB);
  EXPECT_EQ(Ch(75, 17), 0xBC);
  EXPECT_EQ(Ch(5, 17), 0xC8);
  EXPECT_EQ(Attr(5, 6), 0x1E);
  const std::vector<std::pair<int, std::string>> lines = {
      {2, "                      Welcome to Disk-Lore!                      "},
      {4, "                Diskette Library and File Register               "},
      {7, "          Help line appears at the bottom of your screen         "},
      {8, "          and displays \"What do I do now\" information.           "},
  };
  for (const auto& [row, text] : lines) {
    EXPECT_EQ(Text(6, 6 + row, 65), text);
    EXPECT_EQ(Attr(6, 6 + row), 0x1E);
  }
  for (int row : {1, 3, 5, 6, 9}) EXPECT_EQ(Text(6, 6 + row, 69), std::string(69, ' '));
  EXPECT_EQ(Attr(74, 16), 0x1E);
  EXPECT_TRUE(HelpLineShows("Press any key to start using Disk-Lore!"));
  // Removes the window that the exception left behind; otherwise the depth and screen comparisons
  // below would fail.
  PopScreen();

  // A key or a click ends it and the screen is as it was.
  for (const Script& ends : std::vector<Script>{[](ScriptedBackend& b) { b.Key('x'); },
                                                [](ScriptedBackend& b) { b.Click(30, 20); }}) {
    ends(backend);
    // Returns normally this time, since the script holds one input. ScriptDone then shows that
    // this input was consumed and not left for the menu.
    ShowWelcomeScreen();
    EXPECT_TRUE(backend.ScriptDone());
    EXPECT_EQ(WindowStackDepth(), 0);
    EXPECT_TRUE(VideoMemory == before) << ScriptedBackend::Dump();
  }
}

// The menu over a real, empty catalogue in a temporary drive C:, without a mouse.
class MenuDispatch : public MainMenu {
 protected:
  std::string dir;

  void SetUp() override {
    // Runs first, because it resets the shared state that the catalogue steps below then fill in.
    MainMenu::SetUp();
    char pattern[] = "/tmp/disklore_menu_XXXXXX";
    // mkdtemp writes the final name over the X characters, so pattern must be a writable array and
    // dir can be set only after the call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::string message;
    // The catalogue has to exist in the directory before the home is pointed at it and its layers
    // are opened.
    ASSERT_TRUE(CreateEmptyCatalogue(dir, message)) << message;
    testing_support::UseCatalogueHome(dir);
    testing_support::OpenCatalogueLayers();
    ASSERT_EQ(IoStatus, 0);
    CurrentList.ListKind = 1;
    backend.hasMouse = false;
    // The base SetUp has already initialised the mouse, so it is done again for hasMouse = false
    // to take effect. The Mouse Pointer item is expected to answer "Mouse is not active".
    MouseInit();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Keys from the start of the loop (Files open on its first item) to running (menu, item).
  static Script Choose(int menu, int item) {
    // Captures by value because the script is run after Choose has returned. For (5, 3) it presses
    // Right three times, Down twice and then Enter; menu 1 is one Left from Files.
    return [=](ScriptedBackend& b) {
      if (menu == 1) b.Extended(ScanLeft);
      for (int m = 2; m < menu; ++m) b.Extended(ScanRight);
      for (int i = 1; i < item; ++i) b.Extended(ScanDown);
      b.Key(13);
    };
  }
  // Runs (menu, item) and leaves whatever it opened on the screen.
  void RunItem(int menu, int item) {
    // Choose counts its key presses from Files with item 1 current, so the menu must be put back
    // there first. Callers have to use CloseAll afterwards, as the command's windows stay open.
    ResetMenuBar();
    Choose(menu, item)(backend);
    RunUntilScriptEnds();
    EXPECT_EQ(Menu.CurrentMenu, menu);
    // The NotePad has a single entry, so its current item is 1 whatever was passed.
    EXPECT_EQ(Menu.CurrentItem[menu], menu == 1 ? 1 : item);
  }
  static void CloseAll() {
    while (WindowStackDepth() > 0) PopScreen();
  }
  void AddOneEntry() {
    PackageRecord record;
    record.PackageName = "Editor";
    record.FileName = "EDIT.EXE";
    record.LabelName = "DISK1";
    // The two buffers are shared globals that go into the new entry, so they are emptied to keep
    // text from elsewhere out of it.
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    AddEntry(record, Editors.Description, Editors.Hardware);
  }
};

TEST_F(MenuDispatch, EveryItemReachesItsCommandOrItsNote) {
  // Outcomes the menu itself decides, whatever module serves the item later.
  struct Fixed {
    int menu, item;
    const char* shown;
  };
  const std::vector<Fixed> fixed = {
      {1, 1, "NotePad feature has been turned OFF"},
      {5, 4, "Search List is empty"},
      {6, 5, "Mouse is not active"},
      {6, 9, " About Disk-Lore! "},
      {7, 1, "Do you want to quit ?"},
      {7, 2, "Save files to disk ?"},
  };
  int items = 0;
  for (int m = 1; m <= MenuTitles; ++m) {
    for (int i = 1; i <= MaxMenuItems; ++i) {
      const MenuItemSpec* spec = MenuItemAt(m, i);
      // The loops cover the whole grid of titles and items; positions without an item give a null
      // pointer and are not counted.
      if (!spec) continue;
      const MenuCommand& command = spec->Command;
      ++items;
      SCOPED_TRACE(command.Name);
      if (m > 1) {  // the item shows its command's name
        // Compares three letters after the item's leading blank, enough to notice a table row that
        // has slipped to a neighbouring item. Menu 1 is left out because it has no pull-down text.
        ASSERT_EQ(Menu.MenuBar.Menus[m].Items[i].Text.substr(1, 3),
                  std::string(command.Name).substr(0, 3));
      }
      RunItem(m, i);
      // Holds for all commands, including those with no particular text expected: each must leave
      // a window open when the script ends.
      EXPECT_GE(WindowStackDepth(), 1) << "nothing was shown\n" << ScriptedBackend::Dump();
      std::string expected;
      for (const Fixed& f : fixed) {
        if (f.menu == m && f.item == i) expected = f.shown;
      }
      // The fixed texts take precedence. For the others the empty catalogue decides: a command
      // marked NeedsEntries must be refused with this message.
      if (expected.empty() && command.NeedsEntries) expected = "Disk-Lore! database is empty";
      if (!expected.empty()) {
        EXPECT_TRUE(ScreenShows(expected)) << ScriptedBackend::Dump();
      }
      EXPECT_EQ(Menu.CommandMenu, m) << "the command knows which menu it runs from";
      CloseAll();
    }
  }
  // Every item of every pull-down (and the NotePad title) has its row in the table.
  int shownItems = 1;
  // The count starts at 1 for the NotePad title. The pull-downs add 8, 4, 4, 7, 9 and 2 items,
  // which makes 35.
  for (int m = 2; m <= MenuTitles; ++m) shownItems += Menu.MenuBar.Menus[m].Count;
  EXPECT_EQ(items, shownItems);
}

TEST_F(MenuDispatch, NeedsEntriesGuard) {
  struct Item {
    int menu, item;
  };
  const std::vector<Item> guarded = {{2, 1}, {2, 3}, {2, 4}, {4, 1},
                                     {4, 3}, {5, 1}, {5, 2}, {5, 3}};
  // Checks the table first, so that a refusal missing below can be told from a flag that is not
  // set.
  for (const Item& g : guarded) EXPECT_TRUE(MenuItemAt(g.menu, g.item)->Command.NeedsEntries);

  struct State {
    const char* what;
    bool entry, searchListOn;
    // What a Files command and what a Search or Listing command shows (nullptr: it ran).
    const char* files;
    const char* others;
  };
  // The order matters: the entry added for the third state is not removed again, so the states
  // that need an empty catalogue have to come first.
  const std::vector<State> states = {
      {"empty catalogue", false, false, "Disk-Lore! database is empty",
       "Disk-Lore! database is empty"},
      {"empty catalogue, Search List on", false, true, "Search List is empty",
       "Search List is empty"},
      {"one entry", true, false, nullptr, nullptr},
      // Files commands walk the empty Search List; the others still have the catalogue.
      {"one entry, Search List on", true, true, "Search List is empty", nullptr},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.what);
    // Adds the entry once; the last state finds it already there.
    if (s.entry && EntryCount(EntrySource::Catalogue) == 0) AddOneEntry();
    // Switches the Search List on without putting anything in it, which is how the list can be in
    // use and empty at the same time.
    Slist.SearchListOn = s.searchListOn;
    for (const Item& g : guarded) {
      const MenuCommand& command = MenuItemAt(g.menu, g.item)->Command;
      SCOPED_TRACE(command.Name);
      RunItem(g.menu, g.item);
      // Menu 2 has its own column because, with one entry and the Search List on, Files commands
      // are refused while Search and Listing commands still run.
      const char* refused = g.menu == 2 ? s.files : s.others;
      if (refused) {
        EXPECT_TRUE(ScreenShows(refused)) << ScriptedBackend::Dump();
      } else {
        // "is empty" is common to both refusal messages, so one search rules out either of them.
        EXPECT_FALSE(ScreenShows("is empty")) << ScriptedBackend::Dump();
        EXPECT_GE(WindowStackDepth(), 1);
      }
      CloseAll();
    }
  }
}

TEST_F(MenuDispatch, AListingItemCountsItsOwnListNotTheSearchListShownBefore) {
  AddOneEntry();
  // The Search List was browsed last and has been emptied since.
  CurrentList.ListKind = 4;
  Slist.SearchListOn = false;
  RunItem(5, 1);
  EXPECT_FALSE(ScreenShows("is empty")) << ScriptedBackend::Dump();
  // The item must set the kind to 1 before its entries are counted. With the 4 left from earlier,
  // the count could be taken from the empty Search List and the command refused.
  EXPECT_EQ(CurrentList.ListKind, 1);
  CloseAll();
}

TEST(EntrySourceOf, FollowsTheMenuTheSearchListAndTheListKind) {
  constexpr EntrySource S = EntrySource::SearchList, C = EntrySource::Catalogue;
  struct Case {
    uint8_t menu;
    bool on;
    uint8_t kind;
    EntrySource source;
  };
  // In menu 2 SearchListOn decides and the list kind is ignored: {2, true, 2} gives the Search
  // List, {2, false, 4} the catalogue. In the cases for menus 3 to 6 the kind decides, with 4
  // meaning the Search List. Menus 0 and 7 give the catalogue even with kind 4.
  const std::vector<Case> cases = {
      {2, true, 2, S},  {2, false, 4, C}, {2, false, 2, C}, {3, false, 4, S}, {5, true, 1, C},
      {6, false, 4, S}, {4, true, 4, S},  {0, true, 4, C},  {7, false, 4, C},
  };
  for (const Case& c : cases) {
    Slist.SearchListOn = c.on;
    CurrentList.ListKind = c.kind;
    EXPECT_EQ(EntrySourceOf(c.menu), c.source) << int(c.menu) << " " << c.on << " " << int(c.kind);
  }
  // This test has no fixture, so it puts the two globals it changed to fixed values by hand before
  // it ends.
  Slist.SearchListOn = false;
  CurrentList.ListKind = 2;
}

}  // namespace
