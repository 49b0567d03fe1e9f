// Image drives against the system's FAT tools: images of each FAT width made and filled by
// mkfs.fat and mtools (long names, subdirectories, an empty file, hidden, system and
// read-only entries, a file that ends in the volume's last cluster); the DOS services'
// listing of every directory must be the tools' own, and every write is refused as on a
// write-protected diskette.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../support/fat_tools.h"
#include "platform/dos.h"
#include "platform/platform_state.h"
#include "platform/scripted_backend.h"

namespace disklore::testing {
namespace {

namespace fs = std::filesystem;

// Drops the seconds and pads month, day, hour and minute to two digits, as in "1994-05-06 07:08".
// The text is compared as it stands with the stamp in the tools' listing, so its layout must match
// that one exactly.
std::string StampText(uint32_t stamp) {
  DosDateTime t = UnpackDosStamp(stamp);
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + two(t.hour) + ":" +
         two(t.minute);
}

// The letters come in the fixed order R, H, S, A, because the result is compared as text: a hidden
// system file with its archive bit set gives "HSA". Directory and label bits have no letter here.
std::string AttrText(uint8_t attr) {
  std::string s;
  if (attr & AttrReadOnly) s += 'R';
  if (attr & AttrHidden) s += 'H';
  if (attr & AttrSystem) s += 'S';
  if (attr & AttrArchive) s += 'A';
  return s;
}

class FatImageDrive : public ::testing::TestWithParam<int> {
 protected:
  ScriptedBackend backend;
  std::string work;
  void SetUp() override {
    // A skip leaves SetUp before work is set, yet TearDown still runs, which is why it tests for
    // an empty path before removing anything.
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are needed";
    char pattern[] = "/tmp/disklore_fatdrive_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    work = pattern;
    ResetPlatformState();
    InitDosLayer(work);
  }
  void TearDown() override {
    if (!work.empty()) fs::remove_all(work);
  }
  void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
};

// Repeatable noise: the same length and seed give the same bytes, so a check can build the
// expected content again instead of keeping it. Bits 16 to 23 are taken because the low bits of
// such a generator repeat after a few steps.
std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

TEST_P(FatImageDrive, ListingOfEveryDirectoryIsTheToolsOwn) {
  int bits = GetParam();
  std::string image = work + "/disk.img";
  // The number of clusters decides a volume's FAT width, so each width needs a fitting size. FAT32
  // begins at 65525 clusters; 34000 KB is 68000 sectors, enough for that with one sector to a
  // cluster.
  const char* kb = bits == 12 ? "1440" : bits == 16 ? "16384" : "34000";
  std::string out;
  ASSERT_EQ(Shell(Quote(Tool("mkfs.fat")) + " -C -F " + std::to_string(bits) + " -n FATTEST " +
                      Quote(image) + " " + kb,
                  &out),
            0)
      << out;
  // Parents stand before their children, since mmd makes one level at a time. These five and the
  // root are the six directories the walk must count.
  for (const char* dir :
       {"DOCS", "DOCS/DEEP", "DOCS/DEEP/DEEPER", "Long Directory Name", "OLD.DIR"})
    ASSERT_EQ(Mtool("mmd", image, Quote(std::string("::/") + dir)), 0) << dir;
  WriteFile(work + "/small", "small file\r\n");
  WriteFile(work + "/empty", "");
  WriteFile(work + "/mid", Pattern(70000, 7));
  // ASSERT_EQ inside a lambda leaves only the lambda, so the test goes on after a failed copy. The
  // -m keeps the host file's modification time.
  auto copy = [&](const std::string& from, const std::string& to) {
    ASSERT_EQ(
        Mtool("mcopy", image, "-m " + Quote(work + "/" + from) + " " + Quote("::/" + to), &out), 0)
        << out;
  };
  copy("small", "README.TXT");
  copy("small", "NOEXT");
  copy("empty", "EMPTY.DAT");
  copy("mid", "DOCS/MIDDLE.BIN");
  copy("small", "DOCS/a long file name.txt");
  copy("small", "DOCS/another long name.txt");
  copy("small", "DOCS/DEEP/DEEPER/BOTTOM.TXT");
  copy("small", "Long Directory Name/INSIDE.DOC");
  copy("small", "lower.txt");
  copy("small", "HIDDEN.SYS");
  ASSERT_EQ(Mtool("mattrib", image, "+h +s ::/HIDDEN.SYS"), 0);
  ASSERT_EQ(Mtool("mattrib", image, "+r ::/README.TXT"), 0);
  // A hidden directory: the walk reaches DEEPER only if the find below returns DEEP despite this
  // bit.
  ASSERT_EQ(Mtool("mattrib", image, "+h ::/DOCS/DEEP"), 0);
  // The last file takes every cluster left, so it ends in the volume's last one.
  ImageListing before;
  ASSERT_TRUE(ReadImageListing(image, before));
  ASSERT_GT(before.bytesFree, 0);
  // Stopping 100 bytes short still claims every free cluster, because the last one is only partly
  // filled. With 1000 free clusters of 512 bytes, 511900 bytes still need all 1000.
  std::string last = Pattern(static_cast<std::size_t>(before.bytesFree) - 100, 11);
  WriteFile(work + "/last", last);
  copy("last", "LAST.BIN");

  ImageListing listing;
  std::string raw;
  // Read again because LAST.BIN changed the image; this second listing is what the DOS services
  // are held to.
  ASSERT_TRUE(ReadImageListing(image, listing, &raw));
  EXPECT_EQ(listing.bytesFree, 0) << raw;
  SetDriveRoot('A', image);

  // Every directory, walked through the short names the DOS services give.
  int dirsSeen = 0;
  // Each directory goes by two paths: listed is the tools' path with long names, dos the
  // short-name path ending in a backslash. "/Long Directory Name" thus pairs with "A:\LONGDI~1\".
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& listed,
                                                                         const std::string& dos) {
    SCOPED_TRACE(dos);
    ++dirsSeen;
    // Must come before the indexing below, which would quietly add an empty directory for an
    // unknown path.
    ASSERT_TRUE(listing.dirs.count(listed)) << listed << "\n" << raw;
    std::vector<std::string> expected, found;
    for (const ListedEntry& e : listing.dirs[listed])
      expected.push_back(e.shortName + "|" + (e.directory ? "DIR" : std::to_string(e.size)) + "|" +
                         e.stamp + "|" + (e.directory ? "" : e.attrs));
    DosSearchRec rec;
    // Mask 0x37 asks for every attribute except the volume label (0x08), which is checked
    // separately below.
    for (uint16_t code = DosFindFirst(dos + "*.*", 0x37, rec); code == DosOk;
         code = DosFindNext(rec)) {
      bool dir = rec.attr & AttrDirectory;
      found.push_back(rec.name + "|" + (dir ? "DIR" : std::to_string(rec.size)) + "|" +
                      StampText(rec.time) + "|" + (dir ? "" : AttrText(rec.attr)));
    }
    // Compares order as well as content, so entries must come in the sequence the tools list them.
    EXPECT_EQ(found, expected) << raw;
    for (const ListedEntry& e : listing.dirs[listed]) {
      // Following "." or ".." would make the recursion endless.
      if (!e.directory || e.shortName == "." || e.shortName == "..") continue;
      std::string child =
          (listed == "/" ? "/" : listed + "/") + (e.longName.empty() ? e.shortName : e.longName);
      walk(child, dos + e.shortName + "\\");
    }
  };
  walk("/", "A:\\");
  EXPECT_EQ(dirsSeen, 6);

