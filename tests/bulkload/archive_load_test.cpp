// Archive contents in Bulk Load: a FAT diskette image filled by mcopy with archives made by
// the system's archivers, a self-extracting ZIP, an ordinary program and a damaged archive,
// loaded by Automatic Mode with the switch on (one entry per member, as the archiver lists
// it) and off (exactly the entries of before); the limit per medium and its note, a file left
// out in Manual Mode, and the switch on the help line.
#include <algorithm>
#include <map>

#include "../support/archive_tools.h"
#include "bulk_fixture.h"
#include "load/archive_members.h"
#include "platform/archive_list.h"

namespace disklore::testing {
namespace {

namespace fs = std::filesystem;

class ArchiveLoad : public BulkLoadTest {
 protected:
  std::string work_;
  void SetUp() override {
    BulkLoadTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    OpenCatalogue();
    fs::create_directories(home_ + "/WORK");
    ASSERT_EQ(DosChDir("C:\\WORK"), 0);
    work_ = MakeDir("/tmp/disklore_archive_load_XXXXXX");
    WriteSourceFiles(work_ + "/src", SampleFiles());
    LoadCore.ArchiveContents = false;
  }
  void TearDown() override {
    LoadCore.ArchiveContents = false;
    fs::remove_all(work_);
    BulkLoadTest::TearDown();
  }

  const Archiver& Spec(const std::string& kind) {
    for (const Archiver& s : Archivers())
      if (kind == s.kind) return s;
    throw std::logic_error(kind);
  }
  std::string MakeWith(const std::string& kind) {
    const Archiver& archiver = Spec(kind);
    std::string archive = work_ + "/T." + archiver.extension, log;
    EXPECT_FALSE(Tool(archiver.tool).empty()) << archiver.tool << " is not installed";
    EXPECT_TRUE(MakeArchive(archiver, work_ + "/src", archive, log)) << log;
    return archive;
  }

  // A 1.44 MB image labelled SHARE1 holding the given host files at the given DOS paths, as drive
  // A:.
  void FillDiskette(const std::vector<std::pair<std::string, std::string>>& files) {
    ASSERT_TRUE(HaveFatTools()) << "dosfstools and mtools are needed";
    std::string image = work_ + "/disk.img", log;
    ASSERT_EQ(Shell(Quote(Tool("mkfs.fat")) + " -C -n SHARE1 " + Quote(image) + " 1440", &log), 0)
        << log;
    for (const auto& [host, dos] : files) {
      for (std::size_t slash = dos.find('/'); slash != std::string::npos;
           slash = dos.find('/', slash + 1))
        Mtool("mmd", image, "-D s ::/" + dos.substr(0, slash));
      ASSERT_EQ(Mtool("mcopy", image, "-m " + Quote(host) + " ::/" + dos, &log), 0) << log;
    }
    SetDriveRoot('A', image);
  }

