// The standard dialogs, the message box and the record text helpers.
#include "screen/dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/stamp_text.h"
#include "data/config_file.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/backend.h"
#include "platform/memory_budget.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "store/package_store.h"

using namespace disklore;

namespace {

using Script = std::function<void(ScriptedBackend&)>;

// Puts each test in the same starting state: a text screen with the main frame drawn, a fixed
// clock, and the mouse active but hidden. Input comes from the scripted backend, so a test queues
// its keys and clicks first and then calls the dialog, which reads them until it returns or the
// script runs out. Screen positions count from column 1 and row 1.
class Dialogs : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    ResetScreenState();
    Config.HelpLevel = 1;
    // A nonzero tone makes the beeps appear in backend.tones, where the tests look for 880
    // followed by 0.
    Config.BeeperTone = 880;
    Program.MessageDelay = 250;
    SetMemoryBudget(200000);
    backend.SetTime(1995, 5, 1, 10, 0);
    SetVideoMode(3);
    SetWholeScreen();
    DrawMainFrame(1);
    ASSERT_TRUE(MouseInit());
    MouseHide();  // pointer out of the way of screen comparisons
  }
  static std::string Text(int col, int row, int len) {
    return ScriptedBackend::Text(col, row, len);
  }
  static uint8_t Attr(int col, int row) { return ScriptedBackend::Attr(col, row); }
  // The byte is returned unsigned, so line-drawing codes such as 0xC9 compare equal even where
  // plain char is signed.
  static uint8_t Ch(int col, int row) { return CellAt(col, row)->ch; }

  // Runs a dialog until the script is used up, leaving it open on the screen for inspection.
  static void LeaveOpen(const std::function<void()>& dialog) {
    // A dialog that asks for input with nothing left in the script gets EndOfScript, which leaves
    // its window on the stack. The caller must therefore call PopScreen before it opens another
    // dialog or compares the whole screen.
    EXPECT_THROW(dialog(), EndOfScript);
  }
  // Checks that a finished dialog consumed its script and left the screen as it was.
  void ExpectClosedCleanly(const std::array<Cell, 2000>& before) {
    // The snapshot must be taken before the dialog opens. A script that is not used up means the
    // dialog returned too early, and the keys left over would go to the next case.
    EXPECT_TRUE(backend.ScriptDone());
    EXPECT_EQ(WindowStackDepth(), 0);
    EXPECT_TRUE(VideoMemory == before) << ScriptedBackend::Dump();
  }
  // A double-line frame with its corners at the given cells.
  static void ExpectDoubleFrame(int x1, int y1, int x2, int y2) {
    EXPECT_EQ(Ch(x1, y1), 0xC9);
    EXPECT_EQ(Ch(x2, y1), 0xBB);
    EXPECT_EQ(Ch(x2, y2), 0xBC);
    EXPECT_EQ(Ch(x1, y2), 0xC8);
  }
};

