/*
 * Exports catalogue entries and lists to text files and compares the resulting bytes, screen
 * messages and directory contents with what is expected. A test queues its keys in the scripted
 * backend first, sets Output.DestinationName, then starts the command, which consumes the keys in
 * order. Most commands end by waiting on a message after the last key, and the resulting
 * EndOfScript is what hands control back to the test. Files are then read back raw, and OtherFiles
 * shows whether a temporary file was left behind. The later tests repeat this on a small mounted
 * disk that has been filled up.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/stamp_text.h"
#include "output/ascii_export.h"
#include "output/printing.h"
#include "output_fixture.h"
#include "screen/current_list.h"
#include "screen/search_export.h"

namespace disklore::testing {
namespace {

// The last line gets its CR LF too, so a final "" in the list stands for a blank line at the end
// of the file.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

class Export : public OutputTest {
 protected:
  // Runs a command to its closing note (the script ends there) and clears the screen stack.
  // The screen stays as the script left it until the next command starts.
  static void RunToNote(const std::function<void()>& command) {
    while (WindowStackDepth() > 0) PopScreen();
    // The command must still be asking for a key when the script runs out; one that returns
    // normally throws no EndOfScript and fails the expectation.
    UntilScriptEnds(command);
  }
  // An export of the list named by its chooser letter to `name`; keys answer the
  // Append/Replace question when the file exists.
  void ExportListTo(const std::string& name, char list, const std::string& question = "") {
    Output.DestinationName = name;
    // The order matters: the letter picks the list, the two Enters follow, and the answer to
    // Append/Replace comes last. With an empty question the script ends before any such answer,
    // which suits a file that does not exist yet.
    backend.Key(static_cast<uint8_t>(list)).Key(13).Key(13).Keys(question);
    RunToNote(ExportList);
  }
  void SoftCopyTo(const std::string& name, const std::string& question = "") {
    Output.DestinationName = name;
    backend.Key(13).Key(13).Keys(question);
    RunToNote(SoftCopy);
  }
};

// The names are typed in small letters and come out as "Editor" and "ED.EXE", each padded to its
// full field width. The empty second category leaves no blank line: "text" follows directly,
// indented by 16 to stand under the first. A missing description gives a sentence in its place.
TEST_F(Export, SoftCopyOfAnEntryGivesItsRecordTextsAndRule) {
  Add({"editor", "ed.exe", "TOOLS 1", "\\UTIL", {"editor", "", "text"}, {"Needs a mouse"}, {}});
  Output.DestinationName = "OUT.TXT";
  backend.Key(13).Key(13);
  UntilScriptEnds(SoftCopy);
  EXPECT_TRUE(ScreenShows("Writing to file complete"));
  EXPECT_EQ(
      Slurp("OUT.TXT"),
      Crlf({" Package Name : " + PadTo("Editor", 50), "   ",
            "    File Name : " + PadTo("ED.EXE", 12), "        Label : " + PadTo("TOOLS 1", 20),
            "     Location : " + PadTo("\\UTIL", 25), "     Category : " + PadTo("editor", 16),
            Blanks(16) + PadTo("text", 16), "", "Hardware ", "", PadTo("Needs a mouse", 76), "", "",
            "No text for  Description ", "", "", std::string(70, '\xC4'), ""}));
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"OUT.TXT"});
}

// Beta is added before Alpha but carries the lower label, so the orders differ: Alpha, Beta by
// package or file name, and DISK A (Beta), DISK B (Alpha) by label. An export that ignored its
// list and followed the entry numbers would fail on the name lists.
TEST_F(Export, EachListOrderGivesItsHeadingAndReadableKeys) {
  int32_t stamp1 = static_cast<int32_t>(PackDosStamp(DosDateTime{1994, 3, 7, 0, 9, 5}));
  int32_t stamp2 = static_cast<int32_t>(PackDosStamp(DosDateTime{1995, 4, 20, 0, 15, 30}));
  int32_t b = Add({"Beta", "ZED.COM", "DISK A", "\\", {}, {}, {}, stamp2});
  int32_t a = Add({"Alpha", "ALPHA.EXE", "DISK B", "\\", {}, {}, {}, stamp1});
  // The expected stamps come from StampText itself, so the cases check which stamp stands in which
  // column, not how a stamp is spelled.
  const std::string s1 = StampText(stamp1), s2 = StampText(stamp2);
  const std::string dashes = Blanks(15) + std::string(53, '-');
  // The Search List in the order it was filled, its keys by label (LoadOption 3).
  Slist.LoadOption = 3;
  ASSERT_TRUE(SearchListAppend(b, LabelKey(ReadEntryRecord(b, true))));
  ASSERT_TRUE(SearchListAppend(a, LabelKey(ReadEntryRecord(a, true))));

  struct Case {
    char letter;
    std::string file;
    std::vector<std::string> lines;
  } cases[] = {
      {'P',
       "BYNAME.TXT",
       {"", "", Blanks(15) + "Database List by: Package Name      May 1,1995", "",
        Blanks(15) + "Package Name", dashes, Blanks(15) + PadTo("Alpha", 50),
        Blanks(15) + PadTo("Beta", 50)}},
      {'F',
       "BYFILE.TXT",
       {"", "", Blanks(15) + "Database List by: File Name         May 1,1995", "",
        Blanks(15) + "File Name     Label Name             Time Stamp", dashes,
        Blanks(15) + PadTo("ALPHA.EXE", 12) + "  " + PadTo("DISK B", 20) + "  " + s1,
        Blanks(15) + PadTo("ZED.COM", 12) + "  " + PadTo("DISK A", 20) + "  " + s2}},
      {'L',
       "BYLABEL.TXT",
       {"", "", Blanks(15) + "Database List by: Label Name        May 1,1995", "",
        Blanks(15) + "Label Name            File Name      Time Stamp", dashes,
        Blanks(15) + PadTo("DISK A", 20) + "  " + PadTo("ZED.COM", 12) + "  " + s2,
        Blanks(15) + PadTo("DISK B", 20) + "  " + PadTo("ALPHA.EXE", 12) + "  " + s1}},
      {'S',
       "BYSLIST.TXT",
       {"", "", Blanks(15) + "Search List by: Label Name        May 1,1995", "",
        Blanks(15) + "Label Name            File Name      Time Stamp", dashes,
        Blanks(15) + PadTo("DISK A", 20) + "  " + PadTo("ZED.COM", 12) + "  " + s2,
        Blanks(15) + PadTo("DISK B", 20) + "  " + PadTo("ALPHA.EXE", 12) + "  " + s1}},
  };
  for (const Case& c : cases) {
    // Put back in each round, so that the list exported depends on the letter pressed and not on
    // the kind the previous round left.
    CurrentList.ListKind = ListFileNames;
    Output.DestinationName = c.file;
    backend.Key(static_cast<uint8_t>(c.letter)).Key(13).Key(13);
    UntilScriptEnds(ExportList);
    EXPECT_TRUE(ScreenShows("Writing to file complete")) << c.letter;
    EXPECT_EQ(Lines(Slurp(c.file)), c.lines) << c.letter;
    EXPECT_EQ(Slurp(c.file).substr(0, 2), "\r\n");
    while (WindowStackDepth() > 0) PopScreen();
  }
}

TEST_F(Export, DestinationNamesAreNormalisedOrRefused) {
  struct Case {
    std::string typed;
    std::string accepted;  // empty: refused
  } cases[] = {
      {"LIST", "LIST.TXT"},
      {"list.doc", "LIST.DOC"},
      {"ABCDEFGHIJ", "ABCDEFGHIJ.TXT"},  // no dot, up to 12: passes and gets ".TXT"
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {"", ""},
      {"ABCDEFGHI.TXT", ""},  // more than 8 before the dot
      {"ABCDEFGHIJKLM", ""},
      {"C:LIST.TXT", ""},
      {"A:LIST.TXT", ""},
      {"SUB\\LIST.TXT", ""},
      {"SUB/LIST.TXT", ""},
      {"\\LIST.TXT", ""},
      {"MY LIST", ""},
      {"..", ""},
      {"..TXT", ""},
      {".TXT", ""},
      {"A*.TXT", ""},
      {"A?.TXT", ""},
      {"A\x01.TXT", ""},
      {"CON", ""},
      {"con.txt", ""},
      {"PRN", ""},
      {"AUX.DOC", ""},
      {"NUL", ""},
      {"COM1", ""},
      {"LPT1.TXT", ""},
      {"LPT9", ""},
      {"CLOCK$", ""},
      {"DISKLORE.DB1", ""},  // the catalogue's own files
      {"disklore.dx4", ""},
      {"disklore.cfg", ""},
      {"DISKLORE.TAG", ""},
      {"SLIST.DTA", ""},  // the Search List's file, which Alt-W overwrites without asking
      {"slist.dta", ""},
  };
  for (const Case& c : cases) {
    // CheckDestinationName rewrites its argument, as in "list.doc" to "LIST.DOC", so it gets a
    // copy and c.typed stays intact for the failure messages.
    std::string name = c.typed;
    bool ok = CheckDestinationName(name);
    EXPECT_EQ(ok, !c.accepted.empty()) << c.typed;
    if (ok) {
      EXPECT_EQ(name, c.accepted) << c.typed;
    }
  }
  EXPECT_TRUE(OtherFiles().empty()) << "the test of a new name leaves nothing behind";

  // The dialog says so and offers the field again; Esc leaves it.
  Output.DestinationName = "MY LIST";
  // One Enter offers the bad name. The dialog then shows its message and asks for another key,
  // which ends the script; the refused text must still be in DestinationName.
  backend.Key(13);
  EXPECT_THROW(DestinationDialog(), EndOfScript);
  EXPECT_TRUE(ScreenShows("Invalid file name or path name"));
  EXPECT_EQ(Output.DestinationName, "MY LIST");
}

TEST_F(Export, AppendKeepsTheFirstExportReplaceKeepsOnlyTheLastEscTouchesNothing) {
  AddNumbered(2);
  ExportListTo("TWICE.TXT", 'P');
  const std::string byName = Slurp("TWICE.TXT");
  ExportListTo("ONCE.TXT", 'F');
  const std::string byFile = Slurp("ONCE.TXT");
  // The two exports have to differ, or the comparisons below could not tell an append from a
  // replace.
  ASSERT_NE(byName, byFile);

  ExportListTo("TWICE.TXT", 'F', "\r");  // Append is chosen at first
  EXPECT_EQ(Slurp("TWICE.TXT"), byName + byFile);
  ExportListTo("TWICE.TXT", 'F', "R\r");
  EXPECT_EQ(Slurp("TWICE.TXT"), byFile);

  Output.DestinationName = "TWICE.TXT";
  // Esc answers the Append/Replace question. ExportList is called directly here because it must
  // return without a closing note; a further wait for a key would throw EndOfScript and fail the
  // test.
  backend.Key('P').Key(13).Key(13).Key(27);
  ExportList();
  EXPECT_EQ(Slurp("TWICE.TXT"), byFile);
  std::vector<std::string> files = OtherFiles();
  // A directory iterator gives names in no fixed order, so they are sorted before comparing.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ONCE.TXT", "TWICE.TXT"}));
}

TEST_F(Export, AStopAnsweredNoKeepsTheLinesWrittenSoFar) {
  AddNumbered(3);
  Output.DestinationName = "PART.TXT";
  // The 'x' is already waiting when writing starts and interrupts it after the first entry; 'N'
  // then answers the question whether to go on.
  backend.Key('P').Key(13).Key(13).Key('x').Key('N');
  UntilScriptEnds(ExportList);
  EXPECT_TRUE(ScreenShows("Aborting request"));
  std::vector<std::string> lines = Lines(Slurp("PART.TXT"));
  // Six heading lines (two blank, the title, a blank, the column names, the dashes) plus one entry
  // make 7, so the entry is at index 6.
  ASSERT_EQ(lines.size(), 7u) << "the heading and the first entry";
  EXPECT_EQ(lines[6], Blanks(15) + PadTo("Pkg 01", 50));
}

TEST_F(Export, AStoppedReplaceKeepsTheOldFileByteForByte) {
  AddNumbered(5);
  std::string old;
  for (int i = 1; i <= 27; ++i) old += "complete line " + std::to_string(i) + "\r\n";
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* note;
  } cases[] = {
      {"list export", [&] { ExportListTo("OLD.TXT", 'L', "R\rxN"); }, "Aborting request"},
      {"Soft Copy", [&] { SoftCopyTo("OLD.TXT", "R\rxN"); }, "Aborting Softcopy request"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so a case that damaged the file cannot affect the next one.
    Put("OLD.TXT", old);
    c.run();
    EXPECT_EQ(Slurp("OLD.TXT"), old) << c.what;
    EXPECT_TRUE(ScreenShows(std::string(c.note) + ", OLD.TXT kept as it was")) << c.what;
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{"OLD.TXT"}) << c.what << ": no temporary";
  }
  // A stopped append keeps the lines it added.
  Put("OLD.TXT", old);
  ExportListTo("OLD.TXT", 'L', "\rxN");
  // The two blanks after the words tell this note from the one for a stopped replace, where a
  // comma and the file name follow.
  EXPECT_TRUE(ScreenShows("Aborting request  "));
  // The 27 old lines, then the six heading lines and the one entry written before the stop.
  EXPECT_EQ(Lines(Slurp("OLD.TXT")).size(), 27u + 7u);
}

TEST_F(Export, AReadOnlyTargetIsNeverWritten) {
  AddNumbered(1);
  Put("RO.TXT", "keep\r\n");
  // On Linux these mode bits do not stop a process running as root, and renaming another file over
  // this one depends on the directory's permissions instead. The exports therefore cannot rely on
  // a failing open alone to keep the content.
  ASSERT_EQ(chmod(HostPath("RO.TXT").c_str(), 0444), 0);
  SoftCopyTo("RO.TXT", "R\r");
  SoftCopyTo("RO.TXT", "\r");
  EXPECT_EQ(Slurp("RO.TXT"), "keep\r\n");

  Output.DestinationName = "RO.TXT";
  backend.Key('P').Key(13).Key(13).Keys("R\r");
  UntilScriptEnds(ExportList);
  EXPECT_TRUE(ScreenShows("Error writing to file"));
  EXPECT_EQ(Slurp("RO.TXT"), "keep\r\n");
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"RO.TXT"});
}

// The catalogue home on a small tmpfs that the test fills, leaving one page free. It holds
// the journal of the entries the tests add before it is filled.
class FullDisk : public Export {
 protected:
  std::string mountPoint;
  // Takes the place of the normal SetUp, since the home must lie on the mounted disk. Without the
  // right to mount, the test is skipped.
  void SetUp() override {
    mountPoint = testing_support::MakeTempDir("fulldisk");
    ASSERT_FALSE(mountPoint.empty());
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4m") != 0) {
      // Saved at once, because rmdir may change errno before the message is built.
      int err = errno;
      rmdir(mountPoint.c_str());
      // An empty mountPoint tells TearDown that there is nothing to unmount.
      mountPoint.clear();
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(err)
                   << "); the full-disk cases need root";
    }
    ASSERT_EQ(mkdir((mountPoint + "/home").c_str(), 0755), 0);
    OpenHome(mountPoint + "/home", mountPoint + "/home");
    std::vector<std::string> text;
    for (int i = 0; i < 200; ++i)
      text.push_back("A line of text that fills the disk " + std::to_string(i));
    // The 200 lines hold 7490 characters, more than the single page of 4096 bytes that Fill(true)
    // leaves, so a Soft Copy of this entry cannot fit.
    Add({"Big", "BIG.EXE", "D1", "\\", {}, {}, text});
  }
  void TearDown() override {
    // The home is emptied while the disk is still mounted. MNT_DETACH then unmounts even if a file
    // there is still open, and rmdir needs the bare, empty directory.
    Export::TearDown();
    if (!mountPoint.empty()) {
      umount2(mountPoint.c_str(), MNT_DETACH);
      rmdir(mountPoint.c_str());
    }
  }
  // Fills the disk; with room, one page stays free.
  void Fill(bool room) {
    // Holds one page back while the filler takes the rest; removing it at the end gives that page
    // free.
    if (room) Put("ROOM", std::string(4096, 'r'));
    std::ofstream filler(HostPath("FILLER"), std::ios::binary);
    std::string block(4096, 'f');
    // The flush after each block makes a full disk show up at once instead of leaving the data in
    // the stream's buffer.
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
    filler.close();
    if (room) std::filesystem::remove(HostPath("ROOM"));
  }
};

TEST_F(FullDisk, SoftCopyToAFullDiskSaysSoAndLosesNothing) {
  const std::string old = "old content\r\n";
  Put("OLD.TXT", old);
  Fill(true);

  // Replace: the temporary file never takes the old one's place. The old content is back
  // before the message even waits for its key.
  SoftCopyTo("OLD.TXT", "R\r");
  EXPECT_TRUE(ScreenShows("Insufficient disk space"));
  EXPECT_EQ(Slurp("OLD.TXT"), old);
  // Append: cut back to what the file held.
  SoftCopyTo("OLD.TXT", "\r\r");
  EXPECT_TRUE(ScreenShows("Aborting Softcopy request"));
  EXPECT_EQ(Slurp("OLD.TXT"), old);
  std::vector<std::string> files = OtherFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"FILLER", "OLD.TXT"}));
}

TEST_F(FullDisk, ListExportToAFullDiskSaysSoAndLosesNothing) {
  // The old file uses 13 bytes of its page and leaves 4083. Each entry line takes 15 + 50 + 2 = 67
  // bytes, so 80 of them need 5360. The append can thus begin in that page and must fail partway,
  // which is the case that needs cutting back. The entries are added before the disk is filled
  // because they need space themselves.
  AddNumbered(80);  // more than the rest of the old file's page takes
  const std::string old = "old content\r\n";
  Put("OLD.TXT", old);
  Fill(false);
  Output.DestinationName = "OLD.TXT";
  backend.Key('P').Key(13).Key(13).Keys("\r");
  UntilScriptEnds(ExportList);
  EXPECT_TRUE(ScreenShows("Error writing to file"));
  EXPECT_EQ(Slurp("OLD.TXT"), old);
}

TEST_F(FullDisk, ASearchListFileThatCannotBeWrittenStaysAsItWas) {
  ClearSearchList();
  for (int i = 1; i <= 40; ++i) ASSERT_TRUE(SearchListAppend(i, "entry " + std::to_string(i)));
  const std::string old = "      1  the list written earlier\r\n";
  Put("SLIST.DTA", old);
  Fill(false);
  // No keys are queued, so the command runs without any question and the script ends at its first
  // wait, the error message.
  UntilScriptEnds(ExportSearchList);
  EXPECT_TRUE(ScreenShows("Error writing to file"));
  EXPECT_EQ(Slurp("SLIST.DTA"), old);
  std::vector<std::string> files = OtherFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"FILLER", "SLIST.DTA"}));
}

}  // namespace
}  // namespace disklore::testing
