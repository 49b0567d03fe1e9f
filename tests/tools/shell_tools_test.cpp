// disklore-find, disklore-export and disklore-label as a user runs them, on a catalogue made
// by Bulk Load of two diskettes: the rows and their order, the wildcard and criterion cases,
// the exit statuses, CSV and JSON, the label changes checked by disklore-check and through the
// three lists, and the refusal while the program holds the catalogue.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "../../tools/tool_catalogue.h"
#include "../bulkload/bulk_fixture.h"
#include "../support/archive_tools.h"
#include "../support/program_files.h"
#include "common/stamp_text.h"
#include "data/tag_list.h"
#include "load/archive_members.h"
#include "platform/file_layer.h"

namespace disklore::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
std::string Binary(const std::string& name) { return testing_support::ProgramPath(name); }
std::string ReadHostFile(const fs::path& path) { return testing_support::ReadWholeFile(path); }

// Splits at newlines. A newline at the end adds no empty last string, so "a\nb\n" gives {"a", "b"}
// and empty text gives no lines. The split knows nothing of CSV: a quoted field that holds a line
// break comes out as two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The label of the second diskette: a comma, quotes and a CP437 letter (90h, capital E acute).
const std::string WorkLabel = "WORK, \"B\" \x90";
// The same label as the tools print it and as a user types it: 90h becomes the two bytes C3 89, so
// 11 bytes in the catalogue are 12 here.
const std::string WorkLabelUtf8 = "WORK, \"B\" \xC3\x89";

class ShellTools : public BulkLoadTest {
 protected:
  void SetUp() override {
    BulkLoadTest::SetUp();
    OpenCatalogue();
    LoadDiskette("GAMES 1", {"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP", "README.TXT",
                             "ARCADE/PACMAN.COM", "NOTES.1"});
    LoadDiskette(WorkLabel, {"FOO.ZIP", "README.TXT", "DOCS/REPORT.DOC"});
    // FOO.ZIP gets texts through the program's own alter path: stored anew, the old removed.
    int32_t foo = RecordOf("FOO.ZIP");
    PackageRecord record = Entry(foo);
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    Editors.Description.Lines[0] = FitLine("Holds the \"best\" tools, really");
    Editors.Description.Lines[1] = FitLine("Caf\x82 menu");
    Editors.Hardware.Lines[0] = FitLine("VGA, 640 KB");
    AddEntry(record, Editors.Description, Editors.Hardware);
    RemoveEntry(foo);
    game1Stamp_ = Entry(RecordOf("GAME1.EXE")).Stamp;
    TagList[1] = {RecordOf("PACMAN.COM"), EntryTagText(RecordOf("PACMAN.COM"))};
    TagList[2] = {RecordOf("REPORT.DOC"), EntryTagText(RecordOf("REPORT.DOC"))};
    CloseDatabase();
  }

  void LoadDiskette(const std::string& label, const std::vector<std::string>& files) {
    for (const auto& entry : fs::directory_iterator(disk_)) fs::remove_all(entry.path());
    for (const std::string& f : files) File(f);
    ScanDiskette("A:\\", "");
    ASSERT_EQ(Diskette.FileCount, files.size()) << ::testing::PrintToString(Found());
    Diskette.DiskLabel = label;
    LoadDatabase(Catalogue().CurrentRecord);
  }

  // The first entry with this file name, in the catalogue open in this process.
  static int32_t RecordOf(const std::string& file) {
    // Stored names are padded to a fixed width, so they are trimmed before the comparison.
    // README.TXT is in the catalogue twice, and this gives just the first in the order of list 2.
    for (int32_t r : ListRecords(2))
      if (TrimRight(Entry(r).FileName) == file) return r;
    // 0 means not found. The callers use the number without testing it, so ask for names that have
    // been loaded.
    return 0;
  }

