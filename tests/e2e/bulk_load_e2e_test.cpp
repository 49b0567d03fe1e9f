// Bulk Load in a real terminal: Automatic Mode on a copy of the sample diskette, then Save &
// Quit; the new entries are then read back from the catalogue through the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/e2e_steps.h"
#include "../support/list_walk.h"
#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "store/package_store.h"
#include "store/record_file.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

// File names of a whole list walk (1 package, 2 file, 3 label names), sorted.
std::vector<std::string> ListedFiles(uint8_t kind) {
  std::vector<std::string> out;
  for (const PackageRecord& record : testing_support::WalkedRecords(kind))
    out.push_back(TrimRight(record.FileName) + " " + TrimRight(record.LabelName));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(E2EBulkLoad, AutomaticModeOnTheSampleDisketteThenQuit) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  std::string disk = SampleDisketteCopy();
  ASSERT_FALSE(disk.empty());

  {
    // Switches are read without regard to case; the lower-case form also keeps this run out of
    // reach of other tests that look for their own program by its command line.
    TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + disk});
    ASSERT_TRUE(PassWelcome(t));
    ASSERT_TRUE(OpenAutomaticBulkLoad(t));
    EXPECT_TRUE(t.WaitFor("Select Drive   (A:\\)")) << t.Screen();
    // Back in the Bulk Load menu once the entries are in.
    ASSERT_TRUE(LoadDriveAWithLabel(t, "SAMPLE1"));
    EXPECT_EQ(t.Screen().find("Label Name:"), std::string::npos) << t.Screen();
    ASSERT_TRUE(QuitWithF4(t));
  }
  EXPECT_FALSE(fs::exists(disk + "/XXXXX"));

  ScriptedBackend backend;
  testing_support::UseCatalogueHome(home);
  testing_support::OpenCatalogueLayers();
  ASSERT_EQ(IoStatus, 0);
  const std::vector<std::string> want = {"CHESS.TXT SAMPLE1",  "INSTALL.BAT SAMPLE1",
                                         "KEYS.CFG SAMPLE1",   "PINBALL.TXT SAMPLE1",
                                         "README.TXT SAMPLE1", "VIEW.DOC SAMPLE1"};
  for (uint8_t kind : {1, 2, 3}) EXPECT_EQ(ListedFiles(kind), want) << "list " << int(kind);
  CloseDatabase();
  fs::remove_all(home);
  fs::remove_all(disk);
}

}  // namespace
}  // namespace disklore::e2e