  // Automatic Mode under the image's own label (`again`: used before, and taken again); the
  // catalogue's entries by record number.
  std::map<int32_t, PackageRecord> Load(bool again = false) {
    backend.Key(13);
    if (again) backend.Key('Y');
    EXPECT_TRUE(Finishes([] { AutomaticMode(0); }));
    std::map<int32_t, PackageRecord> out;
    for (int32_t r : ListRecords(2)) out[r] = Entry(r);
    return out;
  }
  static std::vector<PackageRecord> MembersOf(const std::map<int32_t, PackageRecord>& entries,
                                              const std::string& archive) {
    std::vector<PackageRecord> out;
    for (const auto& [r, e] : entries)
      if (e.PackageName.find("< " + archive + " >") != std::string::npos) out.push_back(e);
    return out;
  }
};

std::string StampSeconds(int32_t stamp) {
  DosDateTime t = UnpackDosStamp(static_cast<uint32_t>(stamp));
  return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

TEST_F(ArchiveLoad, EachMemberBecomesAnEntryBesideItsArchive) {
  std::string zip = MakeWith("zip"), arj = MakeWith("arj"), lzh = MakeWith("lzh");
  std::string sfx = work_ + "/PKZ.EXE", plain = work_ + "/PLAIN.EXE", broken = work_ + "/BAD.ZIP";
  std::ofstream(sfx, std::ios::binary) << DosProgram(6000) << ReadWholeFile(zip);
  ASSERT_EQ(Shell("zip -q -A " + Quote(sfx)), 0);
  std::ofstream(plain, std::ios::binary) << DosProgram(20000);
  std::string whole = ReadWholeFile(zip);
  std::ofstream(broken, std::ios::binary) << whole.substr(0, whole.find("PK\x01\x02"));
  std::ofstream(work_ + "/README.TXT") << "read me\r\n";
  FillDiskette({{zip, "GAMES/DOOM1.ZIP"},
                {arj, "UTIL/TOOLS.ARJ"},
                {lzh, "LONGDIRX/SUBDIR/DEEPER/PACK.LZH"},
                {sfx, "PKZ.EXE"},
                {plain, "PLAIN.EXE"},
                {broken, "BAD.ZIP"},
                {work_ + "/README.TXT", "README.TXT"}});

  LoadCore.ArchiveContents = true;
  std::map<int32_t, PackageRecord> entries = Load();
  // Seven files of their own, three members in each ZIP, LZH and the self-extractor, two in
  // the ARJ and the three the damaged ZIP's own headers still name.
  EXPECT_EQ(entries.size(), 7u + 3 + 3 + 3 + 2 + 3);

  struct Case {
    const char* kind;
    const char* archive;
    const char* location;
  };
  for (Case c : {Case{"zip", "DOOM1.ZIP", "A:\\GAMES\\DOOM1.ZIP"},
                 Case{"arj", "TOOLS.ARJ", "A:\\UTIL\\TOOLS.ARJ"},
                 Case{"lzh", "PACK.LZH", "A:\\...\\DEEPER\\PACK.LZH"},
                 Case{"zip", "PKZ.EXE", "A:\\PKZ.EXE"}}) {
    SCOPED_TRACE(c.archive);
    std::vector<ToolMember> listed = ToolListing(Spec(c.kind), MakeWith(c.kind));
    std::vector<PackageRecord> members = MembersOf(entries, c.archive);
    ASSERT_EQ(members.size(), listed.size());
    for (const ToolMember& t : listed) {
      std::string dos = MemberDosName(t.name);
      auto it = std::find_if(members.begin(), members.end(),
                             [&](const PackageRecord& e) { return TrimRight(e.FileName) == dos; });
      ASSERT_NE(it, members.end()) << t.name;
      EXPECT_EQ(StampSeconds(it->Stamp).substr(0, t.stamp.size()), t.stamp);
      EXPECT_EQ(it->PackageName,
                PadTo(PadTo(dos, 12) + "   < " + std::string(c.archive) + " > ", 50));
      EXPECT_EQ(TrimRight(it->Location), c.location);
      EXPECT_EQ(TrimRight(it->LabelName), "SHARE1");
      std::string ext = dos.find('.') == std::string::npos ? "" : dos.substr(dos.find('.') + 1);
      for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(TrimRight(it->Categories[0]), ext);
      EXPECT_EQ(TrimRight(it->Categories[1]), "share1");
      EXPECT_EQ(TrimRight(it->Categories[2]), c.kind);
      EXPECT_EQ(it->FromDiskette, 1);
    }
  }
  EXPECT_EQ(MembersOf(entries, "BAD.ZIP").size(), 3u);
  EXPECT_TRUE(MembersOf(entries, "PLAIN.EXE").empty());
  // The archives keep their own entries, as Bulk Load makes them.
  for (const char* own : {"DOOM1.ZIP", "PKZ.EXE", "PLAIN.EXE", "README.TXT"}) {
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const auto& e) {
                              return e.second.PackageName ==
                                     PadTo(PadTo(own, 12) + BulkLoadMark, 50);
                            }),
              1)
        << own;
  }
}

TEST_F(ArchiveLoad, SwitchedOffTheEntriesAreThoseOfBefore) {
  std::string zip = MakeWith("zip");
  std::ofstream(work_ + "/README.TXT") << "read me\r\n";
  FillDiskette({{zip, "GAMES/DOOM1.ZIP"}, {work_ + "/README.TXT", "README.TXT"}});
  std::map<int32_t, PackageRecord> off = Load();
  ASSERT_EQ(off.size(), 2u);
  for (const auto& [r, e] : off) EXPECT_NE(e.PackageName.find(BulkLoadMark), std::string::npos);

  LoadCore.ArchiveContents = true;
  std::map<int32_t, PackageRecord> both = Load(true);
  ASSERT_EQ(both.size(), 2u + 2u + 3u);
  // The second load's own entries equal the first load's, field by field.
  std::vector<std::string> first, second;
  auto key = [](const PackageRecord& e) {
    std::string k = e.PackageName + e.FileName + e.LabelName + e.Location + std::to_string(e.Stamp);
    for (const std::string& c : e.Categories) k += c;
    return k;
  };
  for (const auto& [r, e] : off) first.push_back(key(e));
  for (const auto& [r, e] : both)
    if (!off.count(r) && e.PackageName.find(BulkLoadMark) != std::string::npos)
      second.push_back(key(e));
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second);
}

