/*
 * Runs the printing commands against a scripted backend and compares what comes out with exact
 * bytes. A test fills the package list, queues keys and waits, and then calls the command, because
 * the script has to be in place before the first question is asked. The command's output collects
 * in backend.printed, its messages stay on the simulated screen, and KeyReader.ContinueFlag tells
 * whether the job was allowed to go on. A command that still wants a key when the script is used
 * up throws EndOfScript, which the tests use to stop at an open box. The stalled printer and
 * printer file tests set DISKLORE_PRINTER instead and go through the host's printer.
 */
#include "output/printing.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "output_fixture.h"
#include "platform/printer.h"

namespace disklore::testing {
namespace {

// One printed line: the 5-blank margin, the text, CR LF.
std::string P(const std::string& text) { return "     " + text + "\r\n"; }
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// The 4-line heading of page n on May 1, 1995.
std::string Heading(int page) {
  // The rule takes its length from this text, so a page number of two digits widens all three
  // lines alike.
  std::string h = " Disk-Lore!       May 1,1995        Page " + std::to_string(page) + " ";
  std::string rule(h.size(), '=');
  return P(Blanks(10) + rule) + P(Blanks(10) + h) + P(Blanks(10) + rule) + P(Blanks(11));
}

// Starts with one empty piece, so n separators give n + 1 pieces and a separator at the end leaves
// an empty last one. HardCopy's closing "\f\f\r\n" thus yields two pieces after the last package,
// "" and "\r\n".
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == at)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

using Printing = OutputTest;

TEST_F(Printing, OnePackageWithControlCodeAndFormFeedGivesTheseBytes) {
  int32_t r = Add({"editor",
                   "ed.exe",
                   "TOOLS 1",
                   "\\UTIL",
                   {"editor", "", "text"},
                   {},
                   {"First line", "Second line"}});
  // The printer code goes out once, ahead of the first heading; the Form Feed setting adds the
  // "\f\r\n" at the very end.
  Config.PrinterCode = "\x1B@";
  Config.FormFeed = 1;
  backend.Key('Y');
  PrintOnePackage(r);

  // The labels with their colons are 26 wide. The empty second category prints no line, and the
  // third stands under the first behind 26 blanks in place of the label.
  std::string expected =
      "\x1B@" + Heading(1) + P("           Package Name : " + PadTo("Editor", 50)) + P(Blanks(13)) +
      P("              File Name : " + PadTo("ED.EXE", 12)) +
      P("                  Label : " + PadTo("TOOLS 1", 20)) +
      P("               Location : " + PadTo("\\UTIL", 25)) +
      P("               Category : " + PadTo("editor", 16)) + P(Blanks(26) + PadTo("text", 16)) +
      // No Hardware text: the title with its leading blank.
      P(Blanks(10)) + P(Blanks(10) + "No text for  Hardware ") + P(Blanks(10)) +
      // Text lines are 76 wide; the whole line is cut at 80.
      P(Blanks(10)) + P(Blanks(10) + "Description ") + P(Blanks(10)) +
      P(Blanks(10) + PadTo("First line", 70)) + P(Blanks(10) + PadTo("Second line", 70)) +
      P(Blanks(10)) + "\f\r\n";
  EXPECT_EQ(backend.printed, expected);
  EXPECT_EQ(backend.printJobs, 1);
  EXPECT_TRUE(Editors.Description.Lines[0].find_first_not_of(' ') == std::string::npos)
      << "printing leaves the editor's buffers alone";
}

TEST_F(Printing, APackageLongerThanAPageBreaksAfterLine58WithTheNextPageHeading) {
  std::vector<std::string> text;
  for (int i = 1; i <= 60; ++i) text.push_back("Line " + std::to_string(i));
  // With no categories the package part is five lines: name, blank, file name, label and location.
  int32_t r = Add({"Big", "BIG.EXE", "D1", "\\", {}, {}, text});
  backend.Key('Y');
  PrintOnePackage(r);

  std::vector<std::string> pages = Split(backend.printed, '\f');
  ASSERT_EQ(pages.size(), 2u) << "one break, no Form Feed at the end";
  std::vector<std::string> first = Lines(pages[0]);
  ASSERT_EQ(first.size(), 58u);
  EXPECT_EQ(pages[0].substr(0, Heading(1).size()), Heading(1));
  // 4 heading, 5 package, 3 Hardware and 3 Description lines come before the text.
  EXPECT_EQ(first[15], "     " + Blanks(10) + PadTo("Line 1", 70));
  // A page holds 58 lines and 15 are used before the text, so 58 - 15 = 43 text lines fit and the
  // last has index 57.
  EXPECT_EQ(first[57], "     " + Blanks(10) + PadTo("Line 43", 70));
  // The heading follows the page break directly, with no CR LF between them, unlike the Form Feed
  // that closes a job.
  ASSERT_EQ(pages[1].substr(0, Heading(2).size()), Heading(2));
  std::vector<std::string> second = Lines(pages[1]);
  // 4 heading lines, the 17 text lines from 44 to 60, and the blank line that closes the
  // description.
  ASSERT_EQ(second.size(), 4u + 17u + 1u);
  EXPECT_EQ(second[4], "     " + Blanks(10) + PadTo("Line 44", 70));
  EXPECT_EQ(second[20], "     " + Blanks(10) + PadTo("Line 60", 70));
}

TEST_F(Printing, CategoryListPrintsEveryCategoryOnceInKeyOrder) {
  Add({"A", "A.EXE", "D1", "\\", {"text", "games"}});
  // "text" belongs to both packages and may appear just once in the list.
  Add({"B", "B.EXE", "D1", "\\", {"editor", "text"}});
  backend.Key('Y');
  PrintCategoryList();
  EXPECT_EQ(backend.printed, Heading(1) + P(Blanks(18) + PadTo("editor", 16)) +
                                 P(Blanks(18) + PadTo("games", 16)) +
                                 P(Blanks(18) + PadTo("text", 16)));
}

TEST_F(Printing, HardCopyPrintsEachPackageOnAPageOfItsOwnInListOrder) {
  // Added out of order on purpose: the pages must follow the package names, not the order of
  // entry.
  Add({"Gamma", "G.EXE", "D3", "\\", {"", "", "third"}});
  Add({"Alpha", "A.EXE", "D1"});
  Add({"Beta", "B.EXE", "D2"});
  Config.FormFeed = 1;
  // HardCopy reads an Enter before the Y that starts the job; PrintOnePackage needs the Y alone.
  backend.Key(13).Key('Y');
  UntilScriptEnds(HardCopy);
  EXPECT_TRUE(ScreenShows("Printing Complete"));

  std::vector<std::string> pages = Split(backend.printed, '\f');
  ASSERT_EQ(pages.size(), 5u) << "a break after each package, then the Form Feed setting";
  const char* names[] = {"Alpha", "Beta", "Gamma"};
  for (int i = 0; i < 3; ++i) {
    // Page numbers run on through the job and do not start again at 1 for each package.
    EXPECT_EQ(pages[i].substr(0, Heading(i + 1).size()), Heading(i + 1));
    EXPECT_NE(pages[i].find("Package Name : " + PadTo(names[i], 50)), std::string::npos);
  }
  // Only the third category field is filled: no label, 26 blanks.
  EXPECT_NE(pages[2].find(P(Blanks(26) + PadTo("third", 16))), std::string::npos);
  EXPECT_EQ(pages[2].find("Category :"), std::string::npos);
  EXPECT_EQ(pages[3], "");
  EXPECT_EQ(pages[4], "\r\n");
  EXPECT_EQ(backend.printJobs, 1);
}

TEST_F(Printing, AStopAnsweredNoEndsTheRunButStillEndsTheJob) {
  AddNumbered(3);
  Config.FormFeed = 1;
  // The key comes while the first package is printing; "continue ?" is answered No.
  backend.Key(13).Key('Y').Wait(5 * 10).Key('x').Key('N');
  UntilScriptEnds(HardCopy);
  EXPECT_TRUE(ScreenShows("Printing Complete"));
  // The package being printed gets out its name, and the next one is not begun.
  EXPECT_NE(backend.printed.find("Pkg 01"), std::string::npos);
  EXPECT_EQ(backend.printed.find("Pkg 02"), std::string::npos);
  // The closing Form Feed is still sent after a stop, so the paper is left at a new page.
  EXPECT_EQ(backend.printed.substr(backend.printed.size() - 3), "\f\r\n");
  EXPECT_EQ(backend.printJobs, 1);
}

TEST_F(Printing, StatusTestPassesTheReadyBytesAndNamesTheFault) {
  struct Case {
    uint8_t status;
    const char* text;  // nullptr: ready
  } cases[] = {
      {0x90, nullptr},
      {0x00, nullptr},
      {0x10, nullptr},
      {0x50, nullptr},
      {0xC8, "  Printer power may not be on   "},
      {0x30, "  Printer may not be connected  "},
      {0x28, "There is no paper in the printer"},
      {0x08, "     Printer not responding     "},
  };
  for (const Case& c : cases) {
    backend.printerStatus = c.status;
    backend.Key('Y');
    if (!c.text) {
      EXPECT_TRUE(StartPrinting()) << int(c.status);
      EXPECT_TRUE(KeyReader.ContinueFlag);
      continue;
    }
    // The exception leaves the message box on the window stack, so the loop below pops it before
    // the next status is tried.
    EXPECT_THROW(StartPrinting(), EndOfScript) << int(c.status);  // the box waits for a key
    // Each message is padded to 32 characters, so the comparison covers the full width of the box
    // text.
    EXPECT_EQ(ScriptedBackend::Text(24, 6, 32), c.text);
    EXPECT_FALSE(KeyReader.ContinueFlag);
    while (WindowStackDepth() > 0) PopScreen();
  }
  // Answered No: no test, no job.
  backend.printerStatus = 0x30;
  // The status still reports a fault here, so returning false without a box shows that the answer
  // is looked at first.
  backend.Key('N');
  EXPECT_FALSE(StartPrinting());
  EXPECT_TRUE(backend.printed.empty());
}

TEST_F(Printing, WithoutTheStatusTestAMissingPrinterStopsTheJobAtItsFirstLine) {
  int32_t r = Add({"Alpha", "A.EXE", "D1"});
  // With the check off, StartPrinting does not notice the fault, and it comes up when the first
  // line is sent.
  Program.PrinterCheck = false;
  backend.printerStatus = 0x30;
  backend.Key('Y');
  EXPECT_THROW(PrintOnePackage(r), EndOfScript);
  EXPECT_TRUE(ScreenShows("Printer may not be connected"));
  EXPECT_TRUE(backend.printed.empty());
}

TEST_F(Printing, APrinterFailingMidJobStopsItWithAMessageAndTheRunGoesOn) {
  AddNumbered(3);
  backend.printerRoom = 300;
  backend.Key(13).Key('Y');
  UntilScriptEnds(HardCopy);
  EXPECT_TRUE(ScreenShows("Printer not responding"));
  EXPECT_FALSE(KeyReader.ContinueFlag);
  EXPECT_LE(backend.printed.size(), 300u);
  EXPECT_EQ(backend.printed.find("Pkg 02"), std::string::npos);
}

// A printer command that never reads what it is given, with its own working directory: the
// job must not freeze the program, and a stopped job must end the command.
class StalledPrinter : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    backend.hostPrinter = true;
    // The leading "|" makes this a command to pipe into, not a file. sleep does not read its
    // input.
    setenv("DISKLORE_PRINTER", "|sleep 1000", 1);
    // Short enough to keep the tests quick, yet longer than the 150 the key test waits before its
    // key.
    Output.PrinterPatienceMs = 200;
  }
  void TearDown() override {
    // A test that left by an exception may still have its job open, so the command is ended before
    // the settings are put back.
    PrinterAbandonJob();
    unsetenv("DISKLORE_PRINTER");
    Output.PrinterPatienceMs = 5000;
    Printing::TearDown();
  }
  // No child of this process is left: the command was ended and waited for.
  static bool CommandReaped() {
    errno = 0;
    // waitpid gives 0 while a child still runs and its pid when one has ended but was not waited
    // for; just -1 with ECHILD means none is left. errno is cleared first so that an old ECHILD
    // cannot pass for a new one.
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
  }
};

