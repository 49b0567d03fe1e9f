// The main menu and the About viewer in a real terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

TEST(E2EMenu, FilesMenuArrowsAboutViewerAndQuit) {
  std::string home = MakeTempDir();
  ASSERT_EQ(RunCommand(BinaryDir() + "/disklore-init " + home + " >/dev/null"), 0);
  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.SendKeys("Enter");
  // The Files menu is open on its first item.
  ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
  EXPECT_TRUE(t.WaitFor("View the all information about the package"));
  t.SendKeys("Down");
  EXPECT_TRUE(t.WaitFor("Enter a new package into your database")) << t.Screen();
  t.SendKeys("Up");
  t.SendKeys("Up");
  EXPECT_TRUE(t.WaitFor("Start a new Tag List")) << t.Screen();
  // Over to Misc Stuff; its About item by the hot letter.
  for (int i = 0; i < 4; ++i) t.SendKeys("Right");
  ASSERT_TRUE(t.WaitFor("About Disk-Lore!")) << t.Screen();
  t.SendKeys("a");
  ASSERT_TRUE(t.WaitFor(" more ")) << t.Screen();
  for (int i = 0; i < 40 && t.Screen().find(" end ") == std::string::npos; ++i) t.SendKeys("PgDn");
  EXPECT_NE(t.Screen().find(" end "), std::string::npos) << t.Screen();
  t.SendKeys("F10");
  EXPECT_TRUE(t.WaitFor("Database Stats")) << t.Screen();
  EXPECT_EQ(t.Screen().find(" end "), std::string::npos);
  t.SendKeys("F4");
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("Y");
  EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
  fs::remove_all(home);
}

TEST(E2EMenu, ATerminalTooSmallGetsANotice) {
  std::string home = MakeTempDir();
  ASSERT_EQ(RunCommand(BinaryDir() + "/disklore-init " + home + " >/dev/null"), 0);
  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.Resize(60, 25);
  EXPECT_TRUE(t.WaitFor("80 x 25")) << t.Screen();
  t.Resize(80, 25);
  EXPECT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore::e2e
