// The Tag List window with its busy flag, and what the Tag file gives back when it was cut
// short in the middle of an entry.
#include <fstream>

#include "common/byte_buffer.h"
#include "list_fixture.h"

namespace disklore::testing {
namespace {

class TagWindow : public ListScreens {};

TEST_F(TagWindow, ShowsTheNamesOnTheirRowsWithFreeEntriesBlank) {
  const std::string longName(50, 'L');
  std::vector<int32_t> r = {Add("Alpha", "A.EXE", "D"), Add(longName, "LONGNAME.ZIP", "D"),
                            Add("Gamma", "G.COM", "D")};
  for (int32_t n : r) TagPackage(n);
  UntagPackage(r[0]);  // the others move up

  LeaveOpen(ShowTagList);
  EXPECT_EQ(Text(16, 1, 25), " List of Tagged Programs ");
  EXPECT_EQ(Ch(13, 1), 0xC9);
  EXPECT_EQ(Ch(70, 22), 0xBC);
  EXPECT_EQ(Attr(13, 1), 0x1E);
  // Inside row i is screen row i + 1; inside column 4 is screen column 17.
  EXPECT_EQ(Text(17, 2, 50), CutTo("LONGNAME.ZIP  " + longName, 50));
  EXPECT_EQ(Text(67, 2, 3), "   ");  // cut at 50 characters
  EXPECT_EQ(Attr(17, 2), 0x1F);
  EXPECT_EQ(Text(17, 3, 20), PadTo("G.COM", 12) + "  Gamma ");
  EXPECT_EQ(Text(14, 4, 56), std::string(56, ' '));
  EXPECT_TRUE(HotKeys.TagListBusy);
  EXPECT_NE(ScriptedBackend::Row(24).find("Press any key to continue"), std::string::npos);
}

TEST_F(TagWindow, TheHotKeyInsideDoesNotOpenItAgainAndTheFlagClears) {
  TagPackage(Add("Alpha", "A.EXE", "D"));
  backend.Extended(ScanAltT).Extended(ScanF5).Key(13);
  ShowTagList();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);
  EXPECT_FALSE(HotKeys.TagListBusy);

  // The hot key opens it from anywhere else.
  backend.Extended(ScanF5);
  LeaveOpen([] { ReadKeyCode(); });
  EXPECT_EQ(Text(16, 1, 25), " List of Tagged Programs ");
  CloseAll();

  // Empty: the message instead, and the flag is down again afterwards.
  TagList = {};
  backend.Key(13);
  ShowTagList();
  EXPECT_EQ(WindowStackDepth(), 0);
  EXPECT_FALSE(HotKeys.TagListBusy);
  LeaveOpen(ShowTagList);
  EXPECT_TRUE(ScreenShows("Tag List is empty"));
}

TEST_F(TagWindow, AFileCutInsideAnEntryGivesOnlyTheWholeEntries) {
  Bytes image(1100, 0);
  for (int i = 0; i < 3; ++i) {
    PutI32(image.data(), std::size_t(i) * 55, 0x01020300 + i);
    PutPString(image.data(), std::size_t(i) * 55 + 4, "tag " + std::to_string(i + 1), 50);
  }
  for (std::size_t cut : {57u, 110u + 30u}) {
    SCOPED_TRACE(cut);
    std::ofstream(HostPath("DISKLORE.TAG"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(cut));
    TagList = {};
    LoadTagList();
    const int whole = int(cut / 55);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(TagList[std::size_t(i)].RecordNumber, i <= whole ? 0x01020300 + i - 1 : 0) << i;
      EXPECT_EQ(TagList[std::size_t(i)].Name, i <= whole ? "tag " + std::to_string(i) : "") << i;
    }
  }
}

}  // namespace
}  // namespace disklore::testing
