// The Files menu's entry commands through the dispatcher: an altered entry found by the list
// browser in all three orders with its tag, and the guard while the Search List is on.
#include "../lists/list_fixture.h"
#include "entries/record_screen.h"
#include "shell/main_menu.h"

namespace disklore::testing {
namespace {

class FilesEntries : public ListScreens {};

TEST_F(FilesEntries, AnAlteredEntryIsInEveryListOrderWithItsTag) {
  const std::vector<int32_t> r = {Add("Alpha", "A.EXE", "D1"), Add("Beta", "B.EXE", "D2"),
                                  Add("Gamma", "G.EXE", "D3")};
  TagPackage(r[1]);
  Catalogue().CurrentRecord = r[1];
  // Alterations; file name and package name replaced; saved; Esc ends the Alter loop.
  backend.Key('a').Key('f').Key(25).Keys("zz.com").Key(9).Key(9).Key(9).Key(25).Keys("zed");
  backend.Key(27).Key('s').Key('y').Key(27);
  RunMenuCommand(2, 4);
  ASSERT_TRUE(backend.ScriptDone());
  const int32_t n = Catalogue().CurrentRecord;
  EXPECT_TRUE(IsTagged(n));
  const std::vector<std::pair<uint8_t, std::string>> lists = {
      {ListPackageNames, "Yes<--> Zed"},
      {ListFileNames, "Yes<--> ZZ.COM        D2"},
      {ListLabelNames, "Yes<--> D2                    ZZ.COM"}};
  for (const auto& [kind, line] : lists) {
    CurrentList.ListKind = kind;
    BrowseUntilScriptEnds(n);
    // The browser opens with the entry on its top line, tagged, under its new keys.
    EXPECT_NE(ScriptedBackend::Row(5).find(line), std::string::npos) << int(kind) << "\n"
                                                                     << ScriptedBackend::Dump();
    // The old keys are gone.
    EXPECT_FALSE(ScreenShows("Beta")) << int(kind);
    EXPECT_FALSE(ScreenShows("B.EXE")) << int(kind);
    CloseAll();
  }
}

TEST_F(FilesEntries, WithTheSearchListOnButEmptyTheFilesCommandsSaySo) {
  Add("Alpha", "A.EXE", "D1");
  Slist.SearchListOn = true;
  CurrentList.ListKind = ListPackageNames;
  for (int item : {1, 3, 4}) {
    LeaveOpen([item] { RunMenuCommand(2, item); });
    EXPECT_TRUE(ScreenShows("Search List is empty")) << item;
    CloseAll();
  }
  Slist.SearchListOn = false;
  backend.Key(27);
  RunMenuCommand(2, 1);
  EXPECT_TRUE(backend.ScriptDone());
}

}  // namespace
}  // namespace disklore::testing
