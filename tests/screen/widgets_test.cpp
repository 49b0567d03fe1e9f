// The shared widgets: hot-letter labels, the button bar with its hit test, the box.
#include "screen/widgets.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"

using namespace disklore;

namespace {

// Draws button bars and boxes and compares their characters and attributes with the expected cells
// and palette entries. DrawButtonBar also records in each button's State whether it is lit, and
// ButtonAt later finds a button from the same specs by position.
class Widgets : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    ResetScreenState();
    backend.hasMouse = false;
    SetVideoMode(3);
    SetWholeScreen();
  }
  static uint8_t Attr(int col, int row) { return ScriptedBackend::Attr(col, row); }
};

TEST_F(Widgets, ButtonBarLightsOneButtonAndItsHotLetter) {
  std::array<ButtonSpec, 3> bar = {
      {{" Yes ", 1, 10, 5}, {" No ", 1, 20, 5}, {" Maybe ", 1, 30, 5}}};
  // The lit button is counted from 1, so this lights bar[0]; ButtonAt below answers with an index
  // from 0, or -1 for no button.
  DrawButtonBar(bar, 1);
  EXPECT_EQ(ScriptedBackend::Text(10, 5, 5), " Yes ");
  EXPECT_EQ(ScriptedBackend::Text(20, 5, 4), " No ");
  EXPECT_EQ(bar[0].State, 1);
  EXPECT_EQ(bar[1].State, 0);
  EXPECT_EQ(Attr(10, 5), Palette[10]);
  EXPECT_EQ(Attr(11, 5), Palette[11]);  // Y
  EXPECT_EQ(Attr(20, 5), Palette[12]);
  EXPECT_EQ(Attr(21, 5), Palette[13]);  // N
  EXPECT_EQ(HotLetterOf(bar[2].Label), 'M');
  // A label without a letter has no hot letter, which is reported as the null character.
  EXPECT_EQ(HotLetterOf(" "), '\0');

  // The hit test covers each label exactly, on its row only.
  struct Case {
    int col, row, button;
  };
  // A label's width sets its range: " Yes " covers columns 10 to 14, " No " 20 to 23 and " Maybe "
  // 30 to 36.
  for (const Case& c : {Case{10, 5, 0}, Case{14, 5, 0}, Case{15, 5, -1}, Case{23, 5, 1},
                        Case{36, 5, 2}, Case{37, 5, -1}, Case{12, 4, -1}, Case{9, 5, -1}}) {
    EXPECT_EQ(ButtonAt(bar, c.col, c.row), c.button) << c.col << "," << c.row;
  }
}

TEST_F(Widgets, BoxDrawsCornersAndLinesInTheStyleAsked) {
  DrawBox(5, 5, 9, 8, 1, 0x1E);
  EXPECT_EQ(ScriptedBackend::Text(5, 5, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(ScriptedBackend::Text(5, 6, 5), "\xB3   \xB3");
  EXPECT_EQ(ScriptedBackend::Text(5, 8, 5), "\xC0\xC4\xC4\xC4\xD9");
  EXPECT_EQ(Attr(9, 8), 0x1E);
  // Two rows leave no room for side lines: the corners of both rows meet directly.
  DrawBox(20, 5, 22, 6, 2, 0x1E);
  EXPECT_EQ(ScriptedBackend::Text(20, 5, 3), "\xC9\xCD\xBB");
  EXPECT_EQ(ScriptedBackend::Text(20, 6, 3), "\xC8\xCD\xBC");
}

}  // namespace
