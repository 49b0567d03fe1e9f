// An idle program sleeps: the key reader's waits end only for input or for a moment a screen
// needs (the HelpLine clock turning its minute, a held button becoming a hold).
#include <gtest/gtest.h>

#include "data/config_file.h"
#include "platform/keyboard.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"

using namespace disklore;

namespace {

class IdleWait : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    ResetScreenState();
    SetVideoMode(3);
    SetWholeScreen();
    Config.HelpLevel = 1;
    MouseInit();
  }
};

TEST_F(IdleWait, WithNothingToKeepUpTheWaitHasNoEnd) {
  ShowHelp("a hint");
  EXPECT_EQ(IdleWaitLimit(), WaitUntilInput);
  // The scripted backend ends a wait without end at once: no time passed in timed wake-ups.
  EXPECT_THROW(ReadKeyCode(), EndOfScript);
  EXPECT_EQ(backend.virtualMs, 0u);
  EXPECT_LE(backend.presents, 1);
}

TEST_F(IdleWait, TheClockWakesTheReaderOncePerMinute) {
  Config.HelpLevel = 0;
  backend.SetTime(1995, 5, 1, 13, 7, 0);
  ShowHelp("");
  EXPECT_THROW(ReadKeyCode(), EndOfScript);
  // Ten minutes of idling before the script gives up: about one wake-up a minute.
  EXPECT_LE(backend.presents, 12);
  EXPECT_NE(ScriptedBackend::Text(9, 24, 62).find("1:1"), std::string::npos)
      << "the clock has moved on meanwhile";
}

TEST_F(IdleWait, AHeldButtonIsLookedAtWithinATick) {
  backend.MouseMove(10, 10).MouseDown();
  backend.Poll(0);
  backend.Poll(0);
  ASSERT_TRUE(MouseButtonDown());
  int limit = IdleWaitLimit();
  EXPECT_GT(limit, 0);
  EXPECT_LT(limit, 55) << "below one timer tick";
}

}  // namespace
