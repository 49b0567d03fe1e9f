// The Quick Pick over a small category index in a temporary catalogue home, and the pick key
// of EditField that opens it.
#include "screen/quick_pick.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/field_entry.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "store/btree_index.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {
namespace {

// Pads a word to the 16 characters of an index key. The list lines and the chosen result have the
// same form, so expected values go through here as well.
std::string Name(const std::string& word) { return PadTo(word, 16); }

// A catalogue home whose category index holds the given words (and the two markers).
class QuickPickTest : public ::testing::Test {
 protected:
  // The order matters: the index file must be on disk and the DOS layer must know the directory
  // before OpenIndexFile looks for it. The key length 16 has to agree in the file image, the open
  // call and Name.
  void SetUp() override {
    ResetScreenState();
    // An array and not a pointer to the literal, because mkdtemp writes the final name over the
    // X's.
    char pattern[] = "/tmp/disklore_pick_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before anything opens it.
    std::ofstream(dir_ + "/DISKLORE.DX1", std::ios::binary) << EmptyIndexFileImage(16);
    InitDosLayer(dir_);
    Program.HomeDir = "C:\\";
    SetMemoryBudget(DefaultMemoryBudget);
    InitRecordLayer();
    InitVideo();
    Config.HelpLevel = 1;
    OpenIndexFile(Catalogue().CategoryIndex, HomeFile("DISKLORE.DX1"), 16, false);
    ASSERT_TRUE(Catalogue().AccessOk);
  }
  void TearDown() override {
    // Closed first, so that the index does not stay open on a file that is about to be deleted.
    CloseIndexFile(Catalogue().CategoryIndex);
    std::filesystem::remove_all(dir_);
  }
  // The words may come in any order, as the index sorts them. The tests look only at the names, so
  // each key is entered with the same number 1.
  void AddCategories(const std::vector<std::string>& words) {
    for (const std::string& w : words) {
      std::string key = Name(w);
      InsertKey(Catalogue().CategoryIndex, 1, key);
    }
  }
  // cat01 ... catNN
  void AddNumbered(int n) {
    std::vector<std::string> words;
    // The zero in cat01 to cat09 makes the sorting order equal to the counting order; without it
    // cat10 would come before cat2. This holds up to 99.
    for (int i = 1; i <= n; ++i) {
      words.push_back((i < 10 ? "cat0" : "cat") + std::to_string(i));
    }
    AddCategories(words);
  }

  // Runs the Quick Pick over a script; returns the result.
  std::string Pick(ScriptedBackend&, const std::string& initial = "previous") {
    // A value that no test expects, so a Quick Pick that returned without setting its result would
    // be noticed.
    std::string result = "unset";
    QuickPick(result, initial);
    return result;
  }

  // The temporary directory as the host system names it; the program under test sees it as C:\.
  std::string dir_;
};

std::string Line(int n) { return ScriptedBackend::Text(53, 2 + n, 16); }

TEST_F(QuickPickTest, FewCategoriesRepeatInOrder) {
  AddCategories({"utils", "games", "music"});
  ScriptedBackend sb;
  std::string result;
  // With no keys in the script the first wait throws, which leaves the window on the screen to be
  // examined.
  EXPECT_THROW(QuickPick(result, "x"), EndOfScript);
  const char* order[] = {"games", "music", "utils"};
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Line(n), Name(order[(n - 1) % 3]));
    EXPECT_EQ(ScriptedBackend::Attr(53, 2 + n), n == 1 ? Palette[36] : Palette[37]);
  }
  EXPECT_EQ(static_cast<uint8_t>(ScriptedBackend::Text(51, 2, 1)[0]), 0xC9);
  EXPECT_EQ(static_cast<uint8_t>(ScriptedBackend::Text(71, 23, 1)[0]), 0xBC);
  EXPECT_NE(ScriptedBackend::Row(2).find("Quick Pick"), std::string::npos);
  EXPECT_NE(ScriptedBackend::Row(24).find("Up/Down Key to highlight selection, <CR> to accept"),
            std::string::npos);
}