  // Exit status; standard output in out_, standard error in err_.
  int Run(const std::string& tool, const std::string& args, const std::string& input = "") {
    // The two output files lie beside home_, not in it, so the catalogue directory holds nothing
    // of the test's own. They carry the name of the home directory, which keeps runs on different
    // homes apart.
    const fs::path root = fs::path(home_).parent_path();
    const std::string tag = fs::path(home_).filename().string();
    const fs::path out = root / (tag + ".out"), err = root / (tag + ".err");
    // args goes to the shell as it stands, so the caller must quote patterns and labels; an
    // unquoted * would be expanded by the shell before the tool sees it.
    std::string cmd =
        toolEnv_ + Quote(Binary(tool)) + " " + args + " >" + Quote(out) + " 2>" + Quote(err);
    // With no input the tool reads /dev/null, so a question meets end of file at once instead of
    // waiting for a terminal. With input, '%s' passes it on unchanged, and the status of the
    // pipeline is that of its last command, the tool. The assignments in toolEnv_ still stand
    // directly before the tool.
    cmd = input.empty() ? cmd + " </dev/null" : "printf '%s' " + Quote(input) + " | " + cmd;
    int status = std::system(cmd.c_str());
    out_ = ReadHostFile(out);
    err_ = ReadHostFile(err);
    fs::remove(out);
    fs::remove(err);
    // -1 equals no status a test expects, so a shell that did not exit normally shows up as a
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Find(const std::string& args) {
    return Run("disklore-find", "--home " + Quote(home_) + " " + args);
  }

  // The file names of the rows printed.
  std::vector<std::string> FoundFiles() const {
    // The file name is the first column and ends at the first space, so this reads the plain rows,
    // not the output of --csv or --json.
    std::vector<std::string> names;
    for (const std::string& line : Lines(out_)) names.push_back(line.substr(0, line.find(' ')));
    return names;
  }

  // Reopens the catalogue in this process: the entries of every list, as file names.
  std::vector<std::vector<std::string>> ThreeLists() {
    // The catalogue stays open on return, so that the caller can go on with Entry and TagList; it
    // must call CloseDatabase before it runs a tool that changes labels.
    testing_support::OpenCatalogueLayers();
    std::vector<std::vector<std::string>> lists;
    for (uint8_t kind : {1, 2, 3}) {
      std::vector<std::string> names;
      for (int32_t r : ListRecords(kind))
        names.push_back(TrimRight(Entry(r).FileName) + "@" + TrimRight(Entry(r).LabelName));
      // Each list has its own order. Sorted, they can be compared with each other, and the label
      // after "@" tells the two README.TXT apart.
      std::sort(names.begin(), names.end());
      lists.push_back(names);
    }
    return lists;
  }

  // The two ways a tool reads: by one reader, and shared out between two threads even for a
  // catalogue this small.
  void ForEachWayOfReading(const std::function<void()>& check) {
    for (const char* env : {"", "DISKLORE_TOOLS_SHARE_FROM=2 "}) {
      SCOPED_TRACE(*env ? "shared out" : "one reader");
      toolEnv_ = env;
      check();
    }
    toolEnv_.clear();
  }

  // Read from the catalogue in SetUp, so that the expected row can be built without a fixed date
  // in the test.
  int32_t game1Stamp_ = 0;
  // Each Run replaces both, so check them before the next Run or Find.
  std::string out_, err_;
  std::string toolEnv_;  // assignments in front of the tool's command
};

TEST_F(ShellTools, FindPrintsOneLinePerEntryInFileNameOrder) {
  ASSERT_EQ(Find("'*.*'"), 0) << err_;
  EXPECT_EQ(FoundFiles(),
            (std::vector<std::string>{"FOO.ZIP", "GAME1.EXE", "GAME2.EXE", "GAMES.ZIP", "NOTES.1",
                                      "PACMAN.COM", "README.TXT", "README.TXT", "REPORT.DOC"}));
  std::vector<std::string> lines = Lines(out_);
  // The whole layout of a row: name in 12 columns, label in 20, location in 25, then the stamp and
  // the package name, with two spaces between columns. Bulk Load's package name is the file name
  // padded to 15 columns and "< bulk load >".
  EXPECT_EQ(lines[1], PadTo("GAME1.EXE", 12) + "  " + PadTo("GAMES 1", 20) + "  " +
                          PadTo("A:\\", 25) + "  " + StampText(game1Stamp_) + "  " +
                          "GAME1.EXE      < bulk load >");
  // The two README.TXT in label order; the second label shown in UTF-8.
  EXPECT_NE(lines[6].find("GAMES 1"), std::string::npos) << lines[6];
  EXPECT_NE(lines[7].find(WorkLabelUtf8), std::string::npos) << lines[7];
  // Row 5 is PACMAN.COM, the one file loaded from a subdirectory; the directory belongs in the
  // location, not in the name.
  EXPECT_NE(lines[5].find("A:\\ARCADE\\"), std::string::npos) << lines[5];
}

// A diskette loaded with archive contents on: the finder names the diskette and the archive
// that holds a packed file, and a category search for the kind finds every packed file.
TEST_F(ShellTools, FindAnswersWhichDisketteAndWhichArchive) {
  std::string src = MakeDir("/tmp/disklore_tools_zip_XXXXXX");
  std::ofstream(src + "/DOOM.WAD") << "wad";
  std::ofstream(src + "/SETUP.EXE") << "setup";
  ASSERT_EQ(
      Shell("cd " + Quote(src) + " && zip -q " + Quote(src + "/D.ZIP") + " DOOM.WAD SETUP.EXE"), 0);
  testing_support::OpenCatalogueLayers();
  for (const auto& entry : fs::directory_iterator(disk_)) fs::remove_all(entry.path());
  File("GAMES/DOOM1.ZIP", LocalTime(1994, 3, 14), ReadHostFile(src + "/D.ZIP"));
  LoadCore.ArchiveContents = true;
  ScanDiskette("A:\\", "");
  Diskette.DiskLabel = "SHARE 7";
  LoadDatabase(Catalogue().CurrentRecord);
  LoadCore.ArchiveContents = false;
  CloseDatabase();
  fs::remove_all(src);

  ASSERT_EQ(Find("DOOM.WAD"), 0) << err_;
  std::vector<std::string> lines = Lines(out_);
  ASSERT_EQ(lines.size(), 1u) << out_;
  EXPECT_EQ(lines[0].substr(0, 63), PadTo("DOOM.WAD", 12) + "  " + PadTo("SHARE 7", 20) + "  " +
                                        PadTo("A:\\GAMES\\DOOM1.ZIP", 25) + "  ");
  EXPECT_NE(lines[0].find("DOOM.WAD       < DOOM1.ZIP >"), std::string::npos) << lines[0];
  // The kind shares its name with the archives' own extension category: both come.
  ASSERT_EQ(Find("--category zip"), 0) << err_;
  EXPECT_EQ(FoundFiles(), (std::vector<std::string>{"DOOM.WAD", "DOOM1.ZIP", "FOO.ZIP", "GAMES.ZIP",
                                                    "SETUP.EXE"}));
}

TEST_F(ShellTools, FindNamePatternsAndCriteria) {
  struct Case {
    const char* args;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"'*.ZIP'", {"FOO.ZIP", "GAMES.ZIP"}},
      {"'GAME?.EXE'", {"GAME1.EXE", "GAME2.EXE"}},
      {"'GAME?.*'", {"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP"}},
      {"'*'", {}},  // a pattern without a period: names without an extension only
      {"'NOTES.?"
       "?'",
       {"NOTES.1"}},  // "?" also matches the end of the part
      {"readme.txt", {"README.TXT", "README.TXT"}},
      {"'*.EXE' '*.COM'", {"GAME1.EXE", "GAME2.EXE", "PACMAN.COM"}},
      {"'*.XYZ'", {}},
      {"--label 'games 1'",
       {"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP", "NOTES.1", "PACMAN.COM", "README.TXT"}},
      {"--label=WORK '*.zip'", {"FOO.ZIP"}},
      {"--label ORK", {"FOO.ZIP", "README.TXT", "REPORT.DOC"}},  // anywhere in the label
      {"--label GAMES --label WORK", {}},                        // every criterion must match
      {"--package pacman", {"PACMAN.COM"}},
      {"--category zip", {"FOO.ZIP", "GAMES.ZIP"}},
      {"--category zi", {}},  // a category is matched whole
      {"--category 'games 1' --package readme", {"README.TXT"}},
      {"--text BEST", {"FOO.ZIP"}},           // the Description
      {"--text '640 kb'", {"FOO.ZIP"}},       // the Hardware text
      {"--text 'caf\xC3\xA9'", {"FOO.ZIP"}},  // typed in UTF-8, stored in CP437
      {"--text 'really Caf'", {}},            // never across two lines
      {"--text tools --label GAMES", {}},
      // A literal beginning is sought in the File Names list, in upper case as names are kept.
      {"'GA*.*'", {"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP"}},
      {"'re*.txt'", {"README.TXT", "README.TXT"}},
      {"'README.TXT' 'REP*.*'", {"README.TXT", "README.TXT", "REPORT.DOC"}},
      {"'ZZ*.*'", {}},
      // An exact label is sought in the Label Names list; in file-name order all the same.
      {"--label-is 'GAMES 1'",
       {"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP", "NOTES.1", "PACMAN.COM", "README.TXT"}},
      {"--label-is GAMES", {}},      // the whole label
      {"--label-is 'games 1'", {}},  // as stored
      {"--label-is 'GAMES 1' 'README.*' 'NOTES.*'", {"NOTES.1", "README.TXT"}},
      {"--label-is 'GAMES 1' --package pacman", {"PACMAN.COM"}},
      // The beginning of a package name is sought in the Package Names list.
      {"--package-prefix GAME", {"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP"}},
      {"--package-prefix gAME", {"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP"}},  // first letter up
      {"--package-prefix game", {}},                                       // else as stored
      {"--package-prefix 'GAME1.EXE '", {"GAME1.EXE"}},
      {"--package-prefix GAME --label WORK", {}},
      {"--package-prefix GAME '*.ZIP'", {"GAMES.ZIP"}},
  };
  ForEachWayOfReading([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args);
      int status = Find(c.args);
      EXPECT_EQ(status, c.files.empty() ? 1 : 0) << err_;
      EXPECT_EQ(FoundFiles(), c.files);
      EXPECT_EQ(err_, "");
    }
  });
}

