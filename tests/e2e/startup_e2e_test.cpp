// The real program in a real terminal: start-up through ./run, the main screen, Save & Quit,
// the command-line outputs that never touch the terminal, and the one-owner rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

// The program is run in two ways: in a tmux session, where keys are sent and the screen is read,
// and through RunCommand with input from /dev/null, where only the output and the exit status
// count. Normal ends and printed help give status 0; a missing terminal, unusable catalogue files
// or a catalogue already in use give 1. Tests that start the binary in a session first get a
// catalogue from NewCatalogueHome, while those going through ./run name a directory that does not
// exist yet, to see whether it gets made.
std::string Source() { return DISKLORE_SOURCE_DIR; }

TEST(E2EStartup, RunStartsOnANewCatalogueAndQuitsWithF4) {
  std::string home = MakeTempDir() + "/home";
  TmuxSession t(Source(), "./run QUICK", {"DISKLORE_HOME=" + home});
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!", 60)) << t.Screen();
  // Looked for while the welcome screen is still up, so these files come from start-up and not
  // from the save at quitting.
  for (const char* f : {"DISKLORE.CFG", "DISKLORE.DB1", "DISKLORE.DX4", "DISKLORE.TAG"})
    EXPECT_TRUE(fs::exists(home + "/" + f)) << f;
  t.SendKeys("Enter");
  std::string screen = t.Screen();
  std::string row1 = screen.substr(0, screen.find('\n'));
  EXPECT_NE(row1.find("Disk-Lore!"), std::string::npos) << screen;
  // With a start position of 0, rfind can match only at the very beginning, so the row must open
  // with the frame's corner.
  EXPECT_EQ(row1.rfind("┌", 0), 0u) << row1;
  t.SendKeys("F4");
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("y");
  EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
  EXPECT_TRUE(fs::exists(home + "/DISKLORE.NPD"));
  // The home is a subdirectory of the temporary one, so removing its parent clears both.
  fs::remove_all(fs::path(home).parent_path());
}

TEST(E2EStartup, RunPrintsHelpAndVersionWithoutMakingACatalogue) {
  std::string home = MakeTempDir() + "/home";
  // The last case puts the printing word second and in lower case; unquoted in the command, it
  // reaches ./run as two arguments.
  for (const char* params : {"--help", "?", "QUICK version"}) {
    SCOPED_TRACE(params);
    std::string out;
    EXPECT_EQ(RunCommand("cd '" + Source() + "' && DISKLORE_HOME='" + home + "' ./run " + params +
                             " </dev/null 2>&1",
                         &out),
              0);
    // One check serves all the cases: help gives the first text, version the second.
    EXPECT_TRUE(out.find("Command Line Paramaters") != std::string::npos ||
                out.find("Version: 1.20") != std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(home)) << "no catalogue home made for a parameter that only prints";
  }
}

TEST(E2EStartup, HelpAndVersionPrintWithoutATerminal) {
  std::string out;
  EXPECT_EQ(RunCommand(BinaryDir() + "/disklore VERSION </dev/null 2>&1", &out), 0);
  // The whole output is compared with stderr merged in, so a stray warning would fail this too.
  EXPECT_EQ(out, "\n     Program: Disk-Lore!\n     Version: 1.20\n     Compile: May 1,1995\n\n");
  EXPECT_EQ(RunCommand(BinaryDir() + "/disklore --version </dev/null 2>&1", &out), 0);
  EXPECT_NE(out.find("Version: 1.20"), std::string::npos);
  EXPECT_EQ(RunCommand(BinaryDir() + "/disklore HELP </dev/null 2>&1", &out), 0);
  EXPECT_EQ(out.rfind("\nCommand Line Paramaters ---", 0), 0u);
  // With no parameter that only prints, the program needs a terminal and must say so instead of
  // starting.
  EXPECT_EQ(RunCommand(BinaryDir() + "/disklore </dev/null 2>&1", &out), 1);
  EXPECT_NE(out.find("terminal"), std::string::npos);
}

TEST(E2EStartup, MissingConfigurationLeavesTheFatalScreenReadable) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  fs::remove(home + "/DISKLORE.CFG");
  TmuxSession t(home, BinaryDir() + "/disklore");
  // The screen is read after the program has ended, so the message must outlast it.
  EXPECT_EQ(t.WaitExit(), 1);
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("Critical File Error #2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Can not open or find file: DISKLORE.CFG"), std::string::npos);
  // In the colours it was drawn in: yellow (bright, ANSI 93) on black, on the line itself.
  std::string coloured = t.ScreenWithColours();
  std::size_t at = coloured.find("Critical File Error #2");
  ASSERT_NE(at, std::string::npos) << coloured;
  std::size_t lineStart = coloured.rfind('\n', at);
  // Only the text from the line's start up to the message is searched, so yellow set on an earlier
  // line does not count. If no newline comes before the message, the search starts at 0.
  std::string lead =
      coloured.substr(lineStart == std::string::npos ? 0 : lineStart, at - lineStart);
  EXPECT_NE(lead.find("\x1b[93m"), std::string::npos) << coloured;
  fs::remove_all(home);
}

// Damage met deep in the store's open reaches the program's one handler: the critical error
// report naming the file, left readable, and status 1.
TEST(E2EStartup, ADamagedIndexEndsInTheCriticalErrorReport) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  {
    // Opening for both in and out keeps the existing contents, where out alone would empty the
    // file. The block closes the stream, so the bytes are on file before the program starts.
    std::fstream dx2(home + "/DISKLORE.DX2", std::ios::in | std::ios::out | std::ios::binary);
    dx2.seekp(8);  // the root page, far outside the file
    // Read as little-endian, the bytes 0f 27 00 00 are 0x270F, page 9999. The length is given
    // because the zero bytes would end a plain C string.
    dx2.write("\x0f\x27\x00\x00", 4);
  }
  TmuxSession t(home, BinaryDir() + "/disklore");
  EXPECT_EQ(t.WaitExit(), 1);
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("     Critical error has occured!"), std::string::npos) << screen;
  EXPECT_NE(screen.find("     Catalogue file damaged: DISKLORE.DX2"), std::string::npos) << screen;
  fs::remove_all(home);
}

TEST(E2EStartup, ASecondRunOnTheSameCatalogueIsRefused) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  TmuxSession first(home, BinaryDir() + "/disklore QUICK");
  // The first run must be up and holding the catalogue before the second starts, or either could
  // be the one refused.
  ASSERT_TRUE(first.WaitFor("Welcome to Disk-Lore!")) << first.Screen();
  TmuxSession second(home, BinaryDir() + "/disklore");
  EXPECT_EQ(second.WaitExit(), 1);
  EXPECT_NE(second.Screen().find("already in use"), std::string::npos) << second.Screen();
  EXPECT_TRUE(first.Alive());
  fs::remove_all(home);
}

TEST(E2EStartup, HangUpSavesWithoutAsking) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.SendKeys("Enter");
  std::string pid = t.ProgramPid();
  // Without a process number the kill below would signal nothing.
  ASSERT_FALSE(pid.empty());
  RunCommand("kill -TERM " + pid);
  // No key follows the signal, so a question on the screen would leave the program waiting. Status
  // 0 shows that it handled SIGTERM itself; a shell reports 143 (128 + 15) for a process the
  // signal killed.
  EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
  EXPECT_TRUE(fs::exists(home + "/DISKLORE.NPD"));
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore::e2e
