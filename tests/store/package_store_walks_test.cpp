// Walking the catalogue's lists: circular steps over the three indexes, positioning by key
// and record number, prefix seeks, the Search List taking over, and the category index.
#include "package_store_fixture.h"

namespace disklore {
namespace {

using testing::CatalogueTest;
using Records = std::vector<int32_t>;

class WalkTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    Open();
    // By name Apple, Banana, Cherry; by file name Cherry, Banana, Apple; by label Banana,
    // Apple, Cherry.
    apple = Add(FormEntry("Apple", "zz.exe", "MIDDLE"));
    banana = Add(FormEntry("Banana", "yy.exe", "ALPHA"));
    cherry = Add(FormEntry("Cherry", "xx.exe", "OMEGA"));
  }
  int32_t apple = 0, banana = 0, cherry = 0;
};

TEST_F(WalkTest, EachListWalksInItsOwnOrderAndWrapsAtBothEnds) {
  struct Case {
    uint8_t kind;
    Records forward;
  };
  const std::vector<Case> cases = {
      {1, {apple, banana, cherry}},
      {2, {cherry, banana, apple}},
      {3, {banana, apple, cherry}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    ListKind = c.kind;
    Records twice = c.forward;
    twice.insert(twice.end(), c.forward.begin(), c.forward.end());
    twice.push_back(c.forward[0]);
    EXPECT_EQ(WalkList(7), twice);  // Next after the last is the first again
    Records back = {c.forward[0], c.forward[2], c.forward[1], c.forward[0], c.forward[2]};
    EXPECT_EQ(WalkList(5, ListPrevious), back);  // Previous before the first is the last
  }
}

TEST_F(WalkTest, StepsReturnTheKeyOfTheList) {
  ListKind = 3;
  int32_t r = 0;
  std::string key;
  ListStep(ListFirst, r, key);
  PackageRecord e;
  ReadEntry(e, banana, true, Description, Hardware);
  EXPECT_EQ(key, LabelKey(e));
  ListKind = 1;
  ListStep(ListFirst, r, key);
  EXPECT_EQ(key, PadTo("Apple", 50));
}

TEST_F(CatalogueTest, ASingleEntryIsItsOwnNextAndPrevious) {
  Open();
  int32_t only = Add("Solo", "solo.exe", "L");
  for (uint8_t kind : {1, 2, 3}) {
    ListKind = kind;
    EXPECT_EQ(WalkList(3), (Records{only, only, only}));
    EXPECT_EQ(WalkList(3, ListPrevious), (Records{only, only, only}));
  }
}

TEST_F(CatalogueTest, EmptyCatalogueStepsGiveEmpty) {
  Open();
  for (uint8_t direction : {ListFirst, ListNext, ListPrevious}) {
    int32_t r = 99;
    std::string key;
    ListStep(direction, r, key);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(key, "EMPTY");
  }
  // After the last entry is removed the same holds again.
  int32_t r = Add("Gone", "gone.exe", "L");
  RemoveEntry(r);
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 0);
  std::string key;
  ListStep(ListNext, r, key);
  EXPECT_EQ(key, "EMPTY");
}

TEST_F(CatalogueTest, DuplicateNamesAreOrderedByRecordNumberAndAllVisited) {
  Open();
  int32_t a = Add("Same", "a.exe", "L");
  int32_t other = Add("Other", "o.exe", "L");
  int32_t b = Add("Same", "b.exe", "L");
  int32_t c = Add("Same", "c.exe", "L");
  ListKind = 1;
  EXPECT_EQ(WalkList(5), (Records{other, a, b, c, other}));

  // Positioning among duplicates finds the one with the record number.
  PositionList(PadTo("Same", 50), b);
  int32_t r = 0;
  std::string key;
  ListStep(ListNext, r, key);
  EXPECT_EQ(r, c);
  PositionList(PadTo("Same", 50), c);
  ListStep(ListNext, r, key);
  EXPECT_EQ(r, other);  // wrapped
  PositionList(PadTo("Same", 50), a);
  ListStep(ListPrevious, r, key);
  EXPECT_EQ(r, other);
}

TEST_F(CatalogueTest, KeysBehindHighMarkerAreNeverReachedByAWalk) {
  Open();
  int32_t plain = Add("Zebra", "z.exe", "L");
  int32_t accented = Add(FormEntry(std::string(1, char(0x90)) + "cole", "e.exe", "L"));
  int32_t first = Add("Aardvark", "a.exe", "L");
  ListKind = 1;
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 3);
  EXPECT_EQ(WalkList(4), (Records{first, plain, first, plain}));
  EXPECT_EQ(WalkList(3, ListPrevious), (Records{first, plain, first}));
  // A prefix beyond every reachable key wraps to the first entry.
  int32_t r = 0;
  std::string key;
  PositionPrefix(std::string(1, char(0x90)), r, key);
  EXPECT_EQ(r, first);
  // Positioning on the entry behind the marker leaves the list on a real entry.
  PositionList(PadTo(std::string(1, char(0x90)) + "cole", 50), accented);
  ListStep(ListNext, r, key);
  EXPECT_NE(r, accented);
}

