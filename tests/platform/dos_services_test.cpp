/*
 * Checks a DOS-style file API against real host directories: path lookup, drives, file access,
 * searches, time stamps, error codes and the handle type. The DosLayer fixture maps drive C: to a
 * fresh temporary directory. Its tests prepare host files with Put, Dir or plain system calls, act
 * through the Dos functions, and then look at the host side with Slurp and HostNames, so a wrong
 * result cannot hide behind the layer's own answers. The current directory, the drive table and
 * the installed file layer are shared state that a test changes and later steps rely on. Two tests
 * at the end stand outside the fixture.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "../support/fault_file_layer.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "platform/platform_state.h"
#include "platform/scripted_backend.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;

// mkdtemp writes the generated suffix into its argument, so the pattern has to be a writable array
// and not a string literal. The check is an EXPECT because ASSERT macros need a function that
// returns void. The caller owns the directory and has to remove it.
std::string MakeTempDir() {
  char name[] = "/tmp/dosXXXXXX";
  char* dir = mkdtemp(name);
  EXPECT_NE(dir, nullptr);
  return dir ? dir : "/tmp";
}

// Drive C: on a fresh host directory, removed again afterwards.
class DosLayer : public ::testing::Test {
 protected:
  // Host directory that stands for the root of C:. Expected host paths are built from it with
  // Host().
  std::string home;
  std::string other;  // a second host directory, outside every drive

  // Runs before each fixture test. A test that needs other drives calls InitDosLayer or
  // SetDriveRoot again after this.
  void SetUp() override {
    home = MakeTempDir();
    other = MakeTempDir();
    ResetPlatformState();
    InitDosLayer(home);
  }
  // Several tests take permission bits away, and an ordinary user could then not empty those
  // directories. The loop gives the owner all rights on an entry before the iterator steps on and
  // descends into it, so a directory left at 0555 or 0333 is opened up in time. Errors go to ec,
  // so cleaning up does not throw.
  void TearDown() override {
    for (const std::string& dir : {home, other}) {
      std::error_code ec;
      for (auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::none, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
      // The iterator yields what lies below dir but not dir itself, so its own bits are restored
      // separately.
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(dir, ec);
    }
  }
  std::string Host(const std::string& rel) const { return home + "/" + rel; }
  // Makes missing parent directories first, so "DOCS/ONE.TXT" needs no Dir call, and replaces an
  // existing file. The default text is one byte long; the size checks of the find test count on
  // that.
  void Put(const std::string& rel, const std::string& text = "x") const {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << text;
  }
  void Dir(const std::string& rel) const { fs::create_directories(Host(rel)); }
  // Takes a full host path, not one relative to C:, so it can also read files outside the drive. A
  // file that cannot be opened gives an empty string.
  static std::string Slurp(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Names directly in hostDir, dot names and leftover temporaries included. Sorted because a
  // directory iterator promises no order, which lets tests compare against a fixed list.
  static std::vector<std::string> HostNames(const std::string& hostDir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(hostDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Every name a find returns, in order, with "/" after directories.
  static std::string FindAll(const std::string& pattern, uint8_t mask,
                             uint16_t* firstCode = nullptr) {
    DosSearchRec rec;
    std::string out;
    // rec carries the search from DosFindFirst to each DosFindNext, so one record must serve the
    // whole loop. firstCode is stored before the loop overwrites code, which lets a caller tell
    // "no match" from "no such directory".
    uint16_t code = DosFindFirst(pattern, mask, rec);
    if (firstCode) *firstCode = code;
    for (; code == DosOk; code = DosFindNext(rec)) {
      if (!out.empty()) out += ' ';
      out += rec.name;
      if (rec.attr & AttrDirectory) out += '/';
    }
    // Once something was found, the search may end only with DosNoMoreFiles. With no names the
    // first code can be another one, such as DosPathNotFound, and is left to the caller.
    if (!out.empty()) {
      EXPECT_EQ(code, DosNoMoreFiles);
    }
    return out;
  }
  // The superuser passes permission checks, so tests built on directory permission bits ask this
  // first and skip.
  static bool Root() { return geteuid() == 0; }
};

// The host names are in mixed case on purpose: DOS names must find them whatever their case, while
// the current directory is reported in upper case.
TEST_F(DosLayer, PathsResolveWithinTheDrive) {
  Put("Games/arcade/PAC.EXE");
  Put("Games/readme.txt");
  Put("TOP.TXT");
  ASSERT_EQ(DosChDir("C:\\GAMES\\ARCADE"), DosOk);
  std::string dir;
  // Drive number 0 means the current drive; 1 is A:, 3 is C:.
  ASSERT_EQ(DosGetCurrentDir(0, dir), DosOk);
  EXPECT_EQ(dir, "C:\\GAMES\\ARCADE");

  // Relative entries start from C:\GAMES\ARCADE, the directory entered above. "..\README.TXT"
  // therefore climbs one level to GAMES and finds readme.txt there.
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"pac.exe", Host("Games/arcade/PAC.EXE")},
      {"..\\README.TXT", Host("Games/readme.txt")},
      {"../readme.txt", Host("Games/readme.txt")},
      {"C:..\\..\\TOP.TXT", Host("TOP.TXT")},
      {"\\..\\..\\..\\TOP.TXT", Host("TOP.TXT")},  // ".." at the root stays there
      {"..\\..\\..\\..\\..\\GAMES\\.\\ARCADE\\PAC.EXE", Host("Games/arcade/PAC.EXE")},
      {"\\games\\ARCADE\\NEW.DAT", Host("Games/arcade/NEW.DAT")},  // a new name: upper case
      {"C:\\TOP.TXT.", Host("TOP.TXT")},                           // DOS drops a trailing period
      {"\\", home},
  };
  for (const Case& c : cases) {
    std::string host;
    ASSERT_EQ(DosHostPath(c.dos, host), DosOk) << c.dos;
    // Both sides are made canonical so that differing spellings of one place compare equal. The
    // weak form is needed because NEW.DAT does not exist: a missing last part is accepted by
    // DosHostPath, whereas a missing directory is not, as the next check shows.
    EXPECT_EQ(fs::weakly_canonical(host), fs::weakly_canonical(c.host)) << c.dos;
  }
  std::string host;
  EXPECT_EQ(DosHostPath("\\NOWHERE\\X.TXT", host), DosPathNotFound);
  EXPECT_EQ(DosHostPath("\\TOP.TXT\\X.TXT", host), DosPathNotFound);  // a file is no directory
  EXPECT_EQ(DosHostPath("\\A*.TXT", host), DosPathNotFound);
  // The explicit length keeps the zero byte in the name: eight characters of "\TOP.TXT", the zero
  // and two periods make 11. Read as a C string it would end after eight and name a file that
  // exists.
  EXPECT_EQ(DosHostPath(std::string_view("\\TOP.TXT\0..", 11), host), DosPathNotFound);
  EXPECT_EQ(DosHostPath("Q:\\X", host), DosInvalidDrive);

  // ChDir: ".." climbs, at the root it stays; files and missing names are refused.
  EXPECT_EQ(DosChDir(".."), DosOk);
  // From ARCADE the first step reaches GAMES, the second the root, and the third has nowhere to
  // climb yet still succeeds.
  EXPECT_EQ(DosChDir(".."), DosOk);
  EXPECT_EQ(DosChDir(".."), DosOk);
  ASSERT_EQ(DosGetCurrentDir(3, dir), DosOk);
  EXPECT_EQ(dir, "C:\\");
  EXPECT_EQ(DosChDir("TOP.TXT"), DosPathNotFound);
  EXPECT_EQ(DosChDir("MISSING"), DosPathNotFound);
  EXPECT_EQ(DosChDir("games/arcade"), DosOk);
  ASSERT_EQ(DosGetCurrentDir(0, dir), DosOk);
  EXPECT_EQ(dir, "C:\\GAMES\\ARCADE");
}

// Sets up links of both kinds: OUT and SECRET.TXT lead to the second host directory, LOOP and the
// pair A1 and A2 never resolve, and INSIDE, PAC.LNK and GAMES/UP stay within the drive.
TEST_F(DosLayer, SymlinksNeverLeadOutOfTheDrive) {
  Put("GAMES/PAC.EXE", "pac");
  std::ofstream(other + "/SECRET.TXT") << "secret";
  ASSERT_EQ(symlink(other.c_str(), Host("OUT").c_str()), 0);
  ASSERT_EQ(symlink((other + "/SECRET.TXT").c_str(), Host("SECRET.TXT").c_str()), 0);
  ASSERT_EQ(symlink("LOOP", Host("LOOP").c_str()), 0);
  ASSERT_EQ(symlink("A2", Host("A1").c_str()), 0);
  ASSERT_EQ(symlink("A1", Host("A2").c_str()), 0);
  ASSERT_EQ(symlink("GAMES", Host("INSIDE").c_str()), 0);
  ASSERT_EQ(symlink("GAMES/PAC.EXE", Host("PAC.LNK").c_str()), 0);
  ASSERT_EQ(symlink("..", Host("GAMES/UP").c_str()), 0);  // a cycle that stays inside

  EXPECT_EQ(DosChDir("OUT"), DosPathNotFound);
  DosFile f;
  // The code depends on where the link stands. As a directory on the way it gives DosPathNotFound;
  // as the last name, in the checks below, it gives DosSymbolicLink.
  EXPECT_EQ(DosOpen(f, "OUT\\SECRET.TXT", DosAccess::Read), DosPathNotFound);
  // A link that is not followed is told as such (not as a missing file).
  EXPECT_EQ(DosOpen(f, "SECRET.TXT", DosAccess::Read), DosSymbolicLink);
  EXPECT_EQ(DosOpen(f, "LOOP", DosAccess::Read), DosSymbolicLink);
  EXPECT_EQ(DosOpen(f, "A1", DosAccess::Read), DosSymbolicLink);
  EXPECT_EQ(DosFileExists("SECRET.TXT"), DosSymbolicLink);
  // Create and delete answer with codes of their own for the same link. Neither may reach the file
  // behind it, whose contents are checked at the end.
  EXPECT_EQ(DosCreate(f, "SECRET.TXT"), DosAccessDenied);
  EXPECT_EQ(DosDelete("SECRET.TXT"), DosFileNotFound);
  EXPECT_EQ(f.fd, -1);

  // Links that stay inside work like what they point at.
  std::string data;
  EXPECT_EQ(DosReadWholeFile("PAC.LNK", data), DosOk);
  EXPECT_EQ(data, "pac");
  // Follows the cycle once round: INSIDE is GAMES, UP leads back to the root, INSIDE enters GAMES
  // again, and PAC.EXE is found there. Links are judged by where they end, so going through the
  // same one twice is allowed.
  EXPECT_EQ(DosReadWholeFile("INSIDE\\UP\\INSIDE\\PAC.EXE", data), DosOk);
  EXPECT_EQ(DosChDir("INSIDE"), DosOk);
  std::string dir;
  DosGetCurrentDir(0, dir);
  // The current directory keeps the name it was entered by, not the name of the link's target.
  EXPECT_EQ(dir, "C:\\INSIDE");

  // Finds show the links that resolve inside the drive and nothing else.
  EXPECT_EQ(FindAll("C:\\*.*", AttrAnyFile), "GAMES/ INSIDE/ PAC.LNK");

  // A file replaced whole takes the link's place; what the link pointed at is untouched.
  EXPECT_EQ(DosWriteFileAtomic("C:\\SECRET.TXT", "overwritten"), DosOk);
  EXPECT_FALSE(fs::is_symlink(Host("SECRET.TXT")));
  EXPECT_EQ(Slurp(Host("SECRET.TXT")), "overwritten");
  EXPECT_EQ(Slurp(other + "/SECRET.TXT"), "secret");
}

// Gives four letters four states: A: is a directory, B: a path that does not exist, D: a plain
// file, and E: has no setting at all.
TEST_F(DosLayer, DrivesThatAreNotThere) {
  std::string drive = MakeTempDir();
  std::ofstream(drive + "/DISK.TXT") << "disk";
  std::string plainFile = other + "/FILE";
  std::ofstream(plainFile) << "x";
  setenv("DISKLORE_DRIVE_A", drive.c_str(), 1);
  setenv("DISKLORE_DRIVE_B", (other + "/missing").c_str(), 1);
  setenv("DISKLORE_DRIVE_D", plainFile.c_str(), 1);
  unsetenv("DISKLORE_DRIVE_E");
  // The fixture has already initialised the layer, before these variables were set, so it is
  // initialised again to pick them up.
  InitDosLayer(home);
  EXPECT_EQ(DriveRoot('a'), drive);

  std::string data;
  EXPECT_EQ(DosReadWholeFile("A:\\disk.txt", data), DosOk);
  EXPECT_EQ(data, "disk");
  EXPECT_GT(DosDiskSize(1), 0);
  EXPECT_GE(DosDiskFree(1), 0);
  EXPECT_LE(DosDiskFree(1), DosDiskSize(1));
  // With A: current, drive number 0 must give the same size as number 1. C: is made current again
  // afterwards, so that the refused switches below have a known drive to leave unchanged.
  EXPECT_EQ(DosSetCurrentDrive(1), DosOk);
  EXPECT_EQ(DosGetCurrentDrive(), 1);
  EXPECT_EQ(DosDiskSize(0), DosDiskSize(1));
  EXPECT_EQ(DosSetCurrentDrive(3), DosOk);

  // A plain file is taken for an image; one that holds no FAT volume reads like an
  // unformatted diskette.
  {
    DosFile f;
    DosSearchRec rec;
    EXPECT_EQ(DosOpen(f, "D:\\X.TXT", DosAccess::Read), DosGeneralFailure);
    EXPECT_EQ(DosFindFirst("D:\\*.*", AttrDirectory, rec), DosGeneralFailure);
    EXPECT_EQ(DosChDir("D:\\"), DosGeneralFailure);
    EXPECT_EQ(DosDiskSize(4), -1);
  }
  // B: has a path that is missing, while E: and Z: have none; all three must look the same to a
  // caller. Drive numbers count from 1, so 'B' - 'A' + 1 gives 2 and 'Z' gives 26.
  for (char letter : {'B', 'E', 'Z'}) {
    SCOPED_TRACE(letter);
    std::string root = std::string(1, letter) + ":\\";
    uint8_t number = static_cast<uint8_t>(letter - 'A' + 1);
    DosFile f;
    DosSearchRec rec;
    std::string text;
    EXPECT_EQ(DosOpen(f, root + "X.TXT", DosAccess::Read), DosInvalidDrive);
    EXPECT_EQ(DosCreate(f, root + "X.TXT"), DosInvalidDrive);
    EXPECT_EQ(DosFindFirst(root + "*.*", AttrDirectory, rec), DosInvalidDrive);
    EXPECT_EQ(DosChDir(root), DosInvalidDrive);
    EXPECT_EQ(DosMkDir(root + "XXXXX"), DosInvalidDrive);
    EXPECT_EQ(DosSetCurrentDrive(number), DosInvalidDrive);
    EXPECT_EQ(DosGetCurrentDir(number, text), DosInvalidDrive);
    EXPECT_EQ(DosDiskFree(number), -1);
    EXPECT_EQ(DosDiskSize(number), -1);
  }
  // None of the refused DosSetCurrentDrive calls moved the current drive away from C:.
  EXPECT_EQ(DosGetCurrentDrive(), 3);
  // A drive whose directory goes away stops being there.
  SetDriveRoot('A', drive);
  // The directory is removed after the drive was set, so the refusal shows that its presence is
  // tested when the drive is used, not just when it is assigned.
  fs::remove_all(drive);
  EXPECT_EQ(DosSetCurrentDrive(1), DosInvalidDrive);
  // The environment belongs to the whole process. Left set, these variables would give drives to
  // later tests that call InitDosLayer.
  unsetenv("DISKLORE_DRIVE_A");
  unsetenv("DISKLORE_DRIVE_B");
  unsetenv("DISKLORE_DRIVE_D");
}

// Works through one handle, so each read or write starts where the previous call left the
// position, and the seeks in between matter.
TEST_F(DosLayer, FileReadWriteSeekAndSize) {
  DosFile f;
  ASSERT_EQ(DosCreate(f, "data.db"), DosOk);
  // The handle records the full DOS name, with drive and in upper case, although it was opened by
  // a relative lower-case one.
  EXPECT_EQ(f.dosName, "C:\\DATA.DB");
  EXPECT_TRUE(fs::exists(Host("DATA.DB")));
  std::string block(100000, 'a');
  // Byte i is 'a' + i % 26, so an offset that is a multiple of 26 holds 'a' and the text expected
  // at a given place can be worked out.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  std::size_t n = 0;
  ASSERT_EQ(DosWrite(f, block.data(), block.size(), n), DosOk);
  EXPECT_EQ(n, block.size());
  int64_t size = 0;
  EXPECT_EQ(DosFileSize(f, size), DosOk);
  EXPECT_EQ(size, 100000);
  // Offset 2600 holds "abc", which becomes "XYZ". Reading six bytes from 2598 then gives "yz"
  // before it, the three new letters, and "d" after it.
  EXPECT_EQ(DosSeek(f, 26 * 100), DosOk);
  ASSERT_EQ(DosWrite(f, "XYZ", 3, n), DosOk);
  EXPECT_EQ(DosCommit(f), DosOk);
  char buf[8] = {};
  EXPECT_EQ(DosSeek(f, 26 * 100 - 2), DosOk);
  ASSERT_EQ(DosRead(f, buf, 6, n), DosOk);
  EXPECT_EQ(std::string(buf, n), "yzXYZd");
  int64_t end = 0;
  EXPECT_EQ(DosSeekEnd(f, end), DosOk);
  EXPECT_EQ(end, 100000);
  ASSERT_EQ(DosRead(f, buf, 6, n), DosOk);  // at the end: nothing, and no error
  EXPECT_EQ(n, 0u);
  // Two bytes remain of 100000, so a request for six returns two and still reports DosOk. Callers
  // have to look at n, not at the code, to notice the end.
  EXPECT_EQ(DosSeek(f, 99998), DosOk);
  ASSERT_EQ(DosRead(f, buf, 6, n), DosOk);  // a short read gives what is there
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(DosClose(f), DosOk);
  EXPECT_EQ(f.fd, -1);

  // A closed handle is refused everywhere.
  EXPECT_EQ(DosRead(f, buf, 1, n), DosInvalidHandle);
  EXPECT_EQ(DosWrite(f, buf, 1, n), DosInvalidHandle);
  EXPECT_EQ(DosSeek(f, 0), DosInvalidHandle);
  EXPECT_EQ(DosFileSize(f, size), DosInvalidHandle);
  EXPECT_EQ(DosCommit(f), DosInvalidHandle);
  EXPECT_EQ(DosClose(f), DosInvalidHandle);

  // Create truncates; open for reading refuses writes.
  ASSERT_EQ(DosCreate(f, "DATA.DB"), DosOk);
  EXPECT_EQ(DosFileSize(f, size), DosOk);
  EXPECT_EQ(size, 0);
  DosClose(f);
  ASSERT_EQ(DosOpen(f, "data.db", DosAccess::Read), DosOk);
  // Only failure is required here; which code a write to a read-only handle gives is left open.
  EXPECT_NE(DosWrite(f, "x", 1, n), DosOk);
  DosClose(f);
  EXPECT_EQ(DosFileExists("DATA.DB"), DosOk);
  // The root exists, but DosFileExists answers for files, so a directory counts as not found.
  EXPECT_EQ(DosFileExists("\\"), DosFileNotFound);
}

// Pairs each refused operation with its DOS code, then checks that the refusals changed nothing.
TEST_F(DosLayer, ErrorCodesOfFileAndDirectoryOperations) {
  Put("OLD.TXT", "old");
  Put("KEEP.TXT", "keep");
  Put("FULL/INSIDE.TXT");
  Dir("EMPTY");
  Dir("xxxxx");
  Put("LOCKED.TXT", "locked");
  // On a POSIX host, deleting a file depends on its directory's bits and not on the file's own.
  // The refusal to delete LOCKED.TXT must therefore come from the layer looking at the file's
  // mode.
  chmod(Host("LOCKED.TXT").c_str(), 0444);
  std::string drive = MakeTempDir();
  SetDriveRoot('A', drive);

  DosFile f;
  // The calls run while the table is being built, from top to bottom, and the loop below merely
  // compares results. All of them act on the same files, so an operation that wrongly succeeded,
  // such as a rename of OLD.TXT, would also upset entries after it.
  struct Case {
    const char* what;
    uint16_t got;
    uint16_t want;
  } cases[] = {
      {"open missing", DosOpen(f, "NONE.TXT", DosAccess::Read), DosFileNotFound},
      {"open in missing dir", DosOpen(f, "NODIR\\A.TXT", DosAccess::Read), DosPathNotFound},
      {"open a directory", DosOpen(f, "EMPTY", DosAccess::Read), DosAccessDenied},
      {"open read-only for writing", DosOpen(f, "LOCKED.TXT", DosAccess::ReadWrite),
       DosAccessDenied},
      {"create over a directory", DosCreate(f, "EMPTY"), DosAccessDenied},
      {"create over read-only", DosCreate(f, "LOCKED.TXT"), DosAccessDenied},
      {"create in missing dir", DosCreate(f, "NODIR\\A.TXT"), DosPathNotFound},
      {"delete missing", DosDelete("NONE.TXT"), DosFileNotFound},
      {"delete a directory", DosDelete("EMPTY"), DosAccessDenied},
      {"delete read-only", DosDelete("LOCKED.TXT"), DosAccessDenied},
      {"rename missing", DosRename("NONE.TXT", "NEW.TXT"), DosFileNotFound},
      {"rename onto existing", DosRename("OLD.TXT", "KEEP.TXT"), DosAccessDenied},
      {"rename to other drive", DosRename("OLD.TXT", "A:\\OLD.TXT"), DosNotSameDevice},
      {"rename into missing dir", DosRename("OLD.TXT", "NODIR\\OLD.TXT"), DosPathNotFound},
      {"mkdir existing", DosMkDir("EMPTY"), DosAccessDenied},
      {"mkdir existing other case", DosMkDir("XXXXX"), DosAccessDenied},
      {"mkdir over a file", DosMkDir("OLD.TXT"), DosAccessDenied},
      {"mkdir in missing dir", DosMkDir("NODIR\\SUB"), DosPathNotFound},
      {"rmdir not empty", DosRmDir("FULL"), DosAccessDenied},
      {"rmdir missing", DosRmDir("NONE"), DosPathNotFound},
      {"rmdir a file", DosRmDir("OLD.TXT"), DosPathNotFound},
      {"rmdir the root", DosRmDir("C:\\"), DosCurrentDirectory},
      {"file exists: directory", DosFileExists("EMPTY"), DosFileNotFound},
      {"file exists: missing dir", DosFileExists("NODIR\\X"), DosPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(Slurp(Host("KEEP.TXT")), "keep");
  EXPECT_EQ(Slurp(Host("LOCKED.TXT")), "locked");
  // One DosFile served all the failed opens and creates, and none may leave a descriptor in it.
  EXPECT_EQ(f.fd, -1);

  // The current directory cannot be removed; once left, it can.
  ASSERT_EQ(DosChDir("EMPTY"), DosOk);
  // The directory is recognised as current both by its full path and as ".".
  EXPECT_EQ(DosRmDir("\\EMPTY"), DosCurrentDirectory);
  EXPECT_EQ(DosRmDir("."), DosCurrentDirectory);
  ASSERT_EQ(DosChDir(".."), DosOk);
  EXPECT_EQ(DosRmDir("EMPTY"), DosOk);
  EXPECT_FALSE(fs::exists(Host("EMPTY")));

  // The readiness test of a diskette: make and remove a directory in its root.
  EXPECT_EQ(DosChDir("A:\\"), DosOk);
  // DosChDir with a drive letter switches the current drive too, so the relative "XXXXX" below is
  // made on A:.
  EXPECT_EQ(DosGetCurrentDrive(), 1);
  EXPECT_EQ(DosMkDir("XXXXX"), DosOk);
  EXPECT_TRUE(fs::is_directory(drive + "/XXXXX"));
  EXPECT_EQ(DosRmDir("XXXXX"), DosOk);
  EXPECT_EQ(HostNames(drive), std::vector<std::string>{});

  // Renames: a change of case of the same entry, directories, across directories.
  EXPECT_EQ(DosChDir("C:\\"), DosOk);
  Put("mixed.txt", "m");
  EXPECT_EQ(DosRename("MIXED.TXT", "Mixed.Txt"), DosOk);
  // New names are stored in upper case, so "Mixed.Txt" turns the host's mixed.txt into MIXED.TXT.
  // Source and target being one entry, this is not refused as a rename onto an existing file.
  EXPECT_TRUE(fs::exists(Host("MIXED.TXT")));
  Put("Long File Name.text", "l");  // a rename onto its own alias leaves the host name alone
  EXPECT_EQ(DosRename("LO8674~1.TEX", "lo8674~1.tex"), DosOk);
  EXPECT_EQ(Slurp(Host("Long File Name.text")), "l");
  EXPECT_EQ(DosRename("OLD.TXT", "FULL\\MOVED.TXT"), DosOk);
  EXPECT_EQ(Slurp(Host("FULL/MOVED.TXT")), "old");
  EXPECT_EQ(DosRename("FULL", "FULLER"), DosOk);
  // A directory cannot be moved below itself.
  EXPECT_EQ(DosRename("FULLER", "FULLER\\INNER"), DosAccessDenied);
  // This directory was made by the test itself and is unknown to TearDown.
  fs::remove_all(drive);
}

// What is not a regular file is refused at once by every open, however it is reached: the
// DOS calls, and the file layer's own open (whose O_NONBLOCK keeps a FIFO from waiting for a
// writer; the check after it refuses what the name turned into meanwhile).
TEST_F(DosLayer, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  // Nothing has the other end of the pipe open, so an ordinary blocking open for reading would
  // hang the test instead of failing it.
  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0644), 0);
  Dir("FOLDER");
  DosFile f;
  EXPECT_EQ(DosOpen(f, "C:\\PIPE", DosAccess::Read), DosNotRegularFile);
  EXPECT_EQ(DosOpen(f, "C:\\PIPE", DosAccess::ReadWrite), DosNotRegularFile);
  EXPECT_EQ(DosCreate(f, "C:\\PIPE"), DosNotRegularFile);
  EXPECT_EQ(DosWriteFileAtomic("C:\\PIPE", "text"), DosNotRegularFile);
  EXPECT_FALSE(f.IsOpen());
  // Files().Open takes host paths, unlike the DOS calls above, so a device outside the drive can
  // be tried as well.
  for (const std::string& path : {Host("PIPE"), Host("FOLDER"), std::string("/dev/null")})
    for (FileOpenMode mode : {FileOpenMode::Read, FileOpenMode::Write, FileOpenMode::ReadWrite}) {
      SCOPED_TRACE(path);
      // A refused open must not hand out a descriptor, so the handle has to remain -1.
      int handle = -1;
      const uint16_t code = Files().Open(path, mode, handle);
      EXPECT_EQ(code, DosNotRegularFile);
      EXPECT_EQ(handle, -1);
    }
  // Neither the create nor the atomic write may have put a regular file in the pipe's place.
  EXPECT_TRUE(fs::is_fifo(Host("PIPE")));
}

TEST_F(DosLayer, WriteProtectedDirectories) {
  if (Root()) GTEST_SKIP() << "permission bits do not stop the superuser";
  Put("RO/OLD.CFG", "old settings");
  // 0555 forbids making, removing or renaming entries in RO, while OLD.CFG itself stays writable.
  // The atomic write must then fail as a whole and not fall back to overwriting the file in place.
  chmod(Host("RO").c_str(), 0555);
  DosFile f;
  // Either code is accepted, since both tell the caller that the directory takes no changes.
  auto readOnly = [](uint16_t code) {
    return code == DosWriteProtected || code == DosAccessDenied;
  };
  EXPECT_PRED1(readOnly, DosMkDir("RO\\XXXXX"));
  EXPECT_PRED1(readOnly, DosCreate(f, "RO\\NEW.TXT"));
  EXPECT_PRED1(readOnly, DosDelete("RO\\OLD.CFG"));
  EXPECT_PRED1(readOnly, DosWriteFileAtomic("RO\\OLD.CFG", "new settings"));
  EXPECT_EQ(Slurp(Host("RO/OLD.CFG")), "old settings");
  EXPECT_EQ(HostNames(Host("RO")), std::vector<std::string>{"OLD.CFG"});

  // A directory that can be entered but not listed hides its names: nothing in it is taken
  // for missing, so no second entry appears beside one that cannot be seen.
  Put("HIDDEN/data.db", "records");
  // 0333 allows entering and writing but not listing. Finding data.db under the name DATA.DB needs
  // a listing; if its failure were taken for "not there", the create would put DATA.DB beside
  // data.db.
  chmod(Host("HIDDEN").c_str(), 0333);
  std::string data;
  EXPECT_EQ(DosCreate(f, "HIDDEN\\DATA.DB"), DosAccessDenied);
  EXPECT_EQ(DosWriteFileAtomic("HIDDEN\\DATA.DB", "new"), DosAccessDenied);
  EXPECT_EQ(DosMkDir("HIDDEN\\SUB"), DosAccessDenied);
  EXPECT_EQ(DosReadWholeFile("HIDDEN\\SUB\\X.TXT", data), DosAccessDenied);
  EXPECT_EQ(f.fd, -1);
  // Listing is allowed again so that HostNames can show that just the one original entry is there.
  chmod(Host("HIDDEN").c_str(), 0755);
  EXPECT_EQ(HostNames(Host("HIDDEN")), std::vector<std::string>{"data.db"});
  EXPECT_EQ(Slurp(Host("HIDDEN/data.db")), "records");
}

// The exact directory listings matter as much as the contents: a temporary file left behind would
// appear in them as an extra name.
TEST_F(DosLayer, AtomicWriteReplacesWholeOrNotAtAll) {
  Put("DISKLORE.CFG", "old settings");
  // A mode unlike the usual default, so the check below can tell that the replacement took over
  // the old file's permissions and did not get those of a new file.
  chmod(Host("DISKLORE.CFG").c_str(), 0640);
  ASSERT_EQ(DosWriteFileAtomic("disklore.cfg", "new"), DosOk);
  EXPECT_EQ(Slurp(Host("DISKLORE.CFG")), "new");
  EXPECT_EQ(fs::status(Host("DISKLORE.CFG")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(DosWriteFileAtomic("\\NOTEPAD.TXT", std::string(200000, 'n')), DosOk);
  EXPECT_EQ(fs::file_size(Host("NOTEPAD.TXT")), 200000u);
  ASSERT_EQ(DosWriteFileAtomic("EMPTY.TXT", ""), DosOk);
  EXPECT_EQ(fs::file_size(Host("EMPTY.TXT")), 0u);
  EXPECT_EQ(HostNames(home),
            (std::vector<std::string>{"DISKLORE.CFG", "EMPTY.TXT", "NOTEPAD.TXT"}));

  // A directory in the way, a missing directory: nothing changes and no temporary stays.
  Dir("TAGS.TXT");
  Put("TAGS.TXT/INSIDE", "i");
  // The directory is not empty, and its contents must still be there after the refusal.
  EXPECT_EQ(DosWriteFileAtomic("TAGS.TXT", "tags"), DosAccessDenied);
  EXPECT_EQ(Slurp(Host("TAGS.TXT/INSIDE")), "i");
  EXPECT_EQ(DosWriteFileAtomic("NODIR\\X.TXT", "x"), DosPathNotFound);
  EXPECT_EQ(HostNames(home),
            (std::vector<std::string>{"DISKLORE.CFG", "EMPTY.TXT", "NOTEPAD.TXT", "TAGS.TXT"}));

  std::string data;
  EXPECT_EQ(DosReadWholeFile("NOTEPAD.TXT", data), DosOk);
  EXPECT_EQ(data, std::string(200000, 'n'));
}

// Follows the two ways a temporary can end after DosCreateTemp and DosWrite: DosDiscardTemp drops
// it, DosCommitReplace puts it in the target's place.
TEST_F(DosLayer, TemporaryFileReplacesItsTargetOnlyWhenCommitted) {
  Put("LIST.TXT", "old");
  chmod(Host("LIST.TXT").c_str(), 0640);
  DosFile f;
  ASSERT_EQ(DosCreateTemp(f, "list.txt"), DosOk);
  std::size_t n = 0;
  ASSERT_EQ(DosWrite(f, "thrown away", 11, n), DosOk);
  DosDiscardTemp(f);
  EXPECT_EQ(Slurp(Host("LIST.TXT")), "old");
  EXPECT_EQ(HostNames(home), (std::vector<std::string>{"LIST.TXT"}));

  ASSERT_EQ(DosCreateTemp(f, "LIST.TXT"), DosOk);
  ASSERT_EQ(DosWrite(f, "new", 3, n), DosOk);
  EXPECT_EQ(Slurp(Host("LIST.TXT")), "old") << "the target is untouched until the commit";
  ASSERT_EQ(DosCommitReplace(f), DosOk);
  EXPECT_EQ(Slurp(Host("LIST.TXT")), "new");
  EXPECT_EQ(fs::status(Host("LIST.TXT")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(DosCreateTemp(f, "NEW.TXT"), DosOk);  // a target that is not there yet
  // Nothing was written, so the commit makes NEW.TXT an empty file. The truncate check at the end
  // starts from that.
  ASSERT_EQ(DosCommitReplace(f), DosOk);
  EXPECT_EQ(HostNames(home), (std::vector<std::string>{"LIST.TXT", "NEW.TXT"}));

  // A read-only target, a directory in the way: refused, nothing made.
  chmod(Host("LIST.TXT").c_str(), 0440);
  // Refusal comes already when the temporary is requested, before a caller has spent work on
  // writing it.
  EXPECT_EQ(DosCreateTemp(f, "LIST.TXT"), DosAccessDenied);
  Dir("SUB.TXT");
  EXPECT_EQ(DosCreateTemp(f, "SUB.TXT"), DosAccessDenied);
  EXPECT_EQ(HostNames(home), (std::vector<std::string>{"LIST.TXT", "NEW.TXT", "SUB.TXT"}));

  // Truncate cuts an open file back.
  ASSERT_EQ(DosOpen(f, "NEW.TXT", DosAccess::ReadWrite), DosOk);
  ASSERT_EQ(DosWrite(f, "abcdef", 6, n), DosOk);
  // Six bytes were written and the length is cut to 2, which leaves "ab".
  ASSERT_EQ(DosTruncate(f, 2), DosOk);
  DosClose(f);
  EXPECT_EQ(Slurp(Host("NEW.TXT")), "ab");
}

// Through the fault layer: which names a power loss leaves, with and without the sync of
// their directory.
TEST_F(DosLayer, NamesOutliveAPowerLossOnlyOnceTheirDirectoryIsSynced) {
  // One scenario: change runs with the fault layer installed, and names and kept are what must be
  // found on the host after the loss.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> names;  // in the home directory after the power loss
    std::string kept;                // the contents of KEEP.TXT then
  };
  auto create = [](bool syncDirectory) {
    DosFile f;
    std::size_t n = 0;
    ASSERT_EQ(DosCreate(f, "NEW.TXT"), DosOk);
    ASSERT_EQ(DosWrite(f, "new", 3, n), DosOk);
    // The file's data is committed in both variants, so the directory sync is the one thing that
    // decides whether the name survives.
    ASSERT_EQ(DosCommit(f), DosOk);
    DosClose(f);
    if (syncDirectory) {
      ASSERT_EQ(DosSyncDirectoryOf("NEW.TXT"), DosOk);
    }
  };
  // KEEP.TXT replaced by a complete, synced file: by the atomic replace, or by a rename over
  // it without the directory's sync.
  auto replace = [&](bool atomic) {
    DosFile f;
    std::size_t n = 0;
    if (atomic) {
      ASSERT_EQ(DosCreateTemp(f, "KEEP.TXT"), DosOk);
    } else {
      ASSERT_EQ(DosCreate(f, "TEMP.TXT"), DosOk);
      // The name TEMP.TXT is made durable first. When the later rename is lost, the directory must
      // therefore show TEMP.TXT again beside the old KEEP.TXT.
      ASSERT_EQ(DosSyncDirectoryOf("TEMP.TXT"), DosOk);
    }
    ASSERT_EQ(DosWrite(f, "replaced", 8, n), DosOk);
    ASSERT_EQ(DosCommit(f), DosOk);
    if (atomic) {
      ASSERT_EQ(DosCommitReplace(f), DosOk);
      return;
    }
    DosClose(f);
    // Goes to the file layer directly because DosRename refuses a target that exists.
    ASSERT_EQ(Files().Rename(Host("TEMP.TXT"), Host("KEEP.TXT")), DosOk);
  };
  const Case cases[] = {
      {"a new file synced, its directory not",
       [&] { create(false); },
       {"KEEP.TXT", "OLD.TXT"},
       "keep"},
      {"a new file and its directory synced",
       [&] { create(true); },
       {"KEEP.TXT", "NEW.TXT", "OLD.TXT"},
       "keep"},
      {"a rename without the directory's sync",
       [] { ASSERT_EQ(DosRename("OLD.TXT", "MOVED.TXT"), DosOk); },
       {"KEEP.TXT", "OLD.TXT"},
       "keep"},
      {"a rename and the directory's sync",
       [] {
         ASSERT_EQ(DosRename("OLD.TXT", "MOVED.TXT"), DosOk);
         ASSERT_EQ(DosSyncDirectoryOf("MOVED.TXT"), DosOk);
       },
       {"KEEP.TXT", "MOVED.TXT"},
       "keep"},
      {"a file renamed over another, the directory not synced",
       [&] { replace(false); },
       {"KEEP.TXT", "OLD.TXT", "TEMP.TXT"},
       "keep"},
      {"an atomic replace", [&] { replace(true); }, {"KEEP.TXT", "OLD.TXT"}, "replaced"},
  };
  for (const Case& c : cases) {
    // Each case starts from the same two files. Put writes straight to the host before the fault
    // layer is installed, so they are not among the unsynced changes that a power loss drops.
    for (const std::string& name : HostNames(home)) fs::remove_all(Host(name));
    Put("OLD.TXT", "old");
    Put("KEEP.TXT", "keep");
    testing_support::FaultFileLayer layer;
    SetFileLayer(&layer);
    c.change();
    // A fixed seed makes the loss the same on each run.
    std::mt19937 rng(1);
    layer.LosePower(testing_support::LossMode::DropUnsynced, rng);
    // The layer is a local of this loop body and must be uninstalled before it is destroyed. A
    // failed ASSERT inside change leaves just that lambda, so this line is still reached.
    SetFileLayer(nullptr);
    EXPECT_EQ(HostNames(home), c.names) << c.what;
    EXPECT_EQ(Slurp(Host("KEEP.TXT")), c.kept) << c.what;
  }
}

// The mask adds kinds of entries to the ordinary files: .git is both hidden and a directory, so it
// shows up under AttrAnyFile but under neither AttrHidden nor AttrDirectory alone. Read-only files
// need no bit. Host names that do not fit DOS rules appear under a short alias, and patterns are
// matched against that alias, as "*.TEX" shows.
TEST_F(DosLayer, FindsFollowDosAttributeRules) {
  Put("A.TXT", "12345");
  Put("B.ZIP");
  Put("README");
  Put(".hidden");
  Put("Long File Name.text");
  Put("LOCKED.TXT");
  chmod(Host("LOCKED.TXT").c_str(), 0444);
  Dir("DOCS");
  Dir("OLD.DIR");
  Dir(".git");
  Put("DOCS/ONE.TXT");
  Put("DOCS/TWO");
  // A FIFO and a link to nothing have no DOS counterpart, so neither may turn up, not even when
  // PIPE is asked for by name.
  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0644), 0);
  ASSERT_EQ(symlink("NOWHERE", Host("BROKEN").c_str()), 0);

  struct Case {
    const char* pattern;
    uint8_t mask;
    const char* expected;
  } cases[] = {
      {"*.*", 0, "A.TXT B.ZIP LO8674~1.TEX LOCKED.TXT README"},
      {"*.*", AttrDirectory, "A.TXT B.ZIP DOCS/ LO8674~1.TEX LOCKED.TXT OLD.DIR/ README"},
      {"*.*", AttrHidden, "A.TXT B.ZIP HIB6C2~1 LO8674~1.TEX LOCKED.TXT README"},
      {"*.*", AttrAnyFile,
       "A.TXT B.ZIP DOCS/ GIF474~1/ HIB6C2~1 LO8674~1.TEX LOCKED.TXT OLD.DIR/ README"},
      {"*.", AttrDirectory, "DOCS/ README"},
      {"*.TXT", AttrDirectory, "A.TXT LOCKED.TXT"},
      {"*.txt", 0, "A.TXT LOCKED.TXT"},
      {"*.TEX", 0, "LO8674~1.TEX"},
      {"?.*", 0, "A.TXT B.ZIP"},
      {"\\DOCS\\*.*", AttrDirectory, "./ ../ ONE.TXT TWO"},
      {"DOCS\\*.", AttrDirectory, "./ ../ TWO"},
      {"C:DOCS\\*.TXT", AttrDirectory, "ONE.TXT"},
      {"DOCS\\*.*", 0, "ONE.TXT TWO"},
      {"*.*", AttrVolumeId, ""},
      {"*.EXE", AttrAnyFile, ""},
      {"PIPE", AttrAnyFile, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindAll(c.pattern, c.mask), c.expected) << c.pattern << " " << int(c.mask);

  // An existing directory without a match answers DosNoMoreFiles at once. A missing directory, or
  // a file used as one, gives DosPathNotFound.
  uint16_t code = 0;
  FindAll("*.EXE", 0, &code);
  EXPECT_EQ(code, DosNoMoreFiles);
  FindAll("\\NODIR\\*.*", AttrDirectory, &code);
  EXPECT_EQ(code, DosPathNotFound);
  FindAll("A.TXT\\*.*", AttrDirectory, &code);
  EXPECT_EQ(code, DosPathNotFound);

  // Attributes, sizes; find next after the end keeps answering 18.
  std::map<std::string, std::pair<int, int64_t>> seen;
  DosSearchRec rec;
  for (code = DosFindFirst("*.*", AttrAnyFile, rec); code == DosOk; code = DosFindNext(rec))
    seen[rec.name] = {rec.attr, rec.size};
  EXPECT_EQ(DosFindNext(rec), DosNoMoreFiles);
  // A plain file has 0x20; mode 0444 adds 0x01 and a leading dot on the host adds 0x02.
  // Directories have 0x10 and report size 0, so .git gets 0x12. An entry the search missed would
  // read as a pair of zeros here and fail the comparison.
  EXPECT_EQ(seen["A.TXT"], std::make_pair(0x20, int64_t{5}));
  EXPECT_EQ(seen["LOCKED.TXT"], std::make_pair(0x21, int64_t{1}));
  EXPECT_EQ(seen["HIB6C2~1"], std::make_pair(0x22, int64_t{1}));
  EXPECT_EQ(seen["DOCS"], std::make_pair(0x10, int64_t{0}));
  EXPECT_EQ(seen["GIF474~1"], std::make_pair(0x12, int64_t{0}));

  // Found names open again: the alias leads to its long host name.
  std::string data;
  // The alias is accepted in lower case too, like other names.
  EXPECT_EQ(DosReadWholeFile("lo8674~1.tex", data), DosOk);
  EXPECT_EQ(DosReadWholeFile("HIB6C2~1", data), DosOk);
  EXPECT_EQ(DosChDir("GIF474~1"), DosOk);
}

TEST_F(DosLayer, StampsOfFilesAndClock) {
  auto localTime = HostLocalTime;
  auto setMtime = [](const std::string& path, std::time_t t) {
    // The two entries are access and modification time; both are set to the same second.
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  Put("KNOWN.TXT");
  Put("OLD.TXT");
  setMtime(Host("KNOWN.TXT"), localTime(1994, 3, 15, 13, 45, 33));
  setMtime(Host("OLD.TXT"), localTime(1975, 6, 1, 12, 0, 0));
  DosSearchRec rec;
  ASSERT_EQ(DosFindFirst("KNOWN.TXT", 0, rec), DosOk);
  // High word: years since 1980 in the top bits, then month and day. Low word: hour, minute and
  // half the seconds. 33 seconds are stored as 16, so unpacking below gives 32.
  uint32_t known = (14u << 9 | 3u << 5 | 15u) << 16 | (13u << 11 | 45u << 5 | 16u);
  EXPECT_EQ(rec.time, known);
  ASSERT_EQ(DosFindFirst("OLD.TXT", 0, rec), DosOk);
  // 1975 cannot be expressed, so the earliest stamp is used: year 0, month 1 shifted by 5 plus day
  // 1 gives 0x21 in the high word.
  EXPECT_EQ(rec.time, 0x00210000u);  // 1980-01-01 00:00:00

  DosDateTime dt = UnpackDosStamp(known);
  // The weekday is not stored in the stamp and has to be worked out from the date; with Sunday as
  // 0, this Tuesday is 2.
  EXPECT_EQ(
      std::vector<int>({dt.year, dt.month, dt.day, dt.weekday, dt.hour, dt.minute, dt.second}),
      std::vector<int>({1994, 3, 15, 2, 13, 45, 32}));
  EXPECT_EQ(PackDosStamp(dt), known);
  DosDateTime late;
  late.year = 2200;
  // Seven bits hold the year, so 1980 + 127 = 2107 is the last one. A later date becomes the final
  // representable moment, with 29 stored for 58 seconds, and not a wrapped-around year.
  EXPECT_EQ(PackDosStamp(late), 0xFF9FBF7Du);
  DosDateTime last = UnpackDosStamp(0xFF9FBF7Du);
  EXPECT_EQ(
      std::vector<int>({last.year, last.month, last.day, last.hour, last.minute, last.second}),
      std::vector<int>({2107, 12, 31, 23, 59, 58}));
  // One second before the range begins, so it is raised to the first stamp.
  EXPECT_EQ(PackDosStamp(localTime(1979, 12, 31, 23, 59, 59)), 0x00210000u);

  // DosNow takes its time from this backend, which makes the result independent of the host's
  // clock.
  ScriptedBackend backend;
  backend.SetTime(2024, 2, 29, 8, 5, 7);
  DosDateTime now = DosNow();
  EXPECT_EQ(std::vector<int>(
                {now.year, now.month, now.day, now.weekday, now.hour, now.minute, now.second}),
            std::vector<int>({2024, 2, 29, 4, 8, 5, 7}));
  EXPECT_FALSE(DosGetVerify());
  DosSetVerify(true);
  EXPECT_TRUE(DosGetVerify());
}

// The expected values are the bare DOS numbers. Several host errors share code 5, and forWrite can
// change the answer: ENOSPC gives 101 for a write but 5 otherwise.
TEST(DosErrors, HostErrorsMapToDosCodes) {
  struct Case {
    int err;
    bool forWrite;
    uint16_t code;
  } cases[] = {
      {ENOENT, false, 2}, {ENOTDIR, false, 3}, {EACCES, false, 5}, {EPERM, true, 5},
      {EMFILE, false, 4}, {ENFILE, false, 4},  {EROFS, true, 150}, {ENOSPC, true, 101},
      {ENOSPC, false, 5}, {EBADF, false, 6},   {EEXIST, false, 5}, {EIO, true, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(DosCodeFromErrno(c.err, c.forWrite), c.code) << c.err;
}

}  // namespace
}  // namespace disklore

namespace disklore {
namespace {

// Counts the entries of /proc/self/fd. The descriptor used to read that directory is open during
// the count and is included each time, so compare two results and do not rely on a single one.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A file still open when its DosFile goes away is closed; a moved one stays open once.
TEST(DosFileHandle, ClosesItselfAndMovesWithoutClosingTwice) {
  ScriptedBackend backend;
  char pattern[] = "/tmp/disklore_dosfile_XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  std::string home = pattern;
  InitDosLayer(home);
  std::ofstream(home + "/A.TXT") << "abc";
  // Baseline for the counts below. The stream that wrote A.TXT was a temporary and is already
  // closed here.
  int before = OpenDescriptors();
  {
    DosFile f;
    ASSERT_EQ(DosOpen(f, "C:\\A.TXT", DosAccess::Read), DosOk);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    // The move must hand the descriptor over and leave f closed. Otherwise both destructors would
    // close the same number, and the second could hit a file opened in between.
    DosFile moved = std::move(f);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    char c = 0;
    std::size_t got = 0;
    EXPECT_EQ(DosRead(moved, &c, 1, got), DosOk);
    EXPECT_EQ(c, 'a');
    // Opening again through the same record closes what it held first.
    ASSERT_EQ(DosOpen(moved, "C:\\A.TXT", DosAccess::Read), DosOk);
    // Two opens through one record still add just one descriptor, so the first was released and
    // not leaked.
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  // No DosClose was called in the block; the count returns to the baseline through the destructor
  // of moved alone.
  EXPECT_EQ(OpenDescriptors(), before);
  {
    DosFile f;
    ASSERT_EQ(DosOpen(f, "C:\\A.TXT", DosAccess::Read), DosOk);
    EXPECT_EQ(DosClose(f), DosOk);
    // After an explicit close the record holds no file, so a second close is refused and the
    // destructor has nothing left to do.
    EXPECT_EQ(DosClose(f), DosInvalidHandle);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  // This test does not use the fixture, so it removes its own directory.
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace disklore
