/*
 * Checks how host file names become DOS 8.3 names and how DOS wildcards match them. A name that
 * already fits 8.3 keeps its upper-case form unless another spelling has taken it; other names get
 * an alias made of two letters of the name, characters of a hash of the host name, and a number.
 * MapDirectoryNames does this for a whole folder and raises the number until every result is
 * unique. The tests compare it with fixed tables, with HostNameAlias for single names, and with a
 * slow version of the same rule. Since the alias hangs on the name's own hash, neither listing
 * order nor unrelated neighbours may change it.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace disklore {
namespace {

// Keyed by host name, so two results compare equal whatever order the names were listed in.
std::map<std::string, std::string> MapOf(const std::vector<std::string>& hostNames) {
  std::map<std::string, std::string> result;
  for (const NameMapping& m : MapDirectoryNames(hostNames)) result[m.hostName] = m.dosName;
  return result;
}

TEST(DosNames, ValidShortNamesAndBases) {
  // Case does not matter. A valid name has 1 to 8 characters, then at most one period, which must
  // be followed by 1 to 3 more; blanks, "+" and bytes outside ASCII rule a name out.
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

  // Blanks and leading periods are dropped, the last remaining period starts the extension, and
  // each unfit byte becomes "_". "archive.tar.gz" loses its inner period to give ARCHIVETAR, cut
  // to ARCHIVET, with GZ. The two bytes of the accented letter give two underscores, so "caf?
  // menu" becomes CAF__MENU and is cut to CAF__MEN.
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
  // The stem shrinks so that stem, "~" and number fit in 8: LONGFI~1 keeps six letters, DOCUM~10
  // five. A short stem is not padded, and an empty extension leaves no period.
  EXPECT_EQ(AliasName("LONGFILE", "TEX", 1), "LONGFI~1.TEX");
  EXPECT_EQ(AliasName("AB", "", 3), "AB~3");
  EXPECT_EQ(AliasName("DOCUMENT", "TXT", 10), "DOCUM~10.TXT");
}

TEST(DosNames, DirectoryMappingGivesPlainNamesAndAliases) {
  auto map = MapOf({"README.TXT", "readme.txt", "Readme.Txt", "notes.txt", "Long File Name.text",
                    "Long File Names.text", ".profile", "caf\xC3\xA9.txt", "a b.c",
                    "archive.tar.gz", "Long File Name.document"});
  // "Long File Name.text" and "Long File Names.text" share the basis LONGFILE.TEX, but their
  // hashes differ, 8674 and 0B4D, so both can have the number 1.
  std::map<std::string, std::string> expected = {
      // Byte order puts "README.TXT" before "Readme.Txt" before "readme.txt": the first keeps
      // the name, the others are aliased as any long name is.
      {"README.TXT", "README.TXT"},
      {"Readme.Txt", "REB45C~1.TXT"},
      {"readme.txt", "RE5D2C~1.TXT"},
      {"notes.txt", "NOTES.TXT"},
      {"Long File Name.text", "LO8674~1.TEX"},
      {"Long File Names.text", "LO0B4D~1.TEX"},
      {".profile", "PR6839~1"},
      {"caf\xC3\xA9.txt", "CA99E1~1.TXT"},
      {"a b.c", "AB5299~1.C"},
      {"archive.tar.gz", "ARB129~1.GZ"},
      {"Long File Name.document", "LO436D~1.DOC"},
  };
  EXPECT_EQ(map, expected);
  for (const auto& [host, dos] : expected) {
    // "Readme.Txt" and "readme.txt" are valid short names that lost theirs to another spelling, so
    // this check passes them over; the table above covers them.
    if (!IsValidShortName(host)) {
      EXPECT_EQ(HostNameAlias(host, 1), dos) << host;
    }
  }
  // A longer number takes its room from the hash: two letters, three hash characters and "~12"
  // make 8, where ~1 leaves space for four.
  EXPECT_EQ(HostNameAlias("x y", 12), "XY" + HostNameHash("x y").substr(0, 3) + "~12");
  EXPECT_EQ(HostNameAlias("Long File Name.document", 10), "LO436~10.DOC");
}

// Names of one basis whose hashes collide: found here by trying, so the test does not hang
// on one hash function's values.
std::pair<std::string, std::string> CollidingNames() {
  std::map<std::string, std::string> byHash;
  // The loop has no limit of its own; it ends because a short hash has a finite number of values,
  // so two names must meet. The names differ just in their number and so have one basis.
  for (int i = 0;; ++i) {
    std::string name = "collision test " + std::to_string(i) + ".txt";
    // emplace keeps the entry already there, so on a repeated hash the iterator points to the
    // earlier name.
    auto [it, fresh] = byHash.emplace(HostNameHash(name), name);
    // Returned in byte order, which is not the order of counting: "collision test 10.txt" sorts
    // before "collision test 9.txt".
    if (!fresh) return {std::min(it->second, name), std::max(it->second, name)};
  }
}

// The aliases of a folder before and after other files come and go: every name that stays
// keeps its alias, whatever sorts before or after it, unless the newcomer takes its alias.
TEST(DosNames, AliasesDependOnTheHostNameAlone) {
  std::vector<std::string> names = {"Long File Name.document",
                                    "Photo Album.jpeg",
                                    "photo album 2.jpeg",
                                    "PHOTO.JPG",
                                    "my notes.txt",
                                    "My Notes.txt",
                                    "zz last one.txt"};
  auto first = MapOf(names);
  // A fixed seed repeats the same shuffles from run to run.
  std::mt19937 rng(7);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(names.begin(), names.end(), rng);
    EXPECT_EQ(MapOf(names), first) << "listing order must not matter";
  }
  auto [early, late] = CollidingNames();
  // Each change is applied to the starting list by itself; they do not add up. The two 8.3 names
  // look like numbered aliases but carry no hash, so they take nobody's place.
  struct Change {
    const char* what;
    std::vector<std::string> add, remove;
  } changes[] = {
      {"a name sorting first added", {"Long File Aardvark.document", "A very first name.txt"}, {}},
      {"a name sorting last added", {"zzzz.document", "ZZ long name.jpeg"}, {}},
      {"a name between added", {"my notes 1.txt", "Photo Album 1.jpeg"}, {}},
      {"names removed", {}, {"my notes.txt", "Photo Album.jpeg"}},
      {"a name renamed", {"Long File Name 2.document"}, {"photo album 2.jpeg"}},
      {"an 8.3 name added", {"LONGFI~1.DOC", "PHOTOA~1.JPE"}, {}},
      {"two colliding names added", {early, late}, {}},
  };
  for (const Change& c : changes) {
    std::vector<std::string> now;
    for (const std::string& n : names)
      if (std::find(c.remove.begin(), c.remove.end(), n) == c.remove.end()) now.push_back(n);
    now.insert(now.end(), c.add.begin(), c.add.end());
    auto later = MapOf(now);
    for (const auto& [host, dos] : first) {
      // Removed names are skipped, and the test also keeps later[host] from inserting an empty
      // entry that would upset the count below.
      if (later.count(host)) {
        EXPECT_EQ(later[host], dos) << c.what << ": " << host;
      }
    }
    std::set<std::string> unique;
    for (const auto& [host, dos] : later) unique.insert(dos);
    // Fewer distinct values than entries would mean that two host files share one DOS name.
    EXPECT_EQ(unique.size(), later.size()) << c.what << ": every DOS name is unique";
  }
}

// Two names of one hash share a stem: the first in byte order takes ~1, whichever came
// first, and a real 8.3 name equal to an alias pushes the alias on to the next number.
TEST(DosNames, CollidingAliasesAreNumberedInByteOrder) {
  auto [early, late] = CollidingNames();
  // The rest of the test means something only if both names really want the same alias.
  ASSERT_EQ(HostNameAlias(early, 1), HostNameAlias(late, 1));
  // Passed with the later name first, to show that byte order decides and not the order of the
  // list.
  auto map = MapOf({late, early});
  EXPECT_EQ(map[early], HostNameAlias(early, 1));
  EXPECT_EQ(map[late], HostNameAlias(late, 2));
  EXPECT_EQ(MapOf({late})[late], HostNameAlias(late, 1)) << "alone it takes ~1";
  // The alias is itself a valid 8.3 name, so a file may really be called that. It keeps its name,
  // and the alias moves on to ~2.
  std::string taken = HostNameAlias(early, 1);
  auto withReal = MapOf({early, taken});
  EXPECT_EQ(withReal[taken], taken);
  EXPECT_EQ(withReal[early], HostNameAlias(early, 2));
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
// are those of trying ~1, ~2, ... of each name's own alias in turn, computed here the slow way.
TEST(DosNames, ManyNamesOnOneBasisGetTheAliasesOfTheSlowRule) {
  std::vector<std::string> names;
  for (int i = 0; i < 1200; ++i) names.push_back("document number " + std::to_string(i) + ".txt");
  // This name is an exact copy of number 7's first alias, so that file must end up with ~2.
  names.push_back(HostNameAlias("document number 7.txt", 1));  // a real name taking an alias
  names.push_back("docs about.doc");
  std::vector<NameMapping> fast = MapDirectoryNames(names);

  // Byte order decides who gets the lower number, so the slow rule has to go through the names
  // sorted.
  std::sort(names.begin(), names.end());
  // Valid names claim theirs in a first pass, before any alias is given out. A second spelling of
  // a claimed name fails to insert and is left for the alias pass.
  std::set<std::string> taken;
  std::map<std::string, std::string> slow;
  for (const std::string& n : names)
    if (IsValidShortName(n) && taken.insert(DosUpper(n)).second) slow[n] = DosUpper(n);
  for (const std::string& n : names) {
    if (slow.count(n)) continue;
    // A successful insert both finds the alias free and takes it, so later names see it as used.
    for (int k = 1;; ++k)
      if (taken.insert(HostNameAlias(n, k)).second) {
        slow[n] = HostNameAlias(n, k);
        break;
      }
  }
  ASSERT_EQ(fast.size(), names.size());
  std::set<std::string> unique;
  for (const NameMapping& m : fast) {
    // A host name the slow rule does not know would give an empty string here and fail the
    // comparison.
    EXPECT_EQ(m.dosName, slow[m.hostName]) << m.hostName;
    unique.insert(m.dosName);
  }
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_EQ(slow["docs about.doc"], HostNameAlias("docs about.doc", 1));
  EXPECT_EQ(slow["document number 7.txt"], HostNameAlias("document number 7.txt", 2));
}

}  // namespace
}  // namespace disklore