TEST_F(WalkTest, PrefixSeeksFindTheFirstKeyNotBelowAndWrap) {
  ListKind = 1;
  enum Which { Apple, Banana, Cherry };
  const int32_t records[] = {apple, banana, cherry};
  struct Case {
    std::string prefix;
    Which expected;
  };
  const std::vector<Case> cases = {
      {"B", Banana}, {"Ba", Banana}, {"Bz", Cherry}, {"", Apple}, {"Zz", Apple}, {"a", Apple},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    int32_t r = -1;
    std::string key;
    PositionPrefix(c.prefix, r, key);
    EXPECT_EQ(r, records[c.expected]);
    // The walk goes on from there.
    int32_t next = 0;
    ListStep(ListNext, next, key);
    EXPECT_NE(next, r);
  }
}

TEST_F(WalkTest, AddAndRemoveLeaveTheCurrentListOnTheEntry) {
  ListKind = 2;  // file names: xx (cherry), yy (banana), zz (apple)
  int32_t between = Add(FormEntry("Date", "xy.exe", "L"));
  int32_t r = 0;
  std::string key;
  ListStep(ListNext, r, key);
  EXPECT_EQ(r, banana);  // the list stood on xy.exe
  RemoveEntry(between);
  ListStep(ListPrevious, r, key);
  EXPECT_EQ(r, cherry);  // it stood on yy.exe, the follower of the removed entry
}

TEST_F(WalkTest, EntryCountCountsTheListItIsAskedFor) {
  SearchListAppend(apple, "x");
  for (bool on : {false, true}) {
    SearchListOn = on;
    EXPECT_EQ(EntryCount(EntrySource::Catalogue), 3);
    EXPECT_EQ(EntryCount(EntrySource::SearchList), 1);
  }
}

TEST_F(WalkTest, TheSearchListTakesOverWhenListKindIsFour) {
  SearchListAppend(cherry, "cherry text");
  SearchListAppend(apple, "apple text");
  SearchListAppend(cherry, "cherry again");
  SearchListOn = true;
  ListKind = 4;
  EXPECT_EQ(EntryCount(EntrySource::SearchList), 3);
  EXPECT_EQ(WalkList(5), (Records{cherry, apple, cherry, cherry, apple}));
  EXPECT_EQ(WalkList(3, ListPrevious), (Records{cherry, cherry, apple}));

  int32_t r = 0;
  std::string key;
  PositionList("cherry text", cherry);
  ListStep(ListNext, r, key);
  EXPECT_EQ(key, "apple text");
  PositionList("no such text", apple);  // none: stands on the last slot
  ListStep(ListNext, r, key);
  EXPECT_EQ(key, "cherry text");

  PositionPrefix("cherry", r, key);  // the later of two matches
  EXPECT_EQ(key, "cherry again");
  PositionPrefix("Cherry", r, key);  // case counts; none matches: slot 1
  EXPECT_EQ(key, "cherry text");

  SearchListOn = false;
  ListKind = 1;
  EXPECT_EQ(WalkList(2), (Records{apple, banana}));  // the index again
}

TEST_F(CatalogueTest, CategoryWordsCanBeSoughtAndSteppedCircularly) {
  Open();
  EXPECT_TRUE(CategoryIndexEmpty());
  int32_t r = Add("One", "one.exe", "L", {"games", "Tools"});
  Add("Two", "two.exe", "L", {"games", "editors"});
  EXPECT_FALSE(CategoryIndexEmpty());

  std::string key = "ga";
  CategorySeek(key);
  EXPECT_EQ(key, PadTo("games", 16));
  EXPECT_EQ(CategoryStep(ListNext, key), PadTo("tools", 16));
  EXPECT_EQ(CategoryStep(ListNext, PadTo("tools", 16)), PadTo("editors", 16));  // wrapped
  EXPECT_EQ(CategoryStep(ListPrevious, PadTo("editors", 16)), PadTo("tools", 16));
  key = "zzz";
  CategorySeek(key);
  EXPECT_EQ(key, PadTo("editors", 16));

  // Removing every entry leaves the words for the Quick Pick.
  RemoveEntry(r);
  EXPECT_FALSE(CategoryIndexEmpty());
  key = "t";
  CategorySeek(key);
  EXPECT_EQ(key, PadTo("tools", 16));
}

}  // namespace
}  // namespace disklore
