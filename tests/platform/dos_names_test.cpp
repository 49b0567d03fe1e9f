/*
 * Pins down how host names become 8.3 DOS names and how DOS wildcards match them. The first
 * spelling of a valid short name keeps that name in upper case; the others go through
 * ShortNameBasis and AliasName to the first free ~n. MapDirectoryNames does this for a whole
 * directory at once, since an alias depends on its neighbours. Names are taken in byte order, so
 * the listing order has no influence, and the last test compares the result with a plain
 * step-by-step computation.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace disklore {
namespace {

// Keyed by host name, so tests need not depend on the order in which MapDirectoryNames returns its
// results.
std::map<std::string, std::string> MapOf(const std::vector<std::string>& hostNames) {
  std::map<std::string, std::string> result;
  for (const NameMapping& m : MapDirectoryNames(hostNames)) result[m.hostName] = m.dosName;
  return result;
}

TEST(DosNames, ValidShortNamesAndBases) {
  struct Case {
    const char* host;
    bool valid;
  } cases[] = {
      {"README.TXT", true},
      {"readme.txt", true},
      {"A", true},
      {"12345678.123", true},
      {"!#$%&'()-.@^_", false},  // nine before the period
      {"!#$%&'().-@^", true},
      {"~{}`.@^_", true},
      {"123456789", false},
      {"A.1234", false},
      {"A.B.C", false},
      {"FOO.", false},
      {".PROFILE", false},
      {"A B", false},
      {"A+B", false},
      {"CAF\xC3\x89", false},
      {".", false},
      {"..", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidShortName(c.host), c.valid) << c.host;

  // The last period splits off the extension; other periods and blanks are dropped. Characters
  // that are not allowed become "_", one for each byte, so the two-byte letter in the fifth row
  // gives two. The base is cut to 8 and the extension to 3, and a base with nothing left becomes
  // "_".
  struct Basis {
    const char* host;
    const char* base;
    const char* ext;
  } bases[] = {
      {"Long File Name.text", "LONGFILE", "TEX"},
      {".profile", "PROFILE", ""},
      {"archive.tar.gz", "ARCHIVET", "GZ"},
      {"a+b;c=d[e].txt", "A_B_C_D_", "TXT"},
      {"caf\xC3\xA9 menu.txt", "CAF__MEN", "TXT"},
      {"...", "_", ""},
      {" .x", "X", ""},
  };
  for (const Basis& b : bases) {
    std::string base, ext;
    ShortNameBasis(b.host, base, ext);
    EXPECT_EQ(base, b.base) << b.host;
    EXPECT_EQ(ext, b.ext) << b.host;
  }
  // The suffix counts towards the eight characters: ~1 leaves six of the base, ~10 only five, and
  // a short base such as AB stays whole.
  EXPECT_EQ(AliasName("LONGFILE", "TEX", 1), "LONGFI~1.TEX");
  EXPECT_EQ(AliasName("AB", "", 3), "AB~3");
  EXPECT_EQ(AliasName("DOCUMENT", "TXT", 10), "DOCUM~10.TXT");
}

TEST(DosNames, DirectoryMappingGivesPlainNamesAndAliases) {
  // PROFIL~1 and AB~1.C show that a name which is not a valid short name gets a number even when
  // its plain form is free.
  auto map = MapOf({"README.TXT", "readme.txt", "Readme.Txt", "notes.txt", "Long File Name.text",
                    "Long File Names.text", "LONGFI~1.TEX", ".profile", "caf\xC3\xA9.txt", "a b.c",
                    "archive.tar.gz"});
  std::map<std::string, std::string> expected = {
      // Byte order puts "README.TXT" before "Readme.Txt" before "readme.txt".
      {"README.TXT", "README.TXT"},
      {"Readme.Txt", "README~1.TXT"},
      {"readme.txt", "README~2.TXT"},
      {"notes.txt", "NOTES.TXT"},
      // A real 8.3 name takes its own name first, so the aliases skip ~1.
      {"LONGFI~1.TEX", "LONGFI~1.TEX"},
      {"Long File Name.text", "LONGFI~2.TEX"},
      {"Long File Names.text", "LONGFI~3.TEX"},
      {".profile", "PROFIL~1"},
      {"caf\xC3\xA9.txt", "CAF__~1.TXT"},
      {"a b.c", "AB~1.C"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
  };
  EXPECT_EQ(map, expected);

  // Past ~9 the basis gives up a character to keep eight.
  std::vector<std::string> many;
  // Counting from 101 keeps the numbers three digits long, so byte order equals number order; 1 to
  // 11 would sort as 1, 10, 11, 2.
  for (int i = 1; i <= 11; ++i)
    many.push_back("document number " + std::to_string(100 + i) + ".txt");
  auto big = MapOf(many);
  EXPECT_EQ(big["document number 101.txt"], "DOCUME~1.TXT");
  EXPECT_EQ(big["document number 109.txt"], "DOCUME~9.TXT");
  EXPECT_EQ(big["document number 110.txt"], "DOCUM~10.TXT");
  EXPECT_EQ(big["document number 111.txt"], "DOCUM~11.TXT");
}

TEST(DosNames, AliasesAreStable) {
  std::vector<std::string> names = {"Photo Album.jpeg", "photo album 2.jpeg", "PHOTO.JPG",
                                    "my notes.txt", "My Notes.txt"};
  auto first = MapOf(names);
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(names.begin(), names.end(), rng);
    EXPECT_EQ(MapOf(names), first) << "listing order must not matter";
  }
  // A name that sorts after the others takes the next free number; nobody else moves.
  names.push_back("photo album zzz.jpeg");
  auto later = MapOf(names);
  for (const auto& [host, dos] : first) EXPECT_EQ(later[host], dos) << host;
  // The two earlier album names share the basis PHOTOALB.JPE and hold ~1 and ~2, and zzz sorts
  // after both.
  EXPECT_EQ(later["photo album zzz.jpeg"], "PHOTOA~3.JPE");
  // Every DOS name in a directory is unique.
  std::vector<std::string> dosNames;
  for (const auto& [host, dos] : later) dosNames.push_back(dos);
  std::sort(dosNames.begin(), dosNames.end());
  EXPECT_EQ(std::adjacent_find(dosNames.begin(), dosNames.end()), dosNames.end());
}

TEST(DosNames, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"*.", "..", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.ZIP", "GAME.ZIP", true},
      {"*.zip", "GAME.ZIP", true},
      {"*.ZIP", "GAME.ZI", false},
      {"*.ZIP", "GAME", false},
      {"A?C.*", "ABC.DOC", true},
      {"A?C.*", "AC.DOC", false},
      {"A??.*", "A.X", true},
      {"A??.*", "ABCD.X", false},
      {"????????.???", "X", true},
      {"R*.TXT", "README.TXT", true},
      {"R*E.TXT", "RX.TXT", true},  // text after "*" is ignored
      {"*.T?", "A.T", true},
      {"*.T?", "A.TX", true},
      {"*.T?", "A.TXT", false},
      {"readme.txt", "README.TXT", true},
      {"README.TXT", "README.TX", false},
      {"LONGFI~1.*", "LONGFI~1.TEX", true},
      {"TOOLONGNAME.TXT", "TOOLONGN.TXT", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchDosPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// Thousands of names on one basis (a folder of "document number 00001.txt" ...): the aliases
// are those of trying ~1, ~2, ... for each name in turn, computed here the slow way.
TEST(DosNames, ManyNamesOnOneBasisGetTheAliasesOfTheSlowRule) {
  std::vector<std::string> names;
  for (int i = 0; i < 1200; ++i) names.push_back("document number " + std::to_string(i) + ".txt");
  names.push_back("DOCUME~5.TXT");  // a real name that takes one alias away
  names.push_back("docs about.doc");
  std::vector<NameMapping> fast = MapDirectoryNames(names);

  std::sort(names.begin(), names.end());
  std::set<std::string> taken;
  std::map<std::string, std::string> slow;
  // Names that are not valid short names never reach the insert, since && stops before it. A
  // second spelling of a taken name fails the insert and is left to the alias pass.
  for (const std::string& n : names)
    if (IsValidShortName(n) && taken.insert(DosUpper(n)).second) slow[n] = DosUpper(n);
  for (const std::string& n : names) {
    if (slow.count(n)) continue;
    std::string base, ext;
    ShortNameBasis(n, base, ext);
    // The insert tells whether the alias was new, so the loop ends at the first free number; ~5 is
    // already held by the real name and is passed over.
    for (int k = 1;; ++k)
      if (taken.insert(AliasName(base, ext, k)).second) {
        slow[n] = AliasName(base, ext, k);
        break;
      }
  }
  ASSERT_EQ(fast.size(), names.size());
  std::set<std::string> unique;
  for (const NameMapping& m : fast) {
    EXPECT_EQ(m.dosName, slow[m.hostName]) << m.hostName;
    unique.insert(m.dosName);
  }
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_EQ(slow["docs about.doc"], "DOCSAB~1.DOC");
  // Three digits and the "~" leave room for four characters of the basis.
  EXPECT_TRUE(unique.count("DOCU~100.TXT"));
}

}  // namespace
}  // namespace disklore
