// The work tables, the readiness test of the drive and the diskette scan on host directories.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "bulk_fixture.h"
#include "platform/dos_names.h"

namespace disklore::testing {
namespace {

// Runs the scan against host directories that stand for the diskette. Tests build a tree with File
// and Dir, call Scan, and read the result from the tables in Diskette; DiskListing shows whether
// the diskette itself was changed.
class DisketteScan : public BulkLoadTest {
 protected:
  // Every path below the diskette's root (a listing to compare before and after).
  std::set<std::string> DiskListing() const {
    std::set<std::string> out;
    // With the error code and skip_permission_denied, a directory that may not be read is passed
    // over instead of ending the listing with an exception.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             disk_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      out.insert(it->path().string());
    return out;
  }
  void Scan(const std::string& extension = "") { ScanDiskette("A:\\", extension); }
};

// 14 March 1994 10:20:30 as DOS packs it (seconds in 2-second steps).
constexpr uint32_t March1994 = ((14u << 9 | 3u << 5 | 14u) << 16) | (10u << 11 | 20u << 5 | 15u);

// Directories are booked first at 80 bytes each, up to 100, and files get what is left at 44 bytes
// each, up to 500. With 8483 bytes the directories take 8000, and the other 483 hold ten files
// with 43 over. With 6043 there is room for 75 directories, and the last 43 bytes are one short of
// a file.
TEST_F(DisketteScan, TablesAreBookedFromTheLargestBlockWithTheirTraceLines) {
  struct Case {
    int64_t budget;
    int dirs, files;
  };
  const std::vector<Case> cases = {
      {DefaultMemoryBudget, 100, 500},
      {100 * 80 + 10 * 44 + 43, 100, 10},  // what is left after the paths gives ten files
      {75 * 80 + 43, 75, 0},
  };
  Program.DebugMode = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    SetMemoryBudget(c.budget);
    // The whole screen becomes the window and is cleared, so the two trace lines are found on rows
    // 1 and 2.
    ConsoleWindow(1, 1, ScreenCols, ScreenRows);
    ConsoleClrScr();
    AllocateBulkArrays();
    EXPECT_EQ(Diskette.DirTableSize, c.dirs);
    EXPECT_EQ(Diskette.FileTableSize, c.files);
    // The rest that is too small for another entry stays available; both tables are taken from the
    // same budget.
    EXPECT_EQ(MemAvail(), c.budget - c.dirs * 80 - c.files * 44);
    EXPECT_EQ(TrimRight(ScriptedBackend::Row(1)),
              "Dir Array Size: " + std::to_string(c.dirs) +
                  "   Mem Reqd: " + std::to_string(c.dirs * 80));
    EXPECT_EQ(TrimRight(ScriptedBackend::Row(2)),
              "Bulk Rec Array Size: " + std::to_string(c.files) +
                  "     Mem Reqd: " + std::to_string(c.files * 44));
  }
  // Without DEBUG nothing is written.
  Program.DebugMode = false;
  ConsoleClrScr();
  AllocateBulkArrays();
  EXPECT_EQ(TrimRight(ScriptedBackend::Row(1)), "");
}

TEST_F(DisketteScan, ClearingTheTableResetsEveryEntryAndTheLabel) {
  // The first, a middle and the last entry are spoiled with unpadded text and no selection, so a
  // clear that stops early or skips a field is noticed.
  for (int i : {1, 250, 500}) Diskette.FileTable[i] = {"PROG.EXE", "A:\\DOCS", 1234, 0};
  Diskette.FileCount = 500;
  Diskette.DiskLabel = "SET1";
  ClearFileTable();
  EXPECT_EQ(Diskette.FileCount, 0);
  EXPECT_EQ(Diskette.DiskLabel, "");
  for (int i = 1; i <= MaxBulkFiles; ++i) {
    ASSERT_EQ(Diskette.FileTable[i].Name, std::string(12, ' ')) << i;
    ASSERT_EQ(Diskette.FileTable[i].Location, std::string(25, ' ')) << i;
    ASSERT_EQ(Diskette.FileTable[i].Stamp, 0u) << i;
    // Cleared entries are marked as selected, so a file counts as chosen until the user unselects
    // it.
    ASSERT_EQ(Diskette.FileTable[i].Selected, 1) << i;
  }
}

// Readiness is tested by making a directory XXXXX on the drive and removing it again. If it exists
// already, the drive is reported as not ready and the directory with its contents stays.
TEST_F(DisketteScan, DriveReadinessMakesAndRemovesTheTestDirectoryAndComesBack) {
  std::filesystem::create_directories(home_ + "/WORK");
  std::ofstream(home_ + "/PLAIN.TXT") << "not a directory";
  struct Case {
    const char* what;
    std::function<void(DisketteScan&)> prepare;
    const char* root;
    bool ready;
    bool testDirLeft;  // a test directory that was there before stays
  };
  const std::vector<Case> cases = {
      {"a readable medium", [](DisketteScan&) {}, "A:\\", true, false},
      {"the root given without its backslash, in lower case", [](DisketteScan&) {}, "a:", true,
       false},
      {"a medium that already has the test directory",
       [](DisketteScan& t) { t.File("XXXXX/KEEP.TXT"); }, "A:\\", false, true},
      {"a drive that is not set", [](DisketteScan&) { SetDriveRoot('B', ""); }, "B:\\", false,
       false},
      {"a drive that names a file",
       [](DisketteScan& t) { SetDriveRoot('B', t.home_ + "/PLAIN.TXT"); }, "B:\\", false, false},
      {"a drive whose directory is missing",
       [](DisketteScan& t) { SetDriveRoot('B', t.disk_ + "/gone"); }, "B:\\", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case with KEEP.TXT leaves its directory behind, which would make the drive look not
    // ready in the cases after it.
    std::filesystem::remove_all(DiskPath("XXXXX"));
    c.prepare(*this);
    // Drives keep a current directory each. These steps put A: at its root and make C: current
    // again, so the checks below see a change on either the drive or the directory.
    ASSERT_EQ(DosChDir("C:\\WORK"), 0);
    ASSERT_EQ(DosChDir("A:\\"), 0);
    ASSERT_EQ(DosChDir("C:\\WORK"), 0);
    EXPECT_EQ(DriveReady(c.root), c.ready);
    EXPECT_EQ(CurrentDir(), "C:\\WORK");
    // Drive numbers count from 1 for A:, so 3 is C:.
    EXPECT_EQ(DosGetCurrentDrive(), 3);
    // A test directory found there is left alone; one made here is gone again.
    EXPECT_EQ(DiskHas("XXXXX"), c.testDirLeft);
    if (c.testDirLeft) {
      EXPECT_TRUE(DiskHas("XXXXX/KEEP.TXT"));
    }
  }
}

// A medium that cannot be written: a read-only mount when the tests run as the superuser
// (permission bits do not stop it), else a directory without write permission.
TEST_F(DisketteScan, ReadOnlyMediumIsReadyAndNothingIsWritten) {
  // A failed ASSERT leaves the test at once, so the unmount is tied to a destructor. It runs
  // before TearDown, which can then delete the plain directory underneath.
  struct Unmount {
    std::string dir;
    ~Unmount() {
      if (!dir.empty()) umount2(dir.c_str(), MNT_DETACH);
    }
  } unmount;
  bool mounted = false;
  // The medium is mounted writable first, because the files have to be put on it before it is made
  // read-only.
  if (geteuid() == 0) {
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a read-only medium here";
    mounted = true;
    // Set only after the mount succeeded; an empty name tells the destructor that there is nothing
    // to unmount.
    unmount.dir = disk_;
  }
  File("README.TXT");
  File("DOCS/GUIDE.DOC");
  if (mounted) {
    ASSERT_EQ(mount(nullptr, disk_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  } else {
    // Mode 0555 leaves reading and searching allowed, so the scan can still list both directories
    // while nothing can be created in them.
    chmod(DiskPath("DOCS").c_str(), 0555);
    chmod(disk_.c_str(), 0555);
  }
  std::set<std::string> before = DiskListing();
  EXPECT_TRUE(DriveReady("A:\\"));
  // The test directory could not be made, and this status is what tells a protected medium from an
  // absent one: the drive counts as ready.
  EXPECT_EQ(IoStatus, DosWriteProtected);
  Scan();
  EXPECT_EQ(Found(), (std::vector<std::string>{"A:\\|README.TXT", "A:\\DOCS\\|GUIDE.DOC"}));
  EXPECT_EQ(DiskListing(), before);
}

TEST_F(DisketteScan, WalksEveryDirectoryAndTakesFilesWithAnExtension) {
  File("INSTALL.BAT");
  File("README");              // no extension: never taken
  File("OLD.DIR/INSIDE.TXT");  // a directory with an extension is a "file", not visited
  File("DOCS/GUIDE.TXT", LocalTime(2001, 12, 31, 23, 59, 58));
  File("DOCS/NOTES");
  File("DOCS/SUB/DEEP.DOC");
  File("APPS/UTIL.EXE");
  File(".hidden.txt");  // hidden on the host's terms
  File("long file name.txt");
  File("LEVEL001/LEVEL002/LEVEL003/TAIL.TXT");
  File("LEVEL001/LEVEL002/MID.TXT");
  // Creating INSIDE.TXT changed the time of its directory, so the stamp is set afterwards; the
  // scan takes it as the stamp of the "file" OLD.DIR.
  SetTime("OLD.DIR", LocalTime(1994, 3, 14));

  Scan();
  // Each directory is followed at once by those below it, before its next neighbour. OLD.DIR is
  // absent because it is taken as a file.
  EXPECT_EQ(Dirs(), (std::vector<std::string>{"A:\\", "A:\\APPS", "A:\\DOCS", "A:\\DOCS\\SUB",
                                              "A:\\LEVEL001", "A:\\LEVEL001\\LEVEL002",
                                              "A:\\LEVEL001\\LEVEL002\\LEVEL003"}));
  // Locations end in a backslash as long as they fit 25 characters. LEVEL003 would need 3 + 3 x 9
  // = 30, so its first level becomes "..." and the closing backslash is dropped, which gives 24.
  EXPECT_EQ(Found(), (std::vector<std::string>{
                         "A:\\|INSTALL.BAT",
                         "A:\\|" + HostNameAlias("long file name.txt", 1),
                         "A:\\|OLD.DIR",
                         "A:\\APPS\\|UTIL.EXE",
                         "A:\\DOCS\\|GUIDE.TXT",
                         "A:\\DOCS\\SUB\\|DEEP.DOC",
                         "A:\\LEVEL001\\LEVEL002\\|MID.TXT",
                         "A:\\...\\LEVEL002\\LEVEL003|TAIL.TXT",
                     }));
  // The checks below use fixed positions in the table, so a wrong count ends the test here.
  ASSERT_EQ(Diskette.FileCount, 8);
  // Fields at their full widths, every file selected, stamps as DOS packs them.
  for (int i = 1; i <= Diskette.FileCount; ++i) {
    EXPECT_EQ(Diskette.FileTable[i].Name.size(), 12u);
    EXPECT_EQ(Diskette.FileTable[i].Location.size(), 25u);
    EXPECT_EQ(Diskette.FileTable[i].Selected, 1);
  }
  EXPECT_EQ(Diskette.FileTable[1].Name, "INSTALL.BAT ");
  EXPECT_EQ(Diskette.FileTable[1].Location, PadTo("A:\\", 25));
  EXPECT_EQ(Diskette.FileTable[1].Stamp, March1994);
  EXPECT_EQ(Diskette.FileTable[3].Stamp, March1994);  // the directory's own stamp
  // Year 21 after 1980 is 2001, and 58 seconds are stored as 29 because DOS counts in steps of
  // two.
  EXPECT_EQ(Diskette.FileTable[5].Stamp,
            ((21u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u));
  // The entry after the last file found is still blank, so nothing was written past the count.
  EXPECT_EQ(Diskette.FileTable[9].Name, std::string(12, ' '));
  EXPECT_FALSE(DiskHas("XXXXX"));
}

// The extension has to match as a whole: for ZIP neither NOTES.ZI nor the file named ZIP is taken.
// The latter has no extension and is missing even from the unfiltered result.
TEST_F(DisketteScan, ExtensionFilterKeepsToOneExtensionInEveryDirectory) {
  File("ARC.ZIP");
  File("DOC.TXT");
  File("ZIP");
  File("NOTES.ZI");
  File("SUB/OTHER.ZIP");
  File("SUB/OTHER.EXE");
  struct Case {
    const char* extension;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"ZIP", {"A:\\|ARC.ZIP", "A:\\SUB\\|OTHER.ZIP"}},
      {"zip", {"A:\\|ARC.ZIP", "A:\\SUB\\|OTHER.ZIP"}},  // used as typed; case does not matter
      {"TXT", {"A:\\|DOC.TXT"}},
      {"",
       {"A:\\|ARC.ZIP", "A:\\|DOC.TXT", "A:\\|NOTES.ZI", "A:\\SUB\\|OTHER.EXE",
        "A:\\SUB\\|OTHER.ZIP"}},
      {"COM", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    // No clearing is needed between the cases, since each scan starts with an empty table.
    Scan(c.extension);
    EXPECT_EQ(Found(), c.found);
  }
}

TEST_F(DisketteScan, ScanReplacesThePreviousResultAndClearsTheLabel) {
  File("ONE.TXT");
  File("TWO.TXT");
  Scan();
  // A mark on the first entry shows whether the second scan really builds the entry anew or keeps
  // the old selection for the same file.
  Diskette.FileTable[1].Selected = 0;
  Diskette.DiskLabel = "OLD";
  std::filesystem::remove(DiskPath("TWO.TXT"));
  Scan();
  EXPECT_EQ(Found(), std::vector<std::string>{"A:\\|ONE.TXT"});
  EXPECT_EQ(Diskette.FileTable[1].Selected, 1);
  // The second scan finds one file fewer, and the entry it no longer fills must not keep the old
  // name.
  EXPECT_EQ(Diskette.FileTable[2].Name, std::string(12, ' '));
  EXPECT_EQ(Diskette.DiskLabel, "");
  // An empty diskette finds nothing.
  std::filesystem::remove(DiskPath("ONE.TXT"));
  Scan();
  EXPECT_EQ(Diskette.FileCount, 0);
  // The root is entered before anything is searched, so even an empty diskette has one directory.
  EXPECT_EQ(Dirs(), std::vector<std::string>{"A:\\"});
}

// The root takes entry 1, so D000 is entry 2 and D098 the hundredth. From there on each new
// directory replaces the one before it in entry 100, and the files of six directories are not
// found.
TEST_F(DisketteScan, BeyondAHundredDirectoriesOnlyTheLastOverwritesEntryHundred) {
  for (int i = 0; i < 105; ++i) {
    std::string name = "D" + PadLeft(std::to_string(i), 3, '0');
    File(name + "/F.TXT");
  }
  Scan();
  ASSERT_EQ(Diskette.DirCount, 100);
  EXPECT_EQ(Diskette.DirTable[2], "A:\\D000");
  EXPECT_EQ(Diskette.DirTable[99], "A:\\D097");
  EXPECT_EQ(Diskette.DirTable[100], "A:\\D104");  // D098 ... D103 were overwritten in turn
  // Entries 2 to 100 bring one file each and the root none, which makes 99.
  ASSERT_EQ(Diskette.FileCount, 99);
  std::vector<std::string> found = Found();
  // Found() counts from 0 and the root has no file, so position 97 belongs to directory entry 99.
  EXPECT_EQ(found[97], "A:\\D097\\|F.TXT");
  EXPECT_EQ(found[98], "A:\\D104\\|F.TXT");
}

TEST_F(DisketteScan, BeyondFiveHundredFilesTheRestAreLeftAndTheScanCompletes) {
  // Leading zeros make the order by name the same as the order by number, so the first 500 are
  // F0000 to F0499.
  for (int i = 0; i < 510; ++i) File("F" + PadLeft(std::to_string(i), 4, '0') + ".TXT");
  File("SUB/LATE.TXT");
  Scan();
  ASSERT_EQ(Diskette.FileCount, 500);
  EXPECT_EQ(Found().front(), "A:\\|F0000.TXT");
  EXPECT_EQ(Found().back(), "A:\\|F0499.TXT");
  // SUB is still recorded although the table was full before its turn; LATE.TXT finds no place any
  // more.
  EXPECT_EQ(Dirs(), (std::vector<std::string>{"A:\\", "A:\\SUB"}));
  EXPECT_EQ(WindowStackDepth(), 0);
}

// Puts links, foreign names, a too deep tree and a locked directory on one diskette, and checks
// that a single scan copes with all of them together.
TEST_F(DisketteScan, HostOdditiesNeitherLoopNorLeaveTheDrive) {
  File("TOP.TXT");
  File("SUB/INNER.TXT");
  // Links back up the tree and a second link to the same place: each directory once.
  std::filesystem::create_directory_symlink("..", DiskPath("SUB/UP"));
  std::filesystem::create_directory_symlink(".", DiskPath("SELF"));
  std::filesystem::create_directory_symlink("SUB", DiskPath("TWIN"));
  // A link out of the drive and a broken one are not followed.
  std::filesystem::create_directory_symlink(home_, DiskPath("OUT"));
  std::filesystem::create_symlink("missing", DiskPath("BROKEN.TXT"));
  std::ofstream(home_ + "/OUTSIDE.TXT") << "x";
  // Names DOS cannot hold appear under their aliases.
  File("my prog.exe");
  File("caf\xC3\xA9.txt");
  // A directory nested deeper than a path can name: what cannot be named is not scanned.
  std::string deep;
  for (int level = 1; level <= 9; ++level) {
    // Each level adds nine characters to the path, the eight of its name and a separator, and each
    // gets a file of its own to show how far the scan reached.
    deep += (level > 1 ? "/" : "") + std::string("LEVEL00") + std::to_string(level);
    File(deep + "/AT" + std::to_string(level) + ".TXT");
  }
  // An unreadable directory ends only its own search.
  File("LOCKED/SECRET.TXT");
  chmod(DiskPath("LOCKED").c_str(), 0);
  // Taken after the last change to the tree, so that any difference at the end comes from the
  // scan.
  std::set<std::string> before = DiskListing();

  Scan();
  std::vector<std::string> found = Found();
  std::set<std::string> unique(found.begin(), found.end());
  // A loop through SELF or SUB/UP would list the same file again under the same or another
  // location; equal lines show up here as a smaller set.
  EXPECT_EQ(unique.size(), found.size()) << "a file was found twice";
  for (const std::string& f : found) {
    EXPECT_EQ(f.find("OUTSIDE"), std::string::npos);
    EXPECT_EQ(f.find("BROKEN"), std::string::npos);
    // Aliases must be plain ASCII, so neither byte of the accented letter may reach the table.
    for (char ch : f) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << f;
  }
  // SUB and TWIN are the same directory under two names. Which one the scan meets first is left
  // open; the two counts together have to be one.
  EXPECT_EQ(std::count(found.begin(), found.end(), "A:\\SUB\\|INNER.TXT") +
                std::count(found.begin(), found.end(), "A:\\TWIN\\|INNER.TXT"),
            1);
  EXPECT_EQ(std::count(found.begin(), found.end(), "A:\\|TOP.TXT"), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), "A:\\|" + HostNameAlias("my prog.exe", 1)), 1);
  EXPECT_EQ(std::count_if(found.begin(), found.end(),
                          [](const std::string& f) {
                            return f == "A:\\|" + HostNameAlias("caf\xC3\xA9.txt", 1);
                          }),
            1);
  // Paths of 3 + 9 x level: level 8 still fits 79 characters with its backslash, 9 does not.
  for (int level = 1; level <= 9; ++level) {
    std::string name = "AT" + std::to_string(level) + ".TXT";
    bool taken = std::any_of(found.begin(), found.end(),
                             [&](const std::string& f) { return f.ends_with("|" + name); });
    // Level 8 comes to 3 + 72 = 75 characters and is scanned; level 9 would come to 84.
    EXPECT_EQ(taken, level <= 8) << name;
  }
  bool secret = std::count(found.begin(), found.end(), "A:\\LOCKED\\|SECRET.TXT") == 1;
  // Mode 0 does not keep the superuser out, so the expected result depends on who runs the tests.
  EXPECT_EQ(secret, geteuid() == 0) << "only the superuser can read the locked directory";
  EXPECT_EQ(DiskListing(), before);
}

TEST_F(DisketteScan, WaitWindowStaysThreeSecondsUnlessQuick) {
  File("A.TXT");
  for (int32_t delay : {250, 0}) {
    SCOPED_TRACE(delay);
    // MessageDelay decides here as well: at 250 the window stays for at least 3000 on the virtual
    // clock, at 0 the whole scan has to take less than 1000.
    Program.MessageDelay = delay;
    uint64_t start = backend.virtualMs;
    Scan();
    uint64_t took = backend.virtualMs - start;
    if (delay > 0)
      EXPECT_GE(took, 3000u);
    else
      EXPECT_LT(took, 1000u);
    EXPECT_EQ(WindowStackDepth(), 0);
  }
}

}  // namespace
}  // namespace disklore::testing