// The sorted circle is art, games, music, utils, zip, with the highlight on art at the start. 'h'
// finds no name of its own and stops at music, the next one after it. 'Z' goes to zip, from where
// Down comes round to art.
TEST_F(QuickPickTest, KeysChooseAName) {
  AddCategories({"utils", "games", "music", "art", "zip"});
  struct Case {
    const char* name;
    std::vector<int> keys;  // below 256 a key, else 0x100 | scan code
    const char* result;
  } cases[] = {
      {"Enter takes the first line", {13}, "art"},
      {"Down moves the highlight", {0x100 | ScanDown, 0x100 | ScanDown, 13}, "music"},
      {"Tab and Left move down too", {9, 0x100 | 75, 13}, "music"},
      {"Up on line 1 scrolls back round the circle", {0x100 | ScanUp, 13}, "zip"},
      {"Shift-Tab and Right move up", {9, 9, 0x100 | 15, 0x100 | 77, 13}, "art"},
      {"a letter jumps to the first name at or after it", {'M', 13}, "music"},
      {"letters count in lower case too", {'h', 13}, "music"},
      {"past the last name the list wraps", {'Z', 0x100 | ScanDown, 13}, "art"},
      {"Esc gives back the initial text", {0x100 | ScanDown, 27}, "previous"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend sb;
    for (int k : c.keys) {
      if (k & 0x100)
        sb.Extended(static_cast<uint8_t>(k & 0xFF));
      else
        sb.Key(static_cast<uint8_t>(k));
    }
    std::string result = Pick(sb);
    // A chosen name comes back padded to 16, but the initial text comes back as it was given, so
    // "previous" must not go through Name.
    EXPECT_EQ(result, c.result == std::string("previous") ? "previous" : Name(c.result));
    // The window must be gone after Enter and after Esc alike.
    EXPECT_EQ(WindowStackDepth(), 0);
  }
}

TEST_F(QuickPickTest, ScrollsAndPagesThroughALongList) {
  AddNumbered(25);
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* result;
    const char* line1;  // line 1 when the choice is made
  } cases[] = {
      {"Down past line 20 scrolls", std::vector<int>(20, 0x100 | ScanDown), "cat21", "cat02"},
      {"PgDn moves line 1 on by 19", {0x100 | ScanPgDn}, "cat20", "cat20"},
      {"PgUp moves line 1 back by 19, round the circle", {0x100 | ScanPgUp}, "cat07", "cat07"},
      {"PgDn keeps the highlighted line", {0x100 | ScanDown, 0x100 | ScanPgDn}, "cat21", "cat20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend sb;
    for (int k : c.keys) sb.Extended(static_cast<uint8_t>(k & 0xFF));
    std::string result;
    EXPECT_THROW(QuickPick(result, ""), EndOfScript);
    EXPECT_EQ(Line(1), Name(c.line1));
    while (WindowStackDepth() > 0) PopScreen();
    // The same keys again, this time to the end.
    ScriptedBackend again;
    for (int k : c.keys) again.Extended(static_cast<uint8_t>(k & 0xFF));
    again.Key(13);
    EXPECT_EQ(Pick(again), Name(c.result));
  }
  // Scrolling up and then down again continues from the names on the screen.
  ScriptedBackend sb;
  sb.Extended(ScanUp);
  for (int i = 0; i < 20; ++i) sb.Extended(ScanDown);
  sb.Key(13);
  EXPECT_EQ(Pick(sb), Name("cat20"));
}

TEST_F(QuickPickTest, MouseChoosesScrollsAndLeaves) {
  AddNumbered(25);
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> clicks;  // (column, row)
    const char* result;                       // nullptr: the initial text
  } cases[] = {
      {"a click makes a line current, a second accepts it", {{60, 5}, {60, 5}}, "cat03"},
      {"a click above the list scrolls up", {{60, 2}, {60, 3}}, "cat25"},
      {"a click below the list moves down", {{60, 23}, {60, 4}}, "cat02"},
      {"a click outside the window leaves", {{40, 10}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend sb;
    // Repeated in each case, since each has a new backend.
    ASSERT_TRUE(MouseInit());
    for (auto [col, row] : c.clicks) sb.Click(col, row);
    EXPECT_EQ(Pick(sb), c.result ? Name(c.result) : "previous");
  }
}

// Where a list opens, two closing keys are needed: the first ends the list, the second accepts the
// field. The cursor ends just after the text, at 6 for "music" and 4 for "old". In the field of
// width 12 the 16-character name is cut to "music" and seven dots.
TEST_F(QuickPickTest, PickKeyFillsTheFieldFromTheList) {
  Config.BeeperTone = 0;
  struct Case {
    const char* name;
    uint8_t pick;
    int w;
    std::vector<int> keys;
    const char* text;  // '.' for the middle dot
    int cursor;
  } cases[] = {
      {"Alt-C in a category field",
       PickCategory,
       16,
       {0x100 | ScanAltC, 0x100 | ScanDown, 13, 13},
       "music...........",
       6},
      {"Esc in the list keeps the field",
       PickCategory,
       16,
       {0x100 | ScanAltC, 27, 13},
       "old.............",
       4},
      {"Ctrl-T in the file-name field, fitted to its width",
       PickFileFinder,
       12,
       {20, 'M', 13, 13},
       "music.......",
       6},
      {"a pick key of 0 is no key", PickNone, 16, {0x100 | ScanAltC, 13}, "old.............", 4},
  };
  AddCategories({"games", "music"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend sb;
    for (int k : c.keys) {
      if (k & 0x100)
        sb.Extended(static_cast<uint8_t>(k & 0xFF));
      else
        sb.Key(static_cast<uint8_t>(k));
    }
    BeginPane(1, 0x70);
    std::string text = FieldText("old", c.w);
    EXPECT_EQ(EditField(text, 10, 5, static_cast<uint8_t>(c.w), 1, c.pick), FieldAccepted);
    std::string expected = c.text;
    for (char& ch : expected)
      if (ch == '.') ch = MiddleDot;
    EXPECT_EQ(text, expected);
    EXPECT_EQ(Pane.FieldCursors[0], c.cursor);
  }
}

// The index holds only its two markers, which must not count as categories.
TEST_F(QuickPickTest, EmptyCategoryIndexShowsAMessage) {
  ScriptedBackend sb;
  BeginPane(1, 0x70);
  std::string text = FieldText("old", 16);
  sb.Extended(ScanAltC);
  // The script ends while the message is up, so its window can still be read.
  EXPECT_THROW(EditField(text, 10, 5, 16, 1, PickCategory), EndOfScript);
  EXPECT_NE(ScriptedBackend::Row(9).find("Category List is empty"), std::string::npos)
      << ScriptedBackend::Dump();
  while (WindowStackDepth() > 0) PopScreen();
  ScriptedBackend again;
  // Esc closes the message and returns to the field, where Enter accepts the old text unchanged.
  again.Extended(ScanAltC).Key(27).Key(13);
  EXPECT_EQ(EditField(text, 10, 5, 16, 1, PickCategory), FieldAccepted);
  EXPECT_EQ(text, FieldText("old", 16));
}

}  // namespace
}  // namespace disklore
