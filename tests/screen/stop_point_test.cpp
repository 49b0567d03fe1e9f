// A stop request (SIGTERM, SIGHUP, the terminal gone) ends the program only where the key
// reader waits for a key, never in another wait and never while a change of the catalogue is
// open: waits in between end at once with Esc, and nothing more of the input is taken.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "store/journal.h"

using namespace disklore;

namespace {

int stops = 0;

class StopRequest : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    SetVideoMode(3);
    SetWholeScreen();
    MouseInit();
    stops = 0;
    backend.onStop = [] { ++stops; };
    SetStopDeferral(JournalChangeOpen);  // as the program sets it at start-up
  }
  void TearDown() override { SetStopDeferral(nullptr); }

  // The code the run ended with at the next key reader's wait, or -1 when it returned a key.
  int EndAtTheKeyReader() {
    try {
      ReadKeyCode();
    } catch (const ProgramEnded& e) {
      return e.code;
    }
    return -1;
  }
};

TEST_F(StopRequest, OtherWaitsEndWithEscAndTheKeyReaderStopsTheProgram) {
  backend.AltDown().Keys("ab");
  KeyPressed();  // the Alt press is taken
  ASSERT_NE(KeyboardFlags() & KbAltFlag, 0);
  backend.stopRequested = true;
  EXPECT_EQ(KeyboardFlags() & KbAltFlag, 0) << "a stop leaves nothing held";
  // A wait for input ends at once with Esc; the keys typed are not taken any more, and a
  // look that does not wait finds nothing.
  while (!WaitAnyInput()) IdleWait();
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(stops, 0) << "stopped in a wait that is no stop point";
  EXPECT_EQ(EndAtTheKeyReader(), 0);
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(backend.ScriptDone());
}

TEST_F(StopRequest, AChangeGroupHoldsTheStopBackUntilItsEnd) {
  backend.Keys("a");
  backend.stopRequested = true;
  BeginChangeGroup();
  BeginChangeGroup();
  EXPECT_EQ(ReadKeyCode(), KeyEsc);
  EndChangeGroup();
  EXPECT_EQ(ReadKeyCode(), KeyEsc) << "the outer group is still open";
  EXPECT_EQ(stops, 0);
  EndChangeGroup();
  EXPECT_EQ(EndAtTheKeyReader(), 0);
  EXPECT_EQ(stops, 1);
}

}  // namespace