TEST_F(ShellTools, BadArgumentsAndMissingOrDamagedCataloguesAreErrors) {
  for (const char* tool : {"disklore-find", "disklore-export", "disklore-label"}) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(Run(tool, "--help"), 0);
    EXPECT_NE(out_.find("Usage: " + std::string(tool)), std::string::npos) << out_;
    EXPECT_EQ(Run(tool, "--version"), 0);
    EXPECT_NE(out_.find("Disk-Lore!"), std::string::npos) << out_;
    EXPECT_EQ(Run(tool, "--bogus"), 2);
    EXPECT_NE(err_.find("unknown"), std::string::npos) << err_;
  }
  EXPECT_EQ(Find("--label"), 2);
  EXPECT_NE(err_.find("--label needs a value"), std::string::npos) << err_;
  EXPECT_EQ(Find("--text '  '"), 2);
  EXPECT_EQ(Find("--label-is 123456789012345678901"), 2);
  EXPECT_NE(err_.find("at most 20"), std::string::npos) << err_;
  EXPECT_EQ(Find("--label-is A --label-is B"), 2);
  EXPECT_EQ(Find("''"), 2);
  EXPECT_EQ(Run("disklore-export", "--home " + Quote(home_)), 2);  // no format
  EXPECT_EQ(Run("disklore-label", "--home " + Quote(home_) + " --rename ONLY"), 2);
  EXPECT_EQ(Run("disklore-label", "--home " + Quote(home_) + " --rename 'GAMES 1' ''"), 2);
  EXPECT_EQ(
      Run("disklore-label", "--home " + Quote(home_) + " --rename 'GAMES 1' 123456789012345678901"),
      2);
  EXPECT_NE(err_.find("longer than 20"), std::string::npos) << err_;

  const std::string empty = disk_ + "/empty";
  fs::create_directories(empty);
  const std::vector<std::string> runs = {"disklore-find --home " + Quote(empty),
                                         "disklore-export --csv --home " + Quote(empty),
                                         "disklore-label --yes --remove X --home " + Quote(empty)};
  for (const std::string& run : runs) {
    SCOPED_TRACE(run);
    std::string tool = run.substr(0, run.find(' '));
    EXPECT_EQ(Run(tool, run.substr(run.find(' ') + 1)), 2);
    EXPECT_NE(err_.find("no catalogue in " + empty + ": DISKLORE.DB1 is missing"),
              std::string::npos)
        << err_;
  }
  EXPECT_EQ(Run("disklore-find", "--home " + Quote(empty + "/nowhere")), 2);
  EXPECT_NE(err_.find("not a directory"), std::string::npos) << err_;

  // A record length that cannot be, and a text chain that leaves DISKLORE.DB2.
  std::fstream db1(home_ + "/DISKLORE.DB1", std::ios::in | std::ios::out | std::ios::binary);
  db1.seekp(12);
  db1.put('\x30');
  db1.close();
  EXPECT_EQ(Find("'*.*'"), 2);
  EXPECT_NE(err_.find("Catalogue file damaged: DISKLORE.DB1"), std::string::npos) << err_;
  EXPECT_EQ(Run("disklore-export", "--json --home " + Quote(home_)), 2);
  EXPECT_EQ(out_, "");
}

// A FIFO in the place of a catalogue file or the journal stops no tool: each refuses it,
// naming the file, and changes nothing.
TEST_F(ShellTools, AFifoInThePlaceOfACatalogueFileIsRefusedByEveryTool) {
  const std::string home = Quote(home_);
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"disklore-check", home},
      {"disklore-find", "--home " + home + " '*.*'"},
      {"disklore-export", "--csv --home " + home},
      {"disklore-label", "--yes --rename 'GAMES 1' 'GAMES 2' --home " + home},
  };
  for (const char* name : {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2",
                           "DISKLORE.DX3", "DISKLORE.DX4", "DISKLORE.JNL"}) {
    SCOPED_TRACE(name);
    const std::string path = home_ + "/" + name;
    const bool had = fs::exists(path);
    const std::string bytes = had ? ReadHostFile(path) : "";
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    for (const auto& [tool, args] : runs) {
      SCOPED_TRACE(tool);
      EXPECT_EQ(Run(tool, args), 2) << out_ << err_;
      bool told = false;
      for (const std::string& line : Lines(out_ + err_))
        told |= line.find(name) != std::string::npos &&
                line.find("Not a regular file") != std::string::npos;
      EXPECT_TRUE(told) << out_ << err_;
    }
    EXPECT_TRUE(fs::is_fifo(path));
    fs::remove(path);
    if (had) std::ofstream(path, std::ios::binary) << bytes;
  }
  EXPECT_EQ(Find("--label 'GAMES 1'"), 0) << err_;
  EXPECT_EQ(FoundFiles().size(), 6u);
}

