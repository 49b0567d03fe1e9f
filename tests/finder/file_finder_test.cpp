// The File Finder: what counts as a request, the list of a directory (order, shown form, the
// ".." entry, the 500-name limit), browsing it, moving through directories, a drive that is
// not there and a directory that goes away while it is listed.
#include "finder/file_finder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../support/catalogue_home.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "platform/dos.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"

namespace disklore::testing {
namespace {

// The scripted backend with one action run when the program first waits for input, after it
// has drawn its screen: the moment a user would act on the disk behind its back.
class HookedBackend : public ScriptedBackend {
 public:
  std::function<void()> onWait;
  void Present() override {
    if (onWait) {
      auto action = std::move(onWait);
      onWait = nullptr;
      action();
    }
    ScriptedBackend::Present();
  }
};

class FileFinder : public ::testing::Test {
 protected:
  HookedBackend backend;
  std::string dir;

  void SetUp() override {
    ResetScreenState();
    ResetFinder();
    dir = testing_support::MakeTempDir("finder");
    ASSERT_FALSE(dir.empty());
    testing_support::UseCatalogueHome(dir);
    Config.BeeperTone = 0;
    SetVideoMode(3);
    SetWholeScreen();
    MouseInit();
  }
  void TearDown() override {
    while (WindowStackDepth() > 0) PopScreen();
    std::filesystem::remove_all(dir);
  }
  void File(const std::string& name) { std::ofstream(dir + "/" + name) << "x"; }
  void Dir(const std::string& name) { mkdir((dir + "/" + name).c_str(), 0755); }
  static std::vector<std::string> Listed() {
    return {Finder.FinderList.begin() + 1, Finder.FinderList.begin() + 1 + Finder.FinderCount};
  }
  static bool ScreenShows(const std::string& text) {
    return ScriptedBackend::Dump().find(text) != std::string::npos;
  }
};

TEST(FinderRequest, OnlyADriveAndAPatternAreARequest) {
  struct Case {
    const char* text;
    bool request;
    uint8_t drive;
    const char* filter;
  };
  const std::vector<Case> cases = {
      {"*.*", true, 0, ""},
      {"  *.txt  ", true, 0, "TXT"},
      {"a:*.txt", true, 1, "TXT"},
      {"A:\\*.*", true, 1, ""},
      {"b:*.T", true, 2, "T"},
      {"C:*.ZIPPY", true, 3, "ZIP"},
      {"A:\\DOCS\\*.*", false, 1, ""},
      {"README.TXT", false, 0, ""},
      {"", false, 0, ""},
      {"*", false, 0, ""},
      {"1:*.*", false, 0, ""},
  };
  for (const Case& c : cases) {
    FinderRequest r = ParseFinderRequest(c.text);
    EXPECT_EQ(r.IsRequest, c.request) << c.text;
    if (!c.request) continue;
    EXPECT_EQ(r.Drive, c.drive) << c.text;
    EXPECT_EQ(r.Filter, c.filter) << c.text;
  }
}

TEST_F(FileFinder, DirectoriesComeFirstThenFilesInNameExtOrder) {
  for (const char* f : {"B.TXT", "A.TXT", "C.EXE", "A.EXE", "README"}) File(f);
  Dir("DOCS");
  Dir("APPS");
  File(".hidden");
  BuildFinderList("C:\\", "");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"APPS", "DOCS", "README", "A        EXE",
                                                "A        TXT", "B        TXT", "C        EXE"}));
  EXPECT_EQ(Finder.FinderList[8], FinderSentinel);

  // A filter compares whole extensions; directories and names without one always pass.
  BuildFinderList("C:\\", "TXT");
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{"APPS", "DOCS", "README", "A        TXT", "B        TXT"}));
  BuildFinderList("C:\\", "T");
  EXPECT_EQ(Finder.FinderCount, 3);

  // In a subdirectory ".." comes first.
  std::ofstream(dir + "/DOCS/Y.DOC") << "y";
  std::ofstream(dir + "/DOCS/X.DOC") << "x";
  BuildFinderList("C:\\DOCS\\", "");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"..", "X        DOC", "Y        DOC"}));
}

TEST_F(FileFinder, MoreThanFiveHundredNamesListOnlyFiveHundredSorted) {
  for (int i = 0; i < 510; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", 509 - i);
    File(name);
  }
  BuildFinderList("C:\\", "");
  ASSERT_EQ(Finder.FinderCount, 500);
  EXPECT_TRUE(std::is_sorted(Finder.FinderList.begin() + 1, Finder.FinderList.begin() + 501));
  EXPECT_EQ(std::count(Finder.FinderList.begin() + 1, Finder.FinderList.end(), FinderSentinel), 0);
}