TEST_F(StalledPrinter, AKeyAsksTheStopQuestionAndNoEndsTheCommand) {
  int32_t r = Add({"Alpha", "A.EXE", "D1"});
  // The key comes while the job waits for the printer to read it.
  backend.Key('Y').Wait(150).Key('x');
  EXPECT_THROW(PrintOnePackage(r), EndOfScript);
  EXPECT_TRUE(ScreenShows("A key has been pressed,  continue ?"));
  EXPECT_FALSE(ScreenShows("Printer not responding")) << "asked before the printer timed out";
  while (WindowStackDepth() > 0) PopScreen();
  // The exception skipped the normal end of the job, so it is dropped here before the second round
  // starts another.
  PrinterAbandonJob();

  backend.Key('Y').Wait(150).Key('x').Key('N');
  PrintOnePackage(r);
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_FALSE(KeyReader.ContinueFlag);
  EXPECT_TRUE(CommandReaped());
}

TEST_F(StalledPrinter, APrinterThatTakesNothingIsReportedAndCanBeStopped) {
  AddNumbered(2);
  // The wait of 1000 outlasts the patience of 200, so the printer's question comes up with no key
  // pressed.
  backend.Key(13).Key('Y').Wait(1000);
  EXPECT_THROW(HardCopy(), EndOfScript);
  EXPECT_TRUE(ScreenShows("Printer not responding"));
  EXPECT_TRUE(ScreenShows("Keep waiting for the printer ?"));
  while (WindowStackDepth() > 0) PopScreen();
  PrinterAbandonJob();

  // Enter takes the proposed No: the job stops, the command is ended and the run goes on.
  backend.Key(13).Key('Y').Wait(1000).Key(13);
  UntilScriptEnds(HardCopy);
  EXPECT_TRUE(ScreenShows("Printing Complete"));
  EXPECT_FALSE(KeyReader.ContinueFlag);
  EXPECT_TRUE(CommandReaped());
}

