// The shell tools beside the real program: the sample diskette loaded by the program's Bulk
// Load, found from the shell while the program still holds the catalogue, which the label
// tool refuses to change until the program has quit; then renamed and checked.
#include <gtest/gtest.h>

#include <string>

#include "../support/e2e_steps.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

std::string Tool(const std::string& name, const std::string& home, const std::string& args) {
  return BinaryDir() + "/" + name + " --home '" + home + "' " + args + " 2>&1";
}

TEST(E2ETools, FindWhileTheProgramRunsLabelAfterItQuits) {
  const std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  const std::string disk = std::string(DISKLORE_SOURCE_DIR) + "/sample/diskette";
  {
    TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + disk});
    ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
    ASSERT_TRUE(Close(t, "UnTag All"));
    t.SendKeys("b");
    ASSERT_TRUE(t.WaitFor("Automatic Mode")) << t.Screen();
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitFor("Label Name:")) << t.Screen();
    t.SendText("SAMPLE");
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor(" loaded", 60)) << t.Screen();

    std::string out;
    EXPECT_EQ(RunCommand(Tool("disklore-find", home, "README.TXT"), &out), 0) << out;
    EXPECT_EQ(out.substr(0, 36), "README.TXT    SAMPLE                ") << out;
    EXPECT_EQ(RunCommand(Tool("disklore-label", home, "--yes --rename SAMPLE S1"), &out), 2) << out;
    EXPECT_NE(out.find("is in use by a running Disk-Lore!"), std::string::npos) << out;

    t.SendKeys("F4");
    ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
    t.SendKeys("Y");
    ASSERT_EQ(t.WaitExit(), 0);
  }
  std::string out;
  EXPECT_EQ(RunCommand(Tool("disklore-label", home, "--yes --rename SAMPLE S1"), &out), 0) << out;
  EXPECT_EQ(RunCommand(BinaryDir() + "/disklore-check '" + home + "' 2>&1", &out), 0) << out;
  EXPECT_EQ(RunCommand(Tool("disklore-find", home, "--label S1 '*.TXT'"), &out), 0) << out;
  EXPECT_NE(out.find("README.TXT    S1"), std::string::npos) << out;
  EXPECT_EQ(RunCommand(Tool("disklore-find", home, "--label SAMPLE"), &out), 1) << out;
}

}  // namespace
}  // namespace disklore::e2e