TEST_F(ShellTools, ATextChainThatLeavesItsFileIsDamage) {
  testing_support::OpenCatalogueLayers();
  const int32_t foo = RecordOf("FOO.ZIP");
  CloseDatabase();
  const std::string db1Path = home_ + "/DISKLORE.DB1";
  const std::string sound = ReadHostFile(db1Path);
  // The Description link, then the Hardware link (looked at also when the Description
  // matched); shared out, the entry lies in the half of the second thread.
  ASSERT_GE(foo, int32_t(sound.size() / 229) / 2);
  for (std::size_t offset : {213u, 217u}) {
    SCOPED_TRACE(offset);
    std::string damaged = sound;
    damaged.replace(std::size_t(foo) * 229 + offset, 4, std::string("\x00\x00\x00\x10", 4));
    std::ofstream(db1Path, std::ios::binary | std::ios::trunc) << damaged;
    ForEachWayOfReading([&] {
      // The text of the program's report, from either thread.
      EXPECT_EQ(Find("--text best"), 2);
      EXPECT_NE(err_.find("cannot be read: Catalogue file damaged: DISKLORE.DB2"),
                std::string::npos)
          << err_;
      EXPECT_EQ(Run("disklore-export", "--csv --home " + Quote(home_)), 2);
      EXPECT_NE(err_.find("cannot be read: Catalogue file damaged: DISKLORE.DB2"),
                std::string::npos)
          << err_;
      // The name search does not read the texts.
      EXPECT_EQ(Find("FOO.ZIP"), 0) << err_;
    });
  }
}

// The export goes by the File Names index: an entry that the index lost must not be left out
// without a word, and the file asked for stays as it was.
TEST_F(ShellTools, AnExportOfAnEntryTheIndexLacksIsDamageAndKeepsTheOldFile) {
  testing_support::OpenCatalogueLayers();
  int32_t r = RecordOf("PACMAN.COM");
  std::string key = FileKey(Entry(r));
  RemoveKey(Catalogue().FileIndex, r, key);
  ASSERT_TRUE(Catalogue().AccessOk);
  CloseDatabase();
  const std::string target = home_ + "/../old.csv";
  std::ofstream(target, std::ios::binary | std::ios::trunc) << "old";
  EXPECT_EQ(Run("disklore-export", "--csv --home " + Quote(home_) + " " + Quote(target)), 2);
  EXPECT_NE(err_.find("cannot be read"), std::string::npos) << err_;
  EXPECT_EQ(ReadHostFile(target), "old");
  EXPECT_EQ(Run("disklore-export", "--json --home " + Quote(home_)), 2);
  EXPECT_EQ(out_, "");
}

TEST_F(ShellTools, AnExportedTextEndsWithItsLastLineThatIsNotBlank) {
  testing_support::OpenCatalogueLayers();
  const std::string full(LineLength, 'w');
  const struct {
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"", "", ""}, ""},
      {{"first", "", "  third  ", "", ""}, "first\n\n  third"},
      {{"", "second"}, "\nsecond"},
      {{full, full + "cut"}, full + "\n" + full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PackageRecord record = BlankNewEntryRecord();
    record.PackageName = PadTo("Texts", PackageNameWidth);
    record.FileName = PadTo("TEXTS.TXT", FileNameWidth);
    record.LabelName = PadTo("TEXTS", LabelNameWidth);
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    for (std::size_t k = 0; k < c.lines.size(); ++k)
      Editors.Description.Lines[k] = FitLine(c.lines[k]);
    const int32_t r = AddEntry(record, Editors.Description, Editors.Hardware);
    EXPECT_EQ(tools::TextOfEntry(Entry(r).DescriptionLink), c.text);
    EXPECT_EQ(tools::TextOfEntry(Entry(r).HardwareLink), "");
  }
  CloseDatabase();
}

TEST_F(ShellTools, CsvQuotesCommasQuotesAndConvertsCp437) {
  ASSERT_EQ(Find("--csv --label WORK '*.*'"), 0) << err_;
  std::vector<std::string> lines = Lines(out_);
  // The header and the three entries of the diskette. None of these columns holds a line break, so
  // lines and rows agree here.
  ASSERT_EQ(lines.size(), 4u) << out_;
  EXPECT_EQ(lines[0], "file,label,location,stamp,package");
  // rfind with position 0 tests the beginning of the row. The comma makes the label a quoted
  // field, and each quote inside it is doubled.
  EXPECT_EQ(lines[1].rfind("FOO.ZIP,\"WORK, \"\"B\"\" \xC3\x89\",A:\\,", 0), 0u) << lines[1];
  EXPECT_EQ(lines[3].substr(0, 11), "REPORT.DOC,");

  ASSERT_EQ(Run("disklore-export", "--csv --home " + Quote(home_)), 0) << err_;
  // The Description of two lines is one quoted field; every CP437 letter in UTF-8.
  EXPECT_NE(
      out_.find(",\"Holds the \"\"best\"\" tools, really\nCaf\xC3\xA9 menu\",\"VGA, 640 KB\"\n"),
      std::string::npos)
      << out_;
  EXPECT_EQ(Lines(out_)[0],
            "package,file,label,location,category1,category2,category3,category4,category5,"
            "category6,stamp,from_diskette,description,hardware");
}

TEST_F(ShellTools, CsvAndJsonGiveIsoStampsAndFieldsWithoutPadding) {
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
  auto unpadded = [](const std::string& field) {
    return field.empty() || (field.front() != ' ' && field.back() != ' ');
  };
  // The GAMES 1 rows hold no comma or quote: a plain split gives their fields.
  ASSERT_EQ(Find("--csv --label 'GAMES 1' '*.*'"), 0) << err_;
  std::vector<std::string> lines = Lines(out_);
  ASSERT_EQ(lines.size(), 7u) << out_;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::stringstream row(lines[i]);
    for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 5u) << lines[i];
    EXPECT_TRUE(std::regex_match(fields[3], iso)) << lines[i];
    for (const std::string& f : fields) EXPECT_TRUE(unpadded(f)) << lines[i];
  }
  // The same in JSON, and in both forms of disklore-export.
  ASSERT_EQ(Find("--json --label 'GAMES 1' '*.*'"), 0) << err_;
  const std::regex jsonStamp(R"("stamp": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d")");
  EXPECT_EQ(std::distance(std::sregex_iterator(out_.begin(), out_.end(), jsonStamp),
                          std::sregex_iterator()),
            6)
      << out_;
  EXPECT_EQ(out_.find("\" "), std::string::npos) << "a padded field: " << out_;
  // disklore-export: every field but the texts, as a script reads it.
  const std::string exported = disk_ + "/all", verdict = disk_ + "/verdict";
  const char* check =
      "import csv,json,re,sys; f=open(sys.argv[1]); "
      "rows=json.load(f) if sys.argv[2]=='json' else list(csv.DictReader(f)); "
      "vals=[v for e in rows for k,v in e.items() if k not in ('description','hardware')]; "
      "vals=[x for v in vals for x in (v if isinstance(v,list) else [v]) if isinstance(x,str)]; "
      "print(len(rows), sum(x!=x.strip() for x in vals), "
      "sum(re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d',e['stamp']) is not None "
      "for e in rows))";
  for (const char* format : {"csv", "json"}) {
    ASSERT_EQ(Run("disklore-export",
                  "--" + std::string(format) + " --home " + Quote(home_) + " " + Quote(exported)),
              0)
        << err_;
    std::system(("python3 -c " + Quote(check) + " " + Quote(exported) + " " + format + " >" +
                 Quote(verdict))
                    .c_str());
    EXPECT_EQ(ReadHostFile(verdict), "9 0 9\n") << format << ": entries, padded fields, ISO stamps";
  }
}

