// Bulk Load from a diskette image in a real terminal: drive A: is a FAT12 image file made by
// the system's FAT tools; Automatic Mode offers the image's volume label, Enter takes it, and
// after Save & Quit the three lists hold the image's files under that label.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/e2e_steps.h"
#include "../support/fat_tools.h"
#include "../support/list_walk.h"
#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/dos_names.h"
#include "platform/scripted_backend.h"
#include "store/package_store.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;
using disklore::testing::HaveFatTools;
using disklore::testing::MakeFatImage;
using disklore::testing::Quote;
using disklore::testing::Shell;
using disklore::testing::Tool;

std::vector<std::string> Listed(uint8_t kind) {
  std::vector<std::string> out;
  for (const PackageRecord& record : testing_support::WalkedRecords(kind))
    out.push_back(TrimRight(record.FileName) + " " + TrimRight(record.Location) + " " +
                  TrimRight(record.LabelName));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(E2EImageDrive, AutomaticModeFromAnImageTakesItsVolumeLabel) {
  if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are needed";
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  std::string work = MakeTempDir();
  std::string image = work + "/games.img";
  // The temporary stream closes at the end of this statement, so the data is on disk before the
  // image is filled from it.
  std::ofstream(work + "/f") << "data";
  // An empty string means the image was made; any other text fails the test and is printed. The
  // four files all get their content from the one source file.
  ASSERT_EQ(
      MakeFatImage(image, 12, 1440, "DISKIMG", work + "/f", {"::/GAMES"},
                   {"::/INSTALL.BAT", "::/README", "::/read me first.txt", "::/GAMES/CHESS.EXE"}),
      "");
  // Taken once the image is complete and before the program starts, so a later time can only come
  // from the run.
  auto before = fs::last_write_time(image);

  {
    TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + image});
    ASSERT_TRUE(PassWelcome(t));
    ASSERT_TRUE(OpenAutomaticBulkLoad(t));
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitFor("Label Name:")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("DISKIMG")) << t.Screen();
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor(" loaded")) << t.Screen();
    // One Enter must be enough for the whole image: the label dialog may not be open again after
    // the load.
    EXPECT_EQ(t.Screen().find("Label Name:"), std::string::npos) << t.Screen();
    ASSERT_TRUE(QuitWithF4(t));
  }
  EXPECT_TRUE(fs::last_write_time(image) == before) << "the image was written to";

  ScriptedBackend backend;
  testing_support::UseCatalogueHome(home);
  testing_support::OpenCatalogueLayers();
  ASSERT_EQ(IoStatus, 0);
  // In sorted order, as Listed returns its rows. The image holds four files but three are
  // expected: README, which has no extension, is in no list, and the long name appears under its
  // short form README~1.TXT.
  const std::vector<std::string> want = {"CHESS.EXE A:\\GAMES\\ DISKIMG",
                                         "INSTALL.BAT A:\\ DISKIMG", "README~1.TXT A:\\ DISKIMG"};
  // The cast makes a failure print the list's number; a uint8_t would be streamed as a character.
  for (uint8_t kind : {1, 2, 3}) EXPECT_EQ(Listed(kind), want) << "list " << int(kind);
  CloseDatabase();
  fs::remove_all(home);
  fs::remove_all(work);
}

// Automatic Mode from image at drive A: the label dialog offers `label`, Enter takes it, and
// after Save & Quit every list holds `want`.
void LoadFromImage(const std::string& image, const std::string& label,
                   const std::vector<std::string>& want) {
  // Each call gets a fresh catalogue, so the exact comparison below meets no entries from an
  // earlier image. A failed ASSERT returns from this helper only, and the caller goes on.
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  {
    TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + image});
    ASSERT_TRUE(PassWelcome(t));
    ASSERT_TRUE(OpenAutomaticBulkLoad(t));
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitFor("Label Name:")) << t.Screen();
    EXPECT_TRUE(t.WaitFor(label)) << t.Screen();
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor(" loaded")) << t.Screen();
    // The program has to save and end before this process opens the same catalogue.
    ASSERT_TRUE(QuitWithF4(t));
  }
  ScriptedBackend backend;
  testing_support::UseCatalogueHome(home);
  testing_support::OpenCatalogueLayers();
  ASSERT_EQ(IoStatus, 0);
  for (uint8_t kind : {1, 2, 3}) EXPECT_EQ(Listed(kind), want) << "list " << int(kind);
  CloseDatabase();
  fs::remove_all(home);
}

TEST(E2EImageDrive, AutomaticModeFromAnImdAndAnIsoImage) {
  if (!HaveFatTools() || Tool("dsktrans").empty() || Tool("genisoimage").empty())
    GTEST_SKIP() << "dosfstools, mtools, libdsk-utils and genisoimage are needed";
  std::string work = MakeTempDir();
  std::string image = work + "/games.img";
  std::ofstream(work + "/f") << "data";
  ASSERT_EQ(MakeFatImage(image, 12, 1440, "IMDDISK", work + "/f", {"::/GAMES"},
                         {"::/INSTALL.BAT", "::/GAMES/CHESS.EXE"}),
            "");
  // Converts the raw image just made, so the IMD file carries the same volume label and files.
  ASSERT_EQ(Shell("dsktrans -itype raw -otype imd " + Quote(image) + " " +
                  Quote(work + "/games.imd") + " >/dev/null 2>&1"),
            0);
  LoadFromImage(work + "/games.imd", "IMDDISK",
                {"CHESS.EXE A:\\GAMES\\ IMDDISK", "INSTALL.BAT A:\\ IMDDISK"});

  fs::create_directories(work + "/cd/DRIVERS");
  std::ofstream(work + "/cd/SETUP.EXE") << "setup";
  std::ofstream(work + "/cd/DRIVERS/CDROM.SYS") << "driver";
  std::ofstream(work + "/cd/Read Me First.txt") << "long";
  // -R keeps the long mixed-case name in the image, and -V sets the volume label that the dialog
  // must offer.
  ASSERT_EQ(Shell("genisoimage -quiet -R -V CDVOLUME -o " + Quote(work + "/cd.iso") + " " +
                  Quote(work + "/cd")),
            0);
  // The short name's middle part is computed from the long name at run time. Whatever it is, the
  // row starts with RE and so sorts between CDROM.SYS and SETUP.EXE.
  LoadFromImage(work + "/cd.iso", "CDVOLUME",
                {"CDROM.SYS A:\\DRIVERS\\ CDVOLUME",
                 "RE" + HostNameHash("Read Me First.txt") + "~1.TXT A:\\ CDVOLUME",
                 "SETUP.EXE A:\\ CDVOLUME"});
  fs::remove_all(work);
}

}  // namespace
}  // namespace disklore::e2e
