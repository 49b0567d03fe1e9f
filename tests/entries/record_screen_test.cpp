// The record screen in View, Remove and Alter mode: stepping the current list, removing an
// entry that other lists hold, the last entry, and the Alter loop that keeps the entry on the
// Tag List and the Search List.
#include "../support/fault_file_layer.h"
#include "entry_fixture.h"
#include "screen/current_list.h"
#include "store/journal.h"

namespace disklore::testing {
namespace {

class RecordScreen_ : public EntryScreens {
 protected:
  std::vector<int32_t> r;
  // Alpha, Beta, Gamma: the same order in all three lists. The list stands on the first.
  void AddThree() {
    r = {Add("Alpha", "A.EXE", "D1"), Add("Beta", "B.EXE", "D2"), Add("Gamma", "G.EXE", "D3")};
    StandOn(r[0]);
  }
  static void StandOn(int32_t n) {
    PositionList(ListKey(ReadEntryRecord(n, true), CurrentList.ListKind), n);
  }
  static std::string Shown() { return TrimRight(Text(19, 6, 50)); }
  static void PutOnSearchList(int32_t n) {
    SearchListAppend(n, ListKey(ReadEntryRecord(n, true), ListSearchList));
  }
};

TEST_F(RecordScreen_, ViewStepsForwardAndBackwardRoundTheList) {
  const int32_t only = Add("Alpha", "A.EXE", "D1");
  StandOn(only);
  bool chosen = false, finished = false;
  backend.Extended(ScanDown);
  LeaveOpen([&] { RecordScreen(only, ViewMode, chosen, finished); });
  EXPECT_EQ(Shown(), "Alpha");
  EXPECT_EQ(Attr(13, 2), Palette[PalLitLabel]);  // Down pressed Forward and lit it
  EXPECT_NE(ScriptedBackend::Row(1).find(" View Complete Record "), std::string::npos);
  while (WindowStackDepth() > 0) PopScreen();

  r = {only, Add("Beta", "B.EXE", "D2"), Add("Gamma", "G.EXE", "D3")};
  struct Step {
    std::function<void(ScriptedBackend&)> keys;
    std::string shown;
  };
  const std::vector<Step> steps = {
      {[](ScriptedBackend& b) { b.Key('f'); }, "Beta"},
      {[](ScriptedBackend& b) { b.Key('f').Extended(ScanPgDn); }, "Gamma"},
      {[](ScriptedBackend& b) { b.Key('f').Key('f').Key('f'); }, "Alpha"},
      {[](ScriptedBackend& b) { b.Extended(ScanUp); }, "Gamma"},
      {[](ScriptedBackend& b) { b.Key('b').Key('b'); }, "Beta"},
  };
  for (const Step& s : steps) {
    StandOn(r[0]);
    s.keys(backend);
    LeaveOpen([&] { RecordScreen(r[0], ViewMode, chosen, finished); });
    EXPECT_EQ(Shown(), s.shown);
    while (WindowStackDepth() > 0) PopScreen();
  }
  EXPECT_FALSE(chosen);
  EXPECT_FALSE(finished);
}

TEST_F(RecordScreen_, ViewTagsAndUntagsWithTheMarkBesideTheFields) {
  AddThree();
  Catalogue().CurrentRecord = r[1];
  backend.Key('t');
  LeaveOpen(RunViewEntries);
  EXPECT_TRUE(IsTagged(r[1]));
  EXPECT_EQ(Text(71, 4, 9), " -Tagged-");
  EXPECT_EQ(Attr(71, 4), Palette[PalTagMark]);
  while (WindowStackDepth() > 0) PopScreen();
  backend.Key('u').Key(Esc);
  RunViewEntries();
  EXPECT_FALSE(IsTagged(r[1]));
  EXPECT_EQ(Catalogue().CurrentRecord, r[1]);
  EXPECT_EQ(WindowStackDepth(), 0);
}

// A drive with no room for the journal's record of the change: the Remove says so and
// changes nothing, the tag and the Search List slot included.
TEST_F(RecordScreen_, ARemoveThatCannotGetItsSpaceChangesNothing) {
  AddThree();
  CloseDatabase();
  testing_support::FaultFileLayer layer;
  SetFileLayer(&layer);
  StoreWide.JournalSettings.growthBytes =
      4096;  // a journal with room for no more than a small change
  OpenCatalogue(Catalogue().CurrentRecord);
  TagPackage(r[1]);
  PutOnSearchList(r[1]);
  StandOn(r[1]);
  Catalogue().CurrentRecord = r[1];
  layer.FillDiskAt(layer.writes + 1);
  backend.Key('r').Key('y');
  LeaveOpen(RunRemoveEntries);
  EXPECT_TRUE(ScreenShows("Insufficient disk space")) << ScriptedBackend::Dump();
  EXPECT_TRUE(layer.Failed());
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 3);
  EXPECT_TRUE(IsTagged(r[1]));
  EXPECT_TRUE(InSearchList(r[1]));
  EXPECT_EQ(ReadEntryRecord(r[1], true).PackageName, PadTo("Beta", PackageNameWidth));
  while (WindowStackDepth() > 0) PopScreen();
  layer.Reset();
  CloseDatabase();
  StoreWide.JournalSettings = JournalTuning{};
  SetFileLayer(nullptr);
  OpenCatalogue(Catalogue().CurrentRecord);
}

TEST_F(RecordScreen_, RemovingATaggedEntryOnTheSearchListTakesItOffBothFirst) {
  AddThree();
  TagPackage(r[0]);
  TagPackage(r[1]);
  for (int32_t n : r) PutOnSearchList(n);
  StandOn(r[1]);
  Catalogue().CurrentRecord = r[1];
  backend.Key('r').Key('y');
  LeaveOpen(RunRemoveEntries);
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 2);
  EXPECT_FALSE(IsTagged(r[1]));
  EXPECT_EQ(TagList[1].RecordNumber, r[0]);
  EXPECT_FALSE(InSearchList(r[1]));
  EXPECT_EQ(Slist.SearchListCount, 2);
  EXPECT_EQ(Slist.SearchList[2].RecordNumber, r[2]);
  // The entry before it is on show now.
  EXPECT_EQ(Shown(), "Alpha");
  EXPECT_EQ(Walk(ListPackageNames), (std::vector<int32_t>{r[0], r[2]}));
  while (WindowStackDepth() > 0) PopScreen();

