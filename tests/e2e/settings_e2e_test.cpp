// The Misc Stuff settings in a real terminal: each one changed, kept by Save & Quit in
// DISKLORE.CFG, and found as it was left after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/e2e_steps.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The Misc Stuff menu from the open Files menu, and one of its items by its letter.
void OpenMiscStuff(TmuxSession& t) {
  for (int i = 0; i < 4; ++i) t.SendKeys("Right");
}

TEST(E2ESettings, EverySettingSurvivesSaveAndQuitAndARestart) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  {
    TmuxSession t(home, BinaryDir() + "/disklore QUICK");
    ASSERT_TRUE(PassWelcome(t));
    OpenMiscStuff(t);
    ASSERT_TRUE(t.WaitFor("Database Stats")) << t.Screen();

    t.SendKeys("p");
    ASSERT_TRUE(t.WaitFor("Printer Control Code")) << t.Screen();
    t.SendText("\\[0m");
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("Accept Printer Control Code : \\[0m")) << t.Screen();
    t.SendKeys("y");
    ASSERT_TRUE(t.WaitGone("Printer Control Code")) << t.Screen();

    t.SendKeys("b");
    ASSERT_TRUE(t.WaitFor("Set Beeper Tone")) << t.Screen();
    for (int i = 0; i < 3; ++i) t.SendKeys("Down");
    ASSERT_TRUE(t.WaitFor("Change to  >  580")) << t.Screen();
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("Accept current beep frequency")) << t.Screen();
    t.SendKeys("y");
    ASSERT_TRUE(t.WaitGone("Set Beeper Tone")) << t.Screen();

    t.SendKeys("c");
    ASSERT_TRUE(t.WaitFor("Set Cursor Size")) << t.Screen();
    for (int i = 0; i < 6; ++i) t.SendKeys("Right");
    ASSERT_TRUE(t.WaitFor("Change to >>  0  7")) << t.Screen();
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("Accept current Cursor")) << t.Screen();
    t.SendKeys("y");
    ASSERT_TRUE(t.WaitGone("Set Cursor Size")) << t.Screen();

    t.SendKeys("m");
    ASSERT_TRUE(t.WaitFor("Set Mouse Pointer")) << t.Screen();
    t.SendKeys("Right");  // from the up arrow to the last entry, the shaded block
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("Set new mouse pointer as : ▓")) << t.Screen();
    t.SendKeys("y");
    ASSERT_TRUE(t.WaitGone("Set Mouse Pointer")) << t.Screen();

    t.SendKeys("f");
    ASSERT_TRUE(t.WaitFor("Form Feed is OFF")) << t.Screen();
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitGone("Form Feed is OFF")) << t.Screen();

    t.SendKeys("h");
    ASSERT_TRUE(t.WaitFor("Help Level is ON")) << t.Screen();
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitGone("Help Level is ON")) << t.Screen();
    // At once the HelpLine shows the date instead of the item's hint.
    EXPECT_TRUE(t.WaitGone("Beginner or Experienced user?")) << t.Screen();

    t.SendKeys("d");
    ASSERT_TRUE(t.WaitFor("Database Stats ")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("A whole bunch !")) << t.Screen();
    EXPECT_NE(t.Screen().find("Number of Records              0"), std::string::npos);
    t.SendKeys("Space");
    ASSERT_TRUE(t.WaitGone("A whole bunch !")) << t.Screen();

    t.SendKeys("F4");
    ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
    t.SendKeys("y");
    ASSERT_EQ(t.WaitExit(), 0) << t.Screen();
  }

  std::string cfg = ReadFile(home + "/DISKLORE.CFG");
  ASSERT_EQ(cfg.size(), 2520u);
  EXPECT_EQ(static_cast<uint8_t>(cfg[0]), 0xB2) << "pointer character";
  EXPECT_EQ(cfg[1], 0) << "cursor start line";
  EXPECT_EQ(cfg[2], 7) << "cursor end line";
  EXPECT_EQ(cfg.substr(3, 4), std::string("\x44\x02\x00\x00", 4)) << "580 Hz";
  EXPECT_EQ(cfg[7], 0) << "help level OFF";
  EXPECT_EQ(cfg.substr(10, 4), "\x1b[0m") << "ESC stored for the backslash";
  EXPECT_EQ(cfg[2320], 1) << "form feed ON";

  TmuxSession t(home, BinaryDir() + "/disklore QUICK");
  // With help OFF there is no welcome screen: the menu comes at once.
  ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
  EXPECT_EQ(t.Screen().find("View the all information about the package"), std::string::npos)
      << "the HelpLine shows the date and time";
  // The pointer is the chosen character, drawn where the mouse is once it has moved.
  t.SendText("\x1b[<35;40;20M");
  ASSERT_TRUE(t.WaitFor("▓")) << t.Screen();
  OpenMiscStuff(t);
  ASSERT_TRUE(t.WaitFor("Database Stats")) << t.Screen();
  struct Check {
    const char* key;
    const char* shown;
  };
  for (const Check& c : {Check{"p", "\\[0m"}, Check{"b", "Current Tone is  580  mHz"},
                         Check{"c", "Current Setting >>  0  7"}, Check{"f", "Form Feed is ON"},
                         Check{"h", "Help Level is OFF"}}) {
    SCOPED_TRACE(c.shown);
    t.SendKeys(c.key);
    EXPECT_TRUE(t.WaitFor(c.shown)) << t.Screen();
    t.SendKeys("Escape");
    EXPECT_TRUE(t.WaitGone(c.shown)) << t.Screen();
  }
  t.SendKeys("F4");
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("y");
  EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

}  // namespace
}  // namespace disklore::e2e
