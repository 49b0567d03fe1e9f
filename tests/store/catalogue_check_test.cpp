// The catalogue check: a sound catalogue is clean, each kind of damage the store names is
// found and placed in its file, nothing is written, and a rebuild gives every entry back to
// all three lists.
#include "store/catalogue_check.h"

#include <filesystem>
#include <map>
#include <set>

#include "../support/fault_file_layer.h"
#include "../support/journal_frames.h"
#include "../support/list_walk.h"
#include "common/crc32c.h"
#include "common/field_text.h"
#include "data/tag_list.h"
#include "package_store_fixture.h"
#include "store/journal.h"

namespace disklore {
namespace {

using testing::CatalogueTest;

const std::vector<std::string> CatalogueFiles = {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1",
                                                 "DISKLORE.DX2", "DISKLORE.DX3", "DISKLORE.DX4"};

constexpr std::size_t ListPage = 2719;  // a page of a 50-character index
constexpr std::size_t ListItem = 59;

std::size_t PageAt(int32_t page) { return std::size_t(page) * ListPage; }
std::size_t ItemAt(int32_t page, int item) {
  return PageAt(page) + 5 + std::size_t(item - 1) * ListItem;
}

// A stored text (length byte, then its scrambled characters, as in a field or a text piece)
// changed in its plain form and stored again.
void EditStoredText(Bytes& b, std::size_t at, std::size_t width,
                    const std::function<void(std::string&)>& edit) {
  std::string plain(reinterpret_cast<const char*>(&b[at + 1]), std::min<std::size_t>(b[at], width));
  plain = Scramble(plain);
  edit(plain);
  const std::string stored = Scramble(plain);
  b[at] = uint8_t(stored.size());
  std::copy(stored.begin(), stored.end(), b.begin() + std::ptrdiff_t(at + 1));
}

// 70 entries (two levels in every list index), some with texts and categories, two removed so
// that both record files have free chains; the catalogue closed.
class CheckTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    Open();
    for (int i = 0; i < 70; ++i) {
      std::string n = std::to_string(1000 + i);
      std::vector<std::string> description;
      if (i % 3 == 0) description = {std::string(70, char('a' + i % 26)), "second line " + n};
      std::vector<std::string> hardware;
      if (i % 5 == 0) hardware = {"VGA " + n};
      int32_t r = Add(FormEntry("Package " + n, "F" + n + ".EXE", "DISK" + std::to_string(i / 10),
                                {i % 2 ? "games" : "tools", i % 7 ? "" : "demo"}),
                      description, hardware);
      numbers.push_back(r);
    }
    RemoveEntry(numbers[3]);
    RemoveEntry(numbers[40]);
    numbers.erase(numbers.begin() + 40);
    numbers.erase(numbers.begin() + 3);
    CloseDatabase();
    ClearPageCache();
    for (const auto& name : CatalogueFiles) pristine[name] = ReadHost(name);
  }

  CheckReport Check() {
    ClearPageCache();
    return CheckCatalogue();
  }

  static std::string Joined(const CheckReport& report) {
    std::string s;
    for (const auto& line : report.lines) s += line + "\n";
    return s;
  }
  static bool HasLine(const CheckReport& report, const std::string& start,
                      const std::string& part) {
    for (const auto& line : report.lines)
      if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) return true;
    return false;
  }

  int32_t Root(const std::string& name) { return GetI32(pristine[name].data(), 8); }
  int32_t FirstLeaf(const std::string& name) {
    return GetI32(pristine[name].data(), PageAt(Root(name)) + 1);
  }

  // Every record number met walking a list from its first entry until it comes round.
  static std::vector<int32_t> WalkWholeList(uint8_t list) {
    return testing_support::WalkedNumbers(list, 10000);
  }

  std::vector<int32_t> numbers;
  std::map<std::string, Bytes> pristine;
};

TEST_F(CheckTest, ASoundCatalogueIsCleanAndTheCheckWritesNothing) {
  CheckReport report = Check();
  EXPECT_EQ(report.result, CheckResult::Clean) << Joined(report);
  EXPECT_EQ(report.entries, 68);
  for (const auto& name : CatalogueFiles) EXPECT_TRUE(HasLine(report, name + ": ok", "")) << name;
  EXPECT_TRUE(HasLine(report, "DISKLORE.DB1: ok", "68 entries, 2 free records")) << Joined(report);
  EXPECT_EQ(report.lines.back(), "Catalogue: ok, 68 entries");
  for (const auto& name : CatalogueFiles) EXPECT_EQ(ReadHost(name), pristine[name]) << name;
}