TEST_F(ArchiveLoad, AtMostTenThousandMembersPerMediumWithANote) {
  // Two archives of 6,000 empty members each: the second is cut at the medium's limit.
  std::vector<WrittenMember> many;
  for (int i = 0; i < 6000; ++i)
    many.push_back({"F" + std::to_string(i) + ".DAT", "", DosStampOf(1992, 2, 3, 4, 5, 6), ""});
  std::string arc = WriteArc(many);
  File("ONE.ARC", LocalTime(1994, 3, 14), arc);
  File("TWO.ARC", LocalTime(1994, 3, 14), arc);
  LoadCore.ArchiveContents = true;
  ScanDiskette("A:\\", "");
  Diskette.DiskLabel = "MANY";
  backend.Key(13);  // the note
  int32_t r = 0;
  ASSERT_TRUE(Finishes([&] { r = LoadDatabase(0); }));
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(static_cast<int>(ListRecords(2).size()), 2 + MaxArchiveMembersPerMedium);
  EXPECT_EQ(TrimRight(Entry(r).FileName), "F3999.DAT");
  EXPECT_EQ(TrimRight(Entry(r).Categories[2]), "arc");
}

// A full table of 500 files, the last an archive whose path just fills "Where is it?": its
// members come on top of the 500, under the whole path.
TEST_F(ArchiveLoad, MembersComeOnTopOfAFullFileTable) {
  File("ABCDEFGH/IJKLMN/AB.ZIP", LocalTime(1994, 3, 14), ReadWholeFile(MakeWith("zip")));
  LoadCore.ArchiveContents = true;
  ClearFileTable();
  for (int i = 1; i <= MaxBulkFiles; ++i) {
    BulkFileEntry& e = Diskette.FileTable[++Diskette.FileCount];
    e = {PadTo("F" + std::to_string(i) + ".TXT", 12), PadTo("A:\\", 25), 0, 1, "A:\\"};
  }
  Diskette.FileTable[MaxBulkFiles] = {PadTo("AB.ZIP", 12), PadTo("A:\\ABCDEFGH\\IJKLMN\\", 25), 0,
                                      1, "A:\\ABCDEFGH\\IJKLMN\\"};
  Diskette.DiskLabel = "FULL";
  int32_t r = 0;
  ASSERT_TRUE(Finishes([&] { r = LoadDatabase(0); }));
  EXPECT_EQ(ListRecords(2).size(), std::size_t(MaxBulkFiles) + 3);
  EXPECT_EQ(Entry(r).Location, "A:\\ABCDEFGH\\IJKLMN\\AB.ZIP");
}

TEST_F(ArchiveLoad, AnArchiveLeftOutInManualModeAddsNoMembers) {
  File("A.ZIP", LocalTime(1994, 3, 14), ReadWholeFile(MakeWith("zip")));
  File("B.ZIP", LocalTime(1994, 3, 14), ReadWholeFile(MakeWith("zip")));
  LoadCore.ArchiveContents = true;
  ScanDiskette("A:\\", "");
  ASSERT_EQ(Diskette.FileCount, 2);
  Diskette.FileTable[1].Selected = 0;
  Diskette.DiskLabel = "PICKED";
  ASSERT_TRUE(Finishes([] { LoadDatabase(0); }));
  std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int32_t r : ListRecords(1)) out.push_back(TrimRight(Entry(r).PackageName));
    return out;
  }();
  EXPECT_EQ(names.size(), 4u);
  for (const std::string& n : names) EXPECT_EQ(n.find("A.ZIP"), std::string::npos) << n;
}

TEST_F(ArchiveLoad, TheHelpLineShowsTheSwitchWhileOn) {
  for (bool on : {false, true}) {
    LoadCore.ArchiveContents = on;
    // The script ends while the step menu waits for a key, its help line in sight.
    EXPECT_FALSE(Finishes([] { ManualMode(0); }));
    EXPECT_TRUE(ScreenShows("Scan the diskette for available files"));
    EXPECT_EQ(ScreenShows("Archive contents: ON"), on);
    while (WindowStackDepth() > 0) PopScreen();
  }
}

}  // namespace
}  // namespace disklore::testing
