// Drives on the other kinds of medium: a FAT diskette image made by mkfs.fat and mtools, turned
// into sector images by libdsk's own dsktrans (IMD, TD0, CQM: it writes all three) and
// compressed by the system's tools; and ISO 9660 images made by genisoimage from a folder. The
// DOS services' listing of each must be that of the raw image, or of the folder itself; each
// reader has a table of damaged inputs that must give the damaged-diskette codes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "../support/fat_tools.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/media_formats.h"
#include "platform/platform_state.h"
#include "platform/scripted_backend.h"

namespace disklore::testing {
namespace {

namespace fs = std::filesystem;

class MoreMedia : public ::testing::Test {
 public:
  ScriptedBackend backend;
  std::string work;
  void SetUp() override {
    ResetPlatformState();
    RegisterMediaDecoders();
    if (!HaveFatTools() || Tool("dsktrans").empty() || Tool("genisoimage").empty())
      GTEST_SKIP() << "dosfstools, mtools, libdsk-utils and genisoimage are needed";
    char pattern[] = "/tmp/disklore_media_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    work = pattern;
    InitDosLayer(work);
  }
  void TearDown() override {
    ResetMediaSettings();
    if (!work.empty()) fs::remove_all(work);
  }
  std::string Run(const std::string& command) {
    std::string out;
    EXPECT_EQ(Shell("cd " + Quote(work) + " && " + command, &out), 0) << command << "\n" << out;
    return out;
  }
  void Write(const std::string& name, const std::string& data, std::time_t stamp = 0) {
    fs::create_directories(fs::path(work + "/" + name).parent_path());
    std::ofstream(work + "/" + name, std::ios::binary) << data;
    if (stamp) {
      struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
      utimes((work + "/" + name).c_str(), times);
    }
  }
  // An ImageDisk file of disk.img written here, sector by sector, with the sectors named
  // marked "data unavailable" (what a preservation tool writes for a sector it could not read).
  void WriteImd(const std::string& name, const std::vector<int>& missing) {
    std::ifstream in(work + "/disk.img", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(raw.size(), 1474560u);
    std::string out = "IMD 1.18: 01/01/2000 00:00:00\r\ntest image\x1a";
    int lba = 0;
    for (int cyl = 0; cyl < 80; ++cyl)
      for (int head = 0; head < 2; ++head) {
        out += std::string{3, static_cast<char>(cyl), static_cast<char>(head), 18, 2};
        for (int s = 1; s <= 18; ++s) out += static_cast<char>(s);
        for (int s = 0; s < 18; ++s, ++lba) {
          if (std::find(missing.begin(), missing.end(), lba) != missing.end()) {
            out += '\0';
          } else {
            out += '\1';
            out += raw.substr(static_cast<std::size_t>(lba) * 512, 512);
          }
        }
      }
    std::ofstream(work + "/" + name, std::ios::binary) << out;
  }
  // The first cluster of a file in disk.img's root (its 1.44 MB layout: root at sector 19).
  uint32_t FirstCluster(const char* name11) {
    std::ifstream in(work + "/disk.img", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 19 * 512; at < 33 * 512; at += 32)
      if (raw.compare(at, 11, name11) == 0)
        return static_cast<uint8_t>(raw[at + 26]) | static_cast<uint8_t>(raw[at + 27]) << 8;
    ADD_FAILURE() << name11;
    return 2;
  }
  // A 1.44 MB diskette with a label, a long name, subdirectories and an empty file.
  std::string MakeDiskette() {
    std::string image = work + "/disk.img";
    Run(Quote(Tool("mkfs.fat")) + " -C -F 12 -n MEDIATEST disk.img 1440 >/dev/null");
    for (const char* dir : {"DOCS", "DOCS/DEEP", "Long Directory Name"})
      EXPECT_EQ(Mtool("mmd", image, Quote(std::string("::/") + dir)), 0);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
    Write("src/big", text, HostLocalTime(1994, 5, 6, 7, 8, 10));
    Write("src/empty", "", HostLocalTime(1995, 1, 1, 0, 0, 0));
    for (auto [from, to] : {std::pair<const char*, const char*>{"big", "README.TXT"},
                            {"empty", "EMPTY.DAT"},
                            {"big", "DOCS/DEEP/NOTES.DOC"},
                            {"big", "Long Directory Name/a long file name.text"}})
      EXPECT_EQ(Mtool("mcopy", image,
                      "-m " + Quote(work + "/src/" + from) + " " + Quote(std::string("::/") + to)),
                0);
    EXPECT_EQ(Mtool("mattrib", image, "+h ::/EMPTY.DAT"), 0);
    return image;
  }
};

// Every entry of every directory of drive A: (names, attributes, sizes, stamps), the label,
// the size and free space, and a checksum of every file's bytes.
std::string Listing(uint8_t drive = 1) {
  std::string out, label;
  char letter = static_cast<char>('A' + drive - 1);
  EXPECT_EQ(DosVolumeLabel(drive, label), DosOk);
  out += "label " + label + "\nsize " + std::to_string(DosDiskSize(drive)) + " free " +
         std::to_string(DosDiskFree(drive)) + "\n";
  std::function<void(const std::string&, int)> walk = [&](const std::string& dir, int depth) {
    DosSearchRec rec;
    std::vector<std::string> subs;
    uint16_t code = DosFindFirst(dir + "*.*", AttrAnyFile & ~AttrVolumeId, rec);
    for (; code == DosOk; code = DosFindNext(rec)) {
      if (rec.name == "." || rec.name == "..") continue;
      out += dir + rec.name + " " + std::to_string(rec.attr) + " " + std::to_string(rec.size) +
             " " + std::to_string(rec.time);
      if (rec.attr & AttrDirectory) {
        subs.push_back(rec.name);
      } else {
        std::string data;
        EXPECT_EQ(DosReadWholeFile(dir + rec.name, data), DosOk) << dir + rec.name;
        out += " sum " + std::to_string(std::hash<std::string>{}(data));
      }
      out += "\n";
    }
    EXPECT_EQ(code, DosNoMoreFiles) << dir;
    if (depth < 8)
      for (const std::string& s : subs) walk(dir + s + "\\", depth + 1);
  };
  walk(std::string(1, letter) + ":\\", 0);
  return out;
}

TEST_F(MoreMedia, SectorAndCompressedImagesListAsTheRawImage) {
  std::string image = MakeDiskette();
  SetDriveRoot('A', image);
  std::string raw = Listing();
  ASSERT_NE(raw.find("label MEDIATEST"), std::string::npos) << raw;
  ASSERT_NE(raw.find("NOTES.DOC"), std::string::npos) << raw;
  // Sector images by libdsk's own tool, compressed images by the system's tools; a
  // compressed sector image too. Names that say nothing: the content tells the kind.
  Run("dsktrans -itype raw -otype imd disk.img disk.imd >/dev/null 2>&1");
  Run("dsktrans -itype raw -otype tele disk.img disk.td0 >/dev/null 2>&1");
  Run("dsktrans -itype raw -otype copyqm disk.img disk.cqm >/dev/null 2>&1");
  Run("cp disk.imd imd-named.img && gzip -k -9 disk.img && xz -k disk.img && bzip2 -k disk.img");
  Run("zip -q disk.zip disk.img && cp disk.zip disk.imz && gzip -c disk.imd > disk.imd.gz");
  struct Case {
    const char* file;
    const char* kind;
  } cases[] = {{"disk.imd", "IMD"},      {"disk.td0", "TD0"},   {"disk.cqm", "CQM"},
               {"imd-named.img", "IMD"}, {"disk.img.gz", "gz"}, {"disk.img.xz", "xz"},
               {"disk.img.bz2", "bz2"},  {"disk.zip", "zip"},   {"disk.imz", "zip"},
               {"disk.imd.gz", "gz IMD"}};
  for (const Case& c : cases) {
    SetDriveRoot('A', work + "/" + c.file);
    DriveProblem p = DosDriveProblem(1);
    EXPECT_EQ(p.reason, "") << c.file;
    EXPECT_EQ(p.kind, c.kind) << c.file;
    EXPECT_EQ(Listing(), raw) << c.file;
    EXPECT_EQ(DosWriteFileAtomic("A:\\NEW.TXT", "x"), DosWriteProtected) << c.file;
  }
}

TEST_F(MoreMedia, DamagedSectorAndCompressedImagesGiveTheCodesOfADamagedDiskette) {
  MakeDiskette();
  Run("dsktrans -itype raw -otype imd disk.img disk.imd >/dev/null 2>&1");
  Run("dsktrans -itype raw -otype tele disk.img disk.td0 >/dev/null 2>&1");
  Run("head -c 400000 disk.img > part.img && zip -q two.zip disk.img part.img");
  Run("head -c 3000 disk.imd > short.imd && head -c 200 disk.td0 > short.td0");
  Run("gzip -c disk.img > full.gz && head -c $(( $(stat -c %s full.gz) / 2 )) full.gz > short.gz");
  Run("printf 'IMD 1.18: garbage\\r\\n\\x1a' > header.imd && head -c 100000 /dev/zero >> "
      "header.imd");
  Run("head -c 2000000 /dev/zero | gzip -c > zeros.gz");
  Run("gzip -c disk.img | gzip -c > twice.gz && zip -q dironly.zip -r src/");
  fs::copy_file(DISKLORE_SOURCE_DIR "/fuzz/corpus/media_formats/td0-that-crashes-libdsk",
                work + "/crashes.td0");
  WriteImd("holes.imd", {33 + static_cast<int>(FirstCluster("README  TXT")) - 2});
  WriteImd("noroot.imd", {19});
  struct Case {
    const char* file;
    bool mounts;         // the drive can be read (only parts of it may be damaged)
    const char* reason;  // why not, when it cannot
  } cases[] = {
      {"two.zip", false, "the archive holds 2 files, not one image"},
      {"short.imd", false, "damaged IMD image"},
      {"short.td0", false, "damaged TD0 image"},
      {"short.gz", false, "damaged gz file"},
      {"header.imd", false, "damaged IMD image"},
      {"zeros.gz", false, "not a FAT volume (in the gz image)"},
      {"twice.gz", true, ""},   // every layer of compression is undone
      {"holes.imd", true, ""},  // the data of README.TXT is missing
      {"dironly.zip", false, "the archive holds 2 files, not one image"},
      // Found by fuzzing: libdsk itself crashes on it.
      {"crashes.td0", false, "damaged TD0 image"},
  };
  for (const Case& c : cases) {
    SetDriveRoot('A', work + "/" + c.file);
    DriveProblem p = DosDriveProblem(1);
    if (c.mounts) {
      EXPECT_EQ(p.reason, "") << c.file;
      // What is missing reads as a sector the diskette does not have, never as zeros.
      std::string data;
      uint16_t code = DosReadWholeFile("A:\\README.TXT", data);
      EXPECT_EQ(code, std::string(c.file) == "holes.imd" ? DosSectorNotFound : DosOk) << c.file;
      EXPECT_EQ(DosReadWholeFile("A:\\DOCS\\DEEP\\NOTES.DOC", data), DosOk) << c.file;
    } else {
      EXPECT_EQ(p.reason, c.reason) << c.file;
      EXPECT_NE(DosChDir("A:\\"), DosOk) << c.file;
    }
  }
  // A root directory sector the image does not hold: the root cannot be listed.
  SetDriveRoot('A', work + "/noroot.imd");
  DosSearchRec rec;
  EXPECT_EQ(DosFindFirst("A:\\*.*", AttrAnyFile, rec), DosSectorNotFound);

  // A compression bomb stops at the limit: here 1 MiB, for a 1.44 MB image.
  Run("gzip -k disk.img");
  SetUnpackLimit(1 << 20);
  SetDriveRoot('A', work + "/disk.img.gz");
  EXPECT_EQ(DosDriveProblem(1).reason, "unpacks to more than 1 MiB");
  SetUnpackLimit(64ull << 20);
  SetDriveRoot('A', work + "/disk.img.gz");
  EXPECT_EQ(DosDriveProblem(1).reason, "");

  // A program that put no decoders in place (the reading tools) says so of such an image.
  UseMediaDecoders({});
  SetDriveRoot('A', work + "/disk.img.gz");
  EXPECT_EQ(DosDriveProblem(1).reason, "gz images are not read by this program");
  RegisterMediaDecoders();
}

// The source folder of a CD-ROM: 8.3 names, long names, a hidden file, subdirectories and an
// empty file, each with its own stamp.
void MakeCdFolder(MoreMedia& t) {
  std::time_t when = HostLocalTime(1996, 7, 8, 9, 10, 12);
  t.Write("cd/README.TXT", "read me\r\n", when);
  t.Write("cd/SETUP.EXE", std::string(5000, 'x'), when + 60);
  t.Write("cd/EMPTY.DAT", "", when + 120);
  t.Write("cd/HIDDEN.SYS", "h", when + 180);
  t.Write("cd/A long file name.document", "long", when + 240);
  t.Write("cd/lower.txt", "lower case", when + 300);
  t.Write("cd/DRIVERS/CDROM.SYS", std::string(3000, 'c'), when + 360);
  t.Write("cd/DRIVERS/Sound Card/CARD.DRV", "sb", when + 420);
  t.Write("cd/NOEXT", "no extension", when + 480);
}

TEST_F(MoreMedia, IsoImageListsAsItsSourceFolder) {
  MakeCdFolder(*this);
  Run("genisoimage -quiet -R -V 'DISKLORE_CD_VOLUME' -hidden HIDDEN.SYS -o cd.iso cd");
  Run("genisoimage -quiet -V SHORTCD -o plain.iso cd");
  // The folder through the DOS services of a host directory, with what a CD-ROM changes:
  // files are read-only and have no archive bit, the hidden file is hidden, no free space.
  SetDriveRoot('B', work + "/cd");
  std::string folder = Listing(2);
  auto asOnCd = [](std::string s) {
    for (std::size_t at; (at = s.find("B:\\")) != std::string::npos;) s.replace(at, 3, "A:\\");
    std::string out;
    std::size_t start = 0;
    while (start < s.size()) {
      std::size_t end = s.find('\n', start);
      std::string line = s.substr(start, end - start);
      start = end + 1;
      if (line.rfind("label", 0) == 0 || line.rfind("size", 0) == 0) continue;
      std::size_t sp = line.find(' ');
      std::size_t sp2 = line.find(' ', sp + 1);
      int attr = std::stoi(line.substr(sp + 1, sp2 - sp - 1));
      int cd = (attr & AttrDirectory) ? AttrDirectory : AttrReadOnly;
      if (line.find("HIDDEN.SYS") != std::string::npos) cd |= AttrHidden;
      out += line.substr(0, sp + 1) + std::to_string(cd) + line.substr(sp2) + "\n";
    }
    return out;
  };
  std::string expected = asOnCd(folder);
  SetDriveRoot('A', work + "/cd.iso");
  EXPECT_EQ(DosDriveProblem(1).reason, "");
  std::string iso = Listing(1);
  std::size_t body = iso.find('\n', iso.find("free")) + 1;
  EXPECT_EQ(iso.substr(body), expected);
  std::string label;
  DosVolumeLabel(1, label);
  EXPECT_EQ(label, HostNameAlias("DISKLORE_CD_VOLUME", 1));
  EXPECT_EQ(DosDiskFree(1), 0);
  EXPECT_EQ(DosDiskSize(1), static_cast<int64_t>(fs::file_size(work + "/cd.iso")));
  EXPECT_EQ(DosWriteFileAtomic("A:\\NEW.TXT", "x"), DosWriteProtected);

  EXPECT_EQ(DosDriveProblem(1).kind, "ISO");

  // Long names from a Joliet tree instead of Rock Ridge: the same listing.
  Run("genisoimage -quiet -J -V 'DISKLORE_CD_VOLUME' -hidden HIDDEN.SYS -o joliet.iso cd");
  SetDriveRoot('A', work + "/joliet.iso");
  // (in the Joliet tree's own order: it sorts lower case after upper case)
  auto lines = [](const std::string& text) {
    std::vector<std::string> v;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      v.push_back(text.substr(at, end - at));
    std::sort(v.begin(), v.end());
    return v;
  };
  std::string joliet = Listing(1);
  EXPECT_EQ(lines(joliet.substr(joliet.find('\n', joliet.find("free")) + 1)), lines(expected));

  // Without Rock Ridge: the level-1 names as they stand, the ";1" dropped.
  SetDriveRoot('A', work + "/plain.iso");
  DosVolumeLabel(1, label);
  EXPECT_EQ(label, "SHORTCD");
  std::string plain = Listing(1);
  for (const char* name : {"A:\\README.TXT ", "A:\\NOEXT ", "A:\\LOWER.TXT ",
                           "A:\\DRIVERS\\CDROM.SYS ", "A:\\DRIVERS\\SOUND_CA\\CARD.DRV "})
    EXPECT_NE(plain.find(name), std::string::npos) << name << "\n" << plain;
  EXPECT_EQ(plain.find(";1"), std::string::npos) << plain;
}

// An ISO 9660 image as bytes, with the places the damage rows change.
struct IsoBytes {
  std::string bytes;
  uint32_t U32(std::size_t at) const {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  }
  void Put32(std::size_t at, uint32_t v) {  // both-endian field: little then big
    for (int i = 0; i < 4; ++i) {
      bytes[at + i] = static_cast<char>(v >> (8 * i));
      bytes[at + 7 - i] = static_cast<char>(v >> (8 * i));
    }
  }
  static constexpr std::size_t Pvd = 16 * 2048, RootRecord = Pvd + 156;
  // The offset of the record named `name` (as stored, ";1" and all) in the directory whose
  // record is at `dir`.
  std::size_t Record(std::size_t dir, const std::string& name) const {
    std::size_t start = static_cast<std::size_t>(U32(dir + 2)) * 2048, end = start + U32(dir + 10);
    for (std::size_t at = start; at < end && at < bytes.size();) {
      std::size_t len = static_cast<uint8_t>(bytes[at]);
      if (len == 0) {
        at = (at / 2048 + 1) * 2048;
        continue;
      }
      if (bytes.compare(at + 33, static_cast<uint8_t>(bytes[at + 32]), name) == 0 &&
          static_cast<uint8_t>(bytes[at + 32]) == name.size())
        return at;
      at += len;
    }
    ADD_FAILURE() << name;
    return dir;
  }
};

TEST_F(MoreMedia, DamagedIsoImagesGiveTheCodesOfADamagedDiskette) {
  MakeCdFolder(*this);
  Run("genisoimage -quiet -V DAMAGE -o cd.iso cd");
  IsoBytes sound;
  {
    std::ifstream in(work + "/cd.iso", std::ios::binary);
    sound.bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const std::size_t drivers = sound.Record(IsoBytes::RootRecord, "DRIVERS");
  struct Case {
    const char* name;
    std::function<void(IsoBytes&)> damage;
    const char* reason;  // why the drive is not ready; "" when it mounts
    uint16_t root;       // what ends a find of every entry in the root
    uint16_t read;       // reading A:\README.TXT whole
    uint16_t deep;       // changing to A:\DRIVERS\SOUND_CA
    uint32_t skipped;    // records passed over in the root
  } cases[] = {
      {"sound", [](IsoBytes&) {}, "", 18, 0, 0, 0},
      {"no standard identifier", [](IsoBytes& b) { b.bytes[IsoBytes::Pvd + 1] = 'X'; },
       "not a FAT volume", 31, 31, 31, 0},
      {"block size of zero",
       [](IsoBytes& b) { b.bytes[IsoBytes::Pvd + 128] = 0, b.bytes[IsoBytes::Pvd + 129] = 0; },
       "damaged ISO 9660 volume", 31, 31, 31, 0},
      {"no primary descriptor", [](IsoBytes& b) { b.bytes[IsoBytes::Pvd] = 255; },
       "damaged ISO 9660 volume", 31, 31, 31, 0},
      {"root outside the volume",
       [](IsoBytes& b) { b.Put32(IsoBytes::RootRecord + 2, 0x7FFFFFF0); },
       "damaged ISO 9660 volume", 31, 31, 31, 0},
      {"root longer than any directory",
       [](IsoBytes& b) { b.Put32(IsoBytes::RootRecord + 10, 0x7FFFFFF0); }, "", 23, 23, 23, 0},
      {"file outside the image",
       [](IsoBytes& b) { b.Put32(b.Record(IsoBytes::RootRecord, "README.TXT;1") + 2, 0x00FFFFF0); },
       "", 18, 27, 0, 0},
      {"file longer than the image",
       [](IsoBytes& b) {
         b.Put32(b.Record(IsoBytes::RootRecord, "README.TXT;1") + 10, 0x7FFFFFF0);
       },
       "", 18, 23, 0, 0},
      {"record length that cannot be right",
       [](IsoBytes& b) { b.bytes[b.Record(IsoBytes::RootRecord, "README.TXT;1")] = 20; }, "", 18, 2,
       0, 1},
      {"name longer than its record",
       [](IsoBytes& b) { b.bytes[b.Record(IsoBytes::RootRecord, "README.TXT;1") + 32] = 200; }, "",
       18, 2, 0, 1},
      {"directory that leads back to its parent",
       [drivers](IsoBytes& b) { b.Put32(b.Record(drivers, "SOUND_CA") + 2, b.U32(drivers + 2)); },
       "", 18, 0, 23, 0},
      {"image cut after its descriptors", [](IsoBytes& b) { b.bytes.resize(18 * 2048); }, "", 27,
       27, 27, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IsoBytes b = sound;
    c.damage(b);
    std::string image = work + "/damaged.iso";
    std::ofstream(image, std::ios::binary | std::ios::trunc) << b.bytes;
    SetDriveRoot('A', image);
    EXPECT_EQ(DosDriveProblem(1).reason, c.reason);
    DosSearchRec rec;
    DosResetSkippedEntries();
    uint16_t code = DosFindFirst("A:\\*.*", AttrAnyFile, rec);
    for (int guard = 0; code == DosOk && guard < 1000; ++guard) code = DosFindNext(rec);
    EXPECT_EQ(code, c.root);
    EXPECT_EQ(DosSkippedEntries(), c.skipped);
    std::string data;
    EXPECT_EQ(DosReadWholeFile("A:\\README.TXT", data), c.read);
    if (c.read == DosOk) {
      EXPECT_EQ(data, "read me\r\n");
    }
    EXPECT_EQ(DosChDir("A:\\DRIVERS\\SOUND_CA"), c.deep);
    DosChDir("C:\\");
  }
}

}  // namespace
}  // namespace disklore::testing
