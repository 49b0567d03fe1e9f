/*
 * Tests the three text buffers of the global Editors and the files they are kept in. InitExitCode
 * has to run first, as it sets up the lines; the one test without it builds a buffer of its own
 * and checks the mark of written lines against a plain vector. Text is held in lines of 76
 * columns, goes out through SaveBufferFile and comes back through LoadBufferFile, with a Ctrl Z
 * line closing the file. Loading leaves lines the file does not reach as they were, so a buffer is
 * cleared before its text is read back.
 */
#include "data/editor_buffers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "../support/catalogue_home.h"
#include "data/data_state.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"

namespace disklore {
namespace {

// An unused line is 76 blanks, not an empty string. All three buffers store 76 columns, though
// Description has a width of 74 and Hardware one of 47.
const std::string Blank76(76, ' ');

class EditorBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataState();
    dir_ = testing_support::MakeTempDir("edit");
    ASSERT_FALSE(dir_.empty());
    testing_support::UseCatalogueHome(dir_);
    Program.EditorEnabled = true;
    Program.DebugMode = false;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Host(const std::string& name) const { return dir_ + "/" + name; }
  std::string ReadHost(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteHost(const std::string& name, const std::string& bytes) const {
    std::ofstream(Host(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  // InitEditors, returning the exit code when it ends the program (-1 when it returns).
  static int InitExitCode() {
    ScriptedBackend backend;
    try {
      InitEditors();
    } catch (const ProgramEnded& ended) {
      return ended.code;
    }
    return -1;
  }

  std::string dir_;
};

TEST_F(EditorBuffers, InitSetsUpTheThreeBuffersAndBooksTheirLines) {
  int64_t before = MemAvail();
  ASSERT_EQ(InitExitCode(), -1);
  // Each line books 77 bytes, one more than its 76 columns, so the 560 lines take 43120.
  EXPECT_EQ(before - MemAvail(), int64_t(255 + 255 + 50) * 77);

  struct Expect {
    const EditorBuffer* b;
    const char* title;
    const char* file;
    int left, upper, width, rows, capacity;
  } table[] = {
      {&Editors.NotePad, " Note Pad ", "C:\\DISKLORE.NPD", 3, 4, 76, 17, 255},
      {&Editors.Description, " Description ", "C:\\DISKLORE.M01", 4, 7, 74, 14, 255},
      {&Editors.Hardware, " Hardware ", "C:\\DISKLORE.M02", 31, 7, 47, 14, 50},
  };
  for (const Expect& e : table) {
    const EditorBuffer& b = *e.b;
    SCOPED_TRACE(e.title);
    EXPECT_EQ(b.Title, e.title);
    EXPECT_EQ(b.FileName, e.file);
    EXPECT_EQ(b.Left, e.left);
    EXPECT_EQ(b.Upper, e.upper);
    EXPECT_EQ(b.Width, e.width);
    EXPECT_EQ(b.Rows, e.rows);
    EXPECT_EQ(b.Capacity, e.capacity);
    EXPECT_EQ(b.FrameColour, 17);
    EXPECT_EQ(b.CursorCol, 1);
    EXPECT_EQ(b.CursorRow, 1);
    EXPECT_EQ(b.Top, 0);
    EXPECT_EQ(b.MarkedLine, 0);
    EXPECT_TRUE(b.InsertMode);
    ASSERT_EQ(b.Lines.size(), std::size_t(e.capacity));
    for (const auto& line : b.Lines) ASSERT_EQ(line, Blank76);
  }
  // The NotePad file was missing: it is made, empty.
  EXPECT_TRUE(std::filesystem::exists(Host("DISKLORE.NPD")));
  EXPECT_EQ(ReadHost("DISKLORE.NPD"), "");
}

TEST_F(EditorBuffers, InitLoadsTheNotePad) {
  WriteHost("DISKLORE.NPD", "Shopping list\r\n  milk\r\n\x1A\r\n");
  ASSERT_EQ(InitExitCode(), -1);
  EXPECT_EQ(Editors.NotePad.Lines[0], "Shopping list" + std::string(63, ' '));
  EXPECT_EQ(Editors.NotePad.Lines[1], "  milk" + std::string(70, ' '));
  EXPECT_EQ(LastUsedLine(Editors.NotePad), 2);
}

TEST_F(EditorBuffers, WithoutNotePadNothingOfItIsReservedReadOrSaved) {
  // Must be cleared before InitEditors, which decides from it whether the NotePad gets any lines.
  Program.EditorEnabled = false;
  WriteHost("DISKLORE.NPD", "kept as it is\r\n\x1A\r\n");
  int64_t before = MemAvail();
  ASSERT_EQ(InitExitCode(), -1);
  EXPECT_EQ(before - MemAvail(), int64_t(255 + 50) * 77);
  EXPECT_TRUE(Editors.NotePad.Lines.empty());
  SaveEditors();
  EXPECT_EQ(ReadHost("DISKLORE.NPD"), "kept as it is\r\n\x1A\r\n");
  std::filesystem::remove(Host("DISKLORE.NPD"));
  // The first save showed that an existing file is left alone; this one, with the file gone, shows
  // that none is made.
  SaveEditors();
  EXPECT_FALSE(std::filesystem::exists(Host("DISKLORE.NPD")));
}

TEST_F(EditorBuffers, TooLittleMemoryIsFatal) {
  // Enough for the Description buffer but not for the Hardware buffer behind it.
  SetMemoryBudget(255 * 77 + 50 * 77 - 1);
  EXPECT_EQ(InitExitCode(), 1);
}

TEST_F(EditorBuffers, SaveWritesUsedLinesAndTheEndLine) {
  ASSERT_EQ(InitExitCode(), -1);
  EXPECT_EQ(SaveBufferFile(Editors.Description), 0);
  EXPECT_EQ(ReadHost("DISKLORE.M01"), "\x1A\r\n");  // an empty buffer

  Editors.Description.Lines[0] = FitLine("First line");
  Editors.Description.Lines[2] = FitLine("Third, after a blank one");
  Editors.Description.Lines[3] = Blank76;  // trailing blank lines are not written
  // Columns beyond the width are carried along and saved.
  Editors.Description.Lines[2][75] = '#';
  EXPECT_EQ(SaveBufferFile(Editors.Description), 0);
  // The second line was never filled but comes before the last used one, so it is written out as
  // 76 blanks. Saved lines keep their padding.
  std::string expected = FitLine("First line") + "\r\n" + Blank76 + "\r\n" +
                         FitLine("Third, after a blank one").substr(0, 75) + "#\r\n" + "\x1A\r\n";
  EXPECT_EQ(ReadHost("DISKLORE.M01"), expected);
}

TEST_F(EditorBuffers, LoadFormatCases) {
  ASSERT_EQ(InitExitCode(), -1);
  const std::string longLine(300, 'x');
  // The text ends at the first Ctrl Z, wherever it stands: of ab, Ctrl Z, cd and the line ef only
  // ab is kept. Literals are split after an escape such as \x1A because a c behind it would count
  // as another hex digit.
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;  // expected lines 1.., the rest stays blank
  } cases[] = {
      {"only the end line", "\x1A\r\n", {}},
      {"stops at the end line", "one\r\ntwo\r\n\x1A\r\nhidden\r\n", {"one", "two"}},
      {"Ctrl Z inside a line ends the text there",
       "ab\x1A"
       "cd\r\nef\r\n",
       {"ab"}},
      {"no end line, no last line end", "alpha\r\nbeta", {"alpha", "beta"}},
      {"bare line feeds", "alpha\nbeta\n", {"alpha", "beta"}},
      {"empty lines count", "\r\n\r\nthird\r\n", {"", "", "third"}},
      {"control characters stay",
       "a\tb\x01"
       "c\x1B\r\n",
       {"a\tb\x01"
        "c\x1B"}},
      {"long line cut, rest of it dropped",
       longLine + "\r\nnext\r\n",
       {std::string(76, 'x'), "next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A load sets only the lines it finds in the file, so text from the case before would
    // otherwise still be there in lines expected to be blank.
    ClearBuffer(Editors.Description);
    WriteHost("DISKLORE.M01", c.file);
    EXPECT_EQ(LoadBufferFile(Editors.Description), 0);
    for (std::size_t i = 0; i < Editors.Description.Lines.size(); ++i) {
      std::string want = i < c.lines.size() ? FitLine(c.lines[i]) : Blank76;
      ASSERT_EQ(Editors.Description.Lines[i], want) << "line " << i + 1;
    }
  }
}

TEST_F(EditorBuffers, LoadFillsAtMostCapacityLessOneLines) {
  ASSERT_EQ(InitExitCode(), -1);
  // Hardware holds 50 lines: a file of 60 fills 49 and never the last one.
  std::string file;
  for (int i = 1; i <= 60; ++i) file += "hw " + std::to_string(i) + "\r\n";
  WriteHost("DISKLORE.M02", file + "\x1A\r\n");
  Editors.Hardware.Lines[49] = FitLine("left alone");
  EXPECT_EQ(LoadBufferFile(Editors.Hardware), 0);
  EXPECT_EQ(Editors.Hardware.Lines[48], FitLine("hw 49"));
  EXPECT_EQ(Editors.Hardware.Lines[49], FitLine("left alone"));

  // A NotePad saved with all 255 lines used comes back with its first 254.
  for (int i = 0; i < 255; ++i) Editors.NotePad.Lines[i] = FitLine("note " + std::to_string(i + 1));
  EXPECT_EQ(SaveBufferFile(Editors.NotePad), 0);
  // Without this the 255th line would still be in memory, and LastUsedLine would give 255 rather
  // than 254.
  ClearBuffer(Editors.NotePad);
  EXPECT_EQ(LoadBufferFile(Editors.NotePad), 0);
  EXPECT_EQ(LastUsedLine(Editors.NotePad), 254);
  EXPECT_EQ(Editors.NotePad.Lines[253], FitLine("note 254"));
}

TEST_F(EditorBuffers, RoundTripKeepsEveryLineExactly) {
  ASSERT_EQ(InitExitCode(), -1);
  Editors.Description.Lines[0] = FitLine("  indented, with trailing blanks   ");
  Editors.Description.Lines[1] = FitLine("tab\there \x01 and a box \xC9\xCD\xBB");
  Editors.Description.Lines[4] = std::string(76, '\xB0');
  auto saved = Editors.Description.Lines;
  ASSERT_EQ(SaveBufferFile(Editors.Description), 0);
  ClearBuffer(Editors.Description);
  ASSERT_EQ(LoadBufferFile(Editors.Description), 0);
  EXPECT_EQ(Editors.Description.Lines, saved);
  // The blank lines at index 2 and 3 are counted, as the last text is at index 4 and the result
  // counts from 1.
  EXPECT_EQ(LastUsedLine(Editors.Description), 5);
}

TEST_F(EditorBuffers, MissingFileIsCreatedAndBufferKept) {
  ASSERT_EQ(InitExitCode(), -1);
  Editors.Hardware.Lines[0] = FitLine("typed before");
  // The load reports an error even though it makes the file. It does not blank the buffer, so a
  // caller that wants only the file's text has to call ClearBuffer first.
  EXPECT_NE(LoadBufferFile(Editors.Hardware), 0);
  EXPECT_EQ(Editors.Hardware.Lines[0], FitLine("typed before"));
  EXPECT_TRUE(std::filesystem::exists(Host("DISKLORE.M02")));
  EXPECT_EQ(ReadHost("DISKLORE.M02"), "");
  // The empty file made so loads as nothing at all.
  EXPECT_EQ(LoadBufferFile(Editors.Hardware), 0);
  EXPECT_EQ(Editors.Hardware.Lines[0], FitLine("typed before"));
}

TEST_F(EditorBuffers, ClearBufferAndLastUsedLine) {
  ASSERT_EQ(InitExitCode(), -1);
  EXPECT_EQ(LastUsedLine(Editors.Hardware), 0);
  // LastUsedLine gives the position of the last line with text, counted from 1, not the number of
  // lines filled: one full stop at index 49 makes it 50.
  Editors.Hardware.Lines[49] = FitLine(".");
  EXPECT_EQ(LastUsedLine(Editors.Hardware), 50);
  Editors.Hardware.Lines[6] = std::string(75, ' ') + "x";  // only the last column used
  Editors.Hardware.CursorCol = 9;
  Editors.Hardware.CursorRow = 4;
  Editors.Hardware.Top = 12;
  Editors.Hardware.MarkedLine = 7;
  Editors.Hardware.InsertMode = false;
  ClearBuffer(Editors.Hardware);
  EXPECT_EQ(LastUsedLine(Editors.Hardware), 0);
  EXPECT_EQ(Editors.Hardware.CursorCol, 1);
  EXPECT_EQ(Editors.Hardware.CursorRow, 1);
  EXPECT_EQ(Editors.Hardware.Top, 0);
  EXPECT_EQ(Editors.Hardware.MarkedLine, 7);  // mark and mode are not the buffer's text
  EXPECT_FALSE(Editors.Hardware.InsertMode);
}

// The mark of written lines against a plain copy of the lines, through every way of changing
// them: after each step nothing past the mark may hold text, LastUsedLine agrees with a scan
// of every line, and ClearBuffer leaves every line blank.
TEST_F(EditorBuffers, TheWrittenLinesMarkFollowsEveryWayOfChangingLines) {
  EditorBuffer b;
  b.Lines.assign(12, Blank76);
  std::vector<std::string> model(12, Blank76);
  auto text = [](int k) { return FitLine("line " + std::to_string(k)); };
  // The fixed seed gives the same steps on each run, so a step number in a failure message can be
  // reached again.
  std::mt19937 random(7);
  for (int step = 0; step < 4000; ++step) {
    const std::size_t i = random() % model.size();
    const bool blank = random() % 3 == 0;
    const std::string line = blank ? Blank76 : text(step);
    switch (random() % 9) {
      case 0:
        b.Lines[i] = line;
        model[i] = line;
        break;
      case 1:  // a character changed in place through a kept reference
        // The character is written after at() has returned, so handing out the reference must
        // itself put the mark past line i; the value stored comes too late to be seen.
        b.Lines.at(i)[3] = 'x';
        model[i][3] = 'x';
        break;
      case 2:  // the editor's line insert: the last line drops off
        // Dropping the last line first keeps the size at 12. For i = 11 the insert then lands
        // right at the end, which is still a valid position.
        b.Lines.pop_back();
        b.Lines.insert(b.Lines.cbegin() + std::ptrdiff_t(i), line);
        model.pop_back();
        model.insert(model.begin() + std::ptrdiff_t(i), line);
        break;
      case 3:  // the editor's line delete: a blank line comes in at the end
        b.Lines.erase(b.Lines.cbegin() + std::ptrdiff_t(i));
        b.Lines.push_back(line);
        model.erase(model.begin() + std::ptrdiff_t(i));
        model.push_back(line);
        break;
      case 4: {  // writable iterators
        auto it = b.Lines.begin() + std::ptrdiff_t(i);
        *it = line;
        model[i] = line;
        break;
      }
      case 5:
        // Whole-buffer changes are kept rare, or they would keep wiping out the mix of lines:
        // about 9 assigns and 63 clears are to be expected in 4000 steps.
        if (step % 50 == 0) {
          b.Lines.assign(model.size(), line);
          model.assign(model.size(), line);
        }
        break;
      case 6:
        if (step % 7 == 0) {
          ClearBuffer(b);
          model.assign(model.size(), Blank76);
        }
        break;
      default: {  // reads change nothing
        // Through a const reference operator[] only reads; on b itself it would hand out a
        // writable line.
        const EditorBuffer& read = b;
        ASSERT_EQ(read.Lines[i], model[i]);
        break;
      }
    }
    ASSERT_EQ(b.Lines, model) << "step " << step;
    // The mark may stand too high, over blank lines, but not too low: with Used() at 5, index 5 to
    // 11 must be blank.
    for (std::size_t k = b.Lines.Used(); k < model.size(); ++k)
      ASSERT_EQ(model[k], Blank76) << "text past the mark at step " << step;
    int last = 0;
    for (std::size_t k = 0; k < model.size(); ++k)
      if (model[k] != Blank76) last = int(k + 1);
    ASSERT_EQ(LastUsedLine(b), last) << "step " << step;
  }
  // Puts in some text first, so the final clear has work to do however the random steps ended, and
  // must bring the mark down to 0.
  b.Lines[5] = text(1);
  ClearBuffer(b);
  EXPECT_EQ(b.Lines, std::vector<std::string>(12, Blank76));
  EXPECT_EQ(b.Lines.Used(), 0u);
}

TEST_F(EditorBuffers, SaveEditorsWritesTheNotePad) {
  ASSERT_EQ(InitExitCode(), -1);
  Editors.NotePad.Lines[0] = FitLine("remember");
  Program.DebugMode = true;
  SaveEditors();
  EXPECT_EQ(ReadHost("DISKLORE.NPD"), FitLine("remember") + "\r\n\x1A\r\n");
  EXPECT_NE(ScriptedBackend::Dump().find("Start Saving Editors..."), std::string::npos);
  // The other two buffers are left to the New command.
  EXPECT_FALSE(std::filesystem::exists(Host("DISKLORE.M01")));
}

// A save that fails partway (as on a full disk: here a file size limit) reports the error and
// leaves the previous file whole.
TEST_F(EditorBuffers, FailedSaveLeavesThePreviousFile) {
  ASSERT_EQ(InitExitCode(), -1);
  Editors.NotePad.Lines[0] = FitLine("old note");
  ASSERT_EQ(SaveBufferFile(Editors.NotePad), 0);
  const std::string before = ReadHost("DISKLORE.NPD");
  // 40 lines of 78 bytes come to 3120, past the limit of 1000, while the old file has just 81
  // bytes and would fit.
  for (int i = 0; i < 40; ++i) Editors.NotePad.Lines[i] = FitLine("new note " + std::to_string(i));
  // The lowered limit would also hold for later tests, so it is set in a child, which works on its
  // own copy of the buffer.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    // The result is turned round: 0 means the save reported its error, 1 that it claimed success,
    // and 2 above that the limit could not be set. _exit also keeps the child from running
    // TearDown on the shared directory.
    _exit(SaveBufferFile(Editors.NotePad) != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as success";
  EXPECT_EQ(ReadHost("DISKLORE.NPD"), before);
}

}  // namespace
}  // namespace disklore
