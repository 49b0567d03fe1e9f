// Archive contents in a real terminal: with DISKLORE_ARCHIVES=on, Automatic Mode loads a
// diskette that holds a ZIP; a search by file name then finds a file that lives inside it, and
// the record shows the archive it is in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/e2e_steps.h"
#include "../support/fat_tools.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;
using disklore::testing::Quote;
using disklore::testing::Shell;
using disklore::testing::Tool;

TEST(E2EArchives, AFileInsideAnArchiveIsFoundWithItsArchive) {
  if (Tool("zip").empty()) GTEST_SKIP() << "zip is needed";
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  std::string disk = MakeTempDir(), work = MakeTempDir();
  fs::create_directories(disk + "/GAMES");
  std::ofstream(work + "/DOOM.WAD") << "wad";
  std::ofstream(work + "/SETUP.EXE") << "setup";
  std::ofstream(disk + "/README.TXT") << "read me";
  ASSERT_EQ(Shell("cd " + Quote(work) + " && zip -q " + Quote(disk + "/GAMES/DOOM1.ZIP") +
                  " DOOM.WAD SETUP.EXE"),
            0);
  {
    TmuxSession t(home, BinaryDir() + "/disklore quick",
                  {"DISKLORE_DRIVE_A=" + disk, "DISKLORE_ARCHIVES=on"});
    ASSERT_TRUE(PassWelcome(t));
    ASSERT_TRUE(OpenAutomaticBulkLoad(t));
    EXPECT_TRUE(t.WaitFor("Quick load a bunch of diskettes   Archive contents: ON")) << t.Screen();
    ASSERT_TRUE(LoadDriveAWithLabel(t, "SHARE1"));

    // The archive, its two members and the text file are searched; the member is found.
    ASSERT_TRUE(SearchByFileName(t, "Quick load a bunch of diskettes", "doom.wad", 1, 4));

    // Files, View: the member's record, with its archive in "Where is it?".
    ASSERT_TRUE(Close(t, "Duplicate Files"));
    t.SendKeys("f");
    ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
    t.SendKeys("v");
    ASSERT_TRUE(t.WaitFor("View Complete Record")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("DOOM.WAD")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("A:\\GAMES\\DOOM1.ZIP")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("< DOOM1.ZIP >")) << t.Screen();
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
    ASSERT_TRUE(QuitWithF4(t));
  }
  fs::remove_all(home);
  fs::remove_all(disk);
  fs::remove_all(work);
}

}  // namespace
}  // namespace disklore::e2e
