// The Search List's commands: Toggle On/Off, Load Option, the copy of the Tag List, the
// full-list message and the export to SLIST.DTA.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "../lists/list_fixture.h"
#include "screen/dialogs.h"
#include "screen/search_export.h"
#include "search/search_commands.h"

namespace disklore::testing {
namespace {

// Helpers for the Search List commands. A test uses LeaveOpen where a command stops to wait for a
// key, so that its window can be examined, and a command called directly has to finish on the
// scripted keys.
class SearchListCommands : public ListScreens {
 protected:
  // Record numbers start at 101, so they cannot be mistaken for slot numbers. Old entries go
  // first, and Fill(0) leaves an empty list.
  void Fill(int n) {
    ClearSearchList();
    for (int i = 1; i <= n; ++i) AppendToSearchList(i + 100, "entry " + std::to_string(i));
  }
  // Binary mode keeps the CR LF pairs for comparison. A file that cannot be opened reads as an
  // empty string too.
  std::string ReadHostFile(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(SearchListCommands, ToggleSwitchesOnOnlyWithEntries) {
  struct Case {
    const char* what;
    int count;
    bool on;        // before
    Script answer;  // the keys for the choice
    bool onAfter;
    const char* shown;  // a message that stays up (nullptr: none)
  };
  // Enter accepts the change on offer and Esc declines it. The last row ends OFF in spite of Esc,
  // since an empty list is not left ON.
  const std::vector<Case> cases = {
      {"OFF to ON with entries", 3, false, [](ScriptedBackend& b) { b.Key(13); }, true, nullptr},
      {"ON to OFF", 3, true, [](ScriptedBackend& b) { b.Key(13); }, false, nullptr},
      {"Esc keeps ON", 3, true, [](ScriptedBackend& b) { b.Key(27); }, true, nullptr},
      {"Esc keeps OFF", 3, false, [](ScriptedBackend& b) { b.Key(27); }, false, nullptr},
      {"ON asked for an empty list", 0, false, [](ScriptedBackend& b) { b.Key(13); }, false,
       "Search List is empty"},
      {"an empty list that was left ON goes OFF", 0, true, [](ScriptedBackend& b) { b.Key(27); },
       false, "Search List is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(c.count);
    Slist.SearchListOn = c.on;
    c.answer(backend);
    if (c.shown) {
      LeaveOpen(ToggleSearchList);
      EXPECT_TRUE(ScreenShows(c.shown)) << ScriptedBackend::Dump();
    } else {
      ToggleSearchList();
      EXPECT_TRUE(backend.ScriptDone());
      EXPECT_EQ(Text(34, 23, 13) == " Search List ", c.onAfter);
    }
    EXPECT_EQ(Slist.SearchListOn, c.onAfter);
    // Toggling only sets the switch: turning the list OFF keeps its entries.
    EXPECT_EQ(Slist.SearchListCount, c.count);
    CloseAll();
  }

  // The question names the state in force.
  Slist.SearchListOn = false;
  LeaveOpen(ToggleSearchList);
  EXPECT_TRUE(ScreenShows("Search List is OFF"));
  EXPECT_TRUE(ScreenShows("Change to : "));
}

TEST_F(SearchListCommands, LoadOptionWindowStartsOnPackageName) {
  // Option 3 is Label Name, yet the window opens with Package Name selected: the option in force
  // does not decide where the selection starts.
  Slist.LoadOption = 3;
  LeaveOpen(ChooseLoadOption);
  EXPECT_EQ(Text(15, 4, 15), " Please Select ");
  EXPECT_EQ(Ch(12, 4), 0xC9);
  EXPECT_EQ(Ch(65, 8), 0xBC);
  // The selected option has a mark on each side and attribute 0x30; the two others show blanks in
  // those places.
  EXPECT_EQ(Text(15, 6, 18), " \xAE Package Name \xAF ");
  EXPECT_EQ(Attr(15, 6), 0x30);
  EXPECT_EQ(Text(32, 6, 15), "   File Name   ");
  EXPECT_EQ(Text(46, 6, 16), "   Label Name   ");
  EXPECT_EQ(Attr(46, 6), 0x70);
  EXPECT_NE(ScriptedBackend::Row(24).find("Use left or right arrow for selection, <CR> to accept"),
            std::string::npos);
}

TEST_F(SearchListCommands, LoadOptionChoices) {
  struct Case {
    const char* what;
    int entries;
    Script keys;
    uint8_t option;  // afterwards, from File Name
    int countAfter;
    bool asked;
  };
  // The selection starts on Package Name, option 1, though File Name, option 2, is in force. So
  // Enter alone gives 1, Left wraps to 3, and three Rights go to 2, 3 and back to 1. Consent is
  // asked for only when the list has entries and the option would change.
  const std::vector<Case> cases = {
      {"empty list: no question", 0, [](ScriptedBackend& b) { b.Key(13); }, 1, 0, false},
      {"a letter", 0, [](ScriptedBackend& b) { b.Keys("l\r"); }, 3, 0, false},
      {"Left from the first is the last", 0,
       [](ScriptedBackend& b) { b.Extended(ScanLeft).Key(13); }, 3, 0, false},
      {"Right twice and round", 0,
       [](ScriptedBackend& b) {
         b.Extended(ScanRight).Extended(ScanRight).Extended(ScanRight).Key(13);
       },
       1, 0, false},
      {"Esc keeps the option", 0, [](ScriptedBackend& b) { b.Keys("L").Key(27); }, 2, 0, false},
      {"a click selects, a second click on it accepts", 0,
       [](ScriptedBackend& b) { b.Click(50, 6).Click(57, 6); }, 3, 0, false},
      {"a click outside is Esc", 0, [](ScriptedBackend& b) { b.Keys("P").Click(70, 6); }, 2, 0,
       false},
      {"the option in force: nothing to erase", 12, [](ScriptedBackend& b) { b.Keys("F\r"); }, 2,
       12, false},
      {"entries: No keeps them and the option", 12,
       [](ScriptedBackend& b) { b.Keys("P\r").Keys("N"); }, 2, 12, true},
      {"entries: Yes erases them", 12, [](ScriptedBackend& b) { b.Keys("P\r").Keys("Y"); }, 1, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Slist.LoadOption = 2;
    Fill(c.entries);
    Slist.SearchListOn = c.entries > 0;
    c.keys(backend);
    // The question is the last thing answered: catch it on the way.
    ChooseLoadOption();
    // A missing question would leave its key unread, and an unexpected one would run out of keys.
    EXPECT_TRUE(backend.ScriptDone());
    EXPECT_EQ(Slist.LoadOption, c.option);
    EXPECT_EQ(Slist.SearchListCount, c.countAfter);
    EXPECT_EQ(Slist.SearchListOn, c.countAfter > 0);
    EXPECT_EQ(WindowStackDepth(), 0);
    if (c.asked) {
      // Ask again and look at the question this time.
      Slist.LoadOption = 2;
      // The first run used up the answer and closed the question. This one scripts no answer, so
      // the question stays on the screen.
      Fill(12);
      backend.Keys("P\r");
      LeaveOpen(ChooseLoadOption);
      EXPECT_TRUE(ScreenShows("Changing Load Option will erase current Search List.  Continue?"));
      CloseAll();
    }
  }
}

TEST_F(SearchListCommands, TagListCopyKeepsGapsAndSwitchesOn) {
  std::vector<int32_t> r = AddNumbered(5);
  TagList[1] = {r[0], "first tag"};
  TagList[2] = {r[1], "second tag"};
  TagList[5] = {r[4], "fifth tag"};
  // The gaps are set up by hand, because tagging and untagging pack the list.
  for (int i : {3, 4}) TagList[std::size_t(i)] = {0, std::string(50, ' ')};
  // Seven entries are two more than the copy brings, so slot 6 shows whether the old content was
  // cleared.
  Fill(7);  // the old content goes
  backend.Keys("Y");
  LeaveOpen(TagListToSearchList);
  EXPECT_TRUE(ScreenShows("Tag List loaded onto Search List"));
  // The count runs to the last tag in use: three tags with a gap at 3 and 4 give 5, not 3. Unlike
  // appending, the copy leaves no slot current.
  EXPECT_EQ(Slist.SearchListCount, 5);
  EXPECT_EQ(Slist.SearchListCurrent, 0);
  EXPECT_TRUE(Slist.SearchListOn);
  EXPECT_EQ(Slist.SearchList[2].RecordNumber, r[1]);
  EXPECT_EQ(Slist.SearchList[2].Text, "second tag");
  EXPECT_EQ(Slist.SearchList[3].RecordNumber, 0);
  EXPECT_EQ(Slist.SearchList[4].RecordNumber, 0);
  EXPECT_EQ(Slist.SearchList[5].Text, "fifth tag");
  EXPECT_EQ(Slist.SearchList[6].RecordNumber, 0);
  EXPECT_EQ(Text(34, 23, 13), " Search List ");
  CloseAll();

  // No: nothing changes.
  Fill(2);
  Slist.SearchListOn = false;
  backend.Keys("N");
  TagListToSearchList();
  EXPECT_EQ(Slist.SearchListCount, 2);
  EXPECT_FALSE(Slist.SearchListOn);

  // An empty Tag List is said so, without a question.
  TagList = {};
  LeaveOpen(TagListToSearchList);
  EXPECT_TRUE(ScreenShows("Tag List is empty"));
  EXPECT_FALSE(ScreenShows("Load Tag List"));
  EXPECT_EQ(Slist.SearchListCount, 2);
}

TEST_F(SearchListCommands, TagListCopyIntoAListWithoutRoom) {
  TagList[1] = {AddNumbered(1)[0], "only tag"};
  // 1,000 / 55 gives 18 slots, under the minimum of 51, so none are allocated.
  SetMemoryBudget(31000);  // more than 30,000 free but room for fewer than 51 slots
  Slist.SearchListCapacity = 0;
  AllocateSearchList();
  ASSERT_EQ(Slist.SearchListCapacity, 0);
  // Consent is still asked for, and the lack of room shows only when the copy is made. The list is
  // then OFF, although a successful copy switches it on.
  backend.Keys("Y");
  LeaveOpen(TagListToSearchList);
  EXPECT_TRUE(ScreenShows("Search List is full"));
  EXPECT_EQ(Slist.SearchListCount, 0);
  EXPECT_FALSE(Slist.SearchListOn);
}

TEST_F(SearchListCommands, AppendSaysFullWhenTheLastSlotIsTaken) {
  SetMemoryBudget(30000 + 55 * 51);
  AllocateSearchList();
  ClearSearchList();
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE(AppendToSearchList(i, "x"));
  EXPECT_FALSE(ScreenShows("Search List is full"));
  // The message comes after the entry has gone into slot 51, so the count is 51 even though the
  // command was left waiting.
  LeaveOpen([] { AppendToSearchList(51, "last"); });
  EXPECT_TRUE(ScreenShows("Search List is full"));
  EXPECT_EQ(Slist.SearchListCount, 51);
}

// A line is the record number right-aligned in 7 columns, two spaces, the text and CR LF. So 7
// gets six leading spaces and 1234567 none, and "short" is not padded.
TEST_F(SearchListCommands, ExportWritesOneLinePerSlot) {
  ClearSearchList();
  const std::string text7 = PadTo("EDIT.EXE     DISK 1", 50);
  AppendToSearchList(7, text7);
  AppendToSearchList(1234567, "short");
  AppendToSearchList(0, "");  // a gap copied from the Tag List
  ExportSearchList();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(ReadHostFile("SLIST.DTA"),
            "      7  " + text7 + "\r\n" + "1234567  short\r\n" + "      0  \r\n");
  EXPECT_EQ(WindowStackDepth(), 0);

  // An empty list gives an empty file, replacing the old one.
  ClearSearchList();
  ExportSearchList();
  EXPECT_EQ(ReadHostFile("SLIST.DTA"), "");
}

TEST_F(SearchListCommands, ExportThatCannotWriteSaysSoAndKeepsTheList) {
  ClearSearchList();
  AppendToSearchList(7, "seven");
  // A directory where the file should go: no write can replace it.
  ASSERT_EQ(mkdir(HostPath("SLIST.DTA").c_str(), 0755), 0);
  LeaveOpen(ExportSearchList);
  EXPECT_TRUE(ScreenShows("Error writing to file")) << ScriptedBackend::Dump();
  // A failed export reports through IoStatus as well as the message, and leaves both the list and
  // the directory in its way alone.
  EXPECT_NE(IoStatus, 0);
  EXPECT_EQ(Slist.SearchListCount, 1);
  EXPECT_EQ(Slist.SearchList[1].Text, "seven");
  EXPECT_TRUE(std::filesystem::is_directory(HostPath("SLIST.DTA")));
}

}  // namespace
}  // namespace disklore::testing
