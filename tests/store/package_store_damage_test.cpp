// A damaged or incomplete catalogue ends the program with a report naming the file, never
// with a crash or a corrupted file.
#include <filesystem>

#include "data/tag_list.h"
#include "package_store_fixture.h"

namespace disklore {
namespace {

using testing::CatalogueTest;

// Offsets inside the files as they lie on disk.
std::size_t PackageOffset(int32_t r, std::size_t field) { return std::size_t(r) * 229 + field; }
// A text record is a length byte and 50 characters, the next link at 51 and the owner at 55, 59
// bytes in all. TextOffset(3, 51) is 3 * 59 + 51 = 228.
std::size_t TextOffset(int32_t piece, std::size_t field) { return std::size_t(piece) * 59 + field; }

TEST_F(CatalogueTest, AMissingCatalogueFileIsTheFatalFileErrorNamingIt) {
  for (const char* name : {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2",
                           "DISKLORE.DX3", "DISKLORE.DX4"}) {
    SCOPED_TRACE(name);
    // The catalogue is built anew for each name, so exactly one file is missing in each pass.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(dir_, message)) << message;
    std::filesystem::remove(HostPath(name));
    ClearPageCache();
    // The screen is emptied so that the line looked for below cannot be left over from the
    // previous name.
    ConsoleWindow(1, 1, ScreenCols, ScreenRows);
    ConsoleClrScr();
    // Stays -1 if the open returns without ending the program, which then fails the check for 1.
    int code = -1;
    try {
      RunWithFatalScreens([] {
        int32_t current = 0;
        OpenDatabase(current, TagListCompanion());
      });
    } catch (const ProgramEnded& ended) {
      code = ended.code;
    }
    EXPECT_EQ(code, 1);
    // 2 is the DOS code for a file not found.
    EXPECT_EQ(IoStatus, 2);
    EXPECT_TRUE(ScreenHasLine(std::string("      Can not open or find file: ") + name))
        << ScriptedBackend::Dump();
  }
}

// An entry with a three-piece Description, the catalogue closed so the files can be edited.
class DamagedText : public CatalogueTest {
 protected:
  // Each line is stored with a closing return, so the text is 61 + 61 = 122 characters, cut from
  // the end into pieces of 22, 50 and 50. The file is read into db2 after the close, and the tests
  // damage that image rather than the open file.
  void SetUp() override {
    CatalogueTest::SetUp();
    Open();
    entry = Add(FormEntry("Damaged", "d.exe", "L"), {std::string(60, 'a'), std::string(60, 'b')});
    PackageRecord e;
    ReadEntry(e, entry, true, Editors.Description, Editors.Hardware);
    first = e.DescriptionLink;
    CloseDatabase();
    db2 = ReadHost("DISKLORE.DB2");
  }
  // Writes the whole image back before opening, so a test changes db2 first and calls this
  // afterwards.
  void Reopen() {
    WriteHost("DISKLORE.DB2", db2);
    ClearPageCache();
    int32_t current = 0;
    OpenDatabase(current, TagListCompanion());
  }
  // Reads the link from the image in memory, so it also works while the catalogue is closed.
  int32_t NextOf(int32_t piece) const { return GetI32(db2.data(), TextOffset(piece, 51)); }

  int32_t entry = 0;
  int32_t first = 0;
  Bytes db2;
};

// The good chain runs first, second, third. Damaging the second piece's link means one sound link
// is followed before the bad one is met, and the code tells a loop from a reference outside the
// usable records.
TEST_F(DamagedText, ChainsThatLoopOrLeaveTheFileEndTheProgram) {
  struct Case {
    const char* what;
    int32_t newNext;  // given to the second piece; Itself = its own number
    uint16_t code;
  };
  // No other row uses this value as a link, so it cannot be mistaken for a real case such as -3.
  constexpr int32_t Itself = INT32_MIN;
  const int32_t second = NextOf(first);
  const std::vector<Case> cases = {
      {"back to itself", Itself, DamageTextLoop},      {"back to the first", first, DamageTextLoop},
      {"beyond the file", 5000, DamageTextReference},  {"the header", 0, DamageTextReference},
      {"far beyond", 0x7FFFFFFE, DamageTextReference}, {"negative", -3, DamageTextReference},
  };
  // Each case starts from this copy, so a single link is wrong at a time.
  const Bytes good = db2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db2 = good;
    PutI32(db2.data(), TextOffset(second, 51), c.newNext == Itself ? second : c.newNext);
    Reopen();
    PackageRecord e;
    EXPECT_EQ(ExpectFatal([&] { ReadEntry(e, entry, true, Editors.Description, Editors.Hardware); },
                          "Catalogue file damaged: DISKLORE.DB2"),
              c.code);
    // Removing the entry stops before anything is freed, so the free chain stays sound.
    const int32_t freeBefore = Catalogue().TextFile.FreeCount;
    ExpectFatal([&] { RemoveEntry(entry); }, "Catalogue file damaged: DISKLORE.DB2");
    EXPECT_EQ(Catalogue().TextFile.FreeCount, freeBefore);
  }
}

// The file named in the report follows the number that is wrong: a bad text link blames DB2
// although it is stored in DB1, while a bad entry number blames DB1. The Description chain is left
// whole, so the first report comes from the Hardware link.
TEST_F(DamagedText, LinksAndEntryNumbersOutsideTheirFiles) {
  Bytes db1 = ReadHost("DISKLORE.DB1");
  PutI32(db1.data(), PackageOffset(entry, 217), 777);  // Hardware link beyond DB2
  WriteHost("DISKLORE.DB1", db1);
  Reopen();
  PackageRecord e;
  EXPECT_EQ(ExpectFatal([&] { ReadEntry(e, entry, true, Editors.Description, Editors.Hardware); },
                        "Catalogue file damaged: DISKLORE.DB2"),
            DamageTextReference);
  // The catalogue holds one entry, so record 40 lies far past the end of DB1.
  EXPECT_EQ(ExpectFatal([&] { ReadEntry(e, 40, true, Editors.Description, Editors.Hardware); },
                        "Catalogue file damaged: DISKLORE.DB1"),
            DamageEntryReference);
  EXPECT_EQ(ExpectFatal([&] { EntryTagText(-1); }, "Catalogue file damaged: DISKLORE.DB1"),
            DamageEntryReference);
}

}  // namespace
}  // namespace disklore
