// The mouse: driver set-up, pointer hiding, and click and hold on the tick clock.
#include "screen/mouse.h"

#include <gtest/gtest.h>

#include "data/config_file.h"
#include "platform/backend.h"
#include "platform/mouse_driver.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"

using namespace disklore;

namespace {

class MouseTest : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    ResetScreenState();
    Config.PointerChar = 0x1E;
    backend.SetTime(1995, 5, 1, 12, 0);
  }
  // Moves the virtual clock on by exactly n timer ticks.
  void AdvanceTicks(uint32_t n) {
    uint32_t target = TickCount() + n;
    while (TickCount() < target) backend.virtualMs += 1;
  }
  static void Button(bool down) { MouseDriver.buttons = down ? 1 : 0; }
};

TEST_F(MouseTest, InitSetsRangesPointerAndPosition) {
  ASSERT_TRUE(MouseInit());
  EXPECT_TRUE(Mouse.MousePresent);
  EXPECT_EQ(MouseDriver.minX, 0);
  EXPECT_EQ(MouseDriver.maxX, 624);
  EXPECT_EQ(MouseDriver.minY, 0);
  EXPECT_EQ(MouseDriver.maxY, 192);
  EXPECT_EQ(MouseDriver.screenMask, 0x0000);
  EXPECT_EQ(MouseDriver.cursorMask, 0x6E1E);
  EXPECT_EQ(MouseDriver.x, 8);
  EXPECT_EQ(MouseDriver.y, 96);
  EXPECT_EQ(Mouse.MouseCol, 1);
  EXPECT_EQ(Mouse.MouseRow, 12);
  EXPECT_TRUE(DriverPointerVisible());
  // The drawn pointer is the configured character, yellow on brown, whatever lies under it.
  EXPECT_EQ(DriverPointerCell(0x1F41), 0x6E1E);

  // The pointer never reaches column 80.
  DriverMouseInput(80, 25, 0);
  MousePoll();
  EXPECT_EQ(Mouse.MouseCol, 79);
  EXPECT_EQ(Mouse.MouseRow, 25);
}

TEST_F(MouseTest, WithoutADriverEverythingIsInert) {
  backend.hasMouse = false;
  EXPECT_FALSE(MouseInit());
  EXPECT_FALSE(Mouse.MousePresent);
  MouseShow();
  EXPECT_FALSE(DriverPointerVisible());
  Button(true);
  EXPECT_EQ(MousePoll(), 0);
}

TEST_F(MouseTest, HideAndShowDoNotNest) {
  ASSERT_TRUE(MouseInit());
  MouseHide();
  MouseHide();
  MouseHide();
  EXPECT_FALSE(DriverPointerVisible());
  MouseShow();
  EXPECT_TRUE(DriverPointerVisible());
  MouseShow();
  MouseHide();
  EXPECT_FALSE(DriverPointerVisible());
}

TEST_F(MouseTest, PutTextLeavesThePointerShown) {
  ASSERT_TRUE(MouseInit());
  DriverMouseInput(12, 5, 0);
  SetWholeScreen();
  PutText(10, 5, 0x07, "over the pointer");
  EXPECT_TRUE(DriverPointerVisible());
  EXPECT_EQ(Mouse.MouseCol, 12);
  EXPECT_EQ(Mouse.MouseRow, 5);
}

TEST_F(MouseTest, ClickAndHoldFollowTheTwelveTickRule) {
  struct Case {
    uint32_t heldTicks;  // polled on every tick while held
    int holdCodes;       // 198s seen while held
    uint8_t atRelease;
  };
  const Case cases[] = {
      {1, 0, 197}, {5, 0, 197}, {11, 0, 197}, {12, 0, 0}, {13, 1, 0}, {20, 8, 0},
  };
  ASSERT_TRUE(MouseInit());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heldTicks);
    DriverMouseInput(30, 14, 0);
    EXPECT_EQ(MousePoll(), 0);
    Button(true);
    EXPECT_EQ(MousePoll(), 0);  // the press itself
    int holds = 0;
    for (uint32_t t = 0; t < c.heldTicks; ++t) {
      AdvanceTicks(1);
      uint8_t code = MousePoll();
      EXPECT_TRUE(code == 0 || code == 198) << int(code);
      holds += code == 198;
    }
    Button(false);
    EXPECT_EQ(MousePoll(), c.atRelease);
    EXPECT_EQ(MousePoll(), 0);  // a click is reported once
    EXPECT_EQ(holds, c.holdCodes);
    EXPECT_EQ(Mouse.MouseCol, 30);
    EXPECT_EQ(Mouse.MouseRow, 14);
  }
}

TEST_F(MouseTest, PressAndReleaseSeenByDifferentPollsStillClick) {
  ASSERT_TRUE(MouseInit());
  Button(true);
  MousePoll();
  AdvanceTicks(4);  // nobody polls meanwhile
  Button(false);
  EXPECT_EQ(MousePoll(), 197);

  // Down and up between two polls are not seen at all.
  Button(true);
  Button(false);
  EXPECT_EQ(MousePoll(), 0);
}

TEST_F(MouseTest, AClickAcrossMidnightIsStillAClick) {
  backend.SetTime(1995, 5, 1, 23, 59, 59);
  backend.virtualMs += 900;
  ASSERT_TRUE(MouseInit());
  Button(true);
  MousePoll();
  backend.virtualMs += 200;  // the tick count has started again
  Button(false);
  EXPECT_EQ(MousePoll(), 197);
}

}  // namespace
