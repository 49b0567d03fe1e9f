// The Create Search List dialog, its fill-in dialogs and the record search, driven through
// the scripted backend on a real catalogue.
#include "search/record_search.h"

#include "data/search_list.h"
#include "platform/scan_codes.h"
#include "screen/palette.h"
#include "search_fixture.h"

namespace disklore::testing {
namespace {

constexpr uint8_t Enter = 13, Esc = 27, Tab = 9;
// Keys typed ahead would stop the search (it looks for a key as it starts): the key that
// closes the result window comes a moment later.
constexpr int Later = 100;

// Screen cells of the Searching window's counters.
std::string SearchedShown() { return ScriptedBackend::Text(62, 6, 6); }
std::string SelectedShown() { return ScriptedBackend::Text(62, 8, 6); }

class RecordSearch : public SearchScreens {
 public:
  int32_t alpha = 0, big = 0, comm = 0, docs = 0;
  void AddFour() {
    // Added out of package order, so list order and record order differ.
    docs = Add({"Docs TXT Reader", "DEXE.COM", "DISK 4", {"text"}});
    comm = Add({"Comm Tool", "COMM.COM", "DISK 3", {"comms", "dos"}, {}, {"Modem, 2400 baud"}});
    alpha = Add({"Alpha Edit",
                 "EDIT.EXE",
                 "DISK 1",
                 {"editor", "dos"},
                 {"Full screen editor", "for text files"},
                 {"VGA"}});
    big = Add({"Big Game", "GAME.TXT", "DISK 2", {"games"}, {"a TXT adventure"}});
  }
};

TEST_F(RecordSearch, ThreeEntriesTwoMatchInPackageOrder) {
  int32_t zeta = Add({"Zeta Tool", "ZETA.EXE", "DISK C"});
  int32_t first = Add({"Alpha Tool", "ALPHA.EXE", "DISK A"});
  Add({"Mid Game", "MID.COM", "DISK B"});
  backend.Key('f').Keys("exe").Key(Enter).Key('Y');
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_TRUE(ScreenShows("Fill in the blank"));
  EXPECT_EQ(Text(43, 6, 19), " Records searched: ") << ScriptedBackend::Dump();
  EXPECT_EQ(SearchedShown(), "     3");
  EXPECT_EQ(SelectedShown(), "     2");
  EXPECT_TRUE(ScreenShows("   The Search List is now ON      "));
  EXPECT_TRUE(ScreenShows("  though the selected program     "));
  EXPECT_TRUE(ScreenShows("Search complete.   Press any to continue."));
  EXPECT_EQ(Listed(), (std::vector<int32_t>{first, zeta}));
  // The texts carry the key of the load option (file names).
  EXPECT_EQ(Slist.SearchList[1].Text, PadTo("ALPHA.EXE    DISK A", 50));
  EXPECT_TRUE(Slist.SearchListOn);
  EXPECT_EQ(CurrentList.ListKind, ListPackageNames);
  CloseAll();

  // Ended with a key: the dialog returns slot 1 and stands the list on it.
  ResetSearchCriteria();
  backend.Key('f').Keys("exe").Key(Enter).Key('Y').Wait(Later).Key(Enter);
  EXPECT_EQ(CreateSearchList(0), first);
  EXPECT_EQ(Slist.SearchListCurrent, 1);
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);
}

TEST_F(RecordSearch, EachItemThroughItsDialog) {
  AddFour();
  struct Case {
    const char* what;
    std::function<void(ScriptedBackend&)> keys;  // from the dialog to the question
    std::vector<int32_t RecordSearch::*> found;
  };
  using R = RecordSearch;
  const std::vector<Case> cases = {
      {"file name exe in lower case, anywhere in the name",
       [](ScriptedBackend& b) { b.Key('f').Keys("exe").Key(Enter); },
       {&R::alpha, &R::docs}},
      {"package name with a leading blank",
       [](ScriptedBackend& b) { b.Key('p').Keys(" txt").Key(Enter); },
       {&R::docs}},
      {"label", [](ScriptedBackend& b) { b.Key('l').Keys("disk 2").Key(Enter); }, {&R::big}},
      {"Description text",
       [](ScriptedBackend& b) { b.Key('d').Keys("TEXT").Key(Enter); },
       {&R::alpha}},
      {"Hardware text", [](ScriptedBackend& b) { b.Key('h').Keys("2400").Key(Enter); }, {&R::comm}},
      {"an empty category finds every entry with an empty slot",
       [](ScriptedBackend& b) { b.Key('c').Key(Enter); },
       {&R::alpha, &R::big, &R::comm, &R::docs}},
      {"both categories, the second left empty, left with Esc",
       [](ScriptedBackend& b) { b.Key('b').Keys("dos").Key(Esc); },
       {&R::alpha, &R::comm}},
      {"either category",
       [](ScriptedBackend& b) { b.Key('e').Keys("games").Key(Tab).Keys("comms").Key(Esc); },
       {&R::big, &R::comm}},
      {"an empty criterion finds nothing", [](ScriptedBackend& b) { b.Key('w').Key(Enter); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSearchCriteria();
    c.keys(backend);
    backend.Key('Y').Wait(Later).Key(Enter);
    CreateSearchList(0);
    EXPECT_TRUE(backend.ScriptDone());
    std::vector<int32_t> want;
    for (auto member : c.found) want.push_back(this->*member);
    EXPECT_EQ(Listed(), want);
    EXPECT_EQ(Slist.SearchListOn, !want.empty());
  }
}

TEST_F(RecordSearch, NothingFoundSaysSo) {
  AddFour();
  backend.Key('f').Keys("zzz").Key(Enter).Key('Y');
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_TRUE(ScreenShows("     No Programs were found       "));
  EXPECT_EQ(SearchedShown(), "     4");
  EXPECT_FALSE(Slist.SearchListOn);
  EXPECT_EQ(Text(34, 23, 13) == " Search List ", false);
}

TEST_F(RecordSearch, WhatTheDialogsAcceptAndWhatTheyReturn) {
  AddFour();
  // Esc in a one-field dialog: no question, the list as it was.
  SearchListAppend(big, "kept");
  Slist.SearchListOn = true;
  backend.Key('f').Keys("exe").Key(Esc);
  EXPECT_EQ(CreateSearchList(77), big);  // still ON: slot 1
  EXPECT_EQ(Listed(), (std::vector<int32_t>{big}));
  // Esc in the dialog with the list OFF returns the record it was given.
  Slist.SearchListOn = false;
  backend.Key(Esc);
  EXPECT_EQ(CreateSearchList(77), 77);

  // A click with the pointer on "[ OK ]" accepts the field.
  ResetSearchCriteria();
  backend.Key('f').Keys("exe").Click(28, 20);
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_TRUE(ScreenShows("Start Searching Programs ?"));
  CloseAll();
  // Esc in the two-category dialog still asks.
  backend.Key('b').Key(Esc);
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_TRUE(ScreenShows("Start Searching Programs ?"));
  EXPECT_TRUE(ScreenShows("1st Category : "));
  CloseAll();
  // No to the question: no search, and the dialog is done.
  backend.Key('f').Key(Enter).Key('N');
  CreateSearchList(0);
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(Listed(), (std::vector<int32_t>{big}));

  // The criteria and the item are kept for the next use.
  EXPECT_EQ(SearchDialog.SearchCriteria[2], "exe" + std::string(13, MiddleDot));
  EXPECT_EQ(SearchDialog.SearchItemLit, 2);
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_EQ(Text(14, 6, 17), " File Name       ");
  EXPECT_EQ(ScriptedBackend::Attr(14, 6), Palette[12]);
  EXPECT_EQ(ScriptedBackend::Attr(15, 6), Palette[13]);
  EXPECT_EQ(ScriptedBackend::Attr(14, 5), Palette[10]);
  EXPECT_EQ(ScriptedBackend::Attr(15, 5), Palette[11]);
}

TEST_F(RecordSearch, MovesThroughTheItemsByKeysAndMouse) {
  AddFour();
  struct Case {
    const char* what;
    std::function<void(ScriptedBackend&)> keys;
    uint8_t lit;
    bool dialogOpen;
  };
  const std::vector<Case> cases = {
      {"Up from the first goes to the last", [](ScriptedBackend& b) { b.Extended(ScanUp); }, 10,
       false},
      {"Down from the last comes to the first",
       [](ScriptedBackend& b) { b.Extended(ScanUp).Extended(ScanDown); }, 1, false},
      {"a click picks the row's item", [](ScriptedBackend& b) { b.Click(20, 9); }, 5, false},
      {"a second click on it opens it", [](ScriptedBackend& b) { b.Click(20, 9).Click(20, 9); }, 5,
       true},
      {"a click on the top frame does nothing", [](ScriptedBackend& b) { b.Click(20, 4); }, 1,
       false},
      {"a letter of no item does nothing", [](ScriptedBackend& b) { b.Key('z'); }, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchDialog.SearchItemLit = 1;
    c.keys(backend);
    LeaveOpen([] { CreateSearchList(0); });
    EXPECT_EQ(SearchDialog.SearchItemLit, c.lit);
    EXPECT_EQ(ScreenShows("Fill in the blank"), c.dialogOpen);
    CloseAll();
  }
  // A click outside the window leaves it.
  backend.Click(60, 12);
  EXPECT_EQ(CreateSearchList(5), 5);
  EXPECT_TRUE(backend.ScriptDone());
}

TEST_F(RecordSearch, AFullSearchListStopsTheSearchWhereTheWalkWould) {
  // Package order: A1 B2 C3 D4 E5; all but B2 match.
  std::vector<int32_t> r;
  for (const char* name : {"E5", "C3", "B2", "A1", "D4"})
    r.push_back(Add({name, name == std::string("B2") ? "B.COM" : "X.EXE", "DISK"}));
  Slist.SearchListCapacity = 2;
  ClearSearchList();
  backend.Key('f').Keys("exe").Key(Enter).Key('Y');
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_TRUE(ScreenShows("Search List is full"));
  CloseAll();
  ResetSearchCriteria();
  backend.Key('f').Keys("exe").Key(Enter).Key('Y').Wait(Later).Key(Enter);  // the message
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_EQ(Listed(), (std::vector<int32_t>{r[3], r[1]}));  // A1, C3
  EXPECT_EQ(SearchedShown(), "     3");
  EXPECT_EQ(SelectedShown(), "     2");
  EXPECT_TRUE(Slist.SearchListOn);
}

TEST_F(RecordSearch, AKeyDuringTheSearchAsksAndNoStopsIt) {
  // Enough entries for the search to look for a key a few times on its way.
  constexpr int Total = 700;
  for (int i = 0; i < Total; ++i) {
    std::string n = std::to_string(1000 + i);
    Add({"P" + n, "F" + n + ".EXE", "DISK"});
  }
  // The key comes once the search is under way; No ends it with what it found so far.
  backend.Key('f').Keys("exe").Key(Enter).Key('Y').Wait(5).Key(Esc);
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_TRUE(ScreenShows("A key has been pressed,  continue ?"));
  CloseAll();
  ResetSearchCriteria();
  backend.Key('f').Keys("exe").Key(Enter).Key('Y').Wait(5).Key(Esc).Key('N');
  LeaveOpen([] { CreateSearchList(0); });
  const int found = Slist.SearchListCount;
  EXPECT_GT(found, 0);
  EXPECT_LT(found, Total);
  EXPECT_EQ(SearchedShown(), NumberText(found, 6));
  EXPECT_TRUE(Slist.SearchListOn);
  // What was found so far is in package order.
  for (int i = 2; i <= found; ++i)
    EXPECT_LT(ReadEntryRecord(Slist.SearchList[i - 1].RecordNumber, true).PackageName,
              ReadEntryRecord(Slist.SearchList[i].RecordNumber, true).PackageName);
  CloseAll();

  // Yes goes on to the end.
  ResetSearchCriteria();
  backend.Key('f').Keys("exe").Key(Enter).Key('Y').Wait(5).Key(Esc).Key('Y');
  LeaveOpen([] { CreateSearchList(0); });
  EXPECT_EQ(SearchedShown(), NumberText(Total, 6));
  EXPECT_EQ(Slist.SearchListCount, Total);
}

TEST_F(RecordSearch, AnEmptyCatalogueIsRefusedByTheMenuCommand) {
  LeaveOpen([] { SearchByCommand(); });
  EXPECT_TRUE(ScreenShows("database is empty"));
  EXPECT_FALSE(ScreenShows("Create Search List"));
}

}  // namespace
}  // namespace disklore::testing
