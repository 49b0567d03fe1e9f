// The record search in a real terminal: the sample diskette is bulk loaded, a search by a
// fragment of a file name fills the Search List, and the list browser shows exactly the
// entries whose file names hold the fragment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/e2e_steps.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

TEST(E2ESearch, BulkLoadThenSearchByFileNameFragmentAndBrowseTheSearchList) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  std::string disk = SampleDisketteCopy();
  ASSERT_FALSE(disk.empty());
  {
    TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + disk});
    ASSERT_TRUE(PassWelcome(t));
    ASSERT_TRUE(OpenAutomaticBulkLoad(t));
    ASSERT_TRUE(LoadDriveAWithLabel(t, "SAMPLE1"));

    // Search menu, "Search by ...", File Name; the fragment typed in lower case.
    ASSERT_TRUE(SearchByFileName(t, "Automatic Mode", "txt", 3, 6));

    // Listing, Search List: the three .TXT entries and nothing else.
    ASSERT_TRUE(Close(t, "Duplicate Files"));
    t.SendKeys("l");
    ASSERT_TRUE(t.WaitFor("Package Names")) << t.Screen();
    t.SendKeys("s");
    ASSERT_TRUE(t.WaitFor(" Count: 3 ")) << t.Screen();
    std::string screen = t.Screen();
    for (const char* shown : {"CHESS.TXT", "PINBALL.TXT", "README.TXT"})
      EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
    for (const char* hidden : {"INSTALL.BAT", "KEYS.CFG", "VIEW.DOC"})
      EXPECT_EQ(screen.find(hidden), std::string::npos) << hidden << "\n" << screen;
    t.SendKeys("Escape");
    ASSERT_TRUE(QuitWithF4(t));
  }
  fs::remove_all(home);
  fs::remove_all(disk);
}

}  // namespace
}  // namespace disklore::e2e