TEST_F(CheckTest, EachKindOfDamageIsFoundInItsFile) {
  const int32_t dx2Root = Root("DISKLORE.DX2");
  const int32_t dx3Leaf = FirstLeaf("DISKLORE.DX3");
  const int32_t dx4Leaf = FirstLeaf("DISKLORE.DX4");
  const int32_t dx4Root = Root("DISKLORE.DX4");
  // The first entry with a Description: its record, and the second piece of its chain.
  const int32_t withText = numbers[0];
  const int32_t firstPiece =
      GetI32(pristine["DISKLORE.DB1"].data(), std::size_t(withText) * 229 + 213);
  ASSERT_GT(firstPiece, 0);
  const int32_t secondPiece =
      GetI32(pristine["DISKLORE.DB2"].data(), std::size_t(firstPiece) * 59 + 51);
  ASSERT_NE(secondPiece, TextChainEnd);

  // An entry without texts, whose fields are changed, and the lines that name it.
  const int32_t plainEntry = numbers[1];
  const std::string plainLine = "DISKLORE.DB1: entry " + std::to_string(plainEntry) + " (";
  const std::string textLine = "DISKLORE.DB2: entry " + std::to_string(withText) + " (";
  auto field = [](int32_t r, std::size_t offset) { return std::size_t(r) * 229 + offset; };
  auto edit = [&](Bytes& b, int32_t r, std::size_t offset, std::size_t width,
                  const std::function<void(std::string&)>& change) {
    EditStoredText(b, field(r, offset), width, change);
  };
  auto piece = [](Bytes& b, int32_t p, const std::function<void(std::string&)>& change) {
    EditStoredText(b, std::size_t(p) * 59, 50, change);
  };

  struct Case {
    const char* what;
    std::string file;
    std::function<void(Bytes&)> damage;
    std::string line;  // the start of the line that must name it, and a part of it
    std::string part;
  };
  const std::vector<Case> cases = {
      {"item count above 46", "DISKLORE.DX2", [&](Bytes& b) { b[PageAt(dx2Root)] = 47; },
       "DISKLORE.DX2: page " + std::to_string(dx2Root), "item count outside 0..46"},
      {"child page beyond the file", "DISKLORE.DX3",
       [&](Bytes& b) { PutI32(b.data(), PageAt(Root("DISKLORE.DX3")) + 1, 999); },
       "DISKLORE.DX3: page", "a child page outside the file"},
      {"key longer than the index's keys", "DISKLORE.DX4",
       [&](Bytes& b) { b[ItemAt(dx4Leaf, 2) + 8] = 51; },
       "DISKLORE.DX4: page " + std::to_string(dx4Leaf), "a key longer than the keys of this index"},
      {"pages in a loop", "DISKLORE.DX4",
       [&](Bytes& b) { PutI32(b.data(), PageAt(dx4Leaf) + 1, dx4Root); }, "DISKLORE.DX4: page",
       "reached a second time"},
      {"root beyond the file", "DISKLORE.DX1", [&](Bytes& b) { PutI32(b.data(), 8, 77); },
       "DISKLORE.DX1: header", "root page 77 outside the file"},
      {"free chain beyond the file", "DISKLORE.DB1", [&](Bytes& b) { PutI32(b.data(), 0, 999); },
       "DISKLORE.DB1: header", "free chain or record number outside the file"},
      {"free chain through a used record", "DISKLORE.DB1",
       [&](Bytes& b) { PutI32(b.data(), 0, numbers[5]); }, "DISKLORE.DB1: free chain", ""},
      {"free count wrong", "DISKLORE.DB2", [&](Bytes& b) { PutI32(b.data(), 4, 9); },
       "DISKLORE.DB2: free chain holds", "the header says 9"},
      {"page below its minimum fill", "DISKLORE.DX3", [&](Bytes& b) { b[PageAt(dx3Leaf)] = 10; },
       "DISKLORE.DX3: page " + std::to_string(dx3Leaf), "holds 10 keys, fewer than 23"},
      {"text chain back to itself", "DISKLORE.DB2",
       [&](Bytes& b) { PutI32(b.data(), std::size_t(secondPiece) * 59 + 51, secondPiece); },
       "DISKLORE.DB2: entry " + std::to_string(withText), "comes back to piece"},
      {"text link outside DB2", "DISKLORE.DB1",
       [&](Bytes& b) { PutI32(b.data(), std::size_t(withText) * 229 + 217, 777); },
       "DISKLORE.DB2: entry " + std::to_string(withText) + " ", "piece 777 outside the file"},
      {"entry number outside DB1", "DISKLORE.DX2",
       [&](Bytes& b) { PutI32(b.data(), ItemAt(FirstLeaf("DISKLORE.DX2"), 2), 5000); },
       "DISKLORE.DX2: key", "names record 5000, which is no entry"},
      {"record length of a header", "DISKLORE.DB2", [&](Bytes& b) { PutU16(b.data(), 12, 60); },
       "DISKLORE.DB2: header", "the record length in its header is wrong"},
      {"page length of an index header", "DISKLORE.DX1",
       [&](Bytes& b) { PutU16(b.data(), 12, 2719); }, "DISKLORE.DX1: header",
       "the record length in its header is wrong"},
      {"index shorter than its header", "DISKLORE.DX3", [&](Bytes& b) { b.resize(10); },
       "DISKLORE.DX3: header", "shorter than its header record"},
      // What the writer guarantees of every field of an entry.
      {"a field shorter than its width", "DISKLORE.DB1",
       [&](Bytes& b) { b[field(plainEntry, LocationOffset)] = 24; }, plainLine,
       "Location holds 24 characters, not 25"},
      {"a control byte in a field's padding", "DISKLORE.DB1",
       [&](Bytes& b) {
         edit(b, plainEntry, LocationOffset, 25, [](std::string& s) { s[24] = 1; });
       },
       plainLine, "Location: character 25 is a byte no entry holds (01h)"},
      {"a middle dot in a field", "DISKLORE.DB1",
       [&](Bytes& b) {
         edit(b, plainEntry, LocationOffset, 25, [](std::string& s) { s[2] = char(MiddleDot); });
       },
       plainLine, "Location: character 3 is a byte no entry holds (FAh)"},
      {"a file name in lower case", "DISKLORE.DB1",
       [&](Bytes& b) {
         edit(b, plainEntry, FileNameOffset, 12, [](std::string& s) { s[0] = 'f'; });
       },
       plainLine, "File Name: character 1 is of the wrong case (66h)"},
      {"a category in upper case", "DISKLORE.DB1",
       [&](Bytes& b) {
         edit(b, plainEntry, CategoriesOffset, 16, [](std::string& s) { s[1] = 'A'; });
       },
       plainLine, "Category 1: character 2 is of the wrong case (41h)"},
      {"a package name begun in lower case", "DISKLORE.DB1",
       [&](Bytes& b) {
         edit(b, plainEntry, PackageNameOffset, 50, [](std::string& s) { s[0] = 'p'; });
       },
       plainLine, "Package Name: character 1 is of the wrong case (70h)"},
      {"a blank label", "DISKLORE.DB1",
       [&](Bytes& b) {
         edit(b, plainEntry, LabelNameOffset, 20, [](std::string& s) { s.assign(20, ' '); });
       },
       plainLine, "Label is blank"},
      {"a Bulk Load mark other than 0 or 1", "DISKLORE.DB1",
       [&](Bytes& b) { b[field(plainEntry, FromDisketteOffset)] ^= 2; }, plainLine,
       "the Bulk Load mark is 2, not 0 or 1"},
      // ... and of every piece of a text.
      {"a piece length byte above 50", "DISKLORE.DB2",
       [&](Bytes& b) { b[std::size_t(secondPiece) * 59] = 51; }, textLine,
       "piece " + std::to_string(secondPiece) + " says it holds more than 50 characters"},
      {"a piece after the first short of 50", "DISKLORE.DB2",
       [&](Bytes& b) { piece(b, secondPiece, [](std::string& s) { s.erase(10, 1); }); }, textLine,
       "piece " + std::to_string(secondPiece) + " holds fewer than 50 characters"},
      {"a first piece of 50", "DISKLORE.DB2",
       [&](Bytes& b) { piece(b, firstPiece, [](std::string& s) { s.resize(50, 'a'); }); }, textLine,
       "piece " + std::to_string(firstPiece) + " is the first and holds 50 characters"},
      {"a text without its last line end", "DISKLORE.DB2",
       [&](Bytes& b) { piece(b, secondPiece, [](std::string& s) { s.back() = 'x'; }); }, textLine,
       "the text does not end with a line end"},
      {"a line ending in a blank", "DISKLORE.DB2",
       [&](Bytes& b) { piece(b, secondPiece, [](std::string& s) { s[s.size() - 2] = ' '; }); },
       textLine, "piece " + std::to_string(secondPiece) + ": a line ends in a blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : CatalogueFiles) WriteHost(name, pristine[name]);
    Bytes damaged = pristine[c.file];
    c.damage(damaged);
    WriteHost(c.file, damaged);
    CheckReport report = Check();
    EXPECT_EQ(report.result, CheckResult::Damaged) << Joined(report);
    EXPECT_TRUE(HasLine(report, c.line, c.part)) << Joined(report);
    EXPECT_EQ(report.lines.back(), "Catalogue: damaged");
    // A rebuild helps exactly when the damage is in the indexes alone.
    EXPECT_EQ(report.rebuildRepairs, c.line.rfind("DISKLORE.DX", 0) == 0) << Joined(report);
    EXPECT_EQ(ReadHost(c.file), damaged) << "the check wrote to the file";
    // Files without damage are still reported sound, so the report says where it is.
    for (const auto& name : CatalogueFiles) {
      if (name != c.file && name.rfind("DISKLORE.DX", 0) == 0 &&
          c.file.rfind("DISKLORE.DX", 0) == 0) {
        EXPECT_TRUE(HasLine(report, name + ": ok", "")) << name << "\n" << Joined(report);
      }
    }
  }
}

// The fault of a killed load: an entry whose record was written and whose keys were not.
TEST_F(CheckTest, AnEntryWithoutItsKeysAndAKeyWithoutItsEntry) {
  Open();
  std::string key = FileKey([&] {
    PackageRecord e;
    e = ReadEntryRecord(numbers[10], true);
    return e;
  }());
  int32_t ref = numbers[10];
  RemoveKey(Catalogue().FileIndex, ref, key);
  ASSERT_TRUE(Catalogue().AccessOk);
  std::string stray = PadTo("Zombie", 50);
  InsertKey(Catalogue().PackageIndex, 999, stray);  // a record DB1 does not have
  CloseDatabase();
  CheckReport report = Check();
  EXPECT_EQ(report.result, CheckResult::Damaged);
  EXPECT_TRUE(HasLine(report, "DISKLORE.DX3: entry " + std::to_string(numbers[10]) + " (F1011.EXE)",
                      "has no key 'F1011.EXE"))
      << Joined(report);
  EXPECT_TRUE(HasLine(report, "DISKLORE.DX2: key 'Zombie'", "names record 999")) << Joined(report);
  EXPECT_TRUE(HasLine(report, "DISKLORE.DX4: ok", "")) << Joined(report);
}

TEST_F(CheckTest, AMissingFileMakesTheCatalogueUnusable) {
  std::filesystem::remove(HostPath("DISKLORE.DX4"));
  CheckReport report = Check();
  EXPECT_EQ(report.result, CheckResult::Unusable);
  EXPECT_TRUE(HasLine(report, "DISKLORE.DX4: cannot be opened", "File not found"))
      << Joined(report);
  EXPECT_TRUE(HasLine(report, "DISKLORE.DX3: ok", ""));
}

// A layer that, at its n-th read, changes DISKLORE.DB1 behind the reader's back as a program
// that opened the catalogue meanwhile would (a new record at its end).
class ChangeWhileReading : public FileLayer {
 public:
  ChangeWhileReading(std::string db1, long n) : db1_(std::move(db1)), n_(n) {}
  uint16_t ReadAt(int handle, int64_t position, void* buffer, std::size_t n,
                  std::size_t& got) override {
    if (++reads_ == n_) {
      int h = -1;
      std::size_t written = 0;
      const std::vector<uint8_t> record(229, 0);
      int64_t size = 0;
      HostFiles().Open(db1_, FileOpenMode::ReadWrite, h);
      HostFiles().Size(h, size);
      HostFiles().WriteAt(h, size, record.data(), record.size(), written);
      HostFiles().Close(h);
    }
    return HostFiles().ReadAt(handle, position, buffer, n, got);
  }
  long Reads() const { return reads_; }

 private:
  std::string db1_;
  long n_, reads_ = 0;
};

TEST_F(CheckTest, ACatalogueChangedWhileItIsCheckedIsReportedNotJudged) {
  ChangeWhileReading counting(HostPath("DISKLORE.DB1"), -1);
  SetFileLayer(&counting);
  EXPECT_EQ(Check().result, CheckResult::Clean);
  SetFileLayer(nullptr);
  const long reads = counting.Reads();
  ASSERT_GT(reads, 6);
  // At the first read, half way and at the last.
  for (long n : {1L, reads / 2, reads}) {
    SCOPED_TRACE(n);
    ChangeWhileReading layer(HostPath("DISKLORE.DB1"), n);
    SetFileLayer(&layer);
    CheckReport report = Check();
    SetFileLayer(nullptr);
    EXPECT_EQ(report.result, CheckResult::Unusable) << Joined(report);
    EXPECT_TRUE(HasLine(report, "Catalogue: changed while it was checked", "check it again"))
        << Joined(report);
    WriteHost("DISKLORE.DB1", pristine["DISKLORE.DB1"]);
  }
  // Left alone, the same catalogue checks clean.
  EXPECT_EQ(Check().result, CheckResult::Clean);
}

// Three adds that reached the journal: its bytes, and the six files as the adds left them.
struct JournalledAdds {
  Bytes journal;
  std::map<std::string, Bytes> files;
  // Where frame n (1-based) of the journal starts.
  std::size_t FrameAt(int n) const {
    std::size_t at = 512;
    for (int i = 1; i < n; ++i) at += 20 + GetU32(journal.data(), at + 12);
    return at;
  }
};

class JournalCheckTest : public CheckTest {
 protected:
  JournalledAdds AddThree() {
    Open();
    Add("Journalled one", "J1.EXE", "DISK J", {"games"});
    Add("Journalled two", "J2.EXE", "DISK J", {"new words"});
    Add("Journalled three", "J3.EXE", "DISK J");
    JournalledAdds adds;
    adds.journal = ReadHost("DISKLORE.JNL");
    for (const auto& name : CatalogueFiles) adds.files[name] = ReadHost(name);
    CloseDatabase();
    std::vector<JournalImage> images;
    EXPECT_EQ(ParseJournal(std::string(adds.journal.begin(), adds.journal.end()), images), 3);
    return adds;
  }
};

// A crash leaves the files anywhere between their state at the last checkpoint and the
// state of the last change; the journal's committed frames make up the difference, and the
// check must see what the program will see after its replay.
TEST_F(JournalCheckTest, CommittedChangesOfTheJournalAreChecked) {
  const JournalledAdds adds = AddThree();
  Bytes torn(adds.journal.begin(), adds.journal.begin() + std::ptrdiff_t(adds.FrameAt(3) + 300));
  Bytes failing = adds.journal;
  failing[adds.FrameAt(3) + 40] ^= 0x55;  // the third frame's checksum fails
  auto mixed = pristine;  // the first change's writes reached only some of the files
  for (const char* name : {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX2"})
    mixed[name] = adds.files.at(name);

  struct Case {
    const char* what;
    std::map<std::string, Bytes> files;
    Bytes journal;
    int32_t entries;
  };
  const std::vector<Case> cases = {
      {"files of the last checkpoint", pristine, adds.journal, 71},
      {"files written in part", mixed, adds.journal, 71},
      {"files of the last change", adds.files, adds.journal, 71},
      {"a torn third frame", pristine, torn, 70},
      {"a third frame whose checksum fails", pristine, failing, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, bytes] : c.files) WriteHost(name, bytes);
    WriteHost("DISKLORE.JNL", c.journal);
    CheckReport report = Check();
    EXPECT_EQ(report.result, CheckResult::Clean) << Joined(report);
    EXPECT_EQ(report.entries, c.entries);
    const std::string changes = std::to_string(c.entries - 68) + " changes not yet checkpointed";
    EXPECT_TRUE(HasLine(report, "DISKLORE.JNL: " + changes, "applied")) << Joined(report);
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(ReadHost(name), bytes) << name;
    EXPECT_EQ(ReadHost("DISKLORE.JNL"), c.journal);
    // The program's start agrees.
    ClearPageCache();
    Open();
    EXPECT_EQ(EntryCount(), c.entries);
    CloseDatabase();
  }

  // Without the journal the part-written files are damaged, and an empty journal adds nothing.
  for (const auto& [name, bytes] : mixed) WriteHost(name, bytes);
  std::filesystem::remove(HostPath("DISKLORE.JNL"));
  EXPECT_EQ(Check().result, CheckResult::Damaged);
  WriteHost("DISKLORE.JNL", Bytes{});
  EXPECT_FALSE(HasLine(Check(), "DISKLORE.JNL", ""));
}

// A forged frame and damage in the middle of the journal: the start, the tools' read-only
// opens, the check and the rebuild all refuse it as a damaged DISKLORE.JNL, and nothing is
// written or grown.
TEST_F(JournalCheckTest, ADamagedJournalIsRefusedEverywhereAndNothingGrows) {
  const JournalledAdds adds = AddThree();
  Bytes middle = adds.journal;
  middle[adds.FrameAt(2) + 40] ^= 0x55;
  struct Case {
    const char* what;
    Bytes journal;
    const char* damage;
  } cases[] = {
      {"a forged frame far beyond DB1",
       testing_support::WithForgedFrame(adds.journal, {{0, 0x7FFFFFF0, {}}}),
       "frame 4 names record 2147483632 of DISKLORE.DB1"},
      {"a forged page far beyond DX2",
       testing_support::WithForgedFrame(adds.journal, {{3, 2000000, {}}}),
       "frame 4 names record 2000000 of DISKLORE.DX2"},
      {"the second of three frames damaged", middle,
       "frame 2 is damaged, and later frames of this journal follow it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, bytes] : adds.files) WriteHost(name, bytes);
    WriteHost("DISKLORE.JNL", c.journal);
    auto unchanged = [&] {
      for (const auto& [name, bytes] : adds.files) EXPECT_EQ(ReadHost(name), bytes) << name;
      EXPECT_EQ(ReadHost("DISKLORE.JNL"), c.journal);
    };

    CheckReport report = Check();
    EXPECT_EQ(report.result, CheckResult::Damaged) << Joined(report);
    EXPECT_TRUE(report.journalDamaged);
    EXPECT_FALSE(report.rebuildRepairs);
    EXPECT_TRUE(HasLine(report, std::string("DISKLORE.JNL: damaged, ") + c.damage,
                        "the program does not start on it"))
        << Joined(report);
    unchanged();

    for (SnapshotReads reads : {SnapshotReads::Whole, SnapshotReads::OnDemand}) {
      std::string message;
      ClearPageCache();
      EXPECT_FALSE(OpenCatalogueReadOnly(dir_, message, reads));
      EXPECT_EQ(message.rfind(HostPath("DISKLORE.JNL") + ": damaged, " + c.damage, 0), 0u)
          << message;
    }

    ClearPageCache();
    report = RebuildIndexes(dir_, TagFilePath());
    EXPECT_EQ(report.result, CheckResult::Unusable) << Joined(report);
    EXPECT_TRUE(HasLine(report, "Rebuild: not done, nothing was changed", "rename it"))
        << Joined(report);
    unchanged();

    ClearPageCache();
    StoreError error;
    EXPECT_FALSE(
        RunGuarded(error, [&] { OpenDatabase(Catalogue().CurrentRecord, TagListCompanion()); }));
    EXPECT_EQ(error.code, DamageJournal);
    EXPECT_EQ(error.file, "DISKLORE.JNL");
    EXPECT_EQ(StoreErrorText(error), "Catalogue file damaged: DISKLORE.JNL");
    unchanged();
  }
}

// The n-th whole read of the journal shows other bytes (those a read met half-way through a
// checkpoint), every other read the file's.
class JournalReadAsIf : public FileLayer {
 public:
  JournalReadAsIf(int n, Bytes bytes) : n_(n), bytes_(std::move(bytes)) {}
  uint16_t Open(const std::string& path, FileOpenMode mode, int& handle) override {
    const uint16_t code = HostFiles().Open(path, mode, handle);
    if (code == 0 && path.size() >= 12 && path.compare(path.size() - 12, 12, "DISKLORE.JNL") == 0)
      journal_ = handle;
    return code;
  }
  uint16_t ReadAt(int handle, int64_t position, void* buffer, std::size_t n,
                  std::size_t& got) override {
    if (handle == journal_ && position == 0 && ++reads_ == n_ && n == bytes_.size()) {
      std::copy(bytes_.begin(), bytes_.end(), static_cast<uint8_t*>(buffer));
      got = n;
      return 0;
    }
    return HostFiles().ReadAt(handle, position, buffer, n, got);
  }

 private:
  int n_, reads_ = 0, journal_ = -1;
  Bytes bytes_;
};

// A checkpoint writes the journal's header anew and the next change's frame over the first
// old one. A reader that met the old header and the new frame sees what damage in the middle
// looks like; it must read again, not report damage. The same bytes on disk are damage.
TEST_F(JournalCheckTest, AJournalReadHalfWayThroughACheckpointIsNotTakenForDamage) {
  const JournalledAdds adds = AddThree();
  for (const auto& [name, bytes] : adds.files) WriteHost(name, bytes);
  Bytes fresh = adds.journal;
  PutU32(fresh.data(), 4, GetU32(fresh.data(), 4) + 1);
  PutU32(fresh.data(), 8, 4);
  PutU32(fresh.data(), 12, Crc32c(fresh.data(), 12));
  const Bytes& db1 = adds.files.at("DISKLORE.DB1");
  const Bytes record(db1.begin() + PackageRecordSize, db1.begin() + 2 * PackageRecordSize);
  const Bytes first = testing_support::WithForgedFrame(
      Bytes(fresh.begin(), fresh.begin() + JournalHeaderSize), {{0, 1, record}});
  ASSERT_LT(first.size(), adds.FrameAt(2));
  std::copy(first.begin(), first.end(), fresh.begin());
  Bytes torn = fresh;
  std::copy(adds.journal.begin(), adds.journal.begin() + JournalHeaderSize, torn.begin());
  WriteHost("DISKLORE.JNL", fresh);

  for (SnapshotReads reads : {SnapshotReads::Whole, SnapshotReads::OnDemand})
    for (int n : {1, 2}) {
      SCOPED_TRACE(std::to_string(int(reads)) + " read " + std::to_string(n));
      JournalReadAsIf layer(n, torn);
      SetFileLayer(&layer);
      ClearPageCache();
      std::string message;
      EXPECT_TRUE(OpenCatalogueReadOnly(dir_, message, reads)) << message;
      EXPECT_EQ(EntryCount(), 71);
      CloseCatalogueReadOnly();
      SetFileLayer(nullptr);
    }
  WriteHost("DISKLORE.JNL", torn);
  std::string message;
  ClearPageCache();
  EXPECT_FALSE(OpenCatalogueReadOnly(dir_, message));
  EXPECT_NE(message.find("frame 1 is damaged"), std::string::npos) << message;
}

TEST_F(JournalCheckTest, AJournalThatCannotBeReadMakesTheCatalogueUncheckable) {
  WriteHost("DISKLORE.JNL", Bytes(600, 0));
  testing_support::FaultFileLayer layer;
  layer.failOnly = {"DISKLORE.JNL"};
  layer.FailAt(testing_support::FaultFileLayer::Op::Read, 1, DosAccessDenied, true);
  SetFileLayer(&layer);
  CheckReport report = Check();
  SetFileLayer(nullptr);
  EXPECT_EQ(report.result, CheckResult::Unusable) << Joined(report);
  EXPECT_TRUE(HasLine(report, HostPath("DISKLORE.JNL"), "File access denied")) << Joined(report);
}

// A journal that cannot take a change ends the store's work with the StoreError of the
// failure, and RunGuarded (the check's and the fuzz targets' guard) gets it back as a failed
// operation with the text of the fatal report; nothing is drawn where it was met, and the
// catalogue stays as it was.
TEST_F(JournalCheckTest, AFailedJournalSyncEndsInTheStoresReportThatRunGuardedCatches) {
  testing_support::FaultFileLayer layer;
  SetFileLayer(&layer);
  Open();
  layer.failOnly = {"DISKLORE.JNL"};
  layer.FailAt(testing_support::FaultFileLayer::Op::Sync, layer.syncs + 1, DosDiskFull);
  ConsoleWindow(1, 1, ScreenCols, ScreenRows);
  ConsoleClrScr();
  StoreError error;
  EXPECT_FALSE(RunGuarded(error, [&] { Add("Lost", "LOST.EXE", "L"); }));
  SetFileLayer(nullptr);
  EXPECT_EQ(error.code, DosDiskFull);
  EXPECT_EQ(IoStatus, DosDiskFull);
  EXPECT_EQ(StoreErrorText(error), "Disk write error");
  EXPECT_TRUE(ScreenBlank()) << ScriptedBackend::Dump();
  for (DataFile* f :
       {&Catalogue().PackageFile, &Catalogue().TextFile, &Catalogue().CategoryIndex.data,
        &Catalogue().PackageIndex.data, &Catalogue().FileIndex.data, &Catalogue().LabelIndex.data})
    if (f->file.fd >= 0) DosClose(f->file);
  for (const auto& name : CatalogueFiles) EXPECT_EQ(ReadHost(name), pristine[name]) << name;
  // The frame whose sync failed is whole on this disk: the check, like the next start,
  // takes the change (a change that failed may be in the before- or the after-state).
  CheckReport report = Check();
  EXPECT_EQ(report.result, CheckResult::Clean) << Joined(report);
  Open();
  EXPECT_EQ(EntryCount(), report.entries);
  CloseDatabase();
}

// The rebuild reads the entries with the journal's changes, writes them into the files as a
// start would, and removes the journal, whose old index pages must never meet the new indexes.
TEST_F(JournalCheckTest, RebuildPutsTheJournalsChangesIntoTheFilesFirst) {
  const JournalledAdds adds = AddThree();
  for (const auto& [name, bytes] : pristine) WriteHost(name, bytes);
  WriteHost("DISKLORE.JNL", adds.journal);
  std::filesystem::remove(HostPath("DISKLORE.DX4"));  // its images are left out
  Bytes dx3 = pristine["DISKLORE.DX3"];
  dx3[PageAt(FirstLeaf("DISKLORE.DX3"))] = 10;
  WriteHost("DISKLORE.DX3", dx3);

  ClearPageCache();
  CheckReport report = RebuildIndexes(dir_, TagFilePath());
  EXPECT_EQ(report.result, CheckResult::Clean) << Joined(report);
  EXPECT_EQ(report.entries, 71);
  EXPECT_TRUE(HasLine(report, "Rebuild: 3 changes of DISKLORE.JNL", "put into the files first"))
      << Joined(report);
  EXPECT_FALSE(std::filesystem::exists(HostPath("DISKLORE.JNL")));
  EXPECT_EQ(ReadHost("DISKLORE.DB1"), adds.files.at("DISKLORE.DB1"));
  EXPECT_EQ(ReadHost("DISKLORE.DB2"), adds.files.at("DISKLORE.DB2"));

  ClearPageCache();
  Open();
  for (uint8_t list : {uint8_t(1), uint8_t(2), uint8_t(3)})
    EXPECT_EQ(WalkWholeList(list).size(), 71u) << int(list);
  std::string category = "new words";
  IndexCursor at;
  CategorySeek(at, category);
  EXPECT_EQ(TrimRight(category), "new words");
  CloseDatabase();
}

TEST_F(CheckTest, RebuildGivesEveryLiveEntryBackToAllThreeLists) {
  // Damage of three kinds in three indexes, and a fourth index gone.
  Bytes dx2 = pristine["DISKLORE.DX2"];
  dx2[PageAt(Root("DISKLORE.DX2"))] = 47;
  WriteHost("DISKLORE.DX2", dx2);
  Bytes dx3 = pristine["DISKLORE.DX3"];
  dx3[PageAt(FirstLeaf("DISKLORE.DX3"))] = 10;
  WriteHost("DISKLORE.DX3", dx3);
  WriteHost("DISKLORE.DX4", Bytes(5, 0));
  std::filesystem::remove(HostPath("DISKLORE.DX1"));

  ClearPageCache();
  CheckReport report = RebuildIndexes(dir_, TagFilePath());
  EXPECT_EQ(report.result, CheckResult::Clean) << Joined(report);
  EXPECT_EQ(report.entries, 68);
  // The old files are kept whole beside the new ones; DB1 and DB2 are untouched.
  EXPECT_EQ(ReadHost("DISKLORE.DX2.bak"), dx2);
  EXPECT_EQ(ReadHost("DISKLORE.DX3.bak"), dx3);
  EXPECT_FALSE(std::filesystem::exists(HostPath("DISKLORE.DX1.bak")));
  EXPECT_FALSE(std::filesystem::exists(HostPath("DISKLORE.NX2")));
  EXPECT_EQ(ReadHost("DISKLORE.DB1"), pristine["DISKLORE.DB1"]);
  EXPECT_EQ(ReadHost("DISKLORE.DB2"), pristine["DISKLORE.DB2"]);

  ClearPageCache();
  Open();
  const std::set<int32_t> live(numbers.begin(), numbers.end());
  for (uint8_t list : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
    SCOPED_TRACE(int(list));
    std::vector<int32_t> walked = WalkWholeList(list);
    EXPECT_EQ(walked.size(), live.size());
    EXPECT_EQ(std::set<int32_t>(walked.begin(), walked.end()), live);
  }
  EXPECT_EQ(EntryCount(), 68);
  std::string category = "demo";
  IndexCursor at;
  CategorySeek(at, category);
  EXPECT_EQ(TrimRight(category), "demo");
  // A rebuilt catalogue takes changes as before.
  int32_t r = Add("After rebuild", "NEW.EXE", "L");
  PackageRecord e;
  e = ReadEntryRecord(r, true);
  EXPECT_EQ(TrimRight(e.FileName), "NEW.EXE");
  CloseDatabase();
  ClearPageCache();
  EXPECT_EQ(CheckCatalogue().result, CheckResult::Clean);
}

TEST_F(CheckTest, RebuildRefusesWhenTheEntriesCannotBeKnown) {
  Bytes db1 = pristine["DISKLORE.DB1"];
  PutI32(db1.data(), 0, 4000);  // the free chain leaves the file
  WriteHost("DISKLORE.DB1", db1);
  ClearPageCache();
  CheckReport report = RebuildIndexes(dir_, TagFilePath());
  EXPECT_EQ(report.result, CheckResult::Unusable);
  EXPECT_TRUE(HasLine(report, "Rebuild: not done", "nothing was changed")) << Joined(report);
  for (const auto& name : CatalogueFiles) {
    if (name != "DISKLORE.DB1") {
      EXPECT_EQ(ReadHost(name), pristine[name]) << name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(HostPath("DISKLORE.DX2.bak")));
}

}  // namespace
}  // namespace disklore
