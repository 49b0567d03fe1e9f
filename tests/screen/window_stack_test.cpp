// Saving and restoring whole screens around pop-ups.
#include "screen/window_stack.h"

#include <gtest/gtest.h>

#include "data/config_file.h"
#include "data/search_list.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"

using namespace disklore;

namespace {

// Takes a snapshot of everything a saved screen must bring back, then checks PushScreen and
// PopScreen by comparing snapshots taken before and after. A test captures, pushes, draws over the
// screen, pops and captures again. Each level also books memory from a budget, which the tests set
// low to make a push fail.
struct ScreenState {
  std::array<Cell, ScreenCols * ScreenRows> cells;
  ConsoleState console;
  int x, y;
  bool shown;
  uint8_t startLine, endLine;
};

// The cells are copied into the snapshot's own array, so later drawing cannot change it. The
// values must stand in the order of the struct's members.
ScreenState Capture() {
  return {VideoMemory,      Console,       WhereX(), WhereY(), ScreenOutput.CursorShown,
          Cursor.startLine, Cursor.endLine};
}

void ExpectSame(const ScreenState& a, const ScreenState& b) {
  // Compared as one truth value, so a failure prints a dump of the screen instead of 2000 single
  // cells.
  EXPECT_TRUE(a.cells == b.cells) << ScriptedBackend::Dump();
  EXPECT_EQ(a.console.left, b.console.left);
  EXPECT_EQ(a.console.top, b.console.top);
  EXPECT_EQ(a.console.right, b.console.right);
  EXPECT_EQ(a.console.bottom, b.console.bottom);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.shown, b.shown);
  EXPECT_EQ(a.startLine, b.startLine);
  EXPECT_EQ(a.endLine, b.endLine);
}

class WindowStackTest : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    ResetScreenState();
    Config.BeeperTone = 880;
    Config.CursorStart = 6;
    Config.CursorEnd = 7;
    backend.hasMouse = false;
    // Ample for the nested levels; a test that wants a push to fail sets its own budget.
    SetMemoryBudget(100000);
    SetVideoMode(3);
    CursorHide();
    DrawMainFrame(1);
    ShowSearchListFlag();
  }
  // Scribbles over the whole screen state.
  static void Disturb(uint8_t attr) {
    // Together these steps change each part that Capture records: cells, window, cursor position,
    // visibility and shape.
    OpenWindow({5, 5, 60, 20, 2, attr, "Over"});
    PutText(2, 2, attr, "scribble");
    GotoXY(4, 3);
    CursorShow();
  }
};

TEST_F(WindowStackTest, NestedLevelsRestoreScreenWindowAndCursorExactly) {
  PutTextAbs(10, 10, 0x1E, "base screen");
  SetWindow(20, 8, 50, 14);
  GotoXY(7, 3);
  CursorShow();
  ScreenState outer = Capture();

  PushScreen();
  EXPECT_EQ(WindowStackDepth(), 1);
  EXPECT_FALSE(ScreenOutput.CursorShown);
  EXPECT_FALSE(CursorVisible());
  // A push also makes the whole screen the current window, so the pop has to bring back 20..50 by
  // 8..14.
  EXPECT_EQ(Console.left, 1);
  EXPECT_EQ(Console.bottom, 25);

  // The middle level has a hidden cursor at a place of its own.
  OpenWindow({30, 4, 70, 12, 1, 0x70, "Middle"});
  GotoXY(5, 2);
  ScreenState middle = Capture();

  PushScreen();
  EXPECT_EQ(WindowStackDepth(), 2);
  Disturb(0x4F);
  PopScreen();
  EXPECT_EQ(WindowStackDepth(), 1);
  ExpectSame(Capture(), middle);  // the cursor shown meanwhile is hidden again

  Disturb(0x1F);
  PopScreen();
  EXPECT_EQ(WindowStackDepth(), 0);
  ExpectSame(Capture(), outer);
  // Both levels have given back what they booked.
  EXPECT_EQ(MemAvail(), 100000);
}

TEST_F(WindowStackTest, EachLevelIsBookedAndALevelThatDoesNotFitBeeps) {
  struct Case {
    int64_t budget;
    bool fits;
  };
  // A level needs 4012 bytes, so 4011 is one too few and 4012 fits exactly.
  for (const Case& c : {Case{4011, false}, Case{4012, true}, Case{0, false}}) {
    SCOPED_TRACE(c.budget);
    SetMemoryBudget(c.budget);
    backend.tones.clear();
    uint64_t t0 = backend.virtualMs;
    PushScreen();
    if (c.fits) {
      EXPECT_EQ(WindowStackDepth(), 1);
      EXPECT_EQ(MemAvail(), c.budget - ScreenLevelBytes);
      EXPECT_TRUE(backend.tones.empty());
    } else {
      EXPECT_EQ(WindowStackDepth(), 0);
      EXPECT_EQ(MemAvail(), c.budget);
      EXPECT_EQ(backend.tones, (std::vector<uint32_t>{880, 0}));
      EXPECT_EQ(backend.virtualMs - t0, 800u);
    }
    // Runs after a failed push too: with the stack empty it must leave depth and budget as they
    // are.
    PopScreen();
    EXPECT_EQ(WindowStackDepth(), 0);
    EXPECT_EQ(MemAvail(), c.budget);
  }
}

TEST_F(WindowStackTest, PopAfterAFailedPushRestoresTheOlderLevel) {
  PutTextAbs(1, 10, 0x07, "oldest");
  ScreenState oldest = Capture();
  PushScreen();  // fits
  PutTextAbs(1, 10, 0x07, "second");
  // Leaves at most 4011 bytes, one short of a level, so that the next push fails.
  SetMemoryBudget(MemAvail() > 4011 ? 4011 : MemAvail());
  PushScreen();  // does not fit: nothing saved
  EXPECT_EQ(WindowStackDepth(), 1);
  PutTextAbs(1, 10, 0x07, "dialog");
  // The failed push left no level behind, so this pop takes the first one and brings back
  // "oldest", not "second".
  PopScreen();
  ExpectSame(Capture(), oldest);

  // With the stack empty a further pop changes nothing.
  PopScreen();
  ExpectSame(Capture(), oldest);
  EXPECT_EQ(WindowStackDepth(), 0);
}

TEST_F(WindowStackTest, SearchListIndicatorIsRefreshedOnPushAndPop) {
  Slist.SearchListOn = true;  // switched on with nothing drawn yet
  PushScreen();
  EXPECT_EQ(ScriptedBackend::Text(34, 23, 13), " Search List ");
  Slist.SearchListOn = false;  // switched off inside the pop-up
  // The flag must follow the value at the time of the pop, not the one in force at the push.
  PopScreen();
  EXPECT_EQ(ScriptedBackend::Text(34, 23, 15), std::string(15, '\xC4'));
}

}  // namespace