TEST_F(Dialogs, AskYesNoAnswers) {
  struct Case {
    const char* what;
    Script script;
    bool answer;
  };
  // The dialog opens on No, so Enter alone answers false, and one arrow in either direction moves
  // to Yes. A click on the unselected button only selects it, while a click on the selected one
  // takes it: No needs one click, Yes two. Column 38 hits neither button although Yes is drawn
  // over columns 31 to 39. Esc and a click outside answer false even when Yes is selected.
  const std::vector<Case> cases = {
      {"Enter at once", [](ScriptedBackend& b) { b.Key(13); }, false},
      {"y", [](ScriptedBackend& b) { b.Key('y'); }, true},
      {"Y", [](ScriptedBackend& b) { b.Key('Y'); }, true},
      {"n", [](ScriptedBackend& b) { b.Key('n'); }, false},
      {"Esc", [](ScriptedBackend& b) { b.Key(27); }, false},
      {"F10", [](ScriptedBackend& b) { b.Extended(ScanF10); }, false},
      {"other keys", [](ScriptedBackend& b) { b.Keys("x1 ").Key(13); }, false},
      {"Right Enter", [](ScriptedBackend& b) { b.Extended(ScanRight).Key(13); }, true},
      {"Left Enter", [](ScriptedBackend& b) { b.Extended(ScanLeft).Key(13); }, true},
      {"Right Right Enter",
       [](ScriptedBackend& b) { b.Extended(ScanRight).Extended(ScanRight).Key(13); }, false},
      {"Yes selected then N", [](ScriptedBackend& b) { b.Extended(ScanRight).Key('n'); }, false},
      {"Yes selected then Esc", [](ScriptedBackend& b) { b.Extended(ScanRight).Key(27); }, false},
      {"click Yes twice", [](ScriptedBackend& b) { b.Click(33, 14).Click(37, 14); }, true},
      {"click Yes, Enter", [](ScriptedBackend& b) { b.Click(31, 14).Key(13); }, true},
      {"click No", [](ScriptedBackend& b) { b.Click(44, 14); }, false},
      {"click Yes, click No, Enter",
       [](ScriptedBackend& b) { b.Click(33, 14).Click(40, 14).Key(13); }, false},
      {"click between the buttons", [](ScriptedBackend& b) { b.Click(38, 14).Key(13); }, false},
      {"click inside elsewhere", [](ScriptedBackend& b) { b.Click(25, 12).Key('y'); }, true},
      {"click outside after Yes", [](ScriptedBackend& b) { b.Click(33, 14).Click(70, 20); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto before = VideoMemory;
    c.script(backend);
    EXPECT_EQ(AskYesNo("Do you want to quit ?"), c.answer);
    ExpectClosedCleanly(before);
  }
}

TEST_F(Dialogs, AskYesNoWindowIsSizedFromTheQuestion) {
  struct Case {
    int length, left, right;
  };
  // Lengths 10 and 29 both get the same window, 19 columns to each side of column 40. Length 40
  // gets 24 to each side, half its length plus 4.
  for (const Case& c : {Case{29, 21, 59}, Case{40, 16, 64}, Case{10, 21, 59}}) {
    SCOPED_TRACE(c.length);
    std::string question(static_cast<std::size_t>(c.length), 'q');
    LeaveOpen([&] { AskYesNo(question); });
    ExpectDoubleFrame(c.left, 10, c.right, 16);
    EXPECT_EQ(Text(c.left + 3, 10, 16), " Please Respond ");
    EXPECT_EQ(Attr(c.left + 1, 11), 0x70);
    // Centring on column 40 uses integer division: 29 characters start at 40 - 14 = 26.
    EXPECT_EQ(Text(40 - c.length / 2, 12, c.length), question);
    EXPECT_EQ(Text(31, 14, 9), "   Yes   ");
    // The selected button is marked twice, by attribute 0x30 and by the characters AEh and AFh
    // around its word. The other keeps the window's own 0x70.
    EXPECT_EQ(Attr(31, 14), 0x70);
    EXPECT_EQ(Text(40, 14, 8), " \xAE No \xAF ");
    EXPECT_EQ(Attr(40, 14), 0x30);
    EXPECT_EQ(Text(9, 24, 62), "     Use left or right arrow for selection, <CR> to accept    ");
    EXPECT_FALSE(ScreenOutput.CursorShown);
    PopScreen();
  }
  // Toggled to Yes, the highlight moves.
  backend.Extended(ScanRight);
  // The dialog takes the queued Right, redraws its buttons and only then runs out of script, so
  // the toggled state is what stays on the screen.
  LeaveOpen([] { AskYesNo("Remove this entry ?"); });
  EXPECT_EQ(Text(31, 14, 9), " \xAE Yes \xAF ");
  EXPECT_EQ(Attr(31, 14), 0x30);
  EXPECT_EQ(Text(40, 14, 8), "   No   ");
  EXPECT_EQ(Attr(40, 14), 0x70);
}

TEST_F(Dialogs, SelectChoiceProposesTheChange) {
  struct Case {
    const char* what;
    bool current;
    const char *choice1, *choice2;
    Script script;
    bool result;
  };
  // True stands for choice 1 and false for choice 2. The dialog opens on the opposite of the
  // current value, so Enter alone flips it, while Esc and a click outside return the current value
  // whatever is selected. A letter only moves the selection and still needs Enter. Clicks count
  // one column past the drawn text: with current true, the click at column 39 moves from OFF to ON
  // and the one at 35 takes it.
  const std::vector<Case> cases = {
      {"current true, Enter", true, "ON", "OFF", [](ScriptedBackend& b) { b.Key(13); }, false},
      {"current false, Enter", false, "ON", "OFF", [](ScriptedBackend& b) { b.Key(13); }, true},
      {"Esc keeps true", true, "ON", "OFF", [](ScriptedBackend& b) { b.Key(27); }, true},
      {"Esc keeps false", false, "ON", "OFF",
       [](ScriptedBackend& b) { b.Extended(ScanRight).Key(27); }, false},
      {"O selects OFF", false, "ON", "OFF", [](ScriptedBackend& b) { b.Key('o').Key(13); }, false},
      {"Right toggles", true, "ON", "OFF", [](ScriptedBackend& b) { b.Extended(ScanLeft).Key(13); },
       true},
      {"first letter of choice 1", true, "A:", "B:", [](ScriptedBackend& b) { b.Key('a').Key(13); },
       true},
      {"first letter of choice 2", false,
       "A:", "B:", [](ScriptedBackend& b) { b.Key('B').Key(13); }, false},
      {"click the other choice twice", false, "ON", "OFF",
       [](ScriptedBackend& b) { b.Click(45, 16).Click(51, 16); }, false},
      {"click the selected choice", false, "ON", "OFF", [](ScriptedBackend& b) { b.Click(31, 16); },
       true},
      {"click choice 1 after choice 2", true, "ON", "OFF",
       [](ScriptedBackend& b) { b.Click(39, 16).Click(35, 16); }, true},
      {"click outside", true, "ON", "OFF",
       [](ScriptedBackend& b) { b.Extended(ScanRight).Click(70, 20); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto before = VideoMemory;
    c.script(backend);
    EXPECT_EQ(SelectChoice(c.current, "Search List is", "currently OFF", c.choice1, c.choice2),
              c.result);
    ExpectClosedCleanly(before);
  }
}

TEST_F(Dialogs, SelectChoiceLayout) {
  LeaveOpen([] { SelectChoice(false, "Search List is", "currently OFF", "ON", "OFF"); });
  ExpectDoubleFrame(21, 10, 59, 18);
  EXPECT_EQ(Text(24, 10, 15), " Please Select ");
  EXPECT_EQ(Text(30, 12, 20), "   Search List is   ");
  EXPECT_EQ(Text(31, 14, 19), "   currently OFF   ");
  EXPECT_EQ(Text(31, 16, 8), " \xAE ON \xAF ");
  EXPECT_EQ(Attr(31, 16), 0x30);
  EXPECT_EQ(Text(42, 16, 9), "   OFF   ");
  EXPECT_EQ(Attr(42, 16), 0x70);
  PopScreen();

  // A long line widens the window.
  std::string line(40, 'L');
  // The line gets three blanks on each side, 46 characters in all, so it starts at 40 - 23 = 17.
  // The frame stands four columns further out, at 13 and 67. The choices stay at columns 31 and
  // 42.
  LeaveOpen([&] { SelectChoice(true, line, "", "A:", "B:"); });
  ExpectDoubleFrame(13, 10, 67, 18);
  EXPECT_EQ(Text(17, 12, 46), "   " + line + "   ");
  EXPECT_EQ(Text(42, 16, 8), " \xAE B: \xAF ");
  EXPECT_EQ(Attr(42, 16), 0x30);
}

TEST_F(Dialogs, WaitWindowStaysFromWhenItWasOpened) {
  // ShowWait returns without reading a key, so the lambda throws EndOfScript itself to satisfy
  // LeaveOpen.
  LeaveOpen([] {
    ShowWait("Searching");
    throw EndOfScript{};
  });
  ExpectDoubleFrame(25, 10, 55, 16);
  EXPECT_EQ(Text(28, 10, 13), " Please Wait ");
  EXPECT_EQ(Text(35, 13, 11), " Searching ");
  EXPECT_EQ(Attr(35, 13), 0x0E);
  // The position counts from 0 within the 62 cells read from column 9, so 24 means screen column
  // 33.
  EXPECT_EQ(Text(9, 24, 62).find("Please wait... "), 24u);
  EXPECT_EQ(WindowStackDepth(), 1);
  PopScreen();

  struct Case {
    int32_t delay;
    int workMs;
    int minMs, maxMs;  // from opening to closed
  };
  const Case cases[] = {
      {250, 0, 3000, 3160},     // 3 seconds from the opening...
      {250, 1000, 3000, 3160},  // ...however long the work took
      {250, 5000, 5100, 5100},  // work longer than that: closes at once (two 50 ms beeps)
      {0, 0, 100, 100},         // QUICK: at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workMs + c.delay);
    Program.MessageDelay = c.delay;
    auto before = VideoMemory;
    // Taken before ShowWait so that the opening beep counts as well: 5000 ms of work plus two
    // beeps of 50 ms gives exactly 5100.
    uint64_t t0 = backend.virtualMs;
    backend.tones.clear();
    ShowWait("Loading");
    EXPECT_EQ(backend.tones, (std::vector<uint32_t>{880, 0}));
    // Moving the virtual clock stands in for the work, so no case really waits.
    backend.virtualMs += static_cast<uint64_t>(c.workMs);
    CloseWait(3);
    int elapsed = static_cast<int>(backend.virtualMs - t0);
    EXPECT_GE(elapsed, c.minMs);
    EXPECT_LE(elapsed, c.maxMs);
    // CloseWait beeps too: two entries come from opening the window and two from closing it.
    EXPECT_EQ(backend.tones.size(), 4u);
    EXPECT_EQ(WindowStackDepth(), 0);
    EXPECT_TRUE(VideoMemory == before);
  }
}

TEST_F(Dialogs, PressAnyKeyIgnoresAHeldButtonButTakesAClick) {
  // The button is held for 1500 ms and released before the key arrives. Had the press ended the
  // wait, 'x' would still be in the script.
  backend.MouseMove(40, 12).MouseDown().Wait(1500).MouseUp().Key('x');
  PressAnyKey();
  EXPECT_TRUE(backend.ScriptDone());  // the held button did not end the wait; the key did
  EXPECT_EQ(Text(9, 24, 62).find("Press any key to continue ... "), 16u);

  backend.Click(40, 12).Key('x');
  PressAnyKey();
  EXPECT_FALSE(backend.ScriptDone());  // the click ended it; the key is still to come
}

TEST_F(Dialogs, NoteIsSizedFromItsTextAndWaitsForAKey) {
  struct Case {
    std::string message;
    int row, left, right;
  };
  const Case cases[] = {
      {"Hello", 5, 24, 56},
      {std::string(40, 'm'), 12, 17, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LeaveOpen([&] { ShowNote(c.row, c.message); });
    ExpectDoubleFrame(c.left, c.row, c.right, c.row + 2);
    // Two blanks on each side make 44 characters of the 40-character message, and the frame stands
    // 23 columns from the centre. "Hello" would need far less but gets the smallest frame seen
    // here, 16 columns to each side.
    std::string text = "  " + c.message + "  ";
    int len = static_cast<int>(text.size());
    EXPECT_EQ(Text(40 - len / 2, c.row + 1, len), text);
    EXPECT_EQ(Attr(40, c.row + 1), 0x0E);
    // The other dialogs start their title three columns in from the corner, so a plain frame
    // character there shows that no title was drawn.
    EXPECT_EQ(Ch(c.left + 3, c.row), 0xCD);  // no title
    PopScreen();
  }
  auto before = VideoMemory;
  backend.Key(' ');
  ShowNote(10, "Done");
  ExpectClosedCleanly(before);
}

TEST_F(Dialogs, MessageBoxShowsTheNumberedTextInTheErrorBox) {
  backend.tones.clear();
  uint64_t t0 = backend.virtualMs;
  LeaveOpen([] { ShowMessage(2); });
  // "  Disk-Lore! database is empty  " is 32 characters: half width 17.
  for (int row = 7; row <= 11; ++row) {
    // The coloured box reaches one column beyond the frame on each side: columns 22 and 58 around
    // a frame at 23 and 57. Columns 21 and 59 must keep what was there before.
    EXPECT_EQ(Attr(22, row), 0x4F);
    EXPECT_EQ(Attr(58, row), 0x4F);
    EXPECT_NE(Attr(21, row), 0x4F);
    EXPECT_NE(Attr(59, row), 0x4F);
  }
  EXPECT_EQ(Text(22, 7, 1), " ");
  ExpectDoubleFrame(23, 7, 57, 11);
  EXPECT_EQ(Text(26, 7, 7), " Error ");
  EXPECT_EQ(Text(24, 9, 32), "  Disk-Lore! database is empty  ");
  EXPECT_EQ(backend.tones, (std::vector<uint32_t>{880, 0}));
  EXPECT_GE(backend.virtualMs - t0, 100u);
  PopScreen();

  // A key or a click closes it; it is silent with the beeper off.
  Config.BeeperTone = 0;
  backend.tones.clear();
  // The click lands on row 20, well below the box on rows 7 to 11, so a click need not hit the box
  // to close it.
  for (const Script& close : {Script([](ScriptedBackend& b) { b.Key('x'); }),
                              Script([](ScriptedBackend& b) { b.Click(40, 20); })}) {
    auto before = VideoMemory;
    close(backend);
    ShowMessage(16);
    ExpectClosedCleanly(before);
  }
  EXPECT_TRUE(backend.tones.empty());
}

TEST_F(Dialogs, EveryMessageFitsItsBox) {
  EXPECT_EQ(MessageTable[1], "Search List is empty");
  EXPECT_EQ(MessageTable[10], "NotePad feature has been turned OFF");
  EXPECT_EQ(MessageTable[16], "Mouse is not active");
  EXPECT_EQ(MessageTable[31], "Insufficient disk space, can not add more Programs");
  EXPECT_EQ(MessageTable[33], "Duplicate Diskete Label recently used");
  // Message numbers start at 1, so the loop runs up to and including MessageCount.
  for (int n = 1; n <= MessageCount; ++n) {
    SCOPED_TRACE(n);
    const std::string message(MessageTable[static_cast<std::size_t>(n)]);
    ASSERT_FALSE(message.empty());
    ASSERT_LE(message.size(), 50u);
    LeaveOpen([&] { ShowMessage(static_cast<uint8_t>(n)); });
    std::string row = ScriptedBackend::Row(9);
    std::size_t at = row.find("  " + message + "  ");
    ASSERT_NE(at, std::string::npos);
    // Inside a frame centred on column 40, the text centred in it to within a column.
    int first = static_cast<int>(at) + 1;
    // The padded text is four characters longer than the message, so its last column is first +
    // size + 3. Message 2 has 28 characters and runs from column 24 to 55.
    int last = first + static_cast<int>(message.size()) + 3;
    // Searches outwards from the text for the nearest double vertical line (BAh) on each side,
    // which finds the frame whatever its width.
    std::size_t left = row.rfind('\xBA', at), right = row.find('\xBA', at);
    ASSERT_NE(left, std::string::npos) << row;
    ASSERT_NE(right, std::string::npos) << row;
    int leftCol = static_cast<int>(left) + 1, rightCol = static_cast<int>(right) + 1;
    EXPECT_EQ(leftCol + rightCol, 80) << "frame centred on column 40";
    int gapLeft = first - leftCol, gapRight = rightCol - last;
    EXPECT_GT(gapLeft, 0) << row;
    EXPECT_GT(gapRight, 0) << row;
    // A frame symmetrical about column 40 has an odd number of columns inside, so a text of even
    // length cannot be centred exactly. Message 2 leaves 1 column on the left and 2 on the right.
    EXPECT_LE(std::abs(gapLeft - gapRight), 1) << row;
    EXPECT_EQ(Ch(leftCol, 7), 0xC9);
    EXPECT_EQ(Ch(rightCol, 11), 0xBC);
    PopScreen();
  }
}

TEST_F(Dialogs, EmptyMessageDependsOnTheSearchList) {
  for (bool on : {true, false}) {
    // The flag alone decides which of the two texts is shown.
    Slist.SearchListOn = on;
    LeaveOpen([] { ShowEmptyMessage(); });
    std::string expected = on ? "Search List is empty" : "Disk-Lore! database is empty";
    EXPECT_NE(ScriptedBackend::Row(9).find(expected), std::string::npos) << on;
    PopScreen();
  }
}

// Packs a date and time the DOS way, with the date in the high 16 bits, the time in the low 16 and
// the seconds left at zero. The year must be 1980 or later. 7 May 1995 gives 15 * 512 + 5 * 32 + 7
// = 7847 for the date.
int32_t Stamp(int year, int month, int day, int hour, int minute) {
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5));
  // The shift is done unsigned, and the result turns negative for years from 2044, whose date sets
  // the top bit.
  return static_cast<int32_t>(date << 16 | time);
}

TEST(RecordText, StampText) {
  struct Case {
    int32_t stamp;
    std::string text;
  };
  // Zero and negative stamps give 16 blanks, the same width as a real stamp, so columns beside it
  // stay aligned. An hour such as 15 is shown as 3 with p.
  const Case cases[] = {
      {Stamp(1995, 5, 7, 15, 4), " 5-07-95   3:04p"},
      {Stamp(1995, 5, 7, 12, 30), " 5-07-95  12:30a"},
      {Stamp(1995, 5, 7, 0, 5), " 5-07-95   0:05a"},
      {Stamp(2001, 12, 9, 9, 5), "12-09-01   9:05a"},
      {Stamp(1980, 1, 1, 23, 59), " 1-01-80  11:59p"},
      {0, std::string(16, ' ')},
      {-5, std::string(16, ' ')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StampText(c.stamp), c.text) << c.stamp;
    EXPECT_EQ(StampText(c.stamp).size(), 16u);
  }
}

TEST(RecordText, KeyDisplayTextSeparatesTheKeyFields) {
  // The two key layouts differ in where the fields end: after 12 and 34 characters in a file key,
  // after 20 and 34 in a label key. The stamp fills the last four.
  std::string fileKey = std::string(12, 'F') + std::string(22, 'L') + "STMP";
  std::string labelKey = std::string(20, 'L') + std::string(14, 'F') + "STMP";
  std::string fileShown = std::string(12, 'F') + " " + std::string(22, 'L') + " STMP";
  std::string labelShown = std::string(20, 'L') + " " + std::string(14, 'F') + " STMP";
  std::string longKey(79, 'K');
  struct Case {
    uint8_t kind, loadOption;
    std::string key, shown;
  };
  // Kind 2 splits as a file key and kind 3 as a label key. Kind 4 follows Slist.LoadOption: 2
  // splits as a file key, 3 as a label key, and 1 leaves the text alone. Two separators would make
  // the 79-character key 81 long, so its last two characters are dropped: 12 + 1 + 22 + 1 + 43 =
  // 79. A key too short to split stays as it is.
  const Case cases[] = {
      {1, 1, "PACKAGE NAME", "PACKAGE NAME"},
      {2, 1, fileKey, fileShown},
      {3, 1, labelKey, labelShown},
      {4, 1, fileKey, fileKey},
      {4, 2, fileKey, fileShown},
      {4, 3, labelKey, labelShown},
      {2, 1, longKey, "KKKKKKKKKKKK " + std::string(22, 'K') + " " + std::string(43, 'K')},
      {2, 1, "SHORT", "SHORT"},
  };
  for (const Case& c : cases) {
    // The trace number joins both settings: 42 means kind 4 with load option 2.
    SCOPED_TRACE(int(c.kind) * 10 + c.loadOption);
    Slist.LoadOption = c.loadOption;
    std::string text = c.key;
    KeyDisplayText(text, c.kind);
    EXPECT_EQ(text, c.shown);
    EXPECT_LE(text.size(), 79u);
    CurrentList.ListKind = c.kind;  // the same through the current list
    // The first call changed the text in place, so the key has to be restored before the second
    // call.
    text = c.key;
    KeyDisplayText(text);
    EXPECT_EQ(text, c.shown);
  }
}

TEST(RecordText, ClearPromptLineBlanksTheFormMessageLine) {
  ScriptedBackend backend;
  SetWindow(2, 4, 79, 20);
  // Filling the whole row first shows how far the clearing reaches: 62 cells from column 13 to 74
  // are blanked, while 12 and 75 keep their '#'.
  PutTextAbs(1, 5, 0x0F, std::string(80, '#'));
  ClearPromptLine();
  EXPECT_EQ(ScriptedBackend::Text(13, 5, 62), std::string(62, ' '));
  EXPECT_EQ(ScriptedBackend::Attr(13, 5), 0x02);
  EXPECT_EQ(ScriptedBackend::Text(12, 5, 1), "#");
  EXPECT_EQ(ScriptedBackend::Text(75, 5, 1), "#");
}

}  // namespace
