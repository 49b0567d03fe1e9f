// The editor's key table on a small buffer (10 columns, 3 rows, 5 lines unless a case says
// otherwise): each case starts from a few lines and a cursor and checks the lines, the cursor
// and whether the key was refused with a beep.
#include "editor/edit_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "data/config_file.h"
#include "platform/scripted_backend.h"

namespace disklore {
namespace {

using Lines = std::vector<std::string>;

// The buffer gets its full `capacity` of lines up front, blank, and the given text then replaces
// the first of them; `lines` may therefore hold at most `capacity` entries. Cursor, scroll
// position, insert mode and mark stay at the defaults of EditorBuffer, which Run overrides and
// InsToggles relies on.
EditorBuffer MakeBuffer(const Lines& lines, int width = 10, int rows = 3, int capacity = 5) {
  EditorBuffer b;
  // The sizes are stored in 8 bits, so 255, the capacity TabStops asks for, is the largest that
  // survives the cast.
  b.Width = static_cast<uint8_t>(width);
  b.Rows = static_cast<uint8_t>(rows);
  b.Capacity = static_cast<uint8_t>(capacity);
  // Lines are LineLength long whatever the width, so text can stand to the right of the visible
  // columns; the cases with "KL" depend on this.
  b.Lines.assign(static_cast<std::size_t>(capacity), std::string(LineLength, ' '));
  for (std::size_t i = 0; i < lines.size(); ++i) b.Lines[i] = FitLine(lines[i]);
  return b;
}

// The lines without trailing blanks, up to the last one that holds text.
Lines Text(const EditorBuffer& b) {
  Lines out;
  // Trimming means a case cannot see trailing blanks: "abcdefghi" with a blank typed behind it
  // compares equal to "abcdefghi", and only the cursor tells the two apart.
  for (const auto& line : b.Lines) out.push_back(TrimRight(line));
  while (!out.empty() && out.back().empty()) out.pop_back();
  // Blank lines between texts are kept, so {"abc", "", "x"} differs from {"abc", "x"}, while a
  // buffer without text gives an empty list.
  return out;
}

struct Start {
  int col = 1, line = 1, top = 0;
  bool insert = true;
  int mark = 0;
};
// `line` is a line of the buffer here too, so 4 is a valid result with three rows and means that
// the view has scrolled. The mark needs -1 for "not checked" because 0 already stands for "no line
// marked".
struct Expect {
  Lines lines;
  int col, line;
  bool refused = false;
  int mark = -1;  // -1: not checked
};
// `capacity` comes last so that the tables can leave it out; Paging alone sets it, to 10.
struct Case {
  const char* name;
  Lines lines;
  Start start;
  std::vector<KeyCode> keys;
  Expect expect;
  int capacity = 5;
};

// One key per character. The braces pick the vector's iterator-range constructor, which converts
// each char to a KeyCode.
std::vector<KeyCode> Typed(const std::string& text) { return {text.begin(), text.end()}; }

class EditKeys : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override { Config.BeeperTone = 880; }

  // Runs each case on a buffer of its own, so no case depends on the one before it. Top is not
  // compared directly; a scroll shows through the current line together with the limits on the
  // cursor row.
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EditorBuffer b = MakeBuffer(c.lines, 10, 3, c.capacity);
      b.Top = static_cast<uint8_t>(c.start.top);
      b.CursorRow = static_cast<uint8_t>(c.start.line - c.start.top);
      b.CursorCol = static_cast<uint8_t>(c.start.col);
      b.InsertMode = c.start.insert;
      b.MarkedLine = static_cast<uint8_t>(c.start.mark);
      // The backend is shared by the cases of a test, so the beep of an earlier refusal would
      // otherwise count against this one.
      backend.tones.clear();
      bool accepted = true;
      // EditorKey stands left of && so that the keys after a refused one are still sent. One
      // refusal makes the whole case count as refused; for '|', '}', '~' it is the unchanged text
      // that shows none of the three was typed.
      for (KeyCode key : c.keys) accepted = EditorKey(b, key) && accepted;
      EXPECT_EQ(Text(b), c.expect.lines);
      EXPECT_EQ(b.CursorCol, c.expect.col);
      EXPECT_EQ(CurrentLine(b), c.expect.line);
      EXPECT_GE(b.CursorRow, 1);
      EXPECT_LE(b.CursorRow, 3);
      EXPECT_EQ(!accepted, c.expect.refused);
      EXPECT_EQ(!backend.tones.empty(), c.expect.refused) << "a refusal beeps, nothing else does";
      // An expected 0 is checked as well: it demands that no line is marked.
      if (c.expect.mark >= 0) {
        EXPECT_EQ(b.MarkedLine, c.expect.mark);
      }
      // Whatever a key does, it must leave the lines at their full length. Being an ASSERT, a
      // failure here ends Run and skips the remaining cases of the table.
      for (const auto& line : b.Lines) ASSERT_EQ(line.size(), std::size_t(LineLength));
    }
  }
};

