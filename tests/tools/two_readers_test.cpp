// A catalogue read in two halves (InTwoHalves) inside ReadCommitted, in this process: what two
// threads read over their own read-only opens is what one reader reads, and damage that
// either half meets is the store's report.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../../tools/tool_catalogue.h"
#include "../store/package_store_fixture.h"
#include "store/journal.h"
#include "store/package_store.h"

namespace disklore::testing {
namespace {

constexpr int Entries = 6000;  // DB1 records in two read blocks, DB2 pieces in many

class TwoReaders : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    Open();
    BeginChangeGroup();
    for (int i = 0; i < Entries; ++i) {
      const std::string n = std::to_string(i);
      records_.push_back(Add(FormEntry("Package " + n, "F" + n + ".ZIP", "DISK " + n),
                             {"Description of " + n, "", "second line " + n}));
    }
    EndChangeGroup();
    CloseDatabase();
  }
  void TearDown() override {
    unsetenv("DISKLORE_TOOLS_SHARE_FROM");
    CatalogueTest::TearDown();
  }

  // Every entry's file name and Description from record `from` up to `to`, in record order.
  static std::string Part(int32_t from, int32_t to) {
    std::string rows;
    tools::EachEntry(
        [&](int32_t r, const uint8_t* bytes) {
          const PackageRecord entry = tools::DecodeEntry(bytes);
          rows += std::to_string(r) + " " + entry.FileName + " " +
                  tools::TextOfEntry(entry.DescriptionLink) + "\n";
        },
        from, to);
    return rows;
  }

  // The rows the halves gave, joined, and how many halves there were; false with the message
  // when the read failed.
  bool ReadInHalves(std::string& rows, std::size_t& halves, std::string& message) {
    bool opened = false;
    rows.clear();
    return tools::ReadCommitted(
        dir_,
        [&] {
          const std::vector<std::string> parts =
              tools::InTwoHalves(RecordCount(Catalogue().PackageFile), Part);
          halves = parts.size();
          rows.clear();
          for (const std::string& p : parts) rows += p;
        },
        opened, message);
  }

  std::vector<int32_t> records_;
};

TEST_F(TwoReaders, TwoThreadsReadTheRowsOneReaderReads) {
  std::string one, two, message;
  std::size_t halves = 0;
  ASSERT_TRUE(ReadInHalves(one, halves, message)) << message;
  EXPECT_EQ(halves, 1u);
  setenv("DISKLORE_TOOLS_SHARE_FROM", "2", 1);
  ASSERT_TRUE(ReadInHalves(two, halves, message)) << message;
  EXPECT_EQ(halves, 2u);
  EXPECT_EQ(two, one);
  // Every entry once, in record order, with its text.
  const std::string last = std::to_string(Entries - 1);
  EXPECT_NE(one.find(std::to_string(records_.back()) + " F" + last + ".ZIP Description of " + last +
                     "\n\nsecond line " + last + "\n"),
            std::string::npos);
  EXPECT_EQ(std::count(one.begin(), one.end(), 'Z'), Entries);
}

// A Description link that leaves DB2, in the first half and in the second: either reader's
// damage ends as the store's report, and the catalogue once sound reads again.
TEST_F(TwoReaders, DamageInEitherHalfIsTheStoresReport) {
  setenv("DISKLORE_TOOLS_SHARE_FROM", "2", 1);
  for (const int32_t r : {records_[10], records_[Entries - 10]}) {
    SCOPED_TRACE(r);
    Open();
    PackageRecord record = ReadEntryRecord(r, true);
    const int32_t sound = record.DescriptionLink;
    std::vector<uint8_t> bytes(PackageRecordSize);
    ReadRecord(Catalogue().PackageFile, r, bytes.data());
    PutI32(bytes.data(), DescriptionLinkOffset, 0x10000000);
    WriteRecord(Catalogue().PackageFile, r, bytes.data());
    CommitChange();
    CloseDatabase();

    std::string rows, message;
    std::size_t halves = 0;
    EXPECT_FALSE(ReadInHalves(rows, halves, message));
    EXPECT_NE(message.find("Catalogue file damaged: DISKLORE.DB2"), std::string::npos) << message;

    Open();
    ReadRecord(Catalogue().PackageFile, r, bytes.data());
    PutI32(bytes.data(), DescriptionLinkOffset, sound);
    WriteRecord(Catalogue().PackageFile, r, bytes.data());
    CommitChange();
    CloseDatabase();
    EXPECT_TRUE(ReadInHalves(rows, halves, message)) << message;
  }
}

}  // namespace
}  // namespace disklore::testing
