/*
 * Runs the built disklore-init as a child process in a fresh temporary directory and checks what
 * it leaves there from two sides. The host side reads the files as raw bytes and compares them
 * with offsets, lengths and hand-built images; the program side sets the same directory as drive
 * C: and opens it through the index, record, catalogue and configuration code. The refusal tests
 * take a snapshot of the directory before and after a run, so that both a changed byte and an
 * added file show up.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "../support/program_files.h"
#include "common/byte_buffer.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/package_record.h"
#include "data/run_state.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "store/btree_index.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
std::string InitBinary() { return testing_support::ProgramPath("disklore-init"); }
std::string ReadHost(const fs::path& path) { return testing_support::ReadWholeFile(path); }

// Every file of a directory with its content.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keyed by file name, so two snapshots compare equal whatever order the directory is listed in.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename()] = ReadHost(e.path());
  return files;
}

// Each test gets its own root_, and everything it makes lies below it, so TearDown clears up with
// one removal.
class DiskloreInit : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, and root_ may
    // take it only after the call.
    char pattern[] = "/tmp/disklore_init_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the tool in workDir with args; returns its exit status, stderr in err_.
  int Run(const fs::path& workDir, const std::string& args) {
    // Lies in root_, which some tests also use as the catalogue's directory; it is read and
    // removed at once so that it doesn't stay among the tool's files.
    fs::path errFile = root_ / "stderr.txt";
    // The cd makes relative arguments such as "cat" resolve against workDir. args goes to the
    // shell as it stands, so a caller quotes its own paths; an empty args runs the tool with no
    // argument.
    std::string cmd = "cd " + Quote(workDir) + " && " + Quote(InitBinary()) + " " + args +
                      " >/dev/null 2>" + Quote(errFile);
    int status = std::system(cmd.c_str());
    err_ = ReadHost(errFile);
    fs::remove(errFile);
    // std::system gives a wait status, not an exit code; -1 stands for a shell that did not exit
    // normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
  std::string err_;
};

// Points into the string's own storage, so the string must be a named one that outlives the
// pointer and isn't changed meanwhile.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST_F(DiskloreInit, WritesTheEmptyCatalogueFiles) {
  fs::path home = root_ / "new" / "home";  // missing, parents too
  ASSERT_EQ(Run(root_, Quote(home)), 0) << err_;
  auto files = Snapshot(home);
  std::set<std::string> names;
  for (auto& [name, data] : files) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1",
                                          "DISKLORE.DX2", "DISKLORE.DX3", "DISKLORE.DX4",
                                          "DISKLORE.TAG", "DISKLORE.CFG"}));

  // records counts the header as one: DB1 is header and placeholder (2 * 229 = 458 bytes), DB2 the
  // header alone, an index the header and its root page. A root of 0 marks a file without pages.
  struct Expect {
    const char* name;
    int recordLength;
    int records;
    int root;
  } table[] = {
      {"DISKLORE.DB1", 229, 2, 0},  {"DISKLORE.DB2", 59, 1, 0},   {"DISKLORE.DX1", 1155, 2, 1},
      {"DISKLORE.DX2", 2719, 2, 1}, {"DISKLORE.DX3", 2719, 2, 1}, {"DISKLORE.DX4", 2719, 2, 1},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    const std::string& f = files[e.name];
    // Must stop the test on a mismatch, as the reads below go through p without a bounds check.
    ASSERT_EQ(f.size(), std::size_t(e.recordLength) * std::size_t(e.records));
    const uint8_t* p = Bytes(f);
    EXPECT_EQ(GetI32(p, 0), -1);  // no free record
    EXPECT_EQ(GetI32(p, 4), 0);
    EXPECT_EQ(GetI32(p, 8), e.root);
    EXPECT_EQ(GetU16(p, 12), e.recordLength);
    // The four header fields take 4 + 4 + 4 + 2 = 14 bytes; the rest of the header record is zero.
    EXPECT_EQ(f.substr(14, std::size_t(e.recordLength) - 14),
              std::string(std::size_t(e.recordLength) - 14, '\0'));
    if (e.root == 0) continue;
    // The root page: a leaf holding exactly the two marker keys, low before high.
    const uint8_t* page = p + e.recordLength;
    // A page is 5 bytes and 46 items. For DX1 (1155 - 5) / 46 = 25, which is the 16-byte key and 9
    // bytes before it: two 4-byte numbers and the key's length.
    const int item = (e.recordLength - 5) / 46;
    EXPECT_EQ(page[0], 2);
    EXPECT_EQ(GetI32(page, 1), 0);
    const uint8_t markers[2] = {0x1F, 0x7F};
    for (int i = 0; i < 2; ++i) {
      const uint8_t* it = page + 5 + i * item;
      EXPECT_EQ(GetI32(it, 4), 0) << "child of item " << i + 1;
      EXPECT_EQ(it[8], 1) << "key length of item " << i + 1;
      EXPECT_EQ(it[9], markers[i]);
    }
  }
}

TEST_F(DiskloreInit, IndexesReadBackThroughTheIndexLayer) {
  ASSERT_EQ(Run(root_, "cat"), 0) << err_;
  ScriptedBackend backend;
  SetMemoryBudget(DefaultMemoryBudget);
  // The names below begin with C:\, so they reach the files the tool has just written.
  InitDosLayer((root_ / "cat").string());
  Program.HomeDir = "C:\\";
  InitRecordLayer();
  struct Index {
    const char* name;
    int keyLength;
    bool duplicates;
  } indexes[] = {{"C:\\DISKLORE.DX1", 16, false},
                 {"C:\\DISKLORE.DX2", 50, true},
                 {"C:\\DISKLORE.DX3", 50, true},
                 {"C:\\DISKLORE.DX4", 50, true}};
  for (const Index& ix : indexes) {
    SCOPED_TRACE(ix.name);
    IndexFile file;
    OpenIndexFile(file, ix.name, ix.keyLength, ix.duplicates);
    ASSERT_TRUE(Catalogue().AccessOk) << IoStatus;
    int32_t ref = 0;
    std::string key;
    // A new cursor stands before the first key: the first step gives the low marker, the second
    // the high one, and the third finds nothing and clears AccessOk.
    IndexCursor at;
    StepForward(file, at, ref, key);
    EXPECT_TRUE(Catalogue().AccessOk);
    EXPECT_EQ(key, "\x1F");
    StepForward(file, at, ref, key);
    EXPECT_TRUE(Catalogue().AccessOk);
    EXPECT_EQ(key, "\x7F");
    StepForward(file, at, ref, key);
    EXPECT_FALSE(Catalogue().AccessOk);
    CloseIndexFile(file);
  }
  for (auto [name, length] : {std::pair{"C:\\DISKLORE.DB1", 229}, {"C:\\DISKLORE.DB2", 59}}) {
    DataFile file;
    OpenDataFile(file, name, uint16_t(length));
    ASSERT_TRUE(Catalogue().AccessOk) << name;
    // DB1's placeholder counts as a used record; DB2 has none.
    EXPECT_EQ(UsedRecordCount(file), length == 229 ? 1 : 0) << name;
    CloseDataFile(file);
  }
}

TEST_F(DiskloreInit, TheStoreOpensItAsAnEmptyCatalogueAndAddsToIt) {
  ASSERT_EQ(Run(root_, "cat"), 0) << err_;
  ScriptedBackend backend;
  SetMemoryBudget(DefaultMemoryBudget);
  InitDosLayer((root_ / "cat").string());
  Program.HomeDir = "C:\\";
  InitRecordLayer();
  int32_t current = -1;
  OpenDatabase(current, TagListCompanion());
  EXPECT_EQ(EntryCount(), 0);
  EXPECT_TRUE(CategoryIndexEmpty());
  InitEditors();
  PackageRecord entry = BlankNewEntryRecord();
  entry.PackageName = "Spreadsheet";
  entry.FileName = "CALC.EXE";
  entry.Categories[0] = "office";
  int32_t r = AddEntry(entry, Editors.Description, Editors.Hardware);
  // Record 0 is the header and record 1 the placeholder, so the first entry gets 2.
  EXPECT_EQ(r, 2);  // behind the placeholder record
  // Closed and opened again so that the count, the current entry and the category index are those
  // of a reopened catalogue.
  CloseDatabase();
  OpenDatabase(current, TagListCompanion());
  EXPECT_EQ(EntryCount(), 1);
  EXPECT_EQ(current, r);
  EXPECT_FALSE(CategoryIndexEmpty());
  CloseDatabase();
}

TEST_F(DiskloreInit, WritesTheDefaultSettingsAndAnEmptyTagList) {
  ASSERT_EQ(Run(root_, ""), 0) << err_;  // the current directory
  std::string cfg = ReadHost(root_ / "DISKLORE.CFG");
  ASSERT_EQ(cfg.size(), 2520u);
  const uint8_t* p = Bytes(cfg);
  const std::set<uint8_t> pointerChoices = {0x02, 0x03, 0x04, 0x05, 0x06, 0x0D, 0x0E,
                                            0x0F, 0x2A, 0x2B, 0xF0, 0xE8, 0x01, 0xF9,
                                            0xFE, 0x08, 0x09, 0x1D, 0x18, 0xB2};
  EXPECT_TRUE(pointerChoices.count(p[0])) << int(p[0]);
  EXPECT_EQ(p[1], 6);
  EXPECT_EQ(p[2], 7);
  EXPECT_GE(GetI32(p, 3), 200);
  EXPECT_LE(GetI32(p, 3), 7000);
  EXPECT_NE(p[7], 0);                                           // help level ON
  // A length byte of 30 and 30 spaces fill bytes 9 to 39; loaded below, this gives an empty
  // printer code.
  EXPECT_EQ(cfg.substr(9, 31), "\x1E" + std::string(30, ' '));  // empty code, padded
  uint8_t blank[PackageRecordSize];
  EncodePackageRecord(BlankNewEntryRecord(), blank);
  // The blank entry takes bytes 40 to 268, and the zeros after it run from 269 to 2319, up to the
  // form feed byte.
  EXPECT_EQ(cfg.substr(40, 229), std::string(reinterpret_cast<char*>(blank), 229));
  EXPECT_EQ(cfg.substr(269, 2051), std::string(2051, '\0'));
  EXPECT_EQ(p[2320], 0);  // form feed OFF
  for (int i = 2321; i < 2520; ++i) ASSERT_LE(p[i], 254);

  // The program reads it as it stands.
  {
    ScriptedBackend backend;
    InitDosLayer(root_.string());
    Program.HomeDir = "C:\\";
    LoadConfiguration();
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(Config.PrinterCode, "");
    EXPECT_TRUE(HelpLevelOn());
    // A blank name is 50 characters of code 250, not spaces.
    EXPECT_EQ(Config.NewEntry.PackageName, std::string(50, char(250)));
  }

  std::string tag = ReadHost(root_ / "DISKLORE.TAG");
  // 20 slots of 55 bytes: a 4-byte number, then a length byte of 50 (0x32) and 50 spaces.
  ASSERT_EQ(tag.size(), 1100u);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(GetI32(Bytes(tag), std::size_t(i) * 55), 0);
    EXPECT_EQ(tag.substr(std::size_t(i) * 55 + 4, 51), "\x32" + std::string(50, ' '));
  }
}

TEST_F(DiskloreInit, RefusesADirectoryThatHoldsAnyOfItsFiles) {
  // One file is enough for a refusal, even an empty one or one named in lower case.
  struct Case {
    const char* existing;
    const char* content;
  } cases[] = {
      {"DISKLORE.CFG", "old settings"},
      {"DISKLORE.DX4", ""},
      {"disklore.tag", "tags"},  // the program would find it under its DOS name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    fs::path home = root_ / "home";
    fs::create_directories(home);
    std::ofstream(home / c.existing, std::ios::binary) << c.content;
    std::ofstream(home / "OTHER.TXT", std::ios::binary) << "unrelated";
    auto before = Snapshot(home);
    EXPECT_EQ(Run(root_, "home"), 1);
    EXPECT_NE(err_.find(c.existing), std::string::npos) << err_;
    EXPECT_EQ(Snapshot(home), before);
    // The next case must find only its own file there.
    fs::remove_all(home);
  }

  // A catalogue just made is refused the second time and stays as it was.
  ASSERT_EQ(Run(root_, "twice"), 0) << err_;
  auto made = Snapshot(root_ / "twice");
  EXPECT_EQ(Run(root_, "twice"), 1);
  EXPECT_NE(err_.find("DISKLORE.DB1"), std::string::npos) << err_;
  EXPECT_EQ(Snapshot(root_ / "twice"), made);
}

TEST_F(DiskloreInit, RefusesAPathThatIsNotADirectory) {
  std::ofstream(root_ / "plain", std::ios::binary) << "x";
  EXPECT_EQ(Run(root_, "plain"), 1);
  EXPECT_NE(err_.find("plain"), std::string::npos) << err_;
  EXPECT_EQ(ReadHost(root_ / "plain"), "x");
}

// The empty files written out byte by byte from the format, independently of the store code
// that now makes them: header, placeholder, and a root leaf of the two markers.
std::string HandMadeRecordFile(int recordLength, int placeholders) {
  std::string f(std::size_t(recordLength) * std::size_t(1 + placeholders), '\0');
  auto* p = reinterpret_cast<uint8_t*>(f.data());
  PutI32(p, 0, -1);
  PutI32(p, 4, 0);
  PutI32(p, 8, 0);
  PutU16(p, 12, uint16_t(recordLength));
  return f;
}
std::string HandMadeIndexFile(int keyLength) {
  // Gives 5 + 46 * 25 = 1155 for 16-byte keys and 5 + 46 * 59 = 2719 for 50-byte keys.
  const int pageLength = 5 + 46 * (keyLength + 9);
  std::string f(std::size_t(pageLength) * 2, '\0');
  auto* p = reinterpret_cast<uint8_t*>(f.data());
  PutI32(p, 0, -1);
  PutI32(p, 4, 0);
  PutI32(p, 8, 1);
  PutU16(p, 12, uint16_t(pageLength));
  uint8_t* page = p + pageLength;
  page[0] = 2;
  const uint8_t markers[2] = {0x1F, 0x7F};
  for (int i = 0; i < 2; ++i) {
    uint8_t* item = page + 5 + i * (keyLength + 9);
    // The field check of the root page above doesn't read this number; only the whole-file
    // comparison covers it.
    PutI32(item, 0, 1);
    item[8] = 1;
    item[9] = markers[i];
  }
  return f;
}

// Comparing whole files also covers DB1's placeholder record and the unused rest of each root
// page, which must be zero.
TEST_F(DiskloreInit, TheCatalogueFilesAreTheFormatByteForByte) {
  ASSERT_EQ(Run(root_, "cat"), 0) << err_;
  auto files = Snapshot(root_ / "cat");
  EXPECT_EQ(files["DISKLORE.DB1"], HandMadeRecordFile(229, 1));
  EXPECT_EQ(files["DISKLORE.DB2"], HandMadeRecordFile(59, 0));
  EXPECT_EQ(files["DISKLORE.DX1"], HandMadeIndexFile(16));
  for (const char* name : {"DISKLORE.DX2", "DISKLORE.DX3", "DISKLORE.DX4"})
    EXPECT_EQ(files[name], HandMadeIndexFile(50)) << name;
}

}  // namespace
}  // namespace disklore