const std::string Full = "abcdefghij";  // fills the 10 columns

TEST_F(EditKeys, TypingAndTheWordWrap) {
  Run({
      {"insert pushes the rest right", {"abc"}, {2}, Typed("X"), {{"aXbc"}, 3, 1}},
      {"overwrite replaces", {"abc"}, {2, 1, 0, false}, Typed("X"), {{"aXc"}, 3, 1}},
      {"| } ~ cannot be typed", {"abc"}, {1}, {'|', '}', '~'}, {{"abc"}, 1, 1, true}},
      {"insert into a full line is refused", {Full}, {1}, Typed("X"), {{Full}, 1, 1, true}},
      {"the last word is carried to a new line, cursor after it",
       {"one two"},
       {8},
       Typed("abc"),
       {{"one", "twoabc"}, 7, 2}},
      {"the wrap pushes the lines below down",
       {"one twoab", "next"},
       {10},
       Typed("c"),
       {{"one", "twoabc", "next"}, 7, 2}},
      {"a word that fills the line stays, with a beep",
       {"abcdefghi"},
       {10},
       Typed("j"),
       {{Full}, 1, 2, true}},
      {"a blank in the last column: no wrap",
       {"abcdefghi"},
       {10},
       Typed(" "),
       {{"abcdefghi"}, 1, 2}},
      {"typing on into a full buffer keeps the character, refuses the new line",
       {"abcdefghi", "", "", "", "last"},
       {10},
       Typed("j"),
       {{Full, "", "", "", "last"}, 10, 1, true}},
  });
}

// Right in the last column inserts a line, so it is refused when that would push text off the end
// of the buffer, yet on the buffer's last line it is accepted and does nothing. Left from column 1
// goes to column 10 of the line above, not to the end of its text. In "abc def gh" the words start
// in columns 1, 5 and 9, which gives the targets of the word moves.
TEST_F(EditKeys, CursorMoves) {
  Run({
      {"Right", {"abc"}, {3}, {KeyRight}, {{"abc"}, 4, 1}},
      {"Right in the last column opens a line below",
       {"abc", "x"},
       {10},
       {KeyRight},
       {{"abc", "", "x"}, 1, 2}},
      {"Right in the last column of the last row scrolls",
       {"a", "b", "c"},
       {10, 3},
       {KeyRight},
       {{"a", "b", "c"}, 1, 4}},
      {"Right is refused when the last line holds text",
       {"a", "", "", "", "last"},
       {10},
       {KeyRight},
       {{"a", "", "", "", "last"}, 10, 1, true}},
      {"Right on the last line of the buffer does nothing",
       {"a", "", "", "", "last"},
       {10, 5, 2},
       {KeyRight},
       {{"a", "", "", "", "last"}, 10, 5}},
      {"Left", {"abc"}, {3}, {KeyLeft}, {{"abc"}, 2, 1}},
      {"Left from column 1 to the end of the row above",
       {"a", "b"},
       {1, 2},
       {KeyLeft},
       {{"a", "b"}, 10, 1}},
      {"Left from column 1 of the top row scrolls back",
       {"a", "b"},
       {1, 2, 1},
       {KeyLeft},
       {{"a", "b"}, 10, 1}},
      {"Left on line 1 column 1 does nothing", {"a"}, {1}, {KeyLeft}, {{"a"}, 1, 1}},
      {"Up keeps the column", {"a", "b"}, {4, 2}, {KeyUp}, {{"a", "b"}, 4, 1}},
      {"Up on line 1", {"a"}, {4}, {KeyUp}, {{"a"}, 4, 1}},
      {"Down keeps the column", {"a", "b"}, {4}, {KeyDown}, {{"a", "b"}, 4, 2}},
      {"Down from the last row scrolls", {}, {4, 3}, {KeyDown}, {{}, 4, 4}},
      {"Down on the last line", {}, {4, 5, 2}, {KeyDown}, {{}, 4, 5}},
      {"Home", {"abc"}, {3}, {KeyHome}, {{"abc"}, 1, 1}},
      {"End after the text", {"abc"}, {1}, {KeyEnd}, {{"abc"}, 4, 1}},
      {"End on a blank line goes to the last column", {}, {1}, {KeyEnd}, {{}, 10, 1}},
      {"End on a full line", {Full}, {1}, {KeyEnd}, {{Full}, 10, 1}},
      {"Ctrl-Right to the next word", {"abc def gh"}, {2}, {KeyCtrlRight}, {{"abc def gh"}, 5, 1}},
      {"Ctrl-Right in the last word ends in the last column",
       {"abc def gh"},
       {9},
       {KeyCtrlRight},
       {{"abc def gh"}, 10, 1}},
      {"Ctrl-Left from inside a word to the word before",
       {"abc def gh"},
       {6},
       {KeyCtrlLeft},
       {{"abc def gh"}, 1, 1}},
      {"Ctrl-Left from a word's start", {"abc def gh"}, {9}, {KeyCtrlLeft}, {{"abc def gh"}, 5, 1}},
      {"Ctrl-Left reaching column 1", {"  abc"}, {3}, {KeyCtrlLeft}, {{"  abc"}, 1, 1}},
  });
}

