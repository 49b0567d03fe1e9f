/*
 * Prepares a search once and then tests entries against it. MakeSearchRequest brings the criteria
 * into one form, upper case with middle dots turned to blanks, and the matchers rely on it: they
 * fold the stored text but not the criterion. EntryMatches chooses the route by item: categories
 * are compared whole, while the other items look for the criterion anywhere in one field or in one
 * line of a text buffer.
 */
#include "data/search_match.h"

#include <algorithm>
#include <cstring>

#include "common/field_text.h"
#include "common/fixed_text.h"

namespace disklore {

namespace {

// Only a..z change. UpperCase prepares the criteria, so the two must agree on every character or
// equal texts would not match.
constexpr char Fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

constexpr std::array<char, 256> MakeFoldTable() {
  std::array<char, 256> t{};
  for (int i = 0; i < 256; ++i) t[std::size_t(i)] = Fold(char(i));
  return t;
}
constexpr std::array<char, 256> FoldTable = MakeFoldTable();
// The cast matters where char is signed: code 200 would otherwise index at -56.
inline char Folded(char c) { return FoldTable[uint8_t(c)]; }

// A criterion made from a field: middle dots back to blanks, trailing blanks kept or not.
std::string PlainCriterion(std::string_view typed, bool keepTrailing) {
  std::string s(typed);
  // Dots must become blanks before the trim, or the unused end of a field would stay in the
  // criterion: "DISK" followed by eight dots has to end up as "DISK".
  std::replace(s.begin(), s.end(), MiddleDot, ' ');
  if (!keepTrailing) s = TrimRight(s);
  return UpperCase(s);
}

bool CategoryEquals(const std::string& criterion, std::string_view category) {
  // Both sides at 16 characters: a category stored shorter is blank-padded, as the store
  // keeps them.
  for (std::size_t i = 0; i < CategoryWidth; ++i) {
    char c = i < category.size() ? category[i] : ' ';
    // The criterion is indexed without a length check, so it must have been padded to
    // CategoryWidth, as MakeSearchRequest does.
    if (Folded(c) != criterion[i]) return false;
  }
  return true;
}

bool AnyCategoryEquals(const std::string& criterion,
                       const std::array<std::string_view, CategoryCount>& categories) {
  return std::any_of(categories.begin(), categories.end(),
                     [&](std::string_view c) { return CategoryEquals(criterion, c); });
}

}  // namespace

SearchRequest MakeSearchRequest(uint8_t item, std::string_view first, std::string_view second) {
  SearchRequest r;
  r.Item = item;
  // This range test, like those in SearchFindsNothing and EntryMatches, depends on the numeric
  // order of the item codes: the category items must stay together, after the others.
  if (item >= SearchByCategory && item <= SearchByEitherCategory) {
    r.First = PadTo(PlainCriterion(first, true), CategoryWidth);
    if (item != SearchByCategory) r.Second = PadTo(PlainCriterion(second, true), CategoryWidth);
  } else {
    r.First = PlainCriterion(first, false);
  }
  return r;
}

bool SearchFindsNothing(const SearchRequest& request) {
  if (request.Item < SearchByPackageName || request.Item > SearchByEitherCategory) return true;
  // Category items are exempt from the empty test: a criterion left blank is 16 blanks there and
  // finds entries with a blank category.
  return request.Item <= SearchByHardware && request.First.empty();
}

bool SearchNeedsText(const SearchRequest& request) {
  return request.Item == SearchByDescription || request.Item == SearchByHardware;
}

std::string_view SearchedField(const SearchRequest& request, const PackageRecord& record) {
  switch (request.Item) {
    case SearchByPackageName:
      return record.PackageName;
    case SearchByFileName:
      return record.FileName;
    case SearchByLabel:
      return record.LabelName;
    case SearchByLocation:
      return record.Location;
    default:
      return {};
  }
}

bool TextMatches(const SearchRequest& request, std::string_view text) {
  const std::string& needle = request.First;
  const std::size_t n = needle.size();
  // The length test must come before the subtraction below, which is unsigned and would wrap for a
  // text shorter than the criterion.
  if (n == 0 || text.size() < n) return false;
  // The criterion ends in a character that is not a blank, so the blank padding of a field
  // or a line can never be part of a match: the text as stored is enough.
  // Candidates are found by the first character in either case (memchr looks at many
  // characters at a time), then compared whole.
  const char head = needle[0];
  const bool letter = head >= 'A' && head <= 'Z';
  const char lower = letter ? char(head - 'A' + 'a') : head;
  const char* t = text.data();
  // For 10 characters and a criterion of 4 there are 7 starts, offsets 0..6, so the compare loop
  // reads no further than offset 9.
  const char* end = t + (text.size() - n + 1);  // one past the last possible start
  auto find = [end](const char* from, char c) {
    // After a hit on the last start, from equals end; the length is then 0 and memchr returns
    // null, which ends that search.
    return static_cast<const char*>(std::memchr(from, c, std::size_t(end - from)));
  };
  const char* up = find(t, head);
  const char* low = letter ? find(t, lower) : nullptr;
  // Two searches run side by side, one for each case of the first letter, and the nearer hit is
  // tried first; only the one used moves on. For "DISK" in "Old disk" there is no capital D; the d
  // at offset 2 fails on the blank after it, and the one at 4 matches. When the first character is
  // not a letter, low stays null.
  while (up != nullptr || low != nullptr) {
    const bool takeUp = low == nullptr || (up != nullptr && up < low);
    const char* at = takeUp ? up : low;
    std::size_t i = 1;
    while (i < n && Folded(at[i]) == needle[i]) ++i;
    if (i == n) return true;
    if (takeUp)
      up = find(at + 1, head);
    else
      low = find(at + 1, lower);
  }
  return false;
}

bool CategoriesMatch(const SearchRequest& request,
                     const std::array<std::string, CategoryCount>& categories) {
  std::array<std::string_view, CategoryCount> views;
  for (std::size_t i = 0; i < CategoryCount; ++i) views[i] = categories[i];
  return CategoriesMatch(request, views);
}

bool CategoriesMatch(const SearchRequest& request,
                     const std::array<std::string_view, CategoryCount>& categories) {
  switch (request.Item) {
    case SearchByCategory:
      return AnyCategoryEquals(request.First, categories);
    case SearchByBothCategories:
      // The position of a category does not matter, and a single category can satisfy both
      // criteria when they are equal.
      return AnyCategoryEquals(request.First, categories) &&
             AnyCategoryEquals(request.Second, categories);
    case SearchByEitherCategory:
      return AnyCategoryEquals(request.First, categories) ||
             AnyCategoryEquals(request.Second, categories);
    default:
      return false;
  }
}

bool EntryMatches(const SearchRequest& request, const PackageRecord& record,
                  const EditorBuffer& description, const EditorBuffer& hardware) {
  if (SearchFindsNothing(request)) return false;
  if (request.Item >= SearchByCategory) return CategoriesMatch(request, record.Categories);
  if (!SearchNeedsText(request)) return TextMatches(request, SearchedField(request, record));
  // When SearchNeedsText is true, the caller must have filled the chosen buffer with this entry's
  // text; for other items neither buffer is looked at.
  const EditorBuffer& text = request.Item == SearchByDescription ? description : hardware;
  const int last = std::min<int>(LastUsedLine(text), int(text.Lines.size()));
  // Each line is tested by itself, so a phrase that runs over a line end is not found.
  for (int k = 1; k <= last; ++k)
    if (TextMatches(request, text.Lines[std::size_t(k - 1)])) return true;
  return false;
}

}  // namespace disklore