TEST_F(Printing, AStoppedHardCopyToAPrinterFileLeavesTheFileAsItWas) {
  AddNumbered(3);
  const std::string file = dir + "/LPT1.PRN";
  Put("LPT1.PRN", "earlier job\f");
  backend.hostPrinter = true;
  // Without a leading "|" the value is the path of a file that receives the output.
  setenv("DISKLORE_PRINTER", file.c_str(), 1);
  backend.Key(13).Key('Y').Key('x').Key('N');
  UntilScriptEnds(HardCopy);
  EXPECT_TRUE(ScreenShows("Printing Complete"));
  // The stopped job had already begun, so its output must not reach the file until the job
  // completes.
  EXPECT_EQ(Slurp("LPT1.PRN"), "earlier job\f");
  // A job that completes is added to the end.
  backend.Key(13).Key('Y');
  UntilScriptEnds(HardCopy);
  // The environment belongs to the whole process, so the variable would otherwise carry over into
  // later tests.
  unsetenv("DISKLORE_PRINTER");
  const std::string printed = Slurp("LPT1.PRN");
  EXPECT_EQ(printed.rfind("earlier job\f", 0), 0u);
  EXPECT_NE(printed.find("Pkg 03"), std::string::npos);
}

TEST_F(Printing, SourceChooserRefusesAnEmptySourceAndStaysOpen) {
  AddNumbered(1);
  // Choosing the empty Tag List and pressing Enter is refused; the chooser then asks for another
  // key and the script ends.
  backend.Key('T').Key(13);
  int choice = -1;
  EXPECT_THROW(SourceChooser(5, 12, choice), EndOfScript);
  EXPECT_TRUE(ScreenShows("Tag List is empty"));
  EXPECT_TRUE(ScreenShows("Please Select"));
  while (WindowStackDepth() > 0) PopScreen();

  // Arrows wrap, a click on the chosen option accepts it, Esc leaves.
  backend.Extended(ScanLeft).Click(5 + 5, 14).Click(5 + 5, 14);
  EXPECT_TRUE(SourceChooser(5, 12, choice));
  EXPECT_EQ(choice, 1);
  backend.Key(27);
  EXPECT_FALSE(SourceChooser(5, 12, choice));
  // Esc writes 0 over the 1 left by the accepted choice.
  EXPECT_EQ(choice, 0);
}

}  // namespace
}  // namespace disklore::testing