  // The label as a find with the label attribute alone finds it, and as the drive's label.
  DosSearchRec rec;
  ASSERT_EQ(DosFindFirst("A:\\*.*", AttrVolumeId, rec), DosOk);
  EXPECT_EQ(rec.name, "FATTEST");
  EXPECT_EQ(rec.name, listing.label);
  EXPECT_EQ(DosFindNext(rec), DosNoMoreFiles);
  std::string label;
  EXPECT_EQ(DosVolumeLabel(1, label), DosOk);
  EXPECT_EQ(label, "FATTEST");
  EXPECT_EQ(DosFindFirst("A:\\DOCS\\*.*", AttrVolumeId, rec), DosNoMoreFiles);
  // Hidden and system entries only with their bits in the mask, as DOS finds them.
  std::vector<std::string> plain;
  for (uint16_t code = DosFindFirst("A:\\*.*", 0, rec); code == DosOk; code = DosFindNext(rec))
    plain.push_back(rec.name);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "HIDDEN.SYS"), 0);
  // The read-only bit, unlike hidden, system and directory, does not keep an entry out of a find
  // with mask 0.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "README.TXT"), 1);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "DOCS"), 0);
  // In the directory's own order, not sorted.
  std::vector<std::string> noExtension;
  // "*." matches only names without an extension, so OLD.DIR stays out although directories are
  // asked for.
  for (uint16_t code = DosFindFirst("A:\\*.", AttrDirectory, rec); code == DosOk;
       code = DosFindNext(rec))
    noExtension.push_back(rec.name);
  EXPECT_EQ(noExtension, (std::vector<std::string>{"DOCS", "LONGDI~1", "NOEXT"}));

  // Contents, sizes and space.
  std::string data;
  EXPECT_EQ(DosReadWholeFile("A:\\LAST.BIN", data), DosOk);
  // Comparing inside EXPECT_TRUE makes a failure print two sizes instead of the whole file.
  EXPECT_TRUE(data == last) << data.size() << " of " << last.size();
  EXPECT_EQ(DosReadWholeFile("a:\\docs\\middle.bin", data), DosOk);
  EXPECT_TRUE(data == Pattern(70000, 7));
  EXPECT_EQ(DosReadWholeFile("A:\\DOCS\\DEEP\\DEEPER\\BOTTOM.TXT", data), DosOk);
  EXPECT_EQ(data, "small file\r\n");
  EXPECT_EQ(DosReadWholeFile("A:\\EMPTY.DAT", data), DosOk);
  EXPECT_EQ(data, "");
  {
    DosFile f;
    ASSERT_EQ(DosOpen(f, "A:\\DOCS\\MIDDLE.BIN", DosAccess::Read), DosOk);
    char buffer[10];
    std::size_t got = 0;
    // Ten bytes are asked for where only five remain (70000 - 69995): a short read at the end
    // succeeds and reports its count.
    EXPECT_EQ(DosReadAt(f, 69995, buffer, sizeof buffer, got), DosOk);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buffer, 5), Pattern(70000, 7).substr(69995));
    int64_t size = 0;
    EXPECT_EQ(DosFileSize(f, size), DosOk);
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(DosWrite(f, "x", 1, got), DosWriteProtected);
  }  // closes itself
  EXPECT_EQ(DosDiskFree(1), 0);
  EXPECT_GT(DosDiskSize(1), static_cast<int64_t>(last.size()));

  // Read-only: every change is refused, as a write-protected diskette refuses it.
  DosFile f;
  // No open or create from here on succeeds, so one DosFile serves them all.
  EXPECT_EQ(DosCreate(f, "A:\\NEW.TXT"), DosWriteProtected);
  EXPECT_EQ(DosOpen(f, "A:\\LAST.BIN", DosAccess::ReadWrite), DosWriteProtected);
  EXPECT_EQ(DosOpen(f, "A:\\README.TXT", DosAccess::Write), DosAccessDenied);  // read-only file
  EXPECT_EQ(DosMkDir("A:\\XXXXX"), DosWriteProtected);
  // An existing name is reported before the write protection, unlike the new name above.
  EXPECT_EQ(DosMkDir("A:\\DOCS"), DosAccessDenied);
  EXPECT_EQ(DosDelete("A:\\LAST.BIN"), DosWriteProtected);
  EXPECT_EQ(DosRename("A:\\LAST.BIN", "A:\\FIRST.BIN"), DosWriteProtected);
  // OLD.DIR is empty, so the refusal cannot come from its contents.
  EXPECT_EQ(DosRmDir("A:\\OLD.DIR"), DosWriteProtected);
  EXPECT_EQ(DosWriteFileAtomic("A:\\NOTE.TXT", "x"), DosWriteProtected);
  EXPECT_EQ(DosOpen(f, "A:\\MISSING.TXT", DosAccess::Read), DosFileNotFound);
  EXPECT_EQ(DosOpen(f, "A:\\NOWHERE\\X.TXT", DosAccess::Read), DosPathNotFound);
  // Directories: change into them, with ".." ending at the root.
  EXPECT_EQ(DosChDir("A:\\DOCS\\DEEP"), DosOk);
  std::string cwd;
  EXPECT_EQ(DosGetCurrentDir(1, cwd), DosOk);
  EXPECT_EQ(cwd, "A:\\DOCS\\DEEP");
  // Four steps up from a depth of two: the two extra ones stay at the root. The path names no
  // drive, so it also relies on the previous change having made A: current.
  EXPECT_EQ(DosChDir("..\\..\\..\\.."), DosOk);
  EXPECT_EQ(DosGetCurrentDir(1, cwd), DosOk);
  EXPECT_EQ(cwd, "A:\\");
  EXPECT_EQ(DosChDir("A:\\README.TXT"), DosPathNotFound);
}

// The generator names the runs Fat12, Fat16 and Fat32 instead of by index, so a failure shows its
// width.
INSTANTIATE_TEST_SUITE_P(EachFatWidth, FatImageDrive, ::testing::Values(12, 16, 32),
                         [](const auto& info) { return "Fat" + std::to_string(info.param); });

}  // namespace
}  // namespace disklore::testing