TEST_F(EditKeys, Paging) {
  // Ten lines, three rows: PgDn goes a page on while a further page fits, then to the end.
  const Lines none;
  // With the cursor staying on row 2, the tops run 0, 3, 6 and then 7, since 10 lines less 3 rows
  // is the last full page; the current lines are thus 2, 5, 8 and 9. The blank text is no concern
  // here, only the cursor.
  Run({
      {"PgDn", none, {2, 2, 0}, {KeyPgDn}, {none, 2, 5}, 10},
      {"PgDn twice", none, {2, 2, 0}, {KeyPgDn, KeyPgDn}, {none, 2, 8}, 10},
      {"PgDn to the end", none, {2, 2, 0}, {KeyPgDn, KeyPgDn, KeyPgDn}, {none, 2, 9}, 10},
      {"PgUp a page", none, {2, 9, 7}, {KeyPgUp}, {none, 2, 6}, 10},
      {"PgUp to the top", none, {2, 5, 3}, {KeyPgUp}, {none, 2, 2}, 10},
  });
}

TEST_F(EditKeys, TabStops) {
  // Pairs of start column and expected stop. Stops lie every 5 columns up to 45; from 45 to 50 the
  // next one is the last column, 76, and from 51 on the column stays as it is.
  const std::vector<std::pair<int, int>> notePad = {
      {1, 5}, {4, 5}, {5, 10}, {9, 10}, {10, 15}, {44, 45}, {45, 76}, {50, 76}, {51, 51}, {70, 70}};
  for (auto [from, to] : notePad) EXPECT_EQ(TabStop(from, 76), to) << from;
  EXPECT_EQ(TabStop(45, 47), 47) << "the Hardware buffer's last column";
  // The usual 10 columns are too narrow for these stops, so the key itself is tried on a buffer 76
  // wide. The second Tab, from the last column, must be accepted without moving.
  EditorBuffer b = MakeBuffer({}, 76, 17, 255);
  b.CursorCol = 45;
  EXPECT_TRUE(EditorKey(b, KeyTab));
  EXPECT_EQ(b.CursorCol, 76);
  EXPECT_TRUE(EditorKey(b, KeyTab));
  EXPECT_EQ(b.CursorCol, 76);
}

