// The scan and load of a medium without screens: the same entries as the Bulk Load screens
// make, every file left out counted by its cause, the account the HelpLine gives, and a
// medium loaded anew keeping what was typed for the files still there.
#include <algorithm>
#include <tuple>

#include "../support/fat_tools.h"
#include "bulk_fixture.h"
#include "data/tag_list.h"
#include "load/medium_load.h"
#include "load/medium_scan.h"
#include "store/journal.h"

namespace disklore::testing {
namespace {

class MediumCore : public BulkLoadTest {
 protected:
  void SetUp() override {
    BulkLoadTest::SetUp();
    OpenCatalogue();
  }
  // Every field of every entry in File Names order, with its texts.
  static std::vector<std::string> Catalogue() {
    std::vector<std::string> out;
    for (int32_t r : ListRecords(2)) {
      PackageRecord e = Entry(r);
      std::string line = e.PackageName + "|" + e.FileName + "|" + e.LabelName + "|" + e.Location +
                         "|" + std::to_string(e.Stamp) + "|" + std::to_string(e.FromDiskette);
      for (const std::string& c : e.Categories) line += "|" + c;
      line += "|" + EncodeText(Editors.Description) + "|" + EncodeText(Editors.Hardware);
      out.push_back(line);
    }
    return out;
  }
  static void RemoveAll() {
    for (int32_t r : ListRecords(2)) RemoveEntry(r);
  }
  // Files of the medium: a bit of everything a scan meets.
  void MixedMedium() {
    File("INSTALL.BAT");
    File("README");
    File("GAMES/CHESS.EXE");
    File("GAMES/CHESS.DOC");
    File("GAMES/ARCADE/PINBALL.EXE");
    File(".hidden.exe");
    File("long file name.exe");
    File("OLD.DIR/INSIDE.TXT");
  }
};

TEST_F(MediumCore, LoadsTheSameEntriesAsAutomaticMode) {
  MixedMedium();
  for (const char* extension : {"", "EXE"}) {
    SCOPED_TRACE(extension);
    BulkChoices.ExtensionFilter = extension;
    BulkChoices.RecentLabels.fill("");
    backend.Keys("SET1").Key(13);
    ASSERT_TRUE(Finishes([] { AutomaticMode(0); }));
    const std::vector<std::string> screens = Catalogue();
    ASSERT_FALSE(screens.empty());
    RemoveAll();
    for (bool oneChange : {false, true}) {
      MediumScan scan = ScanMedium("A:\\", extension);
      EXPECT_FALSE(scan.Stopped);
      LoadResult loaded = LoadMedium(scan.Files, {"SET1", oneChange, {}}, 0);
      EXPECT_EQ(loaded.End, LoadEnd::Completed);
      EXPECT_EQ(loaded.Added, static_cast<int>(screens.size()));
      EXPECT_EQ(Catalogue(), screens) << "one change: " << oneChange;
      RemoveAll();
    }
  }
}

// A load tests the home drive's free space once, after its last add, not after each entry;
// where the lists then stand is the screens' to say (they follow the last entry added).
TEST_F(MediumCore, ALoadTestsTheFreeSpaceOnceAfterItsLastAdd) {
  for (const char* f : {"B.TXT", "D.TXT", "C.TXT", "A.TXT", "E.TXT"}) File(f);
  MediumScan scan = ScanMedium("A:\\", "");
  disklore::Catalogue().DiskSpaceOk = false;
  LoadResult loaded = LoadMedium(scan.Files, {"SET1", true, {}}, 0);
  ASSERT_EQ(loaded.Added, 5);
  EXPECT_TRUE(disklore::Catalogue().DiskSpaceOk) << "the free space is tested";
}

// Every file of the medium is either taken or counted under one cause.
TEST_F(MediumCore, EveryFileLeftOutIsCountedByItsCause) {
  struct Case {
    const char* what;
    std::function<void(MediumCore&)> make;
    const char* extension;
    int taken;
    LeftOutCounts left;
  };
  auto counts = [](int hidden, int noExt, int filter, int dirLimit, int fileLimit, int dirs) {
    LeftOutCounts c;
    c.files = {hidden, noExt, filter, dirLimit, fileLimit};
    c.directories = dirs;
    return c;
  };
  const std::vector<Case> cases = {
      {"nothing left out", [](MediumCore& t) { t.File("A.TXT"), t.File("SUB/B.TXT"); }, "", 2,
       counts(0, 0, 0, 0, 0, 0)},
      {"hidden, no extension and the filter",
       [](MediumCore& t) {
         t.File("A.TXT"), t.File("B.EXE"), t.File(".C.EXE"), t.File("SUB/D"), t.File("SUB/E.EXE");
         t.Dir("EMPTY");  // directories are not files
       },
       "EXE", 2, counts(1, 1, 1, 0, 0, 0)},
      {"over 500 files, the rest of the directory and the later ones counted",
       [](MediumCore& t) {
         for (int i = 0; i < 510; ++i) t.File("F" + PadLeft(std::to_string(i), 4, '0') + ".TXT");
         t.File("SUB/LATE.TXT");
         t.File("SUB/NOEXT");
       },
       "", 500, counts(0, 1, 0, 0, 11, 0)},
      {"over 100 directories, their files and those below them counted",
       [](MediumCore& t) {
         for (int i = 0; i < 105; ++i) t.File("D" + PadLeft(std::to_string(i), 3, '0') + "/F.TXT");
         t.File("D100/DEEP/G.TXT");  // below a directory that was overwritten
         t.File("D100/DEEP/.H.TXT");
         t.File("D104/BELOW/I.TXT");  // below the hundredth, which is never walked
       },
       "", 99, counts(1, 0, 0, 8, 0, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(disk_);
    std::filesystem::create_directories(disk_);
    c.make(*this);
    MediumScan scan = ScanMedium("A:\\", c.extension);
    EXPECT_EQ(static_cast<int>(scan.Files.size()), c.taken);
    EXPECT_EQ(scan.Left.files, c.left.files);
    EXPECT_EQ(scan.Left.directories, c.left.directories);
    EXPECT_LE(scan.Directories.size(), 100u);
  }
}

TEST_F(MediumCore, HiddenAndSystemFilesOfAnImageAreCounted) {
  if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are needed";
  const std::string image = home_ + "/attr.img";
  ASSERT_EQ(Shell(Quote(Tool("mkfs.fat")) + " -C -F 12 " + Quote(image) + " 1440"), 0);
  std::ofstream(home_ + "/x") << "x";
  for (const char* name : {"SHOWN.TXT", "HID.TXT", "SYS.COM", "NOEXT"})
    ASSERT_EQ(Mtool("mcopy", image, Quote(home_ + "/x") + " ::/" + name), 0) << name;
  ASSERT_EQ(Mtool("mattrib", image, "+h ::/HID.TXT"), 0);
  ASSERT_EQ(Mtool("mattrib", image, "+s ::/SYS.COM"), 0);
  SetDriveRoot('A', image);
  MediumScan scan = ScanMedium("A:\\", "");
  ASSERT_EQ(scan.Files.size(), 1u);
  EXPECT_EQ(TrimRight(scan.Files[0].Name), "SHOWN.TXT");
  EXPECT_EQ(scan.Left[LeftOut::HiddenOrSystem], 2);
  EXPECT_EQ(scan.Left[LeftOut::NoExtension], 1);
}

TEST_F(MediumCore, TheHelpLineTellsWhatWasLoadedAndLeftOutUntilTheNextKey) {
  for (int i = 0; i < 503; ++i) File("F" + PadLeft(std::to_string(i), 4, '0') + ".TXT");
  File(".HIDDEN.TXT");
  File("README");
  File("SUB/NOTES");
  backend.Keys("BIG").Key(13);
  ASSERT_TRUE(Finishes([] { AutomaticMode(0); }));
  ShowHelp("the menu's help");  // the menu's, when the load has returned to it
  EXPECT_TRUE(ScreenShows("500 entries loaded, 6 out: 3 >500 files, 1 hidden, 2 no ext"))
      << ScriptedBackend::Dump();
  ShowHelp("another help");  // a screen's own help waits for a key
  EXPECT_TRUE(ScreenShows("500 entries loaded, 6 out")) << ScriptedBackend::Dump();
  backend.MouseUp();  // no button left held by a test before (that reads as no key)
  backend.Key(' ');
  ASSERT_TRUE(Finishes([] {
    while (ReadKeyCode() != ' ') {
    }
  }));
  ShowHelp("another help");
  EXPECT_TRUE(ScreenShows("another help"));

  // The account in both lengths, and a medium that gave no entry.
  struct Case {
    int loaded;
    std::array<int, LeftOutCauses> left;
    const char* text;
    int bad = 0;
  };
  const std::vector<Case> cases = {
      {12, {0, 0, 0, 0, 0}, "12 entries loaded, no file left out"},
      {1, {0, 2, 0, 0, 0}, "1 entry loaded; 2 left out: 2 no extension"},
      {0, {1, 0, 4, 0, 0}, "0 entries loaded, 5 out: 1 hidden, 4 filter"},
      {3, {0, 0, 4, 0, 0}, "3 entries loaded; 4 left out: 4 not of the extension"},
      {99, {0, 0, 0, 7, 0}, "99 entries loaded; 7 left out: 7 in dirs over 100"},
      {500, {1, 2, 3, 4, 5}, "500 entries loaded, 15 out: 5 >500 files, 4 >100 dirs, 1 hidden,"},
      {7, {0, 0, 0, 0, 0}, "7 entries loaded; 1 bad entry", 1},
      {3, {0, 2, 0, 0, 0}, "3 entries loaded; 2 left out: 2 no extension; 4 bad entries", 4},
      {0, {1, 0, 4, 0, 0}, "0 entries loaded, 5 out: 1 hidden, 4 filter, 2 bad", 2},
  };
  for (const Case& c : cases) {
    LeftOutCounts left;
    left.files = c.left;
    left.badEntries = c.bad;
    EXPECT_EQ(LoadSummaryText(c.loaded, left, 62), CutTo(c.text, 62));
  }
}

TEST_F(MediumCore, AMediumLoadedAnewKeepsWhatWasTypedForTheFilesStillThere) {
  File("KEEP.TXT");
  File("SUB/KEEP.TXT");
  File("GONE.TXT");
  MediumScan scan = ScanMedium("A:\\", "");
  LoadResult first = LoadMedium(scan.Files, {"SET1", true, {}}, 0);
  ASSERT_EQ(first.Added, 3);
  // The user types into the entry of SUB\KEEP.TXT and tags it and GONE.TXT.
  int32_t typed = 0, gone = 0;
  for (int32_t r : first.Records) {
    PackageRecord e = Entry(r);
    if (TrimRight(e.Location) == "A:\\SUB\\") typed = r;
    if (TrimRight(e.FileName) == "GONE.TXT") gone = r;
  }
  ASSERT_GT(typed, 0);
  ASSERT_GT(gone, 0);
  PackageRecord e = ReadEntryRecord(typed, true);
  e.PackageName = "Keeper of the keys";
  e.Location = "Box 3";
  e.Categories[2] = "typed";
  EditorBuffer description = Editors.Description, hardware = Editors.Hardware;
  ClearBuffer(description);
  ClearBuffer(hardware);
  description.Lines[0] = FitLine("What it is");
  hardware.Lines[1] = FitLine("What it needs");
  BeginChangeGroup();
  RemoveEntry(typed);
  typed = AddEntry(e, description, hardware);
  EndChangeGroup();
  ClearTagList();
  TagList[1] = {typed, EntryTagText(typed)};
  TagList[2] = {gone, EntryTagText(gone)};

  // The medium changes: GONE.TXT goes, NEW.TXT comes, KEEP.TXT gets a new stamp.
  std::filesystem::remove(DiskPath("GONE.TXT"));
  File("NEW.TXT");
  SetTime("SUB/KEEP.TXT", LocalTime(2001, 1, 2));
  std::vector<int32_t> old = ListRecords(2);
  scan = ScanMedium("A:\\", "");
  LoadResult again = LoadMedium(scan.Files, {"SET1", true, old}, 0);
  EXPECT_EQ(again.End, LoadEnd::Completed);
  EXPECT_EQ(again.Added, 3);
  EXPECT_EQ(again.Kept, 2);
  EXPECT_EQ(again.Removed, 1);
  std::vector<int32_t> now = ListRecords(2);
  ASSERT_EQ(now.size(), 3u);
  int kept = 0;
  for (int32_t r : now) {
    PackageRecord n = Entry(r);
    const std::string name = TrimRight(n.FileName);
    EXPECT_NE(name, "GONE.TXT");
    if (TrimRight(n.PackageName) == "Keeper of the keys") {
      ++kept;
      EXPECT_EQ(name, "KEEP.TXT");
      EXPECT_EQ(TrimRight(n.Location), "Box 3");
      EXPECT_EQ(TrimRight(n.Categories[2]), "typed");
      EXPECT_EQ(TrimRight(Editors.Description.Lines[0]), "What it is");
      EXPECT_EQ(TrimRight(Editors.Hardware.Lines[1]), "What it needs");
      EXPECT_EQ(n.Stamp, static_cast<int32_t>(PackDosStamp(LocalTime(2001, 1, 2))));
      EXPECT_EQ(TagList[1].RecordNumber, r);
    }
  }
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(TagCount(), 1) << "the entry of the file gone is off the Tag List";
}

}  // namespace
}  // namespace disklore::testing
