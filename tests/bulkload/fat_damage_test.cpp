// Damaged and hostile images as drive A:, one row per kind of damage: what the DOS services
// answer at fixed probes (the codes a damaged diskette gives), and that the readiness test and
// the scan finish on every one, taking what can be read.
#include <cctype>
#include <cstring>

#include "../support/fat_builder.h"
#include "bulk_fixture.h"
#include "platform/dos_names.h"

namespace disklore::testing {
namespace {

struct DamageCase {
  const char* name;
  void (*damage)(FatBuilder&);
  uint16_t mount;                 // changing to the root
  uint16_t root;                  // what ends a find of every entry in the root
  uint16_t sub;                   // ... in A:\SUB
  uint16_t read;                  // reading A:\A.TXT whole
  uint16_t self;                  // changing to A:\SUB\SELF
  int files;                      // what the scan takes
  uint32_t skipped = 0;           // bad entries the scan passed over
  const char* label = "DAMAGED";  // the drive's label (when it mounts)
};

void SubEntryNamedSelf(FatBuilder& b, uint32_t cluster) {
  b.Entry(b.SubEntry(3), "SELF       ", 0x10, cluster, 0);
}

const DamageCase Cases[] = {
    {"sound", [](FatBuilder&) {}, 0, 18, 18, 0, 3, 2},
    {"file chain loops", [](FatBuilder& b) { b.SetFat(3, 2); }, 0, 18, 18, 23, 3, 2},
    {"directory chain loops", [](FatBuilder& b) { b.SetFat(4, 4); }, 0, 18, 23, 0, 23, 2},
    {"chain leads outside the volume", [](FatBuilder& b) { b.SetFat(3, 0xF00); }, 0, 18, 18, 27, 3,
     2},
    {"entry's cluster outside the volume",
     [](FatBuilder& b) { b.Put16(b.RootEntry(1) + 26, 4000); }, 0, 18, 18, 27, 3, 2},
    {"chain runs into a free cluster", [](FatBuilder& b) { b.SetFat(3, 0); }, 0, 18, 18, 23, 3, 2},
    {"chain into a bad cluster", [](FatBuilder& b) { b.SetFat(3, 0xFF7); }, 0, 18, 18, 23, 3, 2},
    {"chain ends before the file", [](FatBuilder& b) { b.SetFat(3, 0xFFF); }, 0, 18, 18, 23, 3, 2},
    {"file with a size but no cluster", [](FatBuilder& b) { b.Put16(b.RootEntry(1) + 26, 0); }, 0,
     18, 18, 23, 3, 2},
    {"directory contains itself", [](FatBuilder& b) { SubEntryNamedSelf(b, 4); }, 0, 18, 18, 0, 23,
     2},
    {"directory leads back to the root", [](FatBuilder& b) { SubEntryNamedSelf(b, 0); }, 0, 18, 18,
     0, 23, 2},
    {"subdirectory outside the volume", [](FatBuilder& b) { b.Put16(b.RootEntry(2) + 26, 4000); },
     0, 18, 27, 0, 27, 1},
    // One entry that cannot be right is passed over (and counted); the rest of its directory
    // is read as it stands.
    {"name with a path separator",
     [](FatBuilder& b) { b.Entry(b.RootEntry(3), "A\\B     TXT", 0x20, 0, 0); }, 0, 18, 18, 0, 3, 2,
     1},
    {"name with a control byte", [](FatBuilder& b) { b.bytes[b.RootEntry(1) + 1] = 0x01; }, 0, 18,
     18, 2, 3, 1, 1},
    {"name with a wildcard", [](FatBuilder& b) { b.bytes[b.RootEntry(1)] = '*'; }, 0, 18, 18, 2, 3,
     1, 1},
    {"two bad names beside good ones",
     [](FatBuilder& b) {
       b.Entry(b.RootEntry(3), "BAD?    TXT", 0x20, 0, 0);
       b.Entry(b.RootEntry(4), " LEADING TXT", 0x20, 0, 0);
       b.Entry(b.RootEntry(5), "GOOD    TXT", 0x20, 0, 0);
     },
     0, 18, 18, 0, 3, 3, 2},
    // Control bytes in the label do not keep the drive from being read: the label is shown
    // under its alias.
    {"label with control bytes", [](FatBuilder& b) { b.bytes[b.RootEntry(0) + 2] = 0x07; }, 0, 18,
     18, 0, 3, 2, 0, nullptr},
    {"BPB: zero bytes per sector", [](FatBuilder& b) { b.Put16(11, 0); }, 31, 31, 31, 31, 31, 0},
    {"BPB: zero sectors per cluster", [](FatBuilder& b) { b.bytes[13] = 0; }, 31, 31, 31, 31, 31,
     0},
    {"BPB: cluster size not a power of two", [](FatBuilder& b) { b.bytes[13] = 3; }, 31, 31, 31, 31,
     31, 0},
    {"BPB: no FAT", [](FatBuilder& b) { b.bytes[16] = 0; }, 31, 31, 31, 31, 31, 0},
    {"BPB: zero sectors", [](FatBuilder& b) { b.Put16(19, 0); }, 31, 31, 31, 31, 31, 0},
    {"BPB: root bigger than the volume", [](FatBuilder& b) { b.Put16(17, 65535); }, 31, 31, 31, 31,
     31, 0},
    {"BPB: more clusters than the FAT holds",
     [](FatBuilder& b) {
       b.Put16(19, 0);
       b.Put32(32, 3000000);
     },
     31, 31, 31, 31, 31, 0},
    {"image shorter than its BPB says",
     [](FatBuilder& b) { b.bytes.resize(static_cast<std::size_t>(b.DataOffset()) + 600); }, 0, 18,
     27, 27, 27, 1},
    {"image of a hundred bytes", [](FatBuilder& b) { b.bytes.resize(100); }, 31, 31, 31, 31, 31, 0},
    {"empty file", [](FatBuilder& b) { b.bytes.clear(); }, 31, 31, 31, 31, 31, 0},
    // Shapes that are not damage: a partition table whose first FAT partition holds the
    // volume, and a DOS 1.x diskette that has no BPB at all.
    {"partition table",
     [](FatBuilder& b) {
       std::vector<uint8_t> volume = b.bytes;
       b.bytes.assign(2 * 512, 0);
       b.bytes.insert(b.bytes.end(), volume.begin(), volume.end());
       b.bytes[446 + 4] = 0x83;  // not FAT: passed over
       b.Put32(446 + 8, 1);
       b.Put32(446 + 12, 1);
       b.bytes[462 + 4] = 0x01;
       b.Put32(462 + 8, 2);
       b.Put32(462 + 12, static_cast<uint32_t>(volume.size() / 512));
       b.bytes[510] = 0x55, b.bytes[511] = 0xAA;
     },
     0, 18, 18, 0, 3, 2},
    {"partition beyond the image",
     [](FatBuilder& b) {
       std::memset(b.bytes.data(), 0, 512);
       b.bytes[446 + 4] = 0x06;
       b.Put32(446 + 8, 100000);
       b.Put32(446 + 12, 100);
       b.bytes[510] = 0x55, b.bytes[511] = 0xAA;
     },
     31, 31, 31, 31, 31, 0},
};

class FatDamage : public BulkLoadTest, public ::testing::WithParamInterface<DamageCase> {};

void Probe(const DamageCase& c, const FatBuilder& b, const std::string& image) {
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.bytes.data()),
              static_cast<std::streamsize>(b.bytes.size()));
  }
  SetDriveRoot('A', image);
  auto walkEnd = [](const std::string& pattern) {
    DosSearchRec rec;
    uint16_t code = DosFindFirst(pattern, 0x37, rec);
    for (int guard = 0; code == DosOk && guard < 1000; ++guard) code = DosFindNext(rec);
    return code;
  };
  EXPECT_EQ(DosChDir("A:\\"), c.mount);
  EXPECT_EQ(walkEnd("A:\\*.*"), c.root);
  EXPECT_EQ(walkEnd("A:\\SUB\\*.*"), c.sub);
  std::string data;
  EXPECT_EQ(DosReadWholeFile("A:\\A.TXT", data), c.read);
  if (c.read == DosOk) {
    EXPECT_TRUE(data == FatBuilder::SampleText()) << data.size();
  }
  EXPECT_EQ(DosChDir("A:\\SUB\\SELF"), c.self);
  DosChDir("C:\\");
  // An unreadable root cannot be checked for the test directory: not ready, as DOS has it.
  EXPECT_EQ(DriveReady("A:\\"), c.mount == DosOk && c.root == DosNoMoreFiles);
  DosResetSkippedEntries();
  ScanDiskette("A:\\", "");
  EXPECT_EQ(Diskette.FileCount, c.files);
  EXPECT_EQ(DosSkippedEntries(), c.skipped);
  EXPECT_EQ(Diskette.ScanLeftOut.badEntries, static_cast<int>(c.skipped))
      << "the load's summary counts them";
  std::string label;
  if (c.mount == DosOk && DosVolumeLabel(1, label) == DosOk) {
    std::string raw(reinterpret_cast<const char*>(b.bytes.data() + b.RootEntry(0)), 11);
    while (!raw.empty() && raw.back() == ' ') raw.pop_back();
    EXPECT_EQ(label, c.label ? std::string(c.label) : HostNameAlias(raw, 1));
    DosSearchRec rec;
    ASSERT_EQ(DosFindFirst("A:\\*.*", AttrVolumeId, rec), DosOk);
    EXPECT_EQ(rec.name, label) << "a find of the label shows it as the label is shown";
  }
}

