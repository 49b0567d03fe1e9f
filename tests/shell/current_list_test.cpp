// The list the screens walk: the catalogue list of ListKind with the screens' own walks, the
// Search List behind kind 4, the list following an added or removed entry, and no search or
// second walk moving the screens' place.
#include "screen/current_list.h"

#include "../store/package_store_fixture.h"
#include "data/search_match.h"
#include "store/entry_scan.h"

namespace disklore {
namespace {

using Records = std::vector<int32_t>;

class CurrentListTest : public testing::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    OpenCatalogue(Catalogue().CurrentRecord);
    ASSERT_EQ(IoStatus, 0);
    Slist.SearchListOn = false;
    Slist.LoadOption = ListFileNames;
    CurrentList.ListKind = ListFileNames;
    // By name Apple, Banana, Cherry; by file name Cherry, Banana, Apple; by label Banana,
    // Apple, Cherry.
    apple = Add(FormEntry("Apple", "zz.exe", "MIDDLE"));
    banana = Add(FormEntry("Banana", "yy.exe", "ALPHA"));
    cherry = Add(FormEntry("Cherry", "xx.exe", "OMEGA"));
  }
  void TearDown() override {
    CurrentList.ListKind = ListFileNames;
    CatalogueTest::TearDown();
  }
  static int32_t Step(uint8_t direction) {
    int32_t r = 0;
    std::string key;
    ListStep(direction, r, key);
    return r;
  }
  int32_t apple = 0, banana = 0, cherry = 0;
};

TEST_F(CurrentListTest, EntryCountCountsTheListItIsAskedFor) {
  SearchListAppend(apple, "x");
  for (bool on : {false, true}) {
    Slist.SearchListOn = on;
    EXPECT_EQ(EntryCount(EntrySource::Catalogue), 3);
    EXPECT_EQ(EntryCount(EntrySource::SearchList), 1);
  }
}

TEST_F(CurrentListTest, TheSearchListTakesOverWhenListKindIsFour) {
  SearchListAppend(cherry, "cherry text");
  SearchListAppend(apple, "apple text");
  SearchListAppend(cherry, "cherry again");
  Slist.SearchListOn = true;
  CurrentList.ListKind = ListSearchList;
  EXPECT_EQ(EntryCount(EntrySource::SearchList), 3);
  Records walked = {Step(ListFirst)};
  for (int i = 0; i < 4; ++i) walked.push_back(Step(ListNext));
  EXPECT_EQ(walked, (Records{cherry, apple, cherry, cherry, apple}));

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

  Slist.SearchListOn = false;
  CurrentList.ListKind = ListPackageNames;
  EXPECT_EQ((Records{Step(ListFirst), Step(ListNext)}), (Records{apple, banana}));  // the index
}

TEST_F(CurrentListTest, TheListFollowsAnEntryAddedOrRemovedAsTheFormsDo) {
  CurrentList.ListKind = ListFileNames;  // xx (cherry), yy (banana), zz (apple)
  PackageRecord date = FormEntry("Date", "xy.exe", "L");
  const int32_t between = Add(date);
  FollowEntry(between);
  EXPECT_EQ(Step(ListNext), banana);  // the list stood on xy.exe
  FollowEntry(between);
  const PackageRecord removed = ReadEntryRecord(between, true);
  RemoveEntry(between);
  PositionList(ListKey(removed, CurrentList.ListKind), between);
  EXPECT_EQ(Step(ListPrevious), cherry);  // it stood on yy.exe, the follower of the removed one
}

TEST_F(CurrentListTest, EachListKeepsItsPlaceAndASearchMovesNone) {
  CurrentList.ListKind = ListPackageNames;
  Step(ListFirst);
  ASSERT_EQ(Step(ListNext), banana);
  CurrentList.ListKind = ListLabelNames;  // banana, apple, cherry
  ASSERT_EQ(Step(ListFirst), banana);
  // A search walks the package names in a walk of its own, to the end.
  SearchRequest request;
  request.Item = SearchByPackageName;
  request.First = "zzz";
  EditorBuffer d = Editors.Description, h = Editors.Hardware;
  const PackageListSearch found = WalkPackageList(request, 10, d, h, {});
  EXPECT_EQ(found.Searched, 3);
  EXPECT_EQ(Step(ListNext), apple);  // the label list where it stood
  CurrentList.ListKind = ListPackageNames;
  EXPECT_EQ(Step(ListNext), cherry);  // and the package list where it stood before the search
}

TEST_F(CurrentListTest, TheOpenPutsEachListOnItsFirstEntry) {
  CloseCatalogue();
  OpenCatalogue(Catalogue().CurrentRecord);
  EXPECT_EQ(Catalogue().CurrentRecord, banana);  // the first in label order
  const std::vector<std::pair<uint8_t, int32_t>> seconds = {
      {ListPackageNames, banana}, {ListFileNames, banana}, {ListLabelNames, apple}};
  for (const auto& [kind, second] : seconds) {
    SCOPED_TRACE(int(kind));
    CurrentList.ListKind = kind;
    EXPECT_EQ(Step(ListNext), second);  // Next from the first entry, not from nowhere
  }
}

}  // namespace
}  // namespace disklore