TEST_F(EditKeys, BackspaceDelAndCtrlT) {
  // Columns beyond the width are carried along: "KL" stands in columns 11-12.
  const std::string hidden = Full + "KL";
  // Backspace closes up only the visible ten columns: "abcdefghij" without its b leaves a blank in
  // column 10, and "KL" stays in columns 11 and 12. Going up from column 1 lands behind the text,
  // but in column 1 when the line above is blank or holds a single character. Ctrl-T in column 9
  // of "abcdefgh j" takes both the blank and the j.
  Run({
      {"Backspace deletes before the cursor", {"abcd"}, {3}, {KeyBackspace}, {{"acd"}, 2, 1}},
      {"Backspace leaves the hidden columns alone",
       {hidden},
       {3},
       {KeyBackspace},
       {{"acdefghij KL"}, 2, 1}},
      {"Backspace at column 1 goes to the end of the line above, no join",
       {"abc", "def"},
       {1, 2},
       {KeyBackspace},
       {{"abc", "def"}, 4, 1}},
      {"Backspace at column 1 of line 1 goes to its end",
       {"abc"},
       {1},
       {KeyBackspace},
       {{"abc"}, 4, 1}},
      {"Backspace onto a blank line", {"", "def"}, {1, 2}, {KeyBackspace}, {{"", "def"}, 1, 1}},
      {"Backspace onto a line of one character",
       {"a", "def"},
       {1, 2},
       {KeyBackspace},
       {{"a", "def"}, 1, 1}},
      {"Backspace onto a full line", {Full, "def"}, {1, 2}, {KeyBackspace}, {{Full, "def"}, 10, 1}},
      {"Del in Insert mode closes up", {"abcd"}, {2}, {KeyDel}, {{"acd"}, 2, 1}},
      {"Del in the last column", {Full}, {10}, {KeyDel}, {{"abcdefghi"}, 10, 1}},
      {"Del in Overwrite mode only blanks", {"abcd"}, {2, 1, 0, false}, {KeyDel}, {{"a cd"}, 2, 1}},
      {"Ctrl-T: blanks, the word and the blank after it",
       {"ab  cd ef"},
       {3},
       {KeyCtrlT},
       {{"abef"}, 3, 1}},
      {"Ctrl-T inside a word", {"abc def"}, {2}, {KeyCtrlT}, {{"adef"}, 2, 1}},
      {"Ctrl-T on a blank column at the line's end still removes one",
       {"abcdefgh j"},
       {9},
       {KeyCtrlT},
       {{"abcdefgh"}, 9, 1}},
      {"Ctrl-T in the last column", {Full}, {10}, {KeyCtrlT}, {{"abcdefghi"}, 10, 1}},
  });
}

TEST_F(EditKeys, EnterAndLines) {
  const std::string hidden = Full + "KL";
  Run({
      {"Enter splits at the cursor", {"abc def"}, {5}, {KeyEnter}, {{"abc", "def"}, 1, 2}},
      {"Enter at column 1", {"abc", "x"}, {1}, {KeyEnter}, {{"", "abc", "x"}, 1, 2}},
      {"Enter carries the hidden columns too",
       {hidden},
       {9},
       {KeyEnter},
       {{"abcdefgh", "ijKL"}, 1, 2}},
      {"Enter on the last row scrolls",
       {"a", "b", "cd"},
       {2, 3},
       {KeyEnter},
       {{"a", "b", "c", "d"}, 1, 4}},
      {"Enter on the last line is refused",
       {"", "", "", "", "last"},
       {3, 5, 2},
       {KeyEnter},
       {{"", "", "", "", "last"}, 3, 5, true}},
      {"Enter is refused when the last line holds text",
       {"ab", "", "", "", "last"},
       {2},
       {KeyEnter},
       {{"ab", "", "", "", "last"}, 2, 1, true}},
      {"Ctrl-N inserts a blank line at the cursor",
       {"a", "b"},
       {3, 2},
       {KeyCtrlN},
       {{"a", "", "b"}, 3, 2}},
      {"Ctrl-N is refused when the last line holds text",
       {"a", "", "", "", "last"},
       {1},
       {KeyCtrlN},
       {{"a", "", "", "", "last"}, 1, 1, true}},
      {"Ctrl-Y deletes the line", {"a", "b", "c"}, {3, 2}, {KeyCtrlY}, {{"a", "c"}, 1, 2}},
      {"Ctrl-Y on the last line", {"a", "", "", "", "last"}, {3, 5, 2}, {KeyCtrlY}, {{"a"}, 1, 5}},
      {"Ctrl-J of two short lines leaves a blank line",
       {"abc", "de", "x"},
       {1},
       {KeyCtrlJ},
       {{"abc de", "", "x"}, 1, 1}},
      {"Ctrl-J puts no blank before a line that starts with one",
       {"abc", " de"},
       {1},
       {KeyCtrlJ},
       {{"abc de"}, 1, 1}},
      {"Ctrl-J onto a blank line starts with a blank",
       {"", "de"},
       {1},
       {KeyCtrlJ},
       {{" de"}, 1, 1}},
      {"Ctrl-J re-flows at the last blank that fits",
       {"abc", "defg hijkl"},
       {1},
       {KeyCtrlJ},
       {{"abc defg", "hijkl"}, 1, 1}},
      {"Ctrl-J that the two lines cannot hold is refused",
       {"ab cdefghi", "klmnopqrs"},
       {1},
       {KeyCtrlJ},
       {{"ab cdefghi", "klmnopqrs"}, 1, 1, true}},
      {"Ctrl-J on the last line does nothing",
       {"", "", "", "", "last"},
       {1, 5, 2},
       {KeyCtrlJ},
       {{"", "", "", "", "last"}, 1, 5}},
  });
}

