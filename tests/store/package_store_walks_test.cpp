// Walking the catalogue's lists: circular steps over the three indexes, positioning by key
// and record number, prefix seeks, walks side by side, and the category index.
#include <functional>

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
    Walk.List = CatalogueList(c.kind);
    Records twice = c.forward;
    twice.insert(twice.end(), c.forward.begin(), c.forward.end());
    twice.push_back(c.forward[0]);
    EXPECT_EQ(WalkList(7), twice);  // Next after the last is the first again
    Records back = {c.forward[0], c.forward[2], c.forward[1], c.forward[0], c.forward[2]};
    EXPECT_EQ(WalkList(5, ListPrevious), back);  // Previous before the first is the last
  }
}

TEST_F(WalkTest, StepsReturnTheKeyOfTheList) {
  Walk.List = CatalogueList(3);
  int32_t r = 0;
  std::string key;
  ListStep(Walk, ListFirst, r, key);
  PackageRecord e;
  ReadEntry(e, banana, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(key, LabelKey(e));
  Walk.List = CatalogueList(1);
  ListStep(Walk, ListFirst, r, key);
  EXPECT_EQ(key, PadTo("Apple", 50));
}

TEST_F(CatalogueTest, ASingleEntryIsItsOwnNextAndPrevious) {
  Open();
  int32_t only = Add("Solo", "solo.exe", "L");
  for (uint8_t kind : {1, 2, 3}) {
    Walk.List = CatalogueList(kind);
    EXPECT_EQ(WalkList(3), (Records{only, only, only}));
    EXPECT_EQ(WalkList(3, ListPrevious), (Records{only, only, only}));
  }
}

TEST_F(CatalogueTest, EmptyCatalogueStepsGiveEmpty) {
  Open();
  for (uint8_t direction : {ListFirst, ListNext, ListPrevious}) {
    int32_t r = 99;
    std::string key;
    ListStep(Walk, direction, r, key);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(key, "EMPTY");
  }
  // After the last entry is removed the same holds again.
  int32_t r = Add("Gone", "gone.exe", "L");
  RemoveEntry(r);
  EXPECT_EQ(EntryCount(), 0);
  std::string key;
  ListStep(Walk, ListNext, r, key);
  EXPECT_EQ(key, "EMPTY");
}

TEST_F(CatalogueTest, DuplicateNamesAreOrderedByRecordNumberAndAllVisited) {
  Open();
  int32_t a = Add("Same", "a.exe", "L");
  int32_t other = Add("Other", "o.exe", "L");
  int32_t b = Add("Same", "b.exe", "L");
  int32_t c = Add("Same", "c.exe", "L");
  Walk.List = CatalogueList(1);
  EXPECT_EQ(WalkList(5), (Records{other, a, b, c, other}));

  // Positioning among duplicates finds the one with the record number.
  PositionList(Walk, PadTo("Same", 50), b);
  int32_t r = 0;
  std::string key;
  ListStep(Walk, ListNext, r, key);
  EXPECT_EQ(r, c);
  PositionList(Walk, PadTo("Same", 50), c);
  ListStep(Walk, ListNext, r, key);
  EXPECT_EQ(r, other);  // wrapped
  PositionList(Walk, PadTo("Same", 50), a);
  ListStep(Walk, ListPrevious, r, key);
  EXPECT_EQ(r, other);
}

TEST_F(CatalogueTest, KeysBehindHighMarkerAreNeverReachedByAWalk) {
  Open();
  int32_t plain = Add("Zebra", "z.exe", "L");
  int32_t accented = Add(FormEntry(std::string(1, char(0x90)) + "cole", "e.exe", "L"));
  int32_t first = Add("Aardvark", "a.exe", "L");
  Walk.List = CatalogueList(1);
  EXPECT_EQ(EntryCount(), 3);
  EXPECT_EQ(WalkList(4), (Records{first, plain, first, plain}));
  EXPECT_EQ(WalkList(3, ListPrevious), (Records{first, plain, first}));
  // A prefix beyond every reachable key wraps to the first entry.
  int32_t r = 0;
  std::string key;
  PositionPrefix(Walk, std::string(1, char(0x90)), r, key);
  EXPECT_EQ(r, first);
  // Positioning on the entry behind the marker leaves the list on a real entry.
  PositionList(Walk, PadTo(std::string(1, char(0x90)) + "cole", 50), accented);
  ListStep(Walk, ListNext, r, key);
  EXPECT_NE(r, accented);
}

TEST_F(WalkTest, PrefixSeeksFindTheFirstKeyNotBelowAndWrap) {
  Walk.List = CatalogueList(1);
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
    PositionPrefix(Walk, c.prefix, r, key);
    EXPECT_EQ(r, records[c.expected]);
    // The walk goes on from there.
    int32_t next = 0;
    ListStep(Walk, ListNext, next, key);
    EXPECT_NE(next, r);
  }
}

