// The main menu and the About viewer in a real terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/e2e_steps.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

TEST(E2EMenu, FilesMenuArrowsAboutViewerAndQuit) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  // The Files menu is open on its first item.
  ASSERT_TRUE(PassWelcome(t));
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
  EXPECT_TRUE(QuitWithF4(t));
  fs::remove_all(home);
}

TEST(E2EMenu, MouseClicksOpenMenusAndRunItems) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  ASSERT_TRUE(PassWelcome(t));
  // SGR mouse reports as the terminal sends them: press and release, 1-based column;row.
  auto click = [&](int col, int row) {
    std::string at = std::to_string(col) + ";" + std::to_string(row);
    t.SendText("\x1b[<0;" + at + "M");
    t.SendText("\x1b[<0;" + at + "m");
  };
  // With Files open, a click on another title closes the open menu and makes that title
  // current; the next click opens it.
  click(52, 2);  // " Listing "
  ASSERT_TRUE(t.WaitGone("UnTag All")) << t.Screen();
  click(52, 2);
  ASSERT_TRUE(t.WaitFor("Package Names")) << t.Screen();
  click(40, 20);  // outside the box
  EXPECT_TRUE(t.WaitGone("Package Names")) << t.Screen();
  click(74, 2);  // " Quit ": the menu is closed, so one click opens it
  ASSERT_TRUE(t.WaitFor("Exit to DOS")) << t.Screen();
  click(66, 6);  // the first click on an item selects it ...
  ASSERT_TRUE(t.WaitFor("Save files to disk and continue")) << t.Screen();
  click(66, 5);
  ASSERT_TRUE(t.WaitFor("Save files to disk and leave")) << t.Screen();
  click(66, 5);  // ... the second runs it
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("y");
  EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
  fs::remove_all(home);
}

TEST(E2EMenu, ATerminalTooSmallGetsANotice) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.Resize(60, 25);
  ASSERT_TRUE(t.WaitFor("80 x 25")) << t.Screen();
  // The notice breaks between words.
  std::string notice = t.Screen();
  EXPECT_NE(notice.find("please\nenlarge it."), std::string::npos) << notice;
  // Keys typed behind the notice act on nothing: F4 then Y does not save and quit unseen.
  t.SendKeys("Enter");
  t.SendKeys("F4");
  t.SendKeys("y");
  t.Resize(80, 25);
  EXPECT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  EXPECT_TRUE(t.Alive());
  EXPECT_EQ(t.Screen().find("Do you want to quit ?"), std::string::npos) << t.Screen();
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore::e2e
