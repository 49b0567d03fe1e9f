// The same media loaded by the full-screen program (Automatic Mode, once per medium, each run
// ended with Save & Quit) and by one run of disklore-load give the same catalogue files, byte
// for byte: both load through the same scan and load, and the store makes the same records,
// pages and free chains whether each entry is its own journalled change or each medium one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/e2e_steps.h"
#include "../support/fat_tools.h"
#include "../support/program_files.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;
using disklore::testing::HaveFatTools;
using disklore::testing::MakeFatImage;
using disklore::testing::Quote;

TEST(E2ELoadTool, TheProgramAndTheToolMakeTheSameCatalogueFiles) {
  if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are needed";
  const std::string work = MakeTempDir();
  std::ofstream(work + "/f") << "data";
  struct Medium {
    std::string path;
    const char* typed;  // the label typed in the program; nullptr: the volume label offered
  };
  std::vector<Medium> media;
  for (const auto& [name, fat, kb, label] :
       std::vector<std::tuple<std::string, int, int, std::string>>{{"one.img", 12, 1440, "ONE"},
                                                                   {"two.img", 16, 16384, "TWO"}}) {
    const std::string image = work + "/" + name;
    ASSERT_EQ(MakeFatImage(image, fat, kb, label, work + "/f", {"::/GAMES"},
                           {"::/INSTALL.BAT", "::/README", "::/read me first.txt",
                            "::/GAMES/CHESS.EXE", "::/GAMES/CHESS.DOC"}),
              "");
    media.push_back({image, nullptr});
  }
  fs::create_directories(work + "/folder3/SUB");
  for (const char* f : {"A.TXT", "B.EXE", "SUB/C.DOC", "SUB/long name.txt"})
    std::ofstream(work + "/folder3/" + f) << "x";
  media.push_back({work + "/folder3", "FOLDER3"});

  const std::string byProgram = NewCatalogueHome(), byTool = NewCatalogueHome();
  ASSERT_FALSE(byProgram.empty());
  ASSERT_FALSE(byTool.empty());
  for (const Medium& m : media) {
    SCOPED_TRACE(m.path);
    TmuxSession t(byProgram, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + m.path});
    ASSERT_TRUE(PassWelcome(t));
    ASSERT_TRUE(OpenAutomaticBulkLoad(t));
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitFor("Label Name:")) << t.Screen();
    if (m.typed) t.SendText(m.typed);
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor(" loaded")) << t.Screen();
    ASSERT_TRUE(QuitWithF4(t));
  }
  std::string command = Quote(BinaryDir() + "/disklore-load") + " --home " + Quote(byTool);
  for (const Medium& m : media) command += " " + Quote(m.path);
  std::string out;
  ASSERT_EQ(RunCommand(command, &out), 0) << out;

  for (const char* file : {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2",
                           "DISKLORE.DX3", "DISKLORE.DX4"}) {
    const std::string a = testing_support::ReadWholeFile(byProgram + "/" + file);
    const std::string b = testing_support::ReadWholeFile(byTool + "/" + file);
    EXPECT_GT(a.size(), 0u) << file;
    EXPECT_TRUE(a == b) << file << " differs: " << a.size() << " bytes by the program, " << b.size()
                        << " by the tool";
  }
}

}  // namespace
}  // namespace disklore::e2e