TEST(ToolIsoStamp, GivesLocalDateAndTimeOrNothing) {
  struct Case {
    uint32_t stamp;
    const char* iso;
  } cases[] = {
      {0x227680A0u, "1997-03-22T16:05:00"},  // shown as " 3-22-97   4:05p"
      {0x0021001Du, "1980-01-01T00:00:58"},  // seconds are counted in twos
      {0xFF9FBF7Du, ""},                     // negative: no stamp
      {0, ""},
      {0x23B680A0u, ""},  // month 13
      {0x226080A0u, ""},  // day 0
      {0x2276C0A0u, ""},  // hour 24
  };
  for (const Case& c : cases)
    EXPECT_EQ(tools::IsoStamp(int32_t(c.stamp)), c.iso) << std::hex << c.stamp;
}

TEST_F(ShellTools, JsonIsAcceptedByPythonAndHoldsEveryEntry) {
  const std::string file = disk_ + "/find.json";
  auto pythonAccepts = [](const std::string& path) {
    return std::system(("python3 -m json.tool " + Quote(path) + " >/dev/null").c_str()) == 0;
  };
  ASSERT_EQ(Find("--json '*.*'"), 0);
  std::ofstream(file) << out_;
  EXPECT_TRUE(pythonAccepts(file));
  // No match still prints a valid, empty list, so a JSON reader needs no special case for status
  // 1.
  EXPECT_EQ(Find("--json '*.XYZ'"), 1);
  EXPECT_EQ(out_, "[]\n");
  std::ofstream(file) << out_;
  EXPECT_TRUE(pythonAccepts(file));

  const std::string exported = disk_ + "/all.json";
  // A file is already there, so the export has to replace it and not merely create one.
  std::ofstream(exported) << "old";
  ASSERT_EQ(Run("disklore-export", "--json --home " + Quote(home_) + " " + Quote(exported)), 0)
      << err_;
  EXPECT_EQ(out_, "");
  EXPECT_TRUE(pythonAccepts(exported));
  const std::string summary = disk_ + "/summary";
  // Prints the number of entries, the first file name and the label of FOO.ZIP as Python decodes
  // them. This checks the values after unescaping, which a test of the syntax cannot do.
  std::system(
      ("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
       "print(len(d), d[0][\"file\"], [e[\"label\"] for e in d if e[\"file\"]==\"FOO.ZIP\"][0])' " +
       Quote(exported) + " >" + Quote(summary))
          .c_str());
  EXPECT_EQ(ReadHostFile(summary), "9 FOO.ZIP " + WorkLabelUtf8 + "\n");
  fs::remove(summary);
  const std::string text = ReadHostFile(exported);
  EXPECT_NE(
      text.find("\"description\": \"Holds the \\\"best\\\" tools, really\\nCaf\xC3\xA9 menu\""),
      std::string::npos)
      << text;
  // The label becomes a category in lower case, but just its ASCII letters change: the accented
  // capital stays C3 89.
  EXPECT_NE(text.find("\"categories\": [\"zip\", \"work, \\\"b\\\" \xC3\x89\""), std::string::npos)
      << text;
  // Written atomically: no temporary file is left beside it.
  for (const auto& entry : fs::directory_iterator(disk_))
    EXPECT_EQ(entry.path().filename().string().rfind(".disklore-", 0), std::string::npos);

  // A file that cannot be written leaves the old one as it was.
  fs::create_directories(disk_ + "/locked");
  std::ofstream(disk_ + "/locked/all.json") << "old";
  // The directory can be read and entered but not written, so no new file can be made in it,
  // although the old all.json itself is writable.
  fs::permissions(disk_ + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (access((disk_ + "/locked").c_str(), W_OK) != 0) {  // not when run as root
    EXPECT_EQ(Run("disklore-export",
                  "--json --home " + Quote(home_) + " " + Quote(disk_ + "/locked/all.json")),
              2);
    EXPECT_EQ(ReadHostFile(disk_ + "/locked/all.json"), "old");
  }
  // Given back so that the directory and its contents can be deleted when the test is cleaned up.
  fs::permissions(disk_ + "/locked", fs::perms::owner_all);
}

TEST_F(ShellTools, RenameChangesEveryEntryOfTheDisketteAndKeepsItsTag) {
  const std::string home = "--home " + Quote(home_);
  // The answer "n" ends with status 1, the same as a label that no entry has, and the search for
  // ARCADE below confirms that nothing was written.
  EXPECT_EQ(Run("disklore-label", home + " --rename 'GAMES 1' ARCADE", "n\n"), 1);
  EXPECT_NE(out_.find("Rename the label 'GAMES 1' to 'ARCADE' in 6 entries:"), std::string::npos)
      << out_;
  EXPECT_NE(out_.find("  PACMAN.COM    PACMAN.COM     < bulk load >"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Nothing changed."), std::string::npos) << out_;
  EXPECT_EQ(Find("--label ARCADE"), 1);

  EXPECT_EQ(Run("disklore-label", home + " --rename 'GAMES 1' ARCADE", "y\n"), 0) << err_;
  EXPECT_NE(out_.find("6 entries renamed."), std::string::npos) << out_;
  EXPECT_EQ(Run("disklore-check", Quote(home_)), 0) << out_;
  EXPECT_EQ(Find("--label ARCADE"), 0);
  EXPECT_EQ(FoundFiles(), (std::vector<std::string>{"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP",
                                                    "NOTES.1", "PACMAN.COM", "README.TXT"}));
  EXPECT_EQ(Find("--label 'GAMES 1'"), 1);
  // The same rename a second time finds no entry left under the old label, which is status 1 and
  // not an error.
  EXPECT_EQ(Run("disklore-label", home + " --yes --rename 'GAMES 1' ARCADE"), 1);
  EXPECT_NE(out_.find("No entry has the label 'GAMES 1'."), std::string::npos) << out_;

  std::vector<std::vector<std::string>> lists = ThreeLists();
  EXPECT_EQ(lists[0].size(), 9u);
  // The three lists must hold the same entries after the change; one that missed a removal or an
  // addition would differ here.
  EXPECT_EQ(lists[0], lists[1]);
  EXPECT_EQ(lists[0], lists[2]);
  EXPECT_NE(std::find(lists[0].begin(), lists[0].end(), "PACMAN.COM@ARCADE"), lists[0].end());
  // The tagged entry, stored anew, is still tagged, under its new number.
  EXPECT_EQ(TagCount(), 2);
  EXPECT_EQ(TrimRight(Entry(TagList[1].RecordNumber).FileName), "PACMAN.COM");
  EXPECT_EQ(TrimRight(Entry(TagList[1].RecordNumber).LabelName), "ARCADE");
  // Texts move with the entry: rename the second diskette too.
  CloseDatabase();
  // The label is given in UTF-8, as typed at a terminal, and has to match the CP437 bytes stored
  // in the entries.
  EXPECT_EQ(Run("disklore-label", home + " --yes --rename " + Quote(WorkLabelUtf8) + " W2"), 0)
      << err_;
  EXPECT_EQ(Find("--text best --label W2"), 0);
  EXPECT_EQ(Run("disklore-check", Quote(home_)), 0) << out_;
}

TEST_F(ShellTools, RenameOntoALabelInUseMergesOnlyWhenAskedTo) {
  const std::string home = "--home " + Quote(home_);
  const std::string onto = " --rename 'GAMES 1' " + Quote(WorkLabelUtf8);
  EXPECT_EQ(Run("disklore-label", home + " --yes" + onto), 1);
  EXPECT_NE(out_.find("The label '" + WorkLabelUtf8 +
                      "' is in use already by 3 entries: the two diskettes would become one."),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("Nothing changed (--merge merges them)."), std::string::npos) << out_;
  EXPECT_EQ(Find("--label 'GAMES 1'"), 0);
  EXPECT_EQ(FoundFiles().size(), 6u);

  // With --merge the question comes as for every rename.
  EXPECT_EQ(Run("disklore-label", home + " --merge" + onto, "n\n"), 1);
  EXPECT_NE(out_.find("would become one"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Go ahead?"), std::string::npos) << out_;
  EXPECT_EQ(Find("--label 'GAMES 1'"), 0);
  EXPECT_EQ(Run("disklore-label", home + " --merge" + onto, "y\n"), 0) << err_;
  EXPECT_EQ(Find("--label " + Quote(WorkLabelUtf8)), 0);
  EXPECT_EQ(FoundFiles().size(), 9u);
  EXPECT_EQ(Run("disklore-check", Quote(home_)), 0) << out_;
}

TEST_F(ShellTools, RemoveTakesTheDisketteOutOfEveryListAndOffTheTagList) {
  const std::string home = "--home " + Quote(home_);
  EXPECT_EQ(Run("disklore-label", home + " --remove " + Quote(WorkLabelUtf8)), 1);  // no answer
  EXPECT_NE(out_.find("Remove the 3 entries labelled"), std::string::npos) << out_;
  EXPECT_NE(out_.find("1 of them are taken off the Tag List."), std::string::npos) << out_;
  // disklore-find --label WORK matches part of a label in any case; a removal asks for the exact
  // label, so "work" touches nothing.
  EXPECT_EQ(Run("disklore-label", home + " --remove work"), 1);  // labels match exactly
  EXPECT_EQ(Run("disklore-label", home + " --remove " + Quote(WorkLabelUtf8), "yes\n"), 0) << err_;
  EXPECT_NE(out_.find("3 entries removed."), std::string::npos) << out_;
  EXPECT_EQ(Run("disklore-check", Quote(home_)), 0) << out_;
  EXPECT_EQ(Find("'*.*'"), 0);
  EXPECT_EQ(FoundFiles(), (std::vector<std::string>{"GAME1.EXE", "GAME2.EXE", "GAMES.ZIP",
                                                    "NOTES.1", "PACMAN.COM", "README.TXT"}));
  std::vector<std::vector<std::string>> lists = ThreeLists();
  EXPECT_EQ(lists[0].size(), 6u);
  EXPECT_EQ(lists[0], lists[1]);
  EXPECT_EQ(lists[0], lists[2]);
  EXPECT_EQ(TagCount(), 1);
  // The tag of REPORT.DOC went with its entry, and the one of PACMAN.COM keeps slot 1.
  EXPECT_EQ(TrimRight(Entry(TagList[1].RecordNumber).FileName), "PACMAN.COM");
}

TEST_F(ShellTools, LabelRefusesWhileTheProgramHoldsTheCatalogueAndTheReadersGoOn) {
  // The program's own lock: exclusive, on DISKLORE.DB1.
  int fd = ::open((home_ + "/DISKLORE.DB1").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Run("disklore-label", "--home " + Quote(home_) + " --yes --remove 'GAMES 1'"), 2);
  EXPECT_NE(err_.find("is in use by a running Disk-Lore!"), std::string::npos) << err_;
  EXPECT_EQ(Find("--label 'GAMES 1'"), 0) << err_;
  EXPECT_EQ(FoundFiles().size(), 6u);
  EXPECT_EQ(Run("disklore-export", "--csv --home " + Quote(home_)), 0) << err_;
  ::close(fd);
  // Released: the change runs, and leaves no lock behind.
  EXPECT_EQ(Run("disklore-label", "--home " + Quote(home_) + " --yes --remove 'GAMES 1'"), 0)
      << err_;
  // A new descriptor takes the lock without waiting, which can succeed only if the tool's lock is
  // gone.
  fd = ::open((home_ + "/DISKLORE.DB1").c_str(), O_RDONLY);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

// Of two changes at once the second is refused naming the tool that holds the catalogue,
// not the program: the first waits at its question with the lock taken.
TEST_F(ShellTools, TheSecondOfTwoLabelRunsNamesTheToolThatHoldsTheCatalogue) {
  const std::string first = Quote(Binary("disklore-label")) + " --home " + Quote(home_) +
                            " --rename 'GAMES 1' 'GAMES 2' >/dev/null 2>&1";
  std::FILE* answer = ::popen(first.c_str(), "w");
  ASSERT_NE(answer, nullptr);
  const std::string db1 = home_ + "/DISKLORE.DB1";
  while (TestHostLock(db1) != HostLockState::Held) ::usleep(10000);
  EXPECT_EQ(Run("disklore-label", "--home " + Quote(home_) + " --yes --remove 'GAMES 1'"), 2);
  EXPECT_NE(err_.find("is in use by disklore-label (process "), std::string::npos) << err_;
  EXPECT_EQ(err_.find("Disk-Lore!"), std::string::npos) << err_;
  EXPECT_EQ(Run("disklore-check", Quote(home_)), 2);
  EXPECT_NE(err_.find("is in use by disklore-label"), std::string::npos) << err_;
  // The program too (on a terminal of its own, which it needs before it looks at the lock).
  const int status =
      std::system(("cd " + Quote(home_) + " && script -qec " + Quote(Quote(Binary("disklore"))) +
                   " /dev/null </dev/null >" + Quote(home_ + ".said") + " 2>&1")
                      .c_str());
  const std::string said = ReadHostFile(home_ + ".said");
  fs::remove(home_ + ".said");
  EXPECT_EQ(WEXITSTATUS(status), 1) << said;
  EXPECT_NE(said.find("this catalogue is in use by disklore-label (process "), std::string::npos)
      << said;
  std::fputs("n\n", answer);
  EXPECT_EQ(WEXITSTATUS(::pclose(answer)), 1);  // declined: nothing changed
  EXPECT_EQ(Find("--label 'GAMES 1'"), 0) << err_;
  EXPECT_EQ(FoundFiles().size(), 6u);
}

TEST_F(ShellTools, FindWhileTheProgramAddsEntriesSeesWholeEntriesOnly) {
  // This process is the program: it holds the lock and adds entries while finds run.
  int fd = ::open((home_ + "/DISKLORE.DB1").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  testing_support::OpenCatalogueLayers();
  std::atomic<bool> adding{true};
  std::vector<std::string> broken;
  const fs::path csv = fs::path(disk_) / "rows.csv";
  std::thread reader([&] {
    const std::string cmd = Quote(Binary("disklore-find")) + " --home " + Quote(home_) +
                            " --csv --label ADDED --text 'added entry' >" + Quote(csv) + " 2>&1";
    while (adding) {
      int status = std::system(cmd.c_str());
      std::vector<std::string> lines = Lines(ReadHostFile(csv));
      if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) {
        broken.push_back(lines.empty() ? "status 2" : lines[0]);
        continue;
      }
      for (std::size_t i = 1; i < lines.size(); ++i) {
        // N0042.ZIP,ADDED,A:\,<stamp>,Added 0042: each field of one entry.
        const std::string& l = lines[i];
        if (l.size() < 10 || l[0] != 'N' || l.find(",ADDED,A:\\,") != 9 ||
            l.substr(l.size() - 10) != "Added " + l.substr(1, 4))
          broken.push_back(l);
      }
    }
  });
  for (int i = 0; i < 150; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    PackageRecord record = BlankNewEntryRecord();
    record.PackageName = std::string("Added ") + number;
    record.FileName = std::string("N") + number + ".ZIP";
    record.LabelName = "ADDED";
    record.Location = "A:\\";
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    Editors.Description.Lines[0] = FitLine(
        "an added entry with a text of more than one piece, so that "
        "its chain");
    Editors.Description.Lines[1] = FitLine("takes several records of the text file");
    AddEntry(record, Editors.Description, Editors.Hardware);
  }
  adding = false;
  reader.join();
  CloseDatabase();
  ::close(fd);
  EXPECT_EQ(Find("--csv --label ADDED --text 'added entry'"), 0);
  EXPECT_EQ(Lines(out_).size(), 151u);
  EXPECT_TRUE(broken.empty()) << broken.size() << " reads saw a change half-written, e.g. "
                              << (broken.empty() ? "" : broken[0]);
}

// A rename on a home that fills: it stops at the entry that finds no space, says so, and every
// entry and its tag are under the old label or the new one; nothing points elsewhere.
TEST_F(ShellTools, ARenameThatFillsTheHomeStopsWithEveryTagOnItsEntry) {
  const std::string small = home_ + "-small";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=96k") != 0) {
    fs::remove(small);
    GTEST_SKIP() << "a small tmpfs could not be mounted (needs root)";
  }
  struct Unmount {
    std::string dir;
    ~Unmount() {
      ::umount2(dir.c_str(), MNT_DETACH);
      fs::remove_all(dir);
    }
  } unmount{small};
  for (const auto& e : fs::directory_iterator(home_))
    fs::copy(e.path(), fs::path(small) / e.path().filename());
  // The home full but for a few pages.
  {
    std::ofstream filler(small + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  fs::resize_file(small + "/filler", fs::file_size(small + "/filler") - 4 * 4096);
  const int status =
      Run("disklore-label", "--home " + Quote(small) + " --yes --rename 'GAMES 1' G2");
  EXPECT_EQ(status, 2) << out_ << err_;
  EXPECT_NE(err_.find("stopped after "), std::string::npos) << err_;
  EXPECT_NE(err_.find(" of 6 entries: the home drive is nearly full"), std::string::npos) << err_;
  fs::remove(small + "/filler");
  EXPECT_EQ(Run("disklore-check", Quote(small)), 0) << out_;

  InitDosLayer(small);  // drive C: is the small home now
  std::vector<std::vector<std::string>> lists = ThreeLists();
  ASSERT_EQ(lists[0].size(), 9u);
  EXPECT_EQ(TagCount(), 2);
  for (int i = 1; i <= 2; ++i) {
    const PackageRecord e = Entry(TagList[std::size_t(i)].RecordNumber);
    EXPECT_EQ(TagList[std::size_t(i)].Name, EntryTagText(TagList[std::size_t(i)].RecordNumber));
    EXPECT_TRUE(TrimRight(e.FileName) == "PACMAN.COM" || TrimRight(e.FileName) == "REPORT.DOC")
        << e.FileName;
  }
  CloseDatabase();
  InitDosLayer(home_);
}

// Renames killed at moments spread over the tool's run: after the restart the catalogue checks
// clean and each tag names its own entry, under the old label or the new one.
TEST_F(ShellTools, ARenameKilledAtRandomMomentsLeavesEveryTagOnItsEntry) {
  const std::string saved = home_ + "-saved";
  fs::copy(home_, saved);
  struct Remove {
    std::string dir;
    ~Remove() { fs::remove_all(dir); }
  } remove{saved};
  const std::string tool = Binary("disklore-label");
  auto start = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(tool.c_str(), tool.c_str(), "--home", home_.c_str(), "--yes", "--rename", "GAMES 1",
            "G2", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  // One whole run first: how long the tool takes here.
  auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  std::mt19937 rng(21);
  for (int round = 0; round < 12; ++round) {
    fs::remove_all(home_);
    fs::copy(saved, home_);
    const long delay = long(rng() % uint32_t(std::max<long>(whole, 1)));
    SCOPED_TRACE("killed after " + std::to_string(delay) + " us of " + std::to_string(whole));
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    SetMemoryBudget(DefaultMemoryBudget);  // each open books its page stack anew
    std::vector<std::vector<std::string>> lists;
    try {
      lists = ThreeLists();
    } catch (const StoreError& error) {
      FAIL() << StoreErrorText(error);
    }
    ASSERT_EQ(lists[0].size(), 9u);
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(lists[0], lists[2]);
    ASSERT_EQ(TagCount(), 2);
    const std::vector<std::string> files = {"PACMAN.COM", "REPORT.DOC"};
    for (int i = 1; i <= 2; ++i) {
      const int32_t r = TagList[std::size_t(i)].RecordNumber;
      EXPECT_EQ(TagList[std::size_t(i)].Name, EntryTagText(r));
      EXPECT_EQ(TrimRight(Entry(r).FileName), files[std::size_t(i - 1)]);
    }
    CloseDatabase();
    EXPECT_EQ(Run("disklore-check", Quote(home_)), 0) << out_;
    if (HasFailure()) return;
  }
}

// Records are read in the file's order but the rows come in file-name order: entries added
// in an order far from their names', with runs of removed records among them (so that some
// records are read with their neighbours and some alone), each row still holding its own
// record.
TEST_F(ShellTools, ExportRowsFollowTheNamesWhateverTheRecordOrder) {
  testing_support::OpenCatalogueLayers();
  constexpr int Added = 120;
  // Removed: two long runs around entry 50 and every seventh after them.
  auto removed = [](int i) {
    return (i >= 20 && i < 50) || (i > 50 && i < 85) || (i > 85 && i % 7 == 3);
  };
  std::vector<int32_t> records;
  std::vector<std::string> expected;  // "file,package,description" of each entry kept
  for (int i = 0; i < Added; ++i) {
    // Neighbours in the file are far apart by name, and the other way round.
    char file[16], package[16];
    std::snprintf(file, sizeof file, "R%03d.TXT", (i * 37) % Added);
    std::snprintf(package, sizeof package, "Pkg %d", i);
    PackageRecord record = BlankNewEntryRecord();
    record.PackageName = PadTo(package, PackageNameWidth);
    record.FileName = PadTo(file, FileNameWidth);
    record.LabelName = PadTo("ORDER", LabelNameWidth);
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    Editors.Description.Lines[0] = FitLine(std::string("text of ") + package);
    records.push_back(AddEntry(record, Editors.Description, Editors.Hardware));
    if (!removed(i)) expected.push_back(std::string(file) + "," + package + ",text of " + package);
  }
  for (int i = 0; i < Added; ++i)
    if (removed(i)) RemoveEntry(records[std::size_t(i)]);
  CloseDatabase();
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(Run("disklore-export", "--csv --home " + Quote(home_)), 0) << err_;
  std::vector<std::string> rows;
  for (const std::string& line : Lines(out_)) {
    // package,file,label,location,six categories,stamp,from_diskette,description,hardware
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) f.push_back(field);
    if (f.size() >= 13 && f[2] == "ORDER") rows.push_back(f[1] + "," + f[0] + "," + f[12]);
  }
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace disklore::testing

namespace disklore {
namespace {

TEST(Install, PutsTheProgramsManPagesAndSampleDisketteUnderThePrefix) {
  char pattern[] = "/tmp/disklore_install_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string prefix = pattern;
  const std::string install = "cmake --install '" + std::string(DISKLORE_BINARY_DIR) +
                              "' --prefix '" + prefix + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0);
  for (const char* tool : {"disklore", "disklore-init", "disklore-check", "disklore-find",
                           "disklore-export", "disklore-label", "disklore-load"}) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(access((prefix + "/bin/" + tool).c_str(), X_OK), 0);
    // bash-completion loads a command's completion from the file of its name.
    if (std::string(tool) != "disklore") {
      EXPECT_EQ(access((prefix + "/share/bash-completion/completions/" + tool).c_str(), R_OK), 0);
    }
    const std::string page = prefix + "/share/man/man1/" + tool + ".1";
    EXPECT_EQ(access(page.c_str(), R_OK), 0);
    // The page renders, and names its program.
    const std::string render =
        "man -l '" + page + "' 2>&1 | grep -q '^NAME' && man -l '" + page + "' | grep -q " + tool;
    if (std::system("command -v man >/dev/null") == 0) {
      EXPECT_EQ(std::system(render.c_str()), 0);
    }
  }
  EXPECT_EQ(access((prefix + "/share/disklore/sample/diskette/README.TXT").c_str(), R_OK), 0);
  EXPECT_EQ(access((prefix + "/share/doc/disklore/README.md").c_str(), R_OK), 0);
  std::filesystem::remove_all(prefix);
}

namespace disklore {
namespace {

TEST(ToolStampText, IsStampTextForEveryDateAndEveryTime) {
  std::string out;
  // half is wider than 16 bits so that the loop can end: a 16-bit counter would go from FFFFh back
  // to 0.
  for (uint32_t half = 0; half <= 0xFFFF; ++half) {
    // The first stamp varies the upper half and the second the lower, each with the other half
    // fixed. That covers every value of both halves in 131,072 stamps instead of all 2^32 pairs.
    for (int32_t stamp : {int32_t(half << 16 | 0x5A3C), int32_t(0x1C6E0000u | half)}) {
      // AppendStampText adds to what is there, so the text of the stamp before has to go first.
      out.clear();
      tools::AppendStampText(out, stamp);
      ASSERT_EQ(out, StampText(stamp)) << std::hex << stamp;
    }
  }
}

}  // namespace
}  // namespace disklore

}  // namespace
}  // namespace disklore
