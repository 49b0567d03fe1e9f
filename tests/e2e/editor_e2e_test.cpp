// The NotePad in a real terminal: opened from the menu, by F2 inside a dialog and by a click
// in the top-left corner, kept by Save & Quit across a restart; and what one keystroke in a
// full NotePad costs in terminal output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../support/e2e_steps.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// SGR mouse reports as the terminal sends them: press and release at a 1-based cell.
void Click(TmuxSession& t, int col, int row) {
  std::string at = std::to_string(col) + ";" + std::to_string(row);
  t.SendText("\x1b[<0;" + at + "M");
  t.SendText("\x1b[<0;" + at + "m");
}

// Past the welcome screen, with the menu closed.
void ToTheMainMenu(TmuxSession& t) {
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitGone("UnTag All")) << t.Screen();
}

TEST(E2EEditor, NotePadFromMenuDialogAndCornerSurvivesARestart) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  {
    TmuxSession t(home, BinaryDir() + "/disklore QUICK");
    ToTheMainMenu(t);

    // From the menu: "n" with the menu closed runs the NotePad item.
    t.SendKeys("n");
    ASSERT_TRUE(t.WaitFor(" Note Pad ")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("Line   1      Col  1       Insert")) << t.Screen();
    t.SendText("from the menu");
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("Line   2      Col  1")) << t.Screen();
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitGone(" Note Pad ")) << t.Screen();

    // F2 inside the Save & Continue question opens it over the dialog.
    t.SendKeys("F3");
    ASSERT_TRUE(t.WaitFor("Save files to disk ?")) << t.Screen();
    t.SendKeys("F2");
    ASSERT_TRUE(t.WaitFor(" Note Pad ")) << t.Screen();
    EXPECT_NE(t.Screen().find("from the menu"), std::string::npos) << t.Screen();
    t.SendText("inside a dialog");
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("Line   3      Col  1")) << t.Screen();
    t.SendKeys("F10");
    ASSERT_TRUE(t.WaitGone(" Note Pad ")) << t.Screen();
    ASSERT_TRUE(t.WaitFor("Save files to disk ?")) << t.Screen();
    t.SendKeys("n");
    ASSERT_TRUE(t.WaitGone("Save files to disk ?")) << t.Screen();

    // The click in the top-left corner; a click outside the window closes it.
    Click(t, 5, 2);
    ASSERT_TRUE(t.WaitFor(" Note Pad ")) << t.Screen();
    t.SendText("by the corner");
    // (The mouse pointer stands on the status line's first letter.)
    ASSERT_TRUE(t.WaitFor("ine   3      Col 14")) << t.Screen();
    Click(t, 40, 24);
    ASSERT_TRUE(t.WaitGone(" Note Pad ")) << t.Screen();

    t.SendKeys("F4");
    ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
    t.SendKeys("y");
    ASSERT_EQ(t.WaitExit(), 0) << t.Screen();
  }
  std::string saved = ReadAll(home + "/DISKLORE.NPD");
  EXPECT_NE(saved.find("from the menu"), std::string::npos) << saved;
  EXPECT_NE(saved.find("by the corner"), std::string::npos) << saved;

  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  ToTheMainMenu(t);
  t.SendKeys("n");
  ASSERT_TRUE(t.WaitFor(" Note Pad ")) << t.Screen();
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("from the menu"), std::string::npos) << screen;
  EXPECT_NE(screen.find("inside a dialog"), std::string::npos) << screen;
  EXPECT_NE(screen.find("by the corner"), std::string::npos) << screen;
  ASSERT_TRUE(Close(t, " Note Pad "));
  ASSERT_TRUE(QuitWithF4(t));
  fs::remove_all(home);
}

// The size of a growing file once it has stopped growing.
std::size_t SettledSize(const std::string& path) {
  std::size_t last = static_cast<std::size_t>(-1);
  int same = 0;
  for (int i = 0; i < 100 && same < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ec;
    std::size_t now = fs::exists(path, ec) ? fs::file_size(path, ec) : 0;
    same = now == last ? same + 1 : 0;
    last = now;
  }
  return last;
}

// A keystroke in a full NotePad sends only what changed, not the whole screen. The lines
// hold 75 characters, so a character typed at the start of one shifts the whole line.
TEST(E2EEditor, AKeystrokeInAFullNotePadSendsOnlyTheChangedCells) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  {
    std::ofstream npd(home + "/DISKLORE.NPD", std::ios::binary);
    for (int n = 1; n <= 254; ++n) {
      std::string line = "line " + std::to_string(n) + " ";
      while (line.size() < 75) line += static_cast<char>('a' + (line.size() + n) % 26);
      npd << line << "\r\n";
    }
    npd << "\x1A\r\n";
  }
  std::string out = home + "/terminal.out";
  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  ToTheMainMenu(t);
  t.PipeOutput(out);
  std::size_t before = SettledSize(out);
  t.SendKeys("n");
  ASSERT_TRUE(t.WaitFor("Line   1      Col  1")) << t.Screen();
  std::size_t start = SettledSize(out);

  t.SendText("x");
  ASSERT_TRUE(t.WaitFor("Line   1      Col  2")) << t.Screen();
  std::size_t afterKey = SettledSize(out);

  t.SendKeys("PgDn");
  ASSERT_TRUE(t.WaitFor("line 18 ")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Line  18      Col  2")) << t.Screen();
  std::size_t afterPage = SettledSize(out);

  std::size_t openBytes = start - before, keyBytes = afterKey - start,
              pageBytes = afterPage - afterKey;
  RecordProperty("open_notepad_bytes", static_cast<int>(openBytes));
  RecordProperty("typed_character_bytes", static_cast<int>(keyBytes));
  RecordProperty("page_down_bytes", static_cast<int>(pageBytes));
  std::printf("terminal bytes: opening the NotePad %zu, typed character %zu, PgDn %zu\n", openBytes,
              keyBytes, pageBytes);
  // A typed character changes its line from the cursor on (76 cells at most) and the status
  // line; a page changes the 17 text rows and the status line.
  EXPECT_GT(keyBytes, 0u);
  EXPECT_LT(keyBytes, 400u);
  EXPECT_LT(pageBytes, 17u * 76u * 3u);
  ASSERT_TRUE(Close(t, " Note Pad "));
  ASSERT_TRUE(QuitWithF4(t));
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore::e2e