TEST_P(FatDamage, GivesTheCodesOfADamagedDiskette) {
  const DamageCase& c = GetParam();
  FatBuilder b;
  b.Sample();
  c.damage(b);
  Probe(c, b, disk_ + "/disk.img");
}

INSTANTIATE_TEST_SUITE_P(Images, FatDamage, ::testing::ValuesIn(Cases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST_F(BulkLoadTest, DiskettesOfDos1WithoutABpbAreToldByTheirMediaByte) {
  // 160 KB and 360 KB layouts; the boot sector is blank, only the FAT's first byte tells.
  struct Format {
    uint8_t media;
    uint32_t spc, rootEntries, total, fatSize;
  };
  for (Format f : {Format{0xFE, 1, 64, 320, 1}, Format{0xFD, 2, 112, 720, 2}}) {
    SCOPED_TRACE(f.media);
    FatBuilder b;
    b.media = f.media, b.spc = f.spc, b.rootEntries = f.rootEntries, b.total = f.total,
    b.fatSize = f.fatSize;
    b.Sample();
    std::memset(b.bytes.data(), 0, 512);
    Probe(Cases[0], b, disk_ + "/old.img");
    EXPECT_EQ(DosDiskSize(1),
              static_cast<int64_t>((f.total - 1 - 2 * f.fatSize - f.rootEntries * 32 / 512) /
                                   f.spc * f.spc * 512));
  }
}

}  // namespace
}  // namespace disklore::testing
