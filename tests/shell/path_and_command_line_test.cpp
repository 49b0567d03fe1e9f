/*
 * Tests the helpers that tidy, split and shorten DOS paths, and the reading of the command line.
 * ReadCommandLine returns an action, while the switches it finds go into the shared Program
 * settings, where the tests look them up. A call puts the message delay and debug mode back to
 * their defaults, so a switch from one call does not last into the next. SplitPath also uses
 * Program, taking its default directory from HomeDir.
 */
#include <gtest/gtest.h>

#include "data/path_helpers.h"
#include "data/run_state.h"
#include "shell/command_line.h"

namespace disklore {
namespace {

// Text is upper-cased, and a lone letter is taken as a drive. "1" and "ab" name no drive and get
// no backslash, and an empty path stays empty.
TEST(PathHelpers, NormalisePath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"c", "C:\\"},
      {"C:", "C:\\"},
      {"c:\\apps\\cat", "C:\\APPS\\CAT\\"},
      {"C:\\", "C:\\"},
      {"", ""},
      {"1", "1"},
      {"ab", "AB"},
      {"x:\\dir\\", "X:\\DIR\\"},
  };
  for (const Case& c : cases) {
    std::string p = c.in;
    NormalisePath(p);
    EXPECT_EQ(p, c.out) << "input " << c.in;
  }
  std::string longPath = "C:\\" + std::string(76, 'A');  // 79 characters, no backslash at the end
  // A closing backslash would make 80 characters, so this path keeps its length.
  NormalisePath(longPath);
  EXPECT_EQ(longPath.size(), 79u);
}

TEST(PathHelpers, DriveNumber) {
  EXPECT_EQ(DriveNumber("A:\\"), 1);
  EXPECT_EQ(DriveNumber("C:\\X"), 3);
  EXPECT_EQ(DriveNumber("Z"), 26);
  EXPECT_EQ(DriveNumber("\\DIR"), 0);
  EXPECT_EQ(DriveNumber(""), 0);
}

TEST(PathHelpers, SplitPath) {
  Program.HomeDir = "C:\\APPS\\CAT\\";
  EXPECT_EQ(SplitPath("OUT.TXT"),
            std::make_pair(std::string("OUT.TXT"), std::string("C:\\APPS\\CAT\\")));
  EXPECT_EQ(SplitPath("A:\\DOCS\\OUT.TXT"),
            std::make_pair(std::string("OUT.TXT"), std::string("A:\\DOCS\\")));
  EXPECT_EQ(SplitPath("A:\\DOCS\\"), std::make_pair(std::string(""), std::string("A:\\DOCS\\")));
  // The path is cut to 50 characters before it is split.
  std::string longPath = "C:\\" + std::string(45, 'D') + "\\FILE.TXT";
  // The directory with its backslash takes 49 characters, which leaves one for the name.
  auto [name, dir] = SplitPath(longPath);
  EXPECT_EQ(name, "F");
  EXPECT_EQ(dir, longPath.substr(0, 49));
}

// Directories give way to "..." until the path fits: with PINBALL it is exactly 25 long, so a
// width of 20 loses that too. A short path is padded to 25 characters, even when 20 is asked for.
TEST(PathHelpers, ShortenPath) {
  const std::string p = "C:\\GAMES\\ARCADE\\PINBALL\\README.TXT";
  EXPECT_EQ(ShortenPath(p, 25), "C:\\...\\PINBALL\\README.TXT");
  EXPECT_EQ(ShortenPath(p, 20), "C:\\...\\README.TXT");
  EXPECT_EQ(ShortenPath("C:\\DOS", 20), "C:\\DOS" + std::string(19, ' '));
  EXPECT_LE(ShortenPath(std::string(60, 'X'), 40).size(), 25u);
}

TEST(CommandLine, SwitchesAndDefaults) {
  EXPECT_EQ(ReadCommandLine({}), CommandLineAction::Run);
  EXPECT_EQ(Program.MessageDelay, 250);
  EXPECT_TRUE(Program.EditorEnabled);
  EXPECT_TRUE(Program.PrinterCheck);
  EXPECT_FALSE(Program.DebugMode);

  EXPECT_EQ(ReadCommandLine({"quick", "mono", "Memory", "no-prt-chk", "-npd", "debug"}),
            CommandLineAction::Run);
  EXPECT_EQ(Program.MessageDelay, 0);
  EXPECT_TRUE(Program.MonoMode);
  EXPECT_TRUE(Program.MemoryMode);
  EXPECT_FALSE(Program.PrinterCheck);
  EXPECT_FALSE(Program.EditorEnabled);
  EXPECT_TRUE(Program.DebugMode);

  // Whole-parameter matches only.
  ReadCommandLine({"QUICKLY", "/QUICK"});
  EXPECT_EQ(Program.MessageDelay, 250);
  // A parameter is cut to 20 characters before matching.
  ReadCommandLine({"QUICK" + std::string(20, 'X')});
  EXPECT_EQ(Program.MessageDelay, 250);
}

// HELP asks for the help only in first place; after QUICK it is ignored and the program runs.
// VERSION works in second place too.
TEST(CommandLine, HelpOnlyFirstVersionStopsTheScan) {
  EXPECT_EQ(ReadCommandLine({"help"}), CommandLineAction::Help);
  EXPECT_EQ(ReadCommandLine({"?"}), CommandLineAction::Help);
  EXPECT_EQ(ReadCommandLine({"--help"}), CommandLineAction::Help);
  EXPECT_EQ(ReadCommandLine({"QUICK", "HELP"}), CommandLineAction::Run);
  EXPECT_EQ(Program.MessageDelay, 0);
  EXPECT_EQ(ReadCommandLine({"DEBUG", "VERSION"}), CommandLineAction::Version);
  EXPECT_EQ(ReadCommandLine({"VERSION", "DEBUG"}), CommandLineAction::Version);
  EXPECT_FALSE(Program.DebugMode);  // the scan stopped at VERSION
  EXPECT_EQ(ReadCommandLine({"--version"}), CommandLineAction::Version);
}

TEST(CommandLine, OnlyTheFirstTwentyParametersCount) {
  std::vector<std::string> params(20, "X");
  params.push_back("QUICK");
  ReadCommandLine(params);
  EXPECT_EQ(Program.MessageDelay, 250);
  // Index 19 is the twentieth parameter, the last one looked at.
  params[19] = "QUICK";
  ReadCommandLine(params);
  EXPECT_EQ(Program.MessageDelay, 0);
}

TEST(CommandLine, HelpAndVersionTexts) {
  std::string help = HelpText();
  EXPECT_EQ(help.substr(0, 64),
            "\nCommand Line Paramaters --------------------------------------\n");
  EXPECT_NE(help.find("\n           MONO : force Panelcrafter into Black & White mode  \n"),
            std::string::npos);
  // Every non-empty line is 62 characters wide.
  std::size_t start = 0, lines = 0;
  while (start < help.size()) {
    std::size_t end = help.find('\n', start);
    std::size_t len = end - start;
    if (len) {
      EXPECT_EQ(len, 62u) << help.substr(start, len);
    }
    // The text must end in a newline for start to pass its end. The empty line made by the leading
    // newline counts among the 13.
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 13u);
  EXPECT_EQ(VersionText(),
            "\n     Program: Disk-Lore!\n     Version: 1.20\n     Compile: May 1,1995\n\n");
}

}  // namespace
}  // namespace disklore
