// Field entry through the scripted backend: the field text convention, EditField's keys in
// single fields and panes, the field-full rule, the cursor kept per field, the help lines.
#include "screen/field_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/run_state.h"
#include "platform/keyboard.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"

namespace disklore {
namespace {

// Texts in the tests write the middle dot as '.'.
std::string Dots(std::string s) {
  // The text is taken by value, so only the copy changes. Since each '.' is turned into the middle
  // dot, a test passing its text through here cannot also expect a real full stop.
  for (char& c : s)
    if (c == '.') c = MiddleDot;
  return s;
}

// A scripted key: below 256 an ordinary key, otherwise 0 followed by the scan code.
constexpr int Ext(int scan) { return 0x100 | scan; }
// Ext(71) is 0x100 | 71 = 0x147: bit 8 marks an extended key and the low byte keeps the scan code.
// Script takes the two apart again.
constexpr int Home = Ext(71), End = Ext(79), Left = Ext(75), Right = Ext(77), Up = Ext(72),
              Down = Ext(80), Ins = Ext(82), Del = Ext(83);
constexpr int Bs = 8, Tab = 9, Enter = 13, CtrlY = 25, Esc = 27;

// Queues the keys without running anything; they are used up when EditField reads them.
// PaneKeepsEachFieldsCursor calls it three times on one backend, each time adding the keys for the
// next edit.
void Script(ScriptedBackend& sb, const std::vector<int>& keys) {
  for (int k : keys) {
    // The bit decides, not the size of the low byte: 0xE1 has bit 8 clear and goes out as a typed
    // character, while Ext(120) = 0x178 goes out as scan code 0x78.
    if (k & 0x100)
      sb.Extended(static_cast<uint8_t>(k & 0xFF));
    else
      sb.Key(static_cast<uint8_t>(k));
  }
}

// Turns the characters into key numbers and adds the closing keys. Keep the text to plain ASCII:
// where char is signed, a byte such as 0x90 becomes -112, whose bit 8 is set, and Script would
// send it as an extended key. Keys of the upper half are therefore written as ints in a braced
// list.
std::vector<int> Typed(const std::string& text, std::vector<int> then = {}) {
  std::vector<int> keys(text.begin(), text.end());
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// Screen column and row of the field's first position, counted as Cursor and ScriptedBackend::Text
// count them. Position p of the field lies in column FieldX + p - 1.
constexpr uint8_t FieldX = 10, FieldY = 5;

// Screen state, configuration and the pane are globals, so SetUp puts them back to known values
// before each test. The backend is no member: each test, and each case in a table, makes its own,
// so unread keys and recorded tones cannot reach the next one.
class FieldEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenState();
    SetMemoryBudget(DefaultMemoryBudget);
    InitVideo();
    Config.BeeperTone = 880;
    // The help texts that HelpLineNamesThePickKey looks for in row 24 are expected at this level,
    // so it must not be left to whatever another test has set.
    Config.HelpLevel = 1;
  }
};

TEST_F(FieldEntry, FieldTextAndFieldValueConvert) {
  // Width 6 takes the four characters of "AB C", turns the inner blank into a dot and fills up
  // with two more. A longer text is cut at the width and an empty one gives only dots.
  EXPECT_EQ(FieldText("AB C", 6), Dots("AB.C.."));
  EXPECT_EQ(FieldText("ABCDEFG", 4), "ABCD");
  EXPECT_EQ(FieldText("", 3), Dots("..."));
  // With false the trailing blanks go, leaving 4 characters; with true they stay, leaving the full
  // 6. The blank inside the text survives both ways.
  EXPECT_EQ(FieldValue(Dots("AB.C.."), false), "AB C");
  EXPECT_EQ(FieldValue(Dots("AB.C.."), true), "AB C  ");
  // Only the first 50 positions are converted back.
  std::string longer = Repeat(MiddleDot, 52);
  // Of the 52 dots the first 50 become blanks and the last 2 stay dots.
  EXPECT_EQ(FieldValue(longer, true), std::string(50, ' ') + Repeat(MiddleDot, 2));
}

// One edit from start to end: the field as it stands on entry, the keys, and what must be left
// behind. The text must be exactly w characters long, as it is also compared with w cells of the
// screen.
struct EditCase {
  const char* name;
  const char* text;  // field form, '.' for the middle dot
  int w;
  int pane;   // fields in the pane
  int field;  // the field being edited
  // The last key must be the one that ends the edit. With too few keys EditField would run into
  // EndOfScript, with too many the ScriptDone check fails.
  std::vector<int> keys;
  const char* expectText;
  // Counted from 1. In a field that is left it is the position to return to, not one in the field
  // moved to.
  int expectCursor;
  // 254 when the entry is accepted, 255 when it is cancelled, otherwise the number of the field to
  // edit next.
  int expectResult;
  bool beeps;
};

TEST_F(FieldEntry, EditFieldKeys) {
  // The cursor on entry follows from the text: position 1 for none or one character, otherwise
  // just after the last, but not past the width. So "AB.." starts at 3, and 'C' then Esc leaves
  // "ABC." with the cursor at 4. Typing overwrites: in "ABCD" into width 3 the cursor stays on 3
  // after 'C', and 'D' replaces it, giving "ABD". In a pane the third letter already ends the edit
  // with the next field's number.
  const EditCase cases[] = {
      {"typing into an empty field", "................", 16, 1, 1, Typed("AB", {Enter}),
       "AB..............", 3, 254, false},
      {"entering after one character stays on it", "A...", 4, 1, 1, {Enter}, "A...", 1, 254, false},
      {"entering after two characters goes past them",
       "AB..",
       4,
       1,
       1,
       {Enter},
       "AB..",
       3,
       254,
       false},
      {"End in an all-dot field goes to the last position",
       "....",
       4,
       1,
       1,
       {End, Enter},
       "....",
       4,
       254,
       false},
      {"End and Home", "AB..", 4, 1, 1, {Home, End, 'C', Home, 'Z', Enter}, "ZBC.", 2, 254, false},
      {"a blank is kept as a dot", ".....", 5, 1, 1, Typed("A B", {Enter}), "A.B..", 4, 254, false},
      {"Backspace deletes before the cursor",
       "ABC..",
       5,
       1,
       1,
       {Bs, Enter},
       "AB...",
       3,
       254,
       false},
      {"Backspace at position 1 does nothing",
       "ABC..",
       5,
       1,
       1,
       {Home, Bs, Enter},
       "ABC..",
       1,
       254,
       false},
      {"Del deletes at the cursor",
       "ABC..",
       5,
       1,
       1,
       {Home, Right, Del, Enter},
       "AC...",
       2,
       254,
       false},
      {"Ins at position 1 opens a gap",
       "ABC..",
       5,
       1,
       1,
       {Home, Ins, Enter},
       ".ABC.",
       1,
       254,
       false},
      {"Ins at the last position does nothing",
       "ABCDE",
       5,
       1,
       1,
       {Ins, Enter},
       "ABCDE",
       5,
       254,
       false},
      {"Ctrl-Y empties the field", "ABC..", 5, 1, 1, {CtrlY, Enter}, ".....", 1, 254, false},
      {"a full single field overwrites its last position", "...", 3, 1, 1, Typed("ABCD", {Enter}),
       "ABD", 3, 254, false},
      {"Right at the last position stays in a single field",
       "ABCDE",
       5,
       1,
       1,
       {Right, Enter},
       "ABCDE",
       5,
       254,
       false},
      {"Left at position 1 stays in a single field",
       "A....",
       5,
       1,
       1,
       {Left, 'Z', Enter},
       "Z....",
       2,
       254,
       false},
      {"Tab and Up do not leave a single field",
       "....",
       4,
       1,
       1,
       {Tab, Up, Down, 'Q', Enter},
       "Q...",
       2,
       254,
       false},
      // Typed letters of the upper half are stored as they are, even where their code is
      // also a hot key's (90h, É, is Alt-Q's 144).
      {"typed 80h-FFh are stored, 127 is ignored, Alt-1 types x",
       "....",
       4,
       1,
       1,
       {127, 0x90, 0xE1, Ext(120), Enter},
       "\x90\xE1x.",
       4,
       254,
       false},
      {"a typed middle dot would be a blank: refused with a beep",
       "....",
       4,
       1,
       1,
       {0xFA, 'A', Enter},
       "A...",
       2,
       254,
       true},
      {"Esc cancels and keeps what was typed", "AB..", 4, 1, 1, {'C', Esc}, "ABC.", 4, 255, false},
      {"Esc leaves a pane", "....", 4, 3, 2, {Esc}, "....", 1, 255, false},
      {"Enter moves on in a pane", "....", 4, 3, 2, {Enter}, "....", 1, 3, true},
      {"Tab and Down move on", "....", 4, 3, 1, {Down}, "....", 1, 2, true},
      {"Tab from the last field wraps to 1", "....", 4, 3, 3, {Tab}, "....", 1, 1, true},
      {"Up from field 1 wraps to the last", "....", 4, 3, 1, {Up}, "....", 1, 3, true},
      {"Left at position 1 goes back", "....", 4, 3, 2, {Left}, "....", 1, 1, true},
      {"Right at the last position moves on in a pane",
       "ABCDE",
       5,
       2,
       1,
       {Right},
       "ABCDE",
       5,
       2,
       true},
      {"a full field in a pane moves on", "...", 3, 2, 1, Typed("ABC"), "ABC", 3, 2, true},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend sb;
    Script(sb, c.keys);
    // Needed before each edit, since it sets the number of fields that Tab and Up wrap around and
    // starts the cursors afresh. The first case leaves position 3, yet the second expects 1 in the
    // same field.
    BeginPane(static_cast<uint8_t>(c.pane), 0x70);
    std::string text = Dots(c.text);
    uint8_t result = EditField(text, FieldX, FieldY, static_cast<uint8_t>(c.w),
                               static_cast<uint8_t>(c.field), PickNone);
    EXPECT_EQ(text, Dots(c.expectText));
    // Fields count from 1 but the array from 0, hence the minus one.
    EXPECT_EQ(Pane.FieldCursors[c.field - 1], c.expectCursor);
    EXPECT_EQ(result, c.expectResult);
    EXPECT_EQ(!sb.tones.empty(), c.beeps);
    EXPECT_TRUE(sb.ScriptDone()) << "the edit ended on the last key";
    // The field on the screen shows exactly the text, in the pane's attribute.
    EXPECT_EQ(ScriptedBackend::Text(FieldX, FieldY, c.w), Dots(c.expectText));
    EXPECT_EQ(ScriptedBackend::Attr(FieldX, FieldY), 0x70);
  }
}

// BeginPane is called once only, so the cursor positions last over all three edits. Each return
// value names the field that the next call edits, which is why they are asserted: after a wrong
// one the later steps would mean nothing.
TEST_F(FieldEntry, PaneKeepsEachFieldsCursor) {
  ScriptedBackend sb;
  BeginPane(2, 0x70);
  std::string first = Dots(".........."), second = Dots("..........");
  // Three Rights take the cursor from 1 to 4 over the dots, and Tab goes on to field 2.
  Script(sb, {Right, Right, Right, Tab});
  ASSERT_EQ(EditField(first, 2, 2, 10, 1, PickNone), 2);
  // The cursor shows on field 2 while it is edited, at its own position.
  Script(sb, Typed("XY", {Tab}));
  // Field 2 is the last, so Tab wraps to 1. "XY" has left its cursor at 3.
  ASSERT_EQ(EditField(second, 2, 3, 10, 2, PickNone), 1);
  // Back in field 1, typing goes on where the cursor was left.
  Script(sb, Typed("Q", {Up}));
  // 'Q' lands on position 4 and moves the cursor to 5. Up from field 1 then wraps to field 2.
  ASSERT_EQ(EditField(first, 2, 2, 10, 1, PickNone), 2);
  EXPECT_EQ(first, Dots("...Q......"));
  EXPECT_EQ(second, Dots("XY........"));
  EXPECT_EQ(Pane.FieldCursors[0], 5);
  EXPECT_EQ(Pane.FieldCursors[1], 3);
  EXPECT_FALSE(ScreenOutput.CursorShown) << "EditField hides the cursor when it returns";
}

TEST_F(FieldEntry, CursorFollowsTheTyping) {
  ScriptedBackend sb;
  BeginPane(1, 0x70);
  std::string text = Dots("......");
  // The script ends while EditField waits: the hardware cursor is just after "AB".
  Script(sb, Typed("AB"));
  // The exception leaves EditField in the middle of its wait, before the cursor is hidden on
  // return. That is the way to see the cursor as the user sees it while typing.
  EXPECT_THROW(EditField(text, FieldX, FieldY, 6, 1, PickNone), EndOfScript);
  EXPECT_EQ(Cursor.col, FieldX + 2);
  EXPECT_EQ(Cursor.row, FieldY);
  EXPECT_TRUE(CursorVisible());
}

TEST_F(FieldEntry, MouseClickCancels) {
  ScriptedBackend sb;
  ASSERT_TRUE(MouseInit());
  BeginPane(3, 0x70);
  std::string text = Dots("AB..");
  // Well away from the field, which covers columns 10 to 13 of row 5. The click gives the same 255
  // as Esc.
  sb.Click(70, 20);
  EXPECT_EQ(EditField(text, FieldX, FieldY, 4, 2, PickNone), 255);
  EXPECT_EQ(text, Dots("AB.."));
}

// The pick key chooses the first half of the line and the number of fields the second: a single
// field is accepted with <CR>, a pane of several is left with ESC.
TEST_F(FieldEntry, HelpLineNamesThePickKey) {
  struct Case {
    uint8_t pick;
    int pane;
    const char* help;
  } cases[] = {
      {PickFileFinder, 3, "Enter *.* to use File Finder, press ESC exit pane"},
      {PickFileFinder, 1, "Enter *.* to use File Finder, press <CR> to accept"},
      {PickCategory, 3, "Press <Alt C> for Category listing, press ESC exit pane"},
      {PickCategory, 1, "Press <Alt C> for Category listing, press <CR> to accept"},
      {PickNone, 3, "Use keyboard to make entry, press ESC exit pane"},
      {PickNone, 1, "Use keyboard to make entry, press <CR> to accept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help);
    ScriptedBackend sb;
    BeginPane(static_cast<uint8_t>(c.pane), 0x70);
    std::string text = Dots("....");
    // Esc only brings the edit to its end, so its result is ignored. The help line is still in row
    // 24 afterwards.
    sb.Key(Esc);
    EditField(text, FieldX, FieldY, 4, 1, c.pick);
    EXPECT_NE(ScriptedBackend::Row(24).find(c.help), std::string::npos) << ScriptedBackend::Row(24);
  }
}

}  // namespace
}  // namespace disklore