  // No to the question changes nothing; T is no button of this screen.
  backend.Key('t').Key('r').Key('n').Key(Esc);
  RunRemoveEntries();
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 2);
  EXPECT_TRUE(backend.ScriptDone());
}

TEST_F(RecordScreen_, WhileTheSearchListIsOnRemovalStepsToTheSlotBefore) {
  AddThree();
  for (int32_t n : r) PutOnSearchList(n);
  Slist.SearchListOn = true;
  CurrentList.ListKind = ListFileNames;
  Slist.SearchListCurrent = 3;
  Catalogue().CurrentRecord = r[2];
  backend.Key('r').Key('y');
  LeaveOpen(RunRemoveEntries);
  EXPECT_EQ(Shown(), "Beta");
  EXPECT_EQ(Slist.SearchListCount, 2);
  while (WindowStackDepth() > 0) PopScreen();
  EXPECT_EQ(CurrentList.ListKind, ListFileNames);  // the command's walk does not change the choice

  // The Search List emptied: the screen closes though the catalogue still holds entries; with
  // the list switched off View starts on the first entry of the list chosen.
  Slist.SearchList[1] = {r[0], Slist.SearchList[1].Text};
  Slist.SearchListCount = 1;
  Slist.SearchListCurrent = 1;
  Catalogue().CurrentRecord = r[0];
  backend.Key('r').Key('y');
  RunRemoveEntries();
  EXPECT_EQ(WindowStackDepth(), 0);
  EXPECT_EQ(Slist.SearchListCount, 0);
  EXPECT_EQ(Catalogue().CurrentRecord, 0);
  Slist.SearchListOn = false;
  backend.Key(Esc);
  RunViewEntries();
  EXPECT_EQ(Catalogue().CurrentRecord, r[1]);
}

