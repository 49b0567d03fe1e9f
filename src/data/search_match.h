// How the record search decides that an entry matches: the nine kinds of criterion and the
// rule of each. Pure: no files, no screen. The program's search (the walk and the fast scan
// of the store) and any other tool that must select exactly the same entries go through it.
//
//   1-4  package name, file name, label, location: the criterion (middle dots as blanks,
//        trailing blanks removed, leading blanks kept) occurs anywhere in the field
//   5, 6 Description, Hardware: the criterion occurs inside one line of the text (never
//        across two lines)
//   7    the criterion (not trimmed, 16 characters) equals one of the six categories
//   8, 9 both / at least one of two criteria match as in 7
// Letters a-z count as A-Z on both sides; nothing else is folded. An empty criterion of 1-6
// matches nothing; an empty category criterion is 16 blanks and matches an empty slot.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/editor_buffers.h"
#include "data/package_record.h"

namespace disklore {

enum SearchItem : uint8_t {
  SearchByPackageName = 1,
  SearchByFileName = 2,
  SearchByLabel = 3,
  SearchByLocation = 4,
  SearchByDescription = 5,
  SearchByHardware = 6,
  SearchByCategory = 7,
  SearchByBothCategories = 8,
  SearchByEitherCategory = 9,
};

// A criterion made ready for matching: upper case, blanks as blanks.
struct SearchRequest {
  uint8_t Item = 0;    // SearchItem, 1..9 (anything else matches nothing)
  std::string First;   // 1-6: trimmed text; 7-9: the first category, 16 characters
  std::string Second;  // 8, 9: the second category, 16 characters
};

// From the criteria as typed (field form: middle dots for blanks, any width). A category
// criterion is cut or padded with blanks to 16 characters, as categories are stored.
SearchRequest MakeSearchRequest(uint8_t item, std::string_view first, std::string_view second = {});

// Nothing can match: an item outside 1..9, or an empty text criterion (1-6).
bool SearchFindsNothing(const SearchRequest& request);
// Items 5 and 6 look at a text; the others at the record alone.
bool SearchNeedsText(const SearchRequest& request);

// The record field items 1-4 look at (as stored, blank-padded or not).
std::string_view SearchedField(const SearchRequest& request, const PackageRecord& record);
// Rule 1-6 on one field or one line of text.
bool TextMatches(const SearchRequest& request, std::string_view text);
// Rule 7-9 on the six categories.
bool CategoriesMatch(const SearchRequest& request,
                     const std::array<std::string, CategoryCount>& categories);
bool CategoriesMatch(const SearchRequest& request,
                     const std::array<std::string_view, CategoryCount>& categories);
// The whole rule for one entry: its record and its two texts as loaded into buffers (lines
// 1..LastUsedLine are looked at).
bool EntryMatches(const SearchRequest& request, const PackageRecord& record,
                  const EditorBuffer& description, const EditorBuffer& hardware);

}  // namespace disklore