TEST_F(EditKeys, MarkCopyAndMove) {
  const Lines abc = {"a", "b", "c"};
  Run({
      {"Ctrl-L marks", abc, {1, 2}, {KeyCtrlL}, {abc, 1, 2, false, 2}},
      {"Ctrl-L again unmarks", abc, {1, 2, 0, true, 2}, {KeyCtrlL}, {abc, 1, 2, false, 0}},
      {"Ctrl-L elsewhere moves the mark",
       abc,
       {1, 3, 0, true, 2},
       {KeyCtrlL},
       {abc, 1, 3, false, 3}},
      {"Ctrl-C without a mark", abc, {1, 3}, {KeyCtrlC}, {abc, 1, 3, false, 0}},
      {"Ctrl-C on the marked line", abc, {1, 3, 0, true, 3}, {KeyCtrlC}, {abc, 1, 3, false, 3}},
      {"Ctrl-C inserts a copy",
       abc,
       {2, 3, 0, true, 1},
       {KeyCtrlC},
       {{"a", "b", "a", "c"}, 2, 3, false, 3}},
      {"Ctrl-C overwrites in Overwrite mode",
       abc,
       {2, 3, 0, false, 1},
       {KeyCtrlC},
       {{"a", "b", "a"}, 2, 3, false, 3}},
      {"Ctrl-C copies the marked text when it lies below",
       abc,
       {1, 1, 0, true, 3},
       {KeyCtrlC},
       {{"c", "a", "b", "c"}, 1, 1, false, 1}},
      {"Ctrl-C is refused when the last line holds text",
       {"a", "", "", "", "last"},
       {1, 2, 0, true, 1},
       {KeyCtrlC},
       {{"a", "", "", "", "last"}, 1, 2, true, 1}},
      {"Ctrl-V without a mark", abc, {2, 3}, {KeyCtrlV}, {abc, 2, 3, false, 0}},
      {"Ctrl-V moves the marked line",
       abc,
       {2, 3, 0, true, 1},
       {KeyCtrlV},
       {{"b", "c", "a"}, 1, 3, false, 3}},
      {"Ctrl-V from below", abc, {2, 1, 0, true, 3}, {KeyCtrlV}, {{"c", "a", "b"}, 1, 1, false, 1}},
      {"Ctrl-V in a full buffer",
       {"a", "", "", "", "last"},
       {1, 2, 0, true, 5},
       {KeyCtrlV},
       {{"a", "last"}, 1, 2, false, 2}},
      {"Ctrl-V overwrites in Overwrite mode",
       abc,
       {2, 2, 0, false, 1},
       {KeyCtrlV},
       {{"b", "a"}, 1, 2, false, 2}},
  });
}

TEST_F(EditKeys, InsToggles) {
  // MakeBuffer leaves the insert mode alone, so the first check below is on the default of a new
  // buffer.
  EditorBuffer b = MakeBuffer({"abc"});
  EXPECT_TRUE(b.InsertMode);
  EditorKey(b, KeyIns);
  EXPECT_FALSE(b.InsertMode);
  EditorKey(b, KeyIns);
  EXPECT_TRUE(b.InsertMode);
}

}  // namespace
}  // namespace disklore