TEST_F(RecordScreen_, FreeSlotsOfASearchListCopiedFromTheTagListAreSteppedOver) {
  AddThree();
  SearchListAppend(r[0], "a");
  SearchListAppend(0, "");
  SearchListAppend(r[2], "c");
  Slist.SearchListOn = true;
  Slist.SearchListCurrent = 1;
  Catalogue().CurrentRecord = r[0];
  backend.Key('f');
  LeaveOpen(RunViewEntries);
  EXPECT_EQ(Shown(), "Gamma");
  while (WindowStackDepth() > 0) PopScreen();
  backend.Key('b');
  LeaveOpen(RunViewEntries);
  EXPECT_EQ(Shown(), "Alpha");
}

TEST_F(RecordScreen_, RemovingTheLastEntryClosesTheScreen) {
  const int32_t only = Add("Alpha", "A.EXE", "D1");
  TagPackage(only);
  Catalogue().CurrentRecord = only;
  backend.Key('r').Key('y');
  RunRemoveEntries();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 0);
  EXPECT_EQ(Catalogue().CurrentRecord, 0);
  EXPECT_TRUE(TagListEmpty());
}

TEST_F(RecordScreen_, AlterKeepsTheTagAndTheSearchListSlotUnderTheNewKeys) {
  AddThree();
  for (int32_t n : r) TagPackage(n);
  Slist.LoadOption = 1;
  for (int32_t n : r) PutOnSearchList(n);
  Catalogue().CurrentRecord = r[1];
  StandOn(r[1]);
  // Alterations, the package name replaced, saved; then Esc ends the loop.
  backend.Key('a').Key('f').Key(Tab).Key(Tab).Key(Tab).Key(25).Keys("zed").Key(Esc);
  backend.Key('s').Key('y').Key(Esc);
  RunAlterEntries();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);

  const int32_t n = Catalogue().CurrentRecord;
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 3);
  EXPECT_EQ(ReadEntryRecord(n, true).PackageName, PadTo("Zed", PackageNameWidth));
  EXPECT_EQ(TagList[2].RecordNumber, n);
  EXPECT_EQ(TagList[2].Name, EntryTagText(n));
  EXPECT_EQ(Slist.SearchList[2].RecordNumber, n);
  EXPECT_EQ(Slist.SearchList[2].Text, PadTo("Zed", 50));
  EXPECT_EQ(Slist.SearchListCount, 3);
  EXPECT_EQ(Walk(ListPackageNames), (std::vector<int32_t>{r[0], r[2], n}));
  for (uint8_t kind : {ListFileNames, ListLabelNames}) {
    std::vector<int32_t> seen = Walk(kind);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), n), 1) << int(kind);
    EXPECT_EQ(seen.size(), 3u);
  }
}

TEST_F(RecordScreen_, TheAlterLoopComesBackAfterTheFormAndEndsOnEscOrMainMenu) {
  AddThree();
  Catalogue().CurrentRecord = r[0];
  // Alterations, the form left unchanged, the selection again, Main Menu.
  backend.Key('a').Key(Esc).Key('m');
  RunAlterEntries();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);
  EXPECT_EQ(Catalogue().CurrentRecord, r[0]);
  EXPECT_EQ(ReadEntryRecord(r[0], true).PackageName, PadTo("Alpha", PackageNameWidth));

  backend.Key('f').Key(Esc);
  RunAlterEntries();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(Catalogue().CurrentRecord, r[1]);
}

TEST_F(RecordScreen_, AClickOnALabelsLastCharacterPressesItOneFurtherDoesNot) {
  AddThree();
  Catalogue().CurrentRecord = r[0];
  // " Remove " covers columns 39-46.
  backend.Click(47, 2);
  LeaveOpen(RunRemoveEntries);
  EXPECT_FALSE(ScreenShows("Remove this plant ?"));
  while (WindowStackDepth() > 0) PopScreen();
  backend.Click(46, 2);
  LeaveOpen(RunRemoveEntries);
  EXPECT_TRUE(ScreenShows("Remove this plant ?"));
}

}  // namespace
}  // namespace disklore::testing
