// Archive listings against the archivers' own: for each format the members, their stamps and
// sizes are what the tool that made the archive lists; self-extracting files are found by
// content and an ordinary program costs only a few small reads; damaged, truncated,
// encrypted and oversized archives give what comes before the damage, and nothing is ever
// read outside the bytes.
#include "platform/archive_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "../support/archive_tools.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace disklore::testing {
namespace {

namespace fs = std::filesystem;

std::string StampSeconds(uint32_t stamp) {
  DosDateTime t = UnpackDosStamp(stamp);
  return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// Bytes held in memory, with a record of what was read and whether any read left them.
struct Held {
  std::string data;
  uint64_t bytesRead = 0;
  int reads = 0;
  bool outside = false;
  ArchiveBytes Bytes() {
    return {[this](uint64_t at, void* buffer, std::size_t n) {
              ++reads;
              bytesRead += n;
              if (at > data.size() || n > data.size() - at) {
                outside = true;
                return false;
              }
              std::memcpy(buffer, data.data() + at, n);
              return true;
            },
            data.size()};
  }
};

ArchiveListing List(Held& held, std::size_t max = 1000) {
  ArchiveListing out = ListArchive(held.Bytes(), max);
  EXPECT_FALSE(held.outside);
  return out;
}

class ArchiveListTest : public ::testing::Test {
 protected:
  fs::path dir_;
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    char tmpl[] = "/tmp/disklore-archive-XXXXXX";
    dir_ = mkdtemp(tmpl);
    WriteSourceFiles(dir_ / "src", SampleFiles());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The archive this archiver's tool makes of the sample files; empty when the tool is missing.
  std::string Make(const Archiver& archiver, const std::string& name = "") {
    if (Tool(archiver.tool).empty()) return {};
    std::string archive =
        (dir_ / (name.empty() ? std::string("T.") + archiver.extension : name)).string();
    std::string log;
    EXPECT_TRUE(MakeArchive(archiver, dir_ / "src", archive, log)) << log;
    return archive;
  }
};

TEST_F(ArchiveListTest, EveryFormatListsWhatItsToolLists) {
  for (const Archiver& archiver : Archivers()) {
    SCOPED_TRACE(archiver.kind);
    std::string archive = Make(archiver);
    if (archive.empty()) {
      ADD_FAILURE() << archiver.tool << " is not installed";
      continue;
    }
    std::vector<ToolMember> expected = ToolListing(archiver, archive);
    ASSERT_EQ(expected.size(), archiver.longNames ? 3u : 2u);
    Held held{ReadWholeFile(archive)};
    ArchiveListing got = List(held);
    EXPECT_STREQ(ArchiveKindName(got.kind), archiver.kind);
    EXPECT_FALSE(got.damaged);
    EXPECT_FALSE(got.cut);
    ASSERT_EQ(got.members.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const ArchiveMember& m = got.members[i];
      EXPECT_EQ(m.name, expected[i].name);
      EXPECT_EQ(StampSeconds(m.stamp).substr(0, expected[i].stamp.size()), expected[i].stamp)
          << m.name;
      EXPECT_EQ(static_cast<long long>(m.size), expected[i].size) << m.name;
      EXPECT_FALSE(m.encrypted);
      if (m.name == "a long name.text") {
        EXPECT_EQ(m.dosName, MemberDosName("a long name.text"));
        EXPECT_NE(m.dosName.find('~'), std::string::npos);
      } else {
        EXPECT_EQ(m.dosName, DosUpper(m.name));
      }
    }
  }
}

TEST_F(ArchiveListTest, ZooAndPakLayoutsOfOurOwnWriters) {
  const uint32_t s1 = DosStampOf(1991, 5, 6, 7, 8, 10), s2 = DosStampOf(1988, 1, 2, 3, 4, 6);
  Held zoo{WriteZoo({{"README.DOC", "", s1, "abc", 2, false},
                     {"GONE.TXT", "", s2, "x", 2, true},
                     {"LONGFI~1.TXT", "dir/longfile.text", s2, "12345", 2, false}})};
  ArchiveListing z = List(zoo);
  EXPECT_EQ(z.kind, ArchiveKind::Zoo);
  EXPECT_FALSE(z.damaged);
  ASSERT_EQ(z.members.size(), 2u);  // the deleted entry is left out
  EXPECT_EQ(z.members[0].name, "README.DOC");
  EXPECT_EQ(z.members[0].stamp, s1);
  EXPECT_EQ(z.members[0].size, 3u);
  EXPECT_EQ(z.members[1].name, "longfile.text");  // the long name, its path dropped
  EXPECT_EQ(z.members[1].stamp, s2);

  struct Case {
    uint8_t method;
    ArchiveKind kind;
  };
  for (Case c : {Case{2, ArchiveKind::Arc}, Case{1, ArchiveKind::Arc}, Case{10, ArchiveKind::Pak},
                 Case{11, ArchiveKind::Pak}}) {
    SCOPED_TRACE(c.method);
    Held arc{WriteArc(
        {{"ONE.TXT", "", s1, "hello", 2, false}, {"TWO.EXE", "", s2, "xy", c.method, false}})};
    ArchiveListing a = List(arc);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_FALSE(a.damaged);
    ASSERT_EQ(a.members.size(), 2u);
    EXPECT_EQ(a.members[1].name, "TWO.EXE");
    EXPECT_EQ(a.members[1].stamp, s2);
    EXPECT_EQ(a.members[1].size, 2u);
  }
}

// No RAR archiver is packaged: the archive is laid out here, paths in the DOS form.
TEST_F(ArchiveListTest, RarMembersFromTheirHeaders) {
  const uint32_t s1 = DosStampOf(1996, 8, 9, 10, 11, 12), s2 = DosStampOf(1993, 2, 3, 4, 5, 6);
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    Held rar{WriteRar({{"SETUP.EXE", "", s1, "abcdef"}, {"DOCS\\Manual.Text", "", s2, "xy"}},
                      encrypted)};
    ArchiveListing got = List(rar);
    EXPECT_EQ(got.kind, ArchiveKind::Rar);
    EXPECT_FALSE(got.damaged);
    ASSERT_EQ(got.members.size(), 2u);
    EXPECT_EQ(got.members[0].name, "SETUP.EXE");
    EXPECT_EQ(got.members[0].stamp, s1);
    EXPECT_EQ(got.members[0].size, 6u);
    EXPECT_EQ(got.members[1].name, "Manual.Text");
    EXPECT_EQ(got.members[1].dosName, MemberDosName("Manual.Text"));
    EXPECT_EQ(got.members[1].stamp, s2);
    EXPECT_EQ(got.members[0].encrypted, encrypted);
    EXPECT_EQ(got.members[1].encrypted, encrypted);
  }
}

TEST_F(ArchiveListTest, SelfExtractingFilesAreFoundByContentAndPlainProgramsCostLittle) {
  for (const char* kind : {"zip", "lzh", "arj"}) {
    SCOPED_TRACE(kind);
    const Archiver* archiver = nullptr;
    for (const Archiver& s : Archivers())
      if (std::string(s.kind) == kind) archiver = &s;
    std::string archive = Make(*archiver);
    ASSERT_FALSE(archive.empty()) << archiver->tool << " is not installed";
    std::string exe = (dir_ / "SFX.EXE").string();
    std::ofstream(exe, std::ios::binary) << DosProgram(9000) << ReadWholeFile(archive);
    if (std::string(kind) == "zip") {
      std::string log;
      ASSERT_EQ(Shell("zip -q -A " + Quote(exe), &log), 0) << log;  // offsets after the stub
    }
    Held held{ReadWholeFile(exe)};
    ArchiveListing got = List(held);
    EXPECT_STREQ(ArchiveKindName(got.kind), kind);
    EXPECT_FALSE(got.damaged);
    EXPECT_EQ(got.members.size(), ToolListing(*archiver, archive).size());
  }
  // A program whose image fills the file costs one small read; a .COM-like file of no archive
  // at all its start and its end; a program with an overlay that is no archive one more.
  struct Plain {
    std::string bytes;
    int reads;
  };
  std::string overlaid = DosProgram(9000) + std::string(300000, '\0');
  for (const Plain& c :
       {Plain{DosProgram(300000), 1}, Plain{std::string(300000, '\xC3'), 2}, Plain{overlaid, 3}}) {
    Held held{c.bytes};
    ArchiveListing got = List(held);
    EXPECT_EQ(got.kind, ArchiveKind::None);
    EXPECT_TRUE(got.members.empty());
    EXPECT_LE(held.bytesRead, static_cast<uint64_t>(c.reads) * 4096u);
    EXPECT_EQ(held.reads, c.reads);
  }
}

// The bytes of the sample archive of each kind, damaged in three ways: cut to two thirds, cut to
// a few bytes, and with the middle overwritten by noise. Each must list a leading part of its
// members (none invented), and say it is damaged when members are missing.
TEST_F(ArchiveListTest, DamagedArchivesKeepWhatCameBefore) {
  std::vector<std::pair<std::string, std::string>> archives;
  for (const Archiver& archiver : Archivers()) {
    std::string archive = Make(archiver);
    if (!archive.empty()) archives.push_back({archiver.kind, ReadWholeFile(archive)});
  }
  const uint32_t s = DosStampOf(1990, 1, 1, 0, 0, 0);
  archives.push_back({"zoo", WriteZoo({{"A.TXT", "", s, std::string(3000, 'a')},
                                       {"B.TXT", "", s, std::string(3000, 'b')}})});
  archives.push_back({"arc", WriteArc({{"A.TXT", "", s, std::string(3000, 'a')},
                                       {"B.TXT", "", s, std::string(3000, 'b')}})});
  archives.push_back({"rar", WriteRar({{"A.TXT", "", s, std::string(3000, 'a')},
                                       {"B.TXT", "", s, std::string(3000, 'b')}})});
  for (const auto& [kind, whole] : archives) {
    Held full{whole};
    std::vector<ArchiveMember> all = List(full).members;
    ASSERT_FALSE(all.empty()) << kind;
    std::string noisy = whole;
    for (std::size_t i = noisy.size() / 3; i < noisy.size() * 2 / 3; ++i)
      noisy[i] = static_cast<char>(i * 131 + 7);
    for (const std::string& bytes :
         {whole.substr(0, whole.size() * 2 / 3), whole.substr(0, 40), noisy}) {
      SCOPED_TRACE(kind + " of " + std::to_string(bytes.size()) + " bytes");
      Held held{bytes};
      ArchiveListing got = List(held);
      if (got.kind == ArchiveKind::None) continue;  // too little left to tell what it was
      // A cut that spares every header (a CAB's data, a tar's closing blocks) loses nothing.
      if (bytes != noisy) {
        EXPECT_TRUE(got.damaged || got.members.size() == all.size());
      }
      ASSERT_LE(got.members.size(), all.size());
      for (std::size_t i = 0; i < got.members.size(); ++i) {
        if (bytes == noisy && got.members[i].name != all[i].name)
          break;  // noise may read as a name
        EXPECT_EQ(got.members[i].name, all[i].name);
      }
    }
  }
}

TEST_F(ArchiveListTest, ZipWithoutItsDirectoryListsItsLocalHeaders) {
  std::string archive = Make(Archivers()[0]);
  ASSERT_FALSE(archive.empty());
  std::string whole = ReadWholeFile(archive);
  Held held{whole.substr(0, whole.find("PK\x01\x02"))};
  ArchiveListing got = List(held);
  EXPECT_EQ(got.kind, ArchiveKind::Zip);
  EXPECT_TRUE(got.damaged);
  ASSERT_EQ(got.members.size(), 3u);
  EXPECT_EQ(got.members[1].name, "data.bin");
  EXPECT_EQ(StampSeconds(got.members[1].stamp), "2001-12-31 23:59:58");
}

// Methods the old PKZIP 1.x wrote (shrunk, reduced, imploded) are listed with names and sizes
// even though nothing here unpacks them. Names with a control byte, a code page 437 letter, or
// UTF-8 (flagged as such) are listed as they are and shown through the alias rule.
TEST_F(ArchiveListTest, OldZipMethodsAndOddNamesAreListed) {
  std::string archive = Make(Archivers()[0]);
  ASSERT_FALSE(archive.empty());
  struct Case {
    uint16_t method;
    std::string name;  // in place of "READ.ME", as many bytes
    bool utf8;
  };
  for (const Case& c : {Case{1,
                             "R\x01"
                             "AD.ME",
                             false},
                        Case{4,
                             "R\x01"
                             "AD.ME",
                             false},
                        Case{6,
                             "R\x01"
                             "AD.ME",
                             false},
                        Case{0,
                             "R\x81"
                             "AD.ME",
                             false},
                        Case{0,
                             "R\xC3\xBC"
                             "D.ME",
                             true}}) {
    SCOPED_TRACE(c.method);
    std::string bytes = ReadWholeFile(archive);
    for (std::size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4) {
      PutLe16(bytes, at + 8, c.method);
      if (c.utf8) PutLe16(bytes, at + 6, 0x0800);
    }
    for (std::size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4) {
      PutLe16(bytes, at + 10, c.method);
      if (c.utf8) PutLe16(bytes, at + 8, 0x0800);
    }
    for (std::size_t at = 0; (at = bytes.find("READ.ME", at)) != std::string::npos; at += 7)
      bytes.replace(at, 7, c.name);
    Held held{bytes};
    ArchiveListing got = List(held);
    EXPECT_FALSE(got.damaged);
    ASSERT_EQ(got.members.size(), 3u);
    EXPECT_EQ(got.members[0].name, c.name);
    EXPECT_EQ(got.members[0].dosName, MemberDosName(c.name));
    for (unsigned char ch : got.members[0].dosName) EXPECT_TRUE(ch > 0x20 && ch < 0x80);
    EXPECT_EQ(got.members[1].size, 3000u);
  }
}

TEST_F(ArchiveListTest, EncryptedMembersAreListedAndMarked) {
  struct Case {
    const char* tool;
    const char* command;
  };
  for (Case c : {Case{"zip", "zip -q -X -P secret %A READ.ME sub/data.bin"},
                 Case{"arj", "arj a -y -gsecret %A READ.ME sub/data.bin"},
                 Case{"7zz", "7zz a -bd -psecret %A READ.ME sub/data.bin"}}) {
    SCOPED_TRACE(c.tool);
    Archiver archiver{"", "x", c.tool, c.command, false};
    std::string archive = Make(archiver, std::string("E.") + (c.tool[0] == '7' ? "7z" : c.tool));
    ASSERT_FALSE(archive.empty()) << c.tool << " is not installed";
    Held held{ReadWholeFile(archive)};
    ArchiveListing got = List(held);
    ASSERT_EQ(got.members.size(), 2u);
    EXPECT_EQ(got.members[0].name, "READ.ME");
    EXPECT_TRUE(got.members[0].encrypted);
    EXPECT_TRUE(got.members[1].encrypted);
  }
}

TEST_F(ArchiveListTest, AtMostTheMembersAskedFor) {
  for (const Archiver& archiver : Archivers()) {
    SCOPED_TRACE(archiver.kind);
    std::string archive = Make(archiver);
    if (archive.empty()) continue;
    Held held{ReadWholeFile(archive)};
    ArchiveListing got = List(held, 1);
    EXPECT_EQ(got.members.size(), 1u);
    EXPECT_TRUE(got.cut);
    EXPECT_FALSE(got.damaged);
  }
}

TEST(ArchiveCandidates, ByExtension) {
  for (const char* name :
       {"DOOM1.ZIP", "PKZ204G.EXE", "A.LZH", "B.LHA", "C.ARJ", "D.ARC", "E.PAK", "F.ZOO", "G.RAR",
        "H.CAB", "I.7Z", "J.TAR", "K.COM", "doom1.zip", "X.ZIP       "})
    EXPECT_TRUE(MayHoldArchive(name)) << name;
  for (const char* name : {"README.TXT", "ZIP", "NOTE.ZI", "A.ZIPX", ""})
    EXPECT_FALSE(MayHoldArchive(name)) << name;
}

}  // namespace
}  // namespace disklore::testing
