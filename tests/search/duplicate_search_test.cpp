// The duplicate file search over the file-name list.
#include "search/duplicate_search.h"

#include "screen/current_list.h"
#include "search_fixture.h"

namespace disklore::testing {
namespace {

// Runs the duplicate search on small catalogues and checks the counters on the screen, the
// resulting Search List and the list kinds left behind. Each case adds its entries, starts
// FindDuplicateFiles and compares the record numbers listed with those expected, in file-name
// order with the label deciding between equal names. Answers to its questions are scripted
// beforehand, and their timing matters, since a key found during the search interrupts it.
constexpr int Later = 100;  // see record_search_test.cpp: keys typed ahead stop a search

class DuplicateSearch : public SearchScreens {};

std::string SearchedShown() { return ScriptedBackend::Text(39, 6, 6); }
std::string SelectedShown() { return ScriptedBackend::Text(39, 8, 6); }

TEST_F(DuplicateSearch, EveryEntryOfARunOfEqualNamesOnce) {
  struct Case {
    const char* what;
    std::vector<NewEntry> entries;
    std::vector<int> taken;  // indexes into entries, in Search List order
    int searched;
  };
  // In the case of three equal names the labels D1, D2 and D3 belong to indexes 1, 2 and 0, which
  // gives the expected order.
  const std::vector<Case> cases = {
      {"A B B C",
       {{"P1", "A.COM", "D1"}, {"P2", "B.COM", "D1"}, {"P3", "B.COM", "D2"}, {"P4", "C.COM", "D1"}},
       {1, 2},
       4},
      {"three X.COM: the third is taken as the walk wraps",
       {{"P1", "X.COM", "D3"}, {"P2", "X.COM", "D1"}, {"P3", "X.COM", "D2"}},
       {1, 2, 0},
       3},
      {"two different names", {{"P1", "A.COM", "D1"}, {"P2", "B.COM", "D1"}}, {}, 2},
      {"the same name on two diskettes: the smaller label first",
       {{"P1", "A.COM", "ZED"}, {"P2", "A.COM", "ALPHA"}},
       {1, 0},
       2},
      {"a single entry is no duplicate of itself", {{"P1", "A.COM", "D1"}}, {}, 1},
      {"equal names at the end of the list",
       {{"P1", "A.COM", "D1"}, {"P2", "Z.COM", "D1"}, {"P3", "Z.COM", "D2"}},
       {1, 2},
       3},
  };
  bool fresh = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework sets the fixture up once per test, not per case, so the later cases renew
    // it by hand; the first uses the one already made.
    if (!fresh) {  // a new catalogue for every case
      TearDown();
      SetUp();
    }
    fresh = false;
    std::vector<int32_t> r;
    for (const NewEntry& e : c.entries) r.push_back(Add(e));
    // Both are set to package names first, so that the checks below show the search itself
    // changing them to file names.
    CurrentList.ListKind = ListPackageNames;
    Slist.LoadOption = ListPackageNames;
    LeaveOpen(FindDuplicateFiles);
    EXPECT_EQ(SearchedShown(), NumberText(c.searched, 6));
    EXPECT_EQ(SelectedShown(), NumberText(int(c.taken.size()), 6));
    std::vector<int32_t> want;
    // Turns the indexes of the case into the record numbers that Add returned.
    for (int i : c.taken) want.push_back(r[std::size_t(i)]);
    EXPECT_EQ(Listed(), want);
    EXPECT_EQ(Slist.SearchListOn, !want.empty());
    EXPECT_EQ(ScreenShows("     No items were found          "), want.empty());
    EXPECT_EQ(ScreenShows("  Use Listing/Search List feature "), !want.empty());
    EXPECT_EQ(CurrentList.ListKind, ListFileNames);
    EXPECT_EQ(Slist.LoadOption, ListFileNames);
    // The entries carry their file-name keys.
    if (!want.empty()) {
      // The Search List counts from 1, while want counts from 0: both sides mean the first entry
      // taken.
      EXPECT_EQ(Slist.SearchList[1].Text, FileKey(ReadEntryRecord(want[0], true)));
    }
    CloseAll();
  }
}

TEST_F(DuplicateSearch, StopsWhenTheSearchListIsFullAndOnNo) {
  for (const char* label : {"D1", "D2", "D3", "D4"}) Add({"P", "X.COM", label});
  // Four equal names would give four entries, so room for two makes the list fill up halfway.
  Slist.SearchListCapacity = 2;
  ClearSearchList();
  LeaveOpen(FindDuplicateFiles);
  EXPECT_TRUE(ScreenShows("Search List is full"));
  CloseAll();
  // The key comes after a delay to close the message; the search then shows its result with two
  // files searched and two taken.
  backend.Wait(Later).Key(13);
  LeaveOpen(FindDuplicateFiles);
  EXPECT_EQ(Slist.SearchListCount, 2);
  EXPECT_EQ(SearchedShown(), "     2");
  EXPECT_TRUE(Slist.SearchListOn);
  CloseAll();

  // A key at once, answered No: the search ends after its first file with what it has.
  Slist.SearchListCapacity = 100;
  ClearSearchList();
  // Esc is there as the search starts and brings up the question, N ends the search, and the
  // delayed Enter closes the result window.
  backend.Key(27).Key('N').Wait(Later).Key(13);
  FindDuplicateFiles();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(Slist.SearchListCount, 1);
  EXPECT_EQ(WindowStackDepth(), 0);
}

}  // namespace
}  // namespace disklore::testing
