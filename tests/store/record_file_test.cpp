#include <gtest/gtest.h>

#include "btree_test_helpers.h"
#include "store/open_catalogue.h"

namespace disklore {
namespace {

using testing::StoreTest;

class RecordFileTest : public StoreTest {
 protected:
  // Header fields as they stand in the file on disk.
  struct DiskHeader {
    int32_t firstFree, freeCount, rootPage;
    uint16_t recordLength;
  };
  DiskHeader HeaderOnDisk(const std::string& name) const {
    Bytes b = ReadHost(name);
    return {GetI32(b.data(), 0), GetI32(b.data(), 4), GetI32(b.data(), 8), GetU16(b.data(), 12)};
  }
  // n records of recordLength bytes each after the header; record i filled with byte i.
  void Fill(DataFile& f, int n) {
    Bytes rec(f.RecordLength);
    for (int i = 1; i <= n; ++i) {
      std::fill(rec.begin(), rec.end(), uint8_t(i));
      ASSERT_EQ(AddRecord(f, rec.data()), i);
    }
  }
};

TEST_F(RecordFileTest, MissingFileIsReturnedToTheCallerWithoutAReport) {
  DataFile f;
  OpenDataFile(f, "NOFILE.DB1", 50);
  EXPECT_FALSE(Catalogue().AccessOk);
  EXPECT_EQ(IoStatus, 2);
  EXPECT_TRUE(ScreenBlank());
}

TEST_F(RecordFileTest, BadRecordLengthsEndTheProgram) {
  struct Case {
    uint16_t stored, requested, status;
    const char* message;  // a length the caller asks for is its fault, a stored one damage
  } cases[] = {{243, 243, 1000, "Unknown reason"},
               {13, 13, 1001, "Unknown reason"},
               {100, 50, 1003, "Catalogue file damaged: BAD.DAT"},
               {50, 100, 1003, "Catalogue file damaged: BAD.DAT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored) + " requested " +
                 std::to_string(c.requested));
    MakeEmptyFile("BAD.DAT", c.stored);
    DataFile f;
    EXPECT_EQ(ExpectFatal([&] { OpenDataFile(f, "BAD.DAT", c.requested); }, c.message), c.status);
    DosClose(f.file);
  }
}

TEST_F(RecordFileTest, AFileShorterThanItsHeaderRecordIsAShortRead) {
  // The header's fields are all there and name the right length, but record 0 is not whole:
  // the file must not be used, or its first new record would be written over the header.
  MakeEmptyFile("T.DAT", 40);
  Bytes bytes = ReadHost("T.DAT");
  bytes.resize(20);
  WriteHost("T.DAT", bytes);
  DataFile f;
  EXPECT_EQ(ExpectFatal([&] { OpenDataFile(f, "T.DAT", 40); }, "Get Database Record Error"), 100);
  DosClose(f.file);
  EXPECT_EQ(ReadHost("T.DAT"), bytes);
}

TEST_F(RecordFileTest, FreshFileHandsOutNumbersFromTheEndWithoutWriting) {
  MakeEmptyFile("T.DAT", 20);
  DataFile f;
  OpenDataFile(f, "T.DAT", 20);
  ASSERT_TRUE(Catalogue().AccessOk);
  EXPECT_EQ(RecordCount(f), 1);
  EXPECT_EQ(UsedRecordCount(f), 0);
  EXPECT_EQ(NewRecord(f), 1);
  EXPECT_EQ(NewRecord(f), 2);  // record 1 was never written
  EXPECT_EQ(ReadHost("T.DAT").size(), 20u);
  EXPECT_EQ(RecordCount(f), 3);
  EXPECT_EQ(UsedRecordCount(f), 2);

  Bytes rec(20, 0xAB);
  WriteRecord(f, 2, rec.data());
  EXPECT_EQ(ReadHost("T.DAT").size(), 60u);
  Bytes back(20);
  ReadRecord(f, 2, back.data());
  EXPECT_EQ(back, rec);
  CloseDataFile(f);
}

TEST_F(RecordFileTest, FreedRecordsAreReusedLastInFirstOut) {
  MakeEmptyFile("T.DAT", 16);
  DataFile f;
  OpenDataFile(f, "T.DAT", 16);
  Fill(f, 6);
  FreeRecord(f, 5);
  FreeRecord(f, 3);
  EXPECT_EQ(f.FreeCount, 2);
  EXPECT_EQ(f.FirstFree, 3);
  EXPECT_EQ(UsedRecordCount(f), 4);
  // The chain is kept in the freed records themselves: 3 -> 5 -> end.
  Bytes bytes = ReadHost("T.DAT");
  EXPECT_EQ(GetI32(bytes.data(), 3 * 16), 5);
  EXPECT_EQ(GetI32(bytes.data(), 5 * 16), -1);

  EXPECT_EQ(NewRecord(f), 3);
  EXPECT_EQ(f.FreeCount, 1);
  EXPECT_EQ(NewRecord(f), 5);
  EXPECT_EQ(f.FreeCount, 0);
  EXPECT_EQ(f.FirstFree, -1);
  EXPECT_EQ(NewRecord(f), 7);  // the chain is empty: the file grows
  EXPECT_EQ(RecordCount(f), 8);
  CloseDataFile(f);
}

TEST_F(RecordFileTest, HeaderReachesTheDiskOnlyAtFlushAndClose) {
  MakeEmptyFile("T.DAT", 32, /*rootPage=*/77);
  Bytes stale = ReadHost("T.DAT");
  std::fill(stale.begin() + 14, stale.end(), uint8_t(0xEE));
  WriteHost("T.DAT", stale);
  DataFile f;
  OpenDataFile(f, "T.DAT", 32);
  Fill(f, 4);
  FreeRecord(f, 2);
  // Not flushed yet: a crash now leaves the header of the last flush.
  DiskHeader before = HeaderOnDisk("T.DAT");
  EXPECT_EQ(before.firstFree, -1);
  EXPECT_EQ(before.freeCount, 0);

  FlushDataFile(f);
  DiskHeader flushed = HeaderOnDisk("T.DAT");
  EXPECT_EQ(flushed.firstFree, 2);
  EXPECT_EQ(flushed.freeCount, 1);
  EXPECT_EQ(flushed.rootPage, 77);  // a record file writes back what it read
  EXPECT_EQ(flushed.recordLength, 32);

  FreeRecord(f, 4);
  EXPECT_EQ(HeaderOnDisk("T.DAT").firstFree, 2);
  CloseDataFile(f);
  DiskHeader closed = HeaderOnDisk("T.DAT");
  EXPECT_EQ(closed.firstFree, 4);
  EXPECT_EQ(closed.freeCount, 2);

  // The header record is written whole: everything behind its fields is zero again.
  Bytes bytes = ReadHost("T.DAT");
  for (int i = 14; i < 32; ++i) EXPECT_EQ(bytes[std::size_t(i)], 0) << i;
  OpenDataFile(f, "T.DAT", 32);
  EXPECT_EQ(RecordCount(f), 5);
  EXPECT_EQ(UsedRecordCount(f), 2);
  EXPECT_EQ(NewRecord(f), 4);
  EXPECT_EQ(NewRecord(f), 2);
  CloseDataFile(f);
}

TEST_F(RecordFileTest, ReadingAtTheEndOfTheFileEndsTheProgram) {
  MakeEmptyFile("T.DAT", 30);
  DataFile f;
  OpenDataFile(f, "T.DAT", 30);
  Fill(f, 2);
  Bytes rec(30);
  EXPECT_EQ(
      ExpectFatal([&] { ReadRecord(f, RecordCount(f), rec.data()); }, "Get Database Record Error"),
      100);
}

TEST_F(RecordFileTest, DamagedFreeChainEndsTheProgramNamingTheFile) {
  // A free chain that points at the header or beyond the file must not hand out a record;
  // a header that names one is already reported when the file is opened.
  for (int32_t firstFree : {0, 9, -7}) {
    SCOPED_TRACE("FirstFree " + std::to_string(firstFree));
    MakeEmptyFile("DISKLORE.DB2", 20);
    Bytes bytes = ReadHost("DISKLORE.DB2");
    bytes.resize(60, 0);
    PutI32(bytes.data(), 0, firstFree);
    PutI32(bytes.data(), 4, 1);
    WriteHost("DISKLORE.DB2", bytes);
    DataFile f;
    EXPECT_EQ(ExpectFatal(
                  [&] {
                    OpenDataFile(f, "C:\\DISKLORE.DB2", 20);
                    NewRecord(f);
                  },
                  "Catalogue file damaged: DISKLORE.DB2"),
              DamageFreeChain);
    DosClose(f.file);
  }
}

TEST_F(RecordFileTest, InitialisationNeedsMemoryForThePageCache) {
  SetMemoryBudget(RecordLayerBytes);
  InitRecordLayer();
  EXPECT_EQ(StoreWide.StartMemory, 68248);
  EXPECT_EQ(MemAvail(), 0);

  SetMemoryBudget(RecordLayerBytes - 1);
  EXPECT_EQ(ExpectFatal([] { InitRecordLayer(); }, "Not enough memory for page stack"), 1005);
  EXPECT_EQ(MemAvail(), 68247);  // nothing booked
}

}  // namespace
}  // namespace disklore