TEST_F(WalkTest, WalksOverOneListKeepTheirOwnPlaces) {
  // Two walks over the file names: each step moves only the walk it is given.
  ListWalk screen{CatalogueList::FileNames, {}}, search{CatalogueList::FileNames, {}};
  int32_t r = 0;
  std::string key;
  ListStep(screen, ListFirst, r, key);
  ASSERT_EQ(r, cherry);
  ListStep(search, ListFirst, r, key);
  ListStep(search, ListNext, r, key);
  ListStep(search, ListNext, r, key);
  ASSERT_EQ(r, apple);
  ListStep(screen, ListNext, r, key);
  EXPECT_EQ(r, banana);  // where the screen's walk stood, not the search's
  ListStep(search, ListPrevious, r, key);
  EXPECT_EQ(r, banana);
  PositionPrefix(search, "ZZ", r, key);
  ASSERT_EQ(r, apple);
  ListStep(screen, ListPrevious, r, key);
  EXPECT_EQ(r, cherry);
  // The same over an index at the lowest level: interleaved steps of two cursors.
  IndexCursor a, b;
  std::vector<std::pair<std::string, int32_t>> seenA, seenB;
  int32_t ref = 0;
  for (int i = 0; i < 5; ++i) {
    StepForward(Catalogue().FileIndex, a, ref, key);
    seenA.emplace_back(key, ref);
    if (i % 2 == 0) {
      StepForward(Catalogue().FileIndex, b, ref, key);
      seenB.emplace_back(key, ref);
    }
  }
  const auto keys = Keys(Catalogue().FileIndex);  // LowMarker, the three entries, HighMarker
  EXPECT_EQ(seenA, keys);
  EXPECT_EQ(seenB, (std::vector<std::pair<std::string, int32_t>>(keys.begin(), keys.begin() + 3)));
}

TEST_F(WalkTest, AChangeLeavesTheWalksOverItNowhere) {
  // A walk placed before a key went in or out does not follow a path into pages that have
  // changed: it stands nowhere, and a step starts at the first (or last) entry again.
  const std::vector<std::function<void()>> changes = {
      [&] { Add(FormEntry("Date", "xy.exe", "L")); },
      [&] { RemoveEntry(banana); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    ListWalk forward{CatalogueList::FileNames, {}}, back{CatalogueList::FileNames, {}};
    int32_t r = 0;
    std::string key;
    for (ListWalk* walk : {&forward, &back}) {
      ListStep(*walk, ListFirst, r, key);
      ListStep(*walk, ListNext, r, key);
      ASSERT_NE(r, cherry);
    }
    changes[i]();
    ListStep(forward, ListNext, r, key);
    EXPECT_EQ(r, cherry);  // Next from nowhere: the first file name
    ListStep(back, ListPrevious, r, key);
    EXPECT_EQ(r, apple);  // Previous from nowhere: the last file name
  }
}

TEST_F(CatalogueTest, CategoryWordsCanBeSoughtAndSteppedCircularly) {
  Open();
  EXPECT_TRUE(CategoryIndexEmpty());
  int32_t r = Add("One", "one.exe", "L", {"games", "Tools"});
  Add("Two", "two.exe", "L", {"games", "editors"});
  EXPECT_FALSE(CategoryIndexEmpty());

  std::string key = "ga";
  IndexCursor at;
  CategorySeek(at, key);
  EXPECT_EQ(key, PadTo("games", 16));
  EXPECT_EQ(CategoryStep(at, ListNext, key), PadTo("tools", 16));
  EXPECT_EQ(CategoryStep(at, ListNext, PadTo("tools", 16)), PadTo("editors", 16));  // wrapped
  EXPECT_EQ(CategoryStep(at, ListPrevious, PadTo("editors", 16)), PadTo("tools", 16));
  key = "zzz";
  CategorySeek(at, key);
  EXPECT_EQ(key, PadTo("editors", 16));

  // Removing every entry leaves the words for the Quick Pick.
  RemoveEntry(r);
  EXPECT_FALSE(CategoryIndexEmpty());
  key = "t";
  CategorySeek(at, key);
  EXPECT_EQ(key, PadTo("tools", 16));
}

}  // namespace
}  // namespace disklore
