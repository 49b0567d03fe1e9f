// The start's quick look at a catalogue: a sound one gives no findings, and each kind of
// mismatch it looks for is found and named, while the catalogue still opens.
#include "store/open_checks.h"

#include <functional>

#include "package_store_fixture.h"

namespace disklore {
namespace {

// Damages a closed catalogue in one way at a time and compares what the next open reports with the
// expected finding. SetUp adds the entries and closes the files, so a damage step may edit them
// through the record and index calls or as raw bytes. Reopened then opens the catalogue, takes the
// findings and closes it again. Each step must leave the catalogue closed, because Reopened opens
// it itself.
class OpenChecksTest : public testing::CatalogueTest {
 protected:
  // Five entries, the catalogue closed; record numbers in records_.
  void SetUp() override {
    CatalogueTest::SetUp();
    Open();
    for (int i = 0; i < 5; ++i)
      records_.push_back(Add("Package " + std::to_string(i), "F" + std::to_string(i) + ".EXE",
                             "DISK 1", {"tools"}));
    CloseDatabase();
  }
  // The findings kept by the open must equal those of a second run on the open catalogue. EXPECT
  // rather than ASSERT lets a mismatch still reach CloseDatabase.
  std::vector<std::string> Reopened() {
    ClearPageCache();
    Open();
    std::vector<std::string> found = Catalogue().CatalogueDoubts;
    EXPECT_EQ(found, QuickCatalogueFindings());
    CloseDatabase();
    return found;
  }
  std::vector<int32_t> records_;
};

TEST_F(OpenChecksTest, EachMismatchIsNamedAndTheCatalogueStillOpens) {
  EXPECT_EQ(Reopened(), std::vector<std::string>{});
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> found;
  } cases[] = {
      {"one key missing from DX3",
       [&] {
         Open();
         // The reported count leaves out the two marker keys: 5 entries and 2 markers make 7 keys,
         // and one removal gives "4 keys for 5 entries".
         for (auto [key, ref] : Keys(Catalogue().FileIndex))
           if (ref == records_[2]) RemoveKey(Catalogue().FileIndex, ref, key);
         ASSERT_TRUE(Catalogue().AccessOk);
         CloseDatabase();
       },
       {"DISKLORE.DX3: 4 keys for 5 entries"}},
      {"a key too many in DX2",
       [&] {
         Open();
         std::string key = PadTo("Stray", PackageNameWidth);
         InsertKey(Catalogue().PackageIndex, records_[0], key);
         CloseDatabase();
       },
       {"DISKLORE.DX2: 6 keys for 5 entries"}},
      {"DB2 with part of a record behind its last",
       [&] {
         Bytes db2 = ReadHost("DISKLORE.DB2");
         // A text record is 59 bytes, so 10 more cannot complete another one.
         db2.resize(db2.size() + 10);
         WriteHost("DISKLORE.DB2", db2);
       },
       {"DISKLORE.DB2: its length is not a whole number of records"}},
      {"the first free record of DB1 leading on though it is the only one",
       [&] {
         Open();
         RemoveEntry(records_[4]);
         CloseDatabase();
         Bytes db1 = ReadHost("DISKLORE.DB1");
         // The header's first four bytes give the first free record, here the one just removed.
         const int32_t first = GetI32(db1.data(), 0);
         // A free record begins with the number of the next free one. Record 2 holds an entry, so
         // the chain now leads out of the free records.
         PutI32(db1.data(), std::size_t(first) * PackageRecordSize, 2);
         WriteHost("DISKLORE.DB1", db1);
       },
       {"DISKLORE.DB1: its free chain does not go on as its header says"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taking the fixture down and setting it up by hand keeps one case's damage out of the next.
    TearDown();
    SetUp();
    c.damage();
    EXPECT_EQ(Reopened(), c.found);
  }
}

}  // namespace
}  // namespace disklore
