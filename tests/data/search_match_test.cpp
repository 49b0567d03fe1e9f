// The matching rules of the record search, on records and texts made in memory.
#include "data/search_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fixed_text.h"

namespace disklore {
namespace {

// A field left empty, as opposed to the empty string that stands for a second criterion not in
// use.
const std::string Dots(16, MiddleDot);

// A criterion as the fill-in field holds it: blanks as middle dots, 16 characters.
std::string Typed(const std::string& text) {
  // Padding comes before the replacement, so the unused tail turns into dots as well: "exe"
  // becomes those three letters and 13 dots.
  std::string s = PadTo(text, 16);
  for (char& c : s)
    if (c == ' ') c = MiddleDot;
  return s;
}

PackageRecord Entry(const std::string& name, const std::string& file,
                    const std::vector<std::string>& categories = {}) {
  PackageRecord r;
  r.PackageName = PadTo(name, PackageNameWidth);
  r.FileName = PadTo(file, FileNameWidth);
  r.LabelName = PadTo("DISK 1", LabelNameWidth);
  r.Location = PadTo("\\UTILS", LocationWidth);
  // Slots without a given category are filled with blanks, and such a slot is what an empty
  // category criterion finds.
  for (std::size_t i = 0; i < CategoryCount; ++i)
    r.Categories[i] = PadTo(i < categories.size() ? categories[i] : "", CategoryWidth);
  return r;
}

// Takes at most 10 texts, since the lines are indexed without a check. The ones not given stay
// blank.
EditorBuffer Text(const std::vector<std::string>& lines) {
  EditorBuffer b;
  b.Capacity = 10;
  b.Lines.assign(10, std::string(LineLength, ' '));
  for (std::size_t k = 0; k < lines.size(); ++k) b.Lines[k] = FitLine(lines[k]);
  return b;
}

TEST(SearchMatch, TheRuleOfEachItem) {
  const EditorBuffer none = Text({});
  const EditorBuffer description = Text({"A Unix-like shell", "for DOS"});
  const EditorBuffer hardware = Text({"VGA, 2 MB RAM"});
  struct Case {
    const char* what;
    uint8_t item;
    std::string first, second;
    PackageRecord record;
    bool match;
  };
  // Uses two of the six category slots, so four are empty; the cases with an empty category
  // criterion depend on that.
  const PackageRecord shell = Entry("Shell", "SHELL.EXE", {"utility", "dos"});
  // Items 1 to 6 look for a part of the text and items 7 to 9 compare a whole category, in both
  // without regard to case. Dots at the end of a criterion do not count but leading ones do: "
  // TXT" misses READ.TXT, which has no blank before TXT, and finds "Big TXT tools".
  const std::vector<Case> cases = {
      {"exe in lower case finds EXE as extension", 2, Typed("exe"), "", shell, true},
      {"... and anywhere else", 2, Typed("exe"), "", Entry("X", "EXEC.COM"), true},
      {"a criterion with a leading blank needs the blank", 2, Typed(" TXT"), "",
       Entry("X", "READ.TXT"), false},
      {"... and finds it in a longer field", 1, Typed(" TXT"), "", Entry("Big TXT tools", "A"),
       true},
      {"the package name anywhere", 1, Typed("hel"), "", shell, true},
      {"the label", 3, Typed("disk 1"), "", shell, true},
      {"the location", 4, Typed("\\utils"), "", shell, true},
      {"an empty criterion finds nothing", 1, Dots, "", shell, false},
      {"a blank criterion finds nothing", 2, Typed("   "), "", shell, false},
      {"the Description line by line", 5, Typed("unix"), "", shell, true},
      {"never across two lines", 5, Typed("shell for"), "", shell, false},
      {"the Hardware text", 6, Typed("2 mb"), "", shell, true},
      {"a category typed in upper case", 7, Typed("DOS"), "", shell, true},
      {"a category equals, no part of one", 7, Typed("do"), "", shell, false},
      {"an empty category finds an empty slot", 7, Dots, "", shell, true},
      {"... but not an entry with all six used", 7, Dots, "",
       Entry("X", "A", {"a", "b", "c", "d", "e", "f"}), false},
      {"both categories", 8, Typed("dos"), Typed("utility"), shell, true},
      {"both, one missing", 8, Typed("dos"), Typed("games"), shell, false},
      {"both, the second left empty: any empty slot", 8, Typed("dos"), Dots, shell, true},
      {"either, the second", 9, Typed("games"), Typed("utility"), shell, true},
      {"either, neither", 9, Typed("games"), Typed("editor"), shell, false},
      {"an item outside 1..9", 12, Typed("x"), "", shell, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both texts are handed over in every case, so an item that looked in the wrong place could
    // find a match there and fail.
    SearchRequest request = MakeSearchRequest(c.item, c.first, c.second);
    EXPECT_EQ(EntryMatches(request, c.record, description, hardware), c.match);
  }
  // The texts are looked at only for items 5 and 6.
  EXPECT_FALSE(EntryMatches(MakeSearchRequest(5, Typed("unix")), shell, none, hardware));
}

TEST(SearchMatch, CategoryCriteriaOfAnyWidthCountAsStored) {
  // A tool may hand in a plain word; it is taken at the 16 characters a category has.
  const SearchRequest request = MakeSearchRequest(SearchByCategory, "Dos");
  // The word is put in upper case and filled with 13 blanks to the full 16 characters.
  EXPECT_EQ(request.First, PadTo("DOS", 16));
  // Neither padded nor in upper case, so the comparison has to even out the stored side too.
  std::array<std::string, CategoryCount> stored = {"dos", "", "", "", "", ""};
  EXPECT_TRUE(CategoriesMatch(request, stored));
  // The same empty field means different things: for a file name the search is known in advance to
  // find nothing, while for a category it asks for entries with a free slot.
  EXPECT_TRUE(SearchFindsNothing(MakeSearchRequest(SearchByFileName, Dots)));
  EXPECT_FALSE(SearchFindsNothing(MakeSearchRequest(SearchByCategory, Dots)));
}

}  // namespace
}  // namespace disklore
