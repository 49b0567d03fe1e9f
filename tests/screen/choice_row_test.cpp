// The row of choices every button bar and chooser window reads its keys through: wrap-around,
// hot letters, clicks and the difference between a button bar and a chooser.
#include "screen/choice_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"

using namespace disklore;

namespace {

// Three choices "Alpha", "Beta", "Gamma" on row 5 at columns 10, 20, 30 (nine cells each),
// inside a window from column 5 to 45 and row 3 to 7.
ChoiceRow ThreeChoices(bool buttons) {
  ChoiceRow row;
  row.count = 3;
  row.backKeys = {KeyLeft, KeyShiftTab};
  row.onKeys = {KeyRight};
  row.buttons = buttons;
  row.letter = [](int n) { return "ABG"[n - 1]; };
  row.at = [](int col, int r) {
    if (col < 5 || col > 45 || r < 3 || r > 7) return -1;
    if (r != 5) return 0;
    for (int n = 1; n <= 3; ++n)
      if (col >= n * 10 && col < n * 10 + 9) return n;
    return 0;
  };
  return row;
}

class ChoiceRowTest : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    ResetScreenState();
    SetVideoMode(3);
    SetWholeScreen();
    ASSERT_TRUE(MouseInit());
  }
  // Moves the pointer to (col, row) and lets the mouse code see it.
  void PointAt(int col, int row) {
    backend.MouseMove(col, row);
    backend.Poll(0);
    MouseReadPosition();
  }
};

TEST(StepChoice, WrapsAroundBothWays) {
  EXPECT_EQ(StepChoice(1, 3, -1), 3);
  EXPECT_EQ(StepChoice(2, 3, -1), 1);
  EXPECT_EQ(StepChoice(3, 3, 1), 1);
  EXPECT_EQ(StepChoice(2, 3, 1), 3);
  EXPECT_EQ(StepChoice(1, 1, 1), 1);
}

TEST_F(ChoiceRowTest, KeysOfAButtonBarAndOfAChooser) {
  struct Case {
    const char* name;
    bool buttons;
    int current;
    KeyCode key;
    ChoiceResult result;
    int after;
  };
  const Case cases[] = {
      {"back from the first wraps to the last", true, 1, KeyLeft, ChoiceResult::Moved, 3},
      {"every back key steps back", false, 2, KeyShiftTab, ChoiceResult::Moved, 1},
      {"on from the last wraps to the first", false, 3, KeyRight, ChoiceResult::Moved, 1},
      {"a key of neither set is ignored", true, 2, KeyUp, ChoiceResult::Ignored, 2},
      {"a button's letter takes it at once", true, 1, 'g', ChoiceResult::Chosen, 3},
      {"an option's letter only moves to it", false, 1, 'G', ChoiceResult::Moved, 3},
      {"a letter of no choice is ignored", true, 2, 'z', ChoiceResult::Ignored, 2},
      {"Enter takes the current choice", false, 2, KeyEnter, ChoiceResult::Chosen, 2},
      {"Esc leaves", true, 2, KeyEsc, ChoiceResult::Left, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChoiceRow row = ThreeChoices(c.buttons);
    int current = c.current;
    EXPECT_EQ(ChoiceKey(row, current, c.key), c.result);
    EXPECT_EQ(current, c.after);
  }
}

TEST_F(ChoiceRowTest, Clicks) {
  struct Case {
    const char* name;
    bool buttons;
    int col, row;
    ChoiceResult result;
    int after;  // from current 1
  };
  const Case cases[] = {
      {"a click on a button takes it", true, 31, 5, ChoiceResult::Chosen, 3},
      {"a click on another option moves to it", false, 31, 5, ChoiceResult::Moved, 3},
      {"a click on the current option takes it", false, 12, 5, ChoiceResult::Chosen, 1},
      {"a click inside the window on no choice does nothing", false, 40, 6, ChoiceResult::Ignored,
       1},
      {"a click outside the window leaves", false, 60, 20, ChoiceResult::Left, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointAt(c.col, c.row);
    const ChoiceRow row = ThreeChoices(c.buttons);
    int current = 1;
    EXPECT_EQ(ChoiceKey(row, current, KeyClick), c.result);
    EXPECT_EQ(current, c.after);
  }
}

TEST_F(ChoiceRowTest, TheLoopDrawsBeforeEachKeyAndOnlyTakesAUsableChoice) {
  ChoiceRow row = ThreeChoices(true);
  row.translate = [](KeyCode key) -> KeyCode { return key == KeyDown ? 'B' : key; };
  // Down stands for Beta's letter; Gamma is refused once, then Esc leaves.
  backend.Extended(80).Key('g').Key(27);
  std::vector<int> drawn;
  std::vector<int> asked;
  int current = 1;
  const auto draw = [&] { drawn.push_back(current); };
  const auto usable = [&](int n) {
    asked.push_back(n);
    return n == 2;
  };
  EXPECT_EQ(RunChoiceRow(row, current, draw, usable), 2);
  // Drawn before each key only.
  EXPECT_EQ(drawn, (std::vector<int>{1}));
  EXPECT_EQ(asked, (std::vector<int>{2}));
  current = 1;
  drawn.clear();
  EXPECT_EQ(RunChoiceRow(row, current, draw, usable), 0);
  EXPECT_EQ(asked, (std::vector<int>{2, 3}));
  // The refused choice is drawn lit before the next key.
  EXPECT_EQ(drawn, (std::vector<int>{1, 3}));
}

}  // namespace
