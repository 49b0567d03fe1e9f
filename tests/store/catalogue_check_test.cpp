// The catalogue check: a sound catalogue is clean, each kind of damage the store names is
// found and placed in its file, nothing is written, and a rebuild gives every entry back to
// all three lists.
#include "store/catalogue_check.h"

#include <filesystem>
#include <map>
#include <set>

#include "package_store_fixture.h"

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
    ListKind = list;
    std::vector<int32_t> seen;
    int32_t r = 0;
    std::string key;
    ListStep(ListFirst, r, key);
    const int32_t first = r;
    while (r != 0 && seen.size() < 10000) {
      seen.push_back(r);
      ListStep(ListNext, r, key);
      if (r == first) break;
    }
    return seen;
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
  RemoveKey(FileIndex, ref, key);
  ASSERT_TRUE(AccessOk);
  std::string stray = PadTo("Zombie", 50);
  InsertKey(PackageIndex, 999, stray);  // a record DB1 does not have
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

TEST_F(CheckTest, AJournalWithChangesIsReported) {
  WriteHost("DISKLORE.JNL", Bytes{});
  EXPECT_FALSE(HasLine(Check(), "DISKLORE.JNL", ""));
  WriteHost("DISKLORE.JNL", Bytes(100, 7));
  CheckReport report = Check();
  EXPECT_TRUE(HasLine(report, "DISKLORE.JNL: holds 100 bytes", "not yet checkpointed"))
      << Joined(report);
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
  CheckReport report = RebuildIndexes(dir_);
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
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 68);
  std::string category = "demo";
  CategorySeek(category);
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
  CheckReport report = RebuildIndexes(dir_);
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
