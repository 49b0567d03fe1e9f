// The Search List's slots and allocation, and the Tag List with its file.
#include <filesystem>

#include "../store/package_store_fixture.h"
#include "lists/tag_commands.h"
#include "platform/memory_budget.h"

namespace disklore {
namespace {

using testing::CatalogueTest;

// ---- Search List -----------------------------------------------------------------------

class SearchListAllocation : public testing::StoreTest {};

// Free memory above a reserve of 30,000 bytes is divided into slots of 55 bytes, at most 1000 of
// them, and a result below 51 counts as no slots at all. With 100,000 bytes free, 70,000 / 55
// gives 1272, which is cut to 1000.
TEST_F(SearchListAllocation, CapacityLeavesThirtyThousandBytesAndNeedsFiftyOneSlots) {
  struct Case {
    int64_t freeBytes;
    uint16_t capacity;
    const char* debugLine;  // nullptr: no line at all
  };
  // With 30000 + 55 * 60 + 54 bytes, 3,354 / 55 rounds down to 60 slots and the 54 odd bytes stay
  // free. The memory message belongs to 30,000 bytes or less; a budget above that with too few
  // slots prints nothing, even in debug mode.
  const std::vector<Case> cases = {
      {100000, 1000, "MList Record Size: 1000   Mem Reqd: 55000"},
      {30000 + 55 * 51, 51, "MList Record Size: 51   Mem Reqd: 2805"},
      {30000 + 55 * 51 - 1, 0, nullptr},  // 50 slots would fit: none
      {32000, 0, nullptr},                // n = 36, still more than 30,000 free
      {30000 + 55 * 60 + 54, 60, "MList Record Size: 60   Mem Reqd: 3300"},
      {30000 + 55 * 60, 60, "MList Record Size: 60   Mem Reqd: 3300"},  // leaves exactly 30,000
      {30000, 0, "Not enough memory to load Search List"},
      {1000, 0, "Not enough memory to load Search List"},
  };
  Program.DebugMode = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    // The screen is cleared for each row, because a line left from the row before could satisfy
    // ScreenHasLine or break ScreenBlank.
    ConsoleWindow(1, 1, ScreenCols, ScreenRows);
    ConsoleClrScr();
    SetMemoryBudget(c.freeBytes);
    Slist.SearchListCapacity = 0;
    Slist.SearchListOn = true;
    AllocateSearchList();
    EXPECT_EQ(Slist.SearchListCapacity, c.capacity);
    EXPECT_EQ(MaxAvail(), c.freeBytes - int64_t(c.capacity) * 55);
    if (c.debugLine) {
      EXPECT_TRUE(ScreenHasLine(c.debugLine)) << ScriptedBackend::Dump();
    } else {
      EXPECT_TRUE(ScreenBlank()) << ScriptedBackend::Dump();
    }
    if (c.freeBytes <= 30000) {
      EXPECT_FALSE(Slist.SearchListOn);
    }
  }
}

TEST_F(SearchListAllocation, AppendStopsAtCapacityAndRemoveClosesTheGap) {
  SetMemoryBudget(30000 + 55 * 51);
  AllocateSearchList();
  ClearSearchList();
  ASSERT_EQ(Slist.SearchListCapacity, 51);
  // SearchListAppend returns true only while a free slot remains afterwards, so 50 of the 51 slots
  // can be filled without a message.
  for (int32_t r = 1; r <= 50; ++r) EXPECT_TRUE(SearchListAppend(r, "t" + std::to_string(r)));
  backend_.Keys("  ");  // "Search List is full" waits for a key, each time it is shown
  EXPECT_FALSE(SearchListAppend(51, "last"));   // fills the last slot: full now
  EXPECT_FALSE(SearchListAppend(52, "extra"));  // nothing more is stored
  EXPECT_EQ(Slist.SearchListCount, 51);
  EXPECT_FALSE(InSearchList(52));
  EXPECT_EQ(Slist.SearchList[51].Text, "last");

  // Record 7 twice: the later slot goes; current follows a shrinking count.
  ClearSearchList();
  // The 60 characters are cut to the 50 that a slot holds. Appending moves SearchListCurrent
  // along, here to slot 4.
  for (int32_t r : {5, 7, 9, 7}) SearchListAppend(r, std::string(60, char('a' + r)));
  EXPECT_EQ(Slist.SearchList[1].Text.size(), 50u);
  EXPECT_EQ(Slist.SearchListCurrent, 4);
  RemoveFromSearchList(7);
  EXPECT_EQ(Slist.SearchListCount, 3);
  EXPECT_EQ(Slist.SearchListCurrent, 3);
  // The order 5, 7, 9 proves which duplicate went: dropping slot 2 would have given 5, 9, 7.
  EXPECT_EQ(Slist.SearchList[2].RecordNumber, 7);
  EXPECT_EQ(Slist.SearchList[3].RecordNumber, 9);
  EXPECT_EQ(Slist.SearchList[4].RecordNumber, 0);
  EXPECT_EQ(Slist.SearchList[4].Text, std::string(50, ' '));
  RemoveFromSearchList(7);
  RemoveFromSearchList(42);  // not there: nothing changes
  EXPECT_EQ(Slist.SearchListCount, 2);
  EXPECT_FALSE(InSearchList(7));
  EXPECT_TRUE(InSearchList(9));
}

TEST_F(SearchListAllocation, WithoutSlotsNothingIsStoredAndWalksAreEmpty) {
  // 20,000 bytes is under the 30,000 reserve, so the capacity is 0 and the first append already
  // finds the list full.
  SetMemoryBudget(20000);
  AllocateSearchList();
  ClearSearchList();
  backend_.Keys(" ");  // for "Search List is full"
  EXPECT_FALSE(SearchListAppend(3, "x"));
  EXPECT_EQ(Slist.SearchListCount, 0);
  int32_t r = 5;
  std::string text;
  SearchListStep(ListNext, r, text);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(text, "EMPTY");
  SearchListFind("x", r, text);
  EXPECT_EQ(text, "EMPTY");
}

// ---- Tag List --------------------------------------------------------------------------

class TagListTest : public CatalogueTest {
 protected:
  // The entries go into the open database. Twenty-one are made, one more than the list can hold,
  // for the test of a full list.
  void SetUp() override {
    CatalogueTest::SetUp();
    Open();
    for (int i = 1; i <= 21; ++i)
      entries.push_back(
          Add(FormEntry("Package " + std::to_string(i), "f" + std::to_string(i) + ".exe", "L")));
  }
  // Only trailing zeros are dropped. A free slot between two tags stays in the result as 0, so
  // comparing with the expected numbers also checks that the list has no gaps.
  std::vector<int32_t> Tagged() const {
    std::vector<int32_t> out;
    for (int i = 1; i <= TagListSize; ++i) out.push_back(TagList[i].RecordNumber);
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
  }
  std::vector<int32_t> entries;
};

TEST_F(TagListTest, TaggingPacksTheListAtTheFront) {
  int32_t a = entries[0], b = entries[1], c = entries[2], d = entries[3];
  EXPECT_TRUE(TagListEmpty());
  TagPackage(a);
  TagPackage(b);
  TagPackage(c);
  EXPECT_EQ(TagList[1].Name, EntryTagText(a));
  // Untagging slot 1 moves b and c down one place, and the slot freed at the end gets record 0 and
  // a name of 50 spaces.
  UntagPackage(a);
  EXPECT_EQ(Tagged(), (std::vector<int32_t>{b, c}));
  EXPECT_EQ(TagList[3].Name, std::string(50, ' '));
  TagPackage(d);
  EXPECT_EQ(Tagged(), (std::vector<int32_t>{b, c, d}));
  EXPECT_FALSE(IsTagged(a));
  // Free slots hold record 0, yet 0 must not count as tagged.
  EXPECT_FALSE(IsTagged(0));

  // Tagging twice or untagging what is not there only beeps.
  backend_.tones.clear();
  TagPackage(b);
  UntagPackage(a);
  EXPECT_EQ(Tagged(), (std::vector<int32_t>{b, c, d}));
  EXPECT_EQ(backend_.tones, (std::vector<uint32_t>{880, 0, 880, 0}));

  // An altered package keeps its place under its new number.
  RenewTag(c, entries[10]);
  EXPECT_EQ(Tagged(), (std::vector<int32_t>{b, entries[10], d}));
  EXPECT_EQ(TagList[2].Name, EntryTagText(entries[10]));
  RenewTag(a, entries[11]);  // not tagged: nothing happens
  EXPECT_EQ(TagCount(), 3);
}

TEST_F(TagListTest, ATwentyFirstTagSaysTheListIsFull) {
  for (int i = 0; i < 20; ++i) TagPackage(entries[std::size_t(i)]);
  EXPECT_EQ(TagCount(), 20);
  // No key is scripted, so the wait throws EndOfScript and leaves the message on the screen for
  // Dump to find.
  EXPECT_THROW(TagPackage(entries[20]), EndOfScript);  // the message waits for a key
  EXPECT_NE(ScriptedBackend::Dump().find("Tag List is full"), std::string::npos);
  EXPECT_FALSE(IsTagged(entries[20]));
}

TEST_F(TagListTest, UntagAllAsksAndEmptiesTheList) {
  TagPackage(entries[0]);
  TagPackage(entries[1]);
  backend_.Keys("N");
  UntagAll();
  EXPECT_EQ(TagCount(), 2);
  backend_.Keys("Y");
  UntagAll();
  EXPECT_TRUE(TagListEmpty());
  EXPECT_EQ(TagList[1].Name, std::string(50, ' '));
  EXPECT_THROW(UntagAll(), EndOfScript);  // "Tag List is empty" waits for a key
  EXPECT_NE(ScriptedBackend::Dump().find("Tag List is empty"), std::string::npos);
}

// Each of the 20 entries takes 55 bytes: a 4-byte record number, a length byte and 50 characters
// of name. Slot 2 thus starts at 55 and slot 3 at 110, with its name at 114.
TEST_F(TagListTest, TheFileHoldsTheTwentyEntriesExactlyAsInMemory) {
  TagPackage(entries[4]);
  TagPackage(entries[6]);
  SaveTagList();
  Bytes file = ReadHost("DISKLORE.TAG");
  ASSERT_EQ(file.size(), 1100u);
  EXPECT_EQ(GetI32(file.data(), 0), entries[4]);
  EXPECT_EQ(file[4], 50);
  EXPECT_EQ(GetPString(file.data(), 4, 50), EntryTagText(entries[4]));
  EXPECT_EQ(GetI32(file.data(), 55), entries[6]);
  // An unused slot is written too, as record 0 with 50 spaces, so two tags still make 1100 bytes.
  EXPECT_EQ(GetI32(file.data(), 110), 0);
  EXPECT_EQ(GetPString(file.data(), 114, 50), std::string(50, ' '));

  TagList = {};
  LoadTagList();
  EXPECT_EQ(Tagged(), (std::vector<int32_t>{entries[4], entries[6]}));
  EXPECT_EQ(TagList[2].Name, EntryTagText(entries[6]));
}

TEST_F(TagListTest, ShortLongAndMissingFiles) {
  Bytes full(1100, 0);
  for (int i = 0; i < 20; ++i) {
    // The entry at index i lands in slot i + 1, so slot 1 reads back as record 100 with "name 0".
    PutI32(full.data(), std::size_t(i) * 55, 100 + i);
    PutPString(full.data(), std::size_t(i) * 55 + 4, "name " + std::to_string(i), 50);
  }
  struct Case {
    const char* what;
    std::size_t bytes;  // of the full image; more than 1100 appends junk
    int entriesRead;
  };
  const std::vector<Case> cases = {
      {"empty", 0, 0}, {"two entries", 110, 2}, {"exact", 1100, 20}, {"longer", 1300, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy stops at the 1100 bytes that exist; resize then adds the rest as junk, 200 bytes of
    // 0xEE in the last row.
    Bytes image(full.begin(), full.begin() + std::ptrdiff_t(std::min<std::size_t>(c.bytes, 1100)));
    image.resize(c.bytes, 0xEE);
    WriteHost("DISKLORE.TAG", image);
    TagList = {};
    LoadTagList();
    for (int i = 1; i <= 20; ++i) {
      if (i <= c.entriesRead) {
        EXPECT_EQ(TagList[i].RecordNumber, 99 + i);
        EXPECT_EQ(TagList[i].Name, "name " + std::to_string(i - 1));
      } else {
        // Slots the file does not reach keep what TagList = {} gave them, an empty name rather
        // than 50 spaces.
        EXPECT_EQ(TagList[i].RecordNumber, 0) << i;
        EXPECT_EQ(TagList[i].Name, "") << i;
      }
    }
  }

  std::filesystem::remove(HostPath("DISKLORE.TAG"));
  TagList = {};
  // A missing file differs from a short one: the slots get blank names of 50 spaces, and an empty
  // file is created on the way.
  LoadTagList();
  EXPECT_TRUE(TagListEmpty());
  EXPECT_EQ(TagList[20].Name, std::string(50, ' '));
  EXPECT_TRUE(std::filesystem::exists(HostPath("DISKLORE.TAG")));
  EXPECT_EQ(std::filesystem::file_size(HostPath("DISKLORE.TAG")), 0u);
}

TEST_F(TagListTest, TagsThatNameNoEntryAreDroppedAtOpenWithADebugLine) {
  std::vector<std::string> text;
  // The texts are taken while all the entries still exist; two of them are removed next.
  for (int i = 0; i < 9; ++i) text.push_back(EntryTagText(entries[std::size_t(i)]));
  RemoveEntry(entries[1]);
  // Removed last, and its record is the one Add takes next, so entries[1] stays free for the
  // second tag.
  RemoveEntry(entries[5]);
  // The freed record 5 is used again by an entry of another name.
  const int32_t reused = Add(FormEntry("Newcomer", "new.exe", "L"));
  ASSERT_EQ(reused, entries[5]);
  CloseDatabase();
  struct Tag {
    int32_t r;
    std::string name;
    bool kept;
  };
  // A tag survives when its record is in use and its stored name still matches that entry. The
  // third row points at entries[2] but carries the name of entries[3].
  const std::vector<Tag> tags = {
      {entries[0], text[0], true},  {entries[1], text[1], false},  // freed
      {entries[2], text[3], false},                                // holds another entry
      {entries[5], text[5], false},                                // used again
      {9999, text[8], false},                                      // beyond the file
      {-3, text[8], false},                                        // no record number
      {entries[4], text[4], true},
  };
  Bytes file(TagFileSize, 0);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    PutI32(file.data(), i * TagEntrySize, tags[i].r);
    PutPString(file.data(), i * TagEntrySize + 4, tags[i].name, TagNameWidth);
  }
  WriteHost("DISKLORE.TAG", file);
  Program.DebugMode = true;
  Open();
  Program.DebugMode = false;
  EXPECT_EQ(Tagged(), (std::vector<int32_t>{entries[0], entries[4]}));
  EXPECT_EQ(TagList[2].Name, EntryTagText(entries[4]));
  // The number in the message is the tag's place in the file, counted from 1.
  EXPECT_NE(
      ScriptedBackend::Dump().find("Tag List: tag 2 dropped, record " + std::to_string(entries[1])),
      std::string::npos)
      << ScriptedBackend::Dump();
  // The list without them reaches the file with the next change.
  Add(FormEntry("Later", "later.exe", "L"));
  CloseDatabase();
  // Loaded with the database closed, so the tags do not pass through the check made by Open and
  // the result shows what the file holds.
  TagList = {};
  LoadTagList();
  EXPECT_EQ(Tagged(), (std::vector<int32_t>{entries[0], entries[4]}));
  Open();
}

}  // namespace
}  // namespace disklore
