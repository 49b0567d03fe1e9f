// The About viewer: its window, paging by keys to the last page, and scrolling by mouse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/config_file.h"
#include "platform/memory_budget.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "shell/about_text.h"

using namespace disklore;

namespace {

using Script = std::function<void(ScriptedBackend&)>;

class About : public ::testing::Test {
 protected:
  ScriptedBackend backend;

  void SetUp() override {
    ResetScreenState();
    Config.HelpLevel = 1;
    Config.BeeperTone = 0;
    SetMemoryBudget(200000);
    SetVideoMode(3);
    SetWholeScreen();
    DrawMainFrame(1);
    MouseInit();
  }

  static std::string Text(int col, int row, int len) {
    return ScriptedBackend::Text(col, row, len);
  }
  static uint8_t Attr(int col, int row) { return ScriptedBackend::Attr(col, row); }

  // The viewer shows lines top..top+19 from screen row 2, column 15, and its marker.
  static void ExpectPage(int top) {
    for (int row = 1; row <= 20; ++row) {
      ASSERT_EQ(Text(15, row + 1, 56), AboutLine(top + row - 1)) << "top " << top << " row " << row;
    }
    EXPECT_EQ(Attr(15, 2), 0x03);
    EXPECT_EQ(Attr(70, 21), 0x03);
    // Only the very last top line counts as the end: at 351 one more line can be scrolled in, so
    // the marker must still be " more ".
    if (top == AboutLastTop) {
      EXPECT_EQ(Text(62, 22, 5), " end ");
    } else {
      EXPECT_EQ(Text(62, 22, 6), " more ");
    }
    EXPECT_EQ(Attr(62, 22), 0x0E);
  }
  // Runs the viewer on a script that leaves it open, then closes it.
  void ExpectTopAfter(const Script& script, int top) {
    script(backend);
    // The throw proves that no queued event closed the viewer. A failed assertion in ExpectPage
    // returns only from that helper, so PopScreen still runs and the next case starts without a
    // leftover window.
    EXPECT_THROW(ShowAbout(), EndOfScript);
    ExpectPage(top);
    PopScreen();
  }
};

TEST_F(About, TextIsOfFixedSize) {
  for (int n = 1; n <= AboutLineCount; ++n) {
    ASSERT_EQ(AboutLine(n).size(), 56u) << n;
  }
  // The last page has text on it, so " end " is not shown under an empty screen.
  bool lastPageUsed = false;
  for (int n = AboutLastTop; n <= AboutLineCount; ++n) {
    lastPageUsed |= AboutLine(n).find_first_not_of(' ') != std::string::npos;
  }
  EXPECT_TRUE(lastPageUsed);
  // Numbers just outside 1..AboutLineCount give a blank line of full width.
  EXPECT_EQ(AboutLine(0), std::string(56, ' '));
  EXPECT_EQ(AboutLine(AboutLineCount + 1), std::string(56, ' '));
}

TEST_F(About, OpensOnTheFirstPage) {
  EXPECT_THROW(ShowAbout(), EndOfScript);
  // The four corners fix the frame at columns 12 to 72 and rows 1 to 22, which the mouse tests
  // rely on.
  EXPECT_EQ(CellAt(12, 1)->ch, 0xC9);
  EXPECT_EQ(CellAt(72, 1)->ch, 0xBB);
  EXPECT_EQ(CellAt(72, 22)->ch, 0xBC);
  EXPECT_EQ(CellAt(12, 22)->ch, 0xC8);
  EXPECT_EQ(Attr(12, 1), 0x0E);
  EXPECT_EQ(Text(15, 1, 18), " About Disk-Lore! ");
  EXPECT_EQ(Text(9, 24, 62), "    Use Cursor keys to view scroll screen,   F10 to end...    ");
  ExpectPage(1);
}

TEST_F(About, PagingByKeys) {
  // The returned scripts hold their values by copy, because they run later, after these helpers
  // have returned.
  auto keys = [](std::vector<uint8_t> scans) {
    return [scans](ScriptedBackend& b) {
      for (uint8_t s : scans) b.Extended(s);
    };
  };
  auto repeat = [](uint8_t scan, int n, std::vector<uint8_t> then = {}) {
    return [=](ScriptedBackend& b) {
      for (int i = 0; i < n; ++i) b.Extended(scan);
      for (uint8_t s : then) b.Extended(s);
    };
  };
  // Counts back from the last page to reach tops near the end: End gives 352, and 21 Ups give 331.
  auto endThenUp = [](int ups, uint8_t then) {
    return [=](ScriptedBackend& b) {
      b.Extended(ScanEnd);
      for (int i = 0; i < ups; ++i) b.Extended(ScanUp);
      b.Extended(then);
    };
  };
  struct Case {
    const char* what;
    Script script;
    int top;
  };
  const std::vector<Case> cases = {
      {"Down", keys({ScanDown}), 2},
      {"Left scrolls down too", keys({ScanLeft, ScanLeft}), 3},
      {"Up at the top stays", keys({ScanUp}), 1},
      {"Right scrolls up", keys({ScanDown, ScanDown, ScanRight}), 2},
      {"PgDn", keys({ScanPgDn}), 22},
      {"PgDn twice", keys({ScanPgDn, ScanPgDn}), 43},
      {"End shows the last page", keys({ScanEnd}), 352},
      {"Down at the end stays", keys({ScanEnd, ScanDown}), 352},
      {"PgDn from 331 goes to 352", endThenUp(21, ScanPgDn), 352},
      {"PgDn from 330 goes to 351", endThenUp(22, ScanPgDn), 351},
      {"PgUp from 332 goes to 312", endThenUp(20, ScanPgUp), 312},
      {"PgUp from the end", keys({ScanEnd, ScanPgUp}), 332},
      {"PgUp from 22 goes to 2", keys({ScanPgDn, ScanPgUp}), 2},
      {"PgUp from 21 goes to 1", repeat(ScanDown, 20, {ScanPgUp}), 1},
      {"Home", keys({ScanEnd, ScanHome}), 1},
      {"eighteen PgDn reach the end", repeat(ScanPgDn, 18), 352},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTopAfter(c.script, c.top);
  }
}

TEST_F(About, EscAndF10CloseAndRestore) {
  // Zero stands for Esc, which is sent as a plain key and not as an extended scan code.
  for (uint8_t scan : {uint8_t{0}, ScanF10}) {
    SCOPED_TRACE(scan);
    auto before = VideoMemory;
    backend.Extended(ScanPgDn);
    if (scan) {
      backend.Extended(scan);
    } else {
      backend.Key(27);
    }
    // Here the viewer must return by itself; an EndOfScript would fail the test.
    ShowAbout();
    EXPECT_TRUE(backend.ScriptDone());
    EXPECT_EQ(WindowStackDepth(), 0);
    EXPECT_TRUE(VideoMemory == before) << ScriptedBackend::Dump();
  }
}

TEST_F(About, MouseScrolls) {
  struct Case {
    const char* what;
    Script script;
    int top;
  };
  // Rows up to 10 scroll up and rows from 11 scroll down. The frame case clicks the bottom right
  // corner and the left edge, both in the lower half, so the top goes from 1 to 3.
  const std::vector<Case> cases = {
      {"a click in the lower half scrolls down", [](ScriptedBackend& b) { b.Click(40, 11); }, 2},
      {"a click in the upper half scrolls up",
       [](ScriptedBackend& b) { b.Extended(ScanEnd).Click(40, 10); }, 351},
      {"a click on the frame counts as inside",
       [](ScriptedBackend& b) { b.Click(72, 22).Click(12, 15); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTopAfter(c.script, c.top);
  }

  // Holding the button scrolls on, one line per pause, and stops at the end.
  backend.MouseMove(40, 20).MouseDown().Wait(3000).MouseUp();
  EXPECT_THROW(ShowAbout(), EndOfScript);
  int top = 0;
  // Finds the top line from the text of the first row. The lowest matching number wins, so
  // repeated lines can only make the result too small; no match leaves 0, which fails the check
  // below.
  for (int t = 1; t <= AboutLastTop && top == 0; ++t) {
    if (Text(15, 2, 56) == AboutLine(t)) top = t;
  }
  EXPECT_GT(top, 10) << "a held button scrolls more than a few lines";
  PopScreen();

  // A click outside the window closes the viewer.
  auto before = VideoMemory;
  // Column 75 is to the right of the frame, which ends at 72.
  backend.Click(75, 10);
  ShowAbout();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);
  EXPECT_TRUE(VideoMemory == before);
}

}  // namespace