TEST_F(FileFinder, TheBrowserShowsPathAndCountAndReturnsTheChosenName) {
  for (const char* f : {"B.TXT", "A.TXT"}) File(f);
  Dir("DOCS");
  BuildFinderList("C:\\", "");
  backend.Extended(ScanDown).Extended(ScanDown);
  EXPECT_THROW(BrowseFinderList("C:\\"), EndOfScript);
  EXPECT_TRUE(ScreenShows(" 3 items "));
  EXPECT_EQ(ScriptedBackend::Text(23, 3, 3), "C:\\");
  EXPECT_EQ(ScriptedBackend::Text(52, 5, 12), "B        TXT");
  EXPECT_EQ(ScriptedBackend::Attr(52, 5), Palette[27]);
  while (WindowStackDepth() > 0) PopScreen();

  struct Case {
    std::function<void(ScriptedBackend&)> keys;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {[](ScriptedBackend& b) { b.Extended(ScanDown).Key(13); }, "A.TXT"},
      {[](ScriptedBackend& b) { b.Extended(ScanEnd).Extended(ScanDown).Key(13); }, "B.TXT"},
      {[](ScriptedBackend& b) { b.Extended(ScanPgDn).Extended(ScanUp).Key(13); }, "A.TXT"},
      {[](ScriptedBackend& b) { b.Key(27); }, ""},
      // The mouse: a line moves the cursor there, a click on the cursor line chooses it, a
      // click outside the list leaves.
      {[](ScriptedBackend& b) { b.Click(55, 4).Click(55, 4); }, "A.TXT"},
      {[](ScriptedBackend& b) { b.Click(10, 10); }, ""},
  };
  for (const Case& c : cases) {
    c.keys(backend);
    EXPECT_EQ(BrowseFinderList("C:\\"), c.chosen);
    EXPECT_TRUE(backend.ScriptDone());
  }

  // Nothing to choose: Enter gives an empty name, never the sentinel.
  std::filesystem::remove(dir + "/DOCS");
  BuildFinderList("C:\\", "ZZZ");
  ASSERT_EQ(Finder.FinderCount, 0);
  backend.Key(13);
  EXPECT_EQ(BrowseFinderList("C:\\"), "");
}

TEST_F(FileFinder, ItMovesIntoDirectoriesAndBackAndTakesANameWithoutExtensionAsAFile) {
  Dir("DOCS");
  std::ofstream(dir + "/DOCS/README") << "r";
  std::string path = "C:\\";
  // DOCS, then ".." back, DOCS again, then README (second line after "..").
  backend.Key(13).Key(13).Key(13).Extended(ScanDown).Key(13);
  EXPECT_EQ(RunFileFinder("", path), "README");
  EXPECT_EQ(path, "C:\\DOCS\\");
  std::string current;
  DosGetCurrentDir(0, current);
  EXPECT_EQ(current, "C:\\DOCS");
}

TEST_F(FileFinder, ADirectoryThatGoesAwayWhileListedIsReadAgain) {
  Dir("DOCS");
  File("A.TXT");
  std::string path = "C:\\";
  ASSERT_EQ(DosChDir(path), 0);
  backend.onWait = [this] { std::filesystem::remove_all(dir + "/DOCS"); };
  // Enter on DOCS, which has gone: the message, then the list again without it.
  backend.Key(13).Key(' ').Key(13);
  EXPECT_EQ(RunFileFinder("", path), "A.TXT");
  EXPECT_EQ(path, "C:\\");
  EXPECT_TRUE(backend.ScriptDone());

  // The directory shown goes away: ".." leads to the root of the drive.
  Dir("SUB");
  path = "C:\\SUB\\";
  ASSERT_EQ(DosChDir(path), 0);
  std::ofstream(dir + "/SUB/X.TXT") << "x";
  backend.onWait = [this] { std::filesystem::remove_all(dir + "/SUB"); };
  backend.Key(13).Key(13);
  EXPECT_EQ(RunFileFinder("", path), "A.TXT");
  EXPECT_EQ(path, "C:\\");
  EXPECT_TRUE(backend.ScriptDone());
}

TEST_F(FileFinder, ADriveThatIsNotSetSaysSoAndCountsAsCancelled) {
  SetDriveRoot('A', "");
  SetDriveRoot('D', "");
  std::string path = "unchanged";
  backend.Key(' ');  // the diskette note
  EXPECT_THROW(ChooseFinderDrive(1, path), EndOfScript);
  EXPECT_TRUE(ScreenShows("Requested floppy drive is not ready"));
  while (WindowStackDepth() > 0) PopScreen();

  backend.Key(' ');
  EXPECT_FALSE(ChooseFinderDrive(4, path));
  EXPECT_EQ(path, "unchanged");

  std::string a = testing_support::MakeTempDir("finder_a");
  SetDriveRoot('A', a);
  backend.Key(' ');
  EXPECT_TRUE(ChooseFinderDrive(1, path));
  EXPECT_EQ(path, "A:\\");
  EXPECT_EQ(DosGetCurrentDrive(), 1);
  std::filesystem::remove_all(a);
}

}  // namespace
}  // namespace disklore::testing
