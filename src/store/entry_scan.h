// The record search over the package-name list: which entries match a request, in the order
// the list walk meets them, and how many entries the walk read to find them.
//
// WalkPackageList is the walk itself: from the first package to the first again, every entry
// read with its texts, stopping at the limit. ScanPackageList gives the same result without
// the walk: DISKLORE.DB1 is read from end to end in large blocks (DISKLORE.DB2 only for a
// text criterion, each text as its entry comes, through a few large blocks), only the fields the
// request looks at are unscrambled, and the matches are put in list order (package key, then
// record number: the order of the index) with only the first `limit` kept. Where matches are
// many the list fills early in the walk: then the walk itself is cheaper, run on the keys
// (and the entries read one by one without the buffers) until the list is full, and given
// up for the scan once its first steps show that the list will not fill soon. Entries the walk
// never reaches (keys in front of LowMarker or behind HighMarker) are left out as the walk
// leaves them out. Both read through the record layer only.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "data/editor_buffers.h"
#include "data/search_match.h"

namespace disklore {

struct PackageListSearch {
  std::vector<int32_t> Records;  // the matches in list order, at most the limit
  int32_t Searched = 0;          // entries read: the whole list, or up to the last match kept
  int32_t Selected = 0;          // matches the walk took (one more than Records with limit 0)
  bool Stopped = false;          // the progress call asked to stop
};

// Called now and then with the counters so far; false stops the search with what it has.
using SearchProgress = std::function<bool(int32_t searched, int32_t selected)>;

// The walk: the package-name list, in a walk of its own (no other walk moves), every entry
// read into the two buffers (which end up holding the last entry's texts); progress after
// every entry.
PackageListSearch WalkPackageList(const SearchRequest& request, std::size_t limit,
                                  EditorBuffer& description, EditorBuffer& hardware,
                                  const SearchProgress& progress);
// How ScanPackageList gets its result: the cheaper way as it goes (the walk without the
// buffers while it is expected to fill the list early, else the scan), or one of the two
// only (for tests that hold each against the walk).
enum class SearchRoute : uint8_t { Cheapest, Scan, Walk };
// The same result from the files read in order. A text is looked at up to the line counts
// the walk's buffers hold. progress is called before the search and every few hundred
// entries; stopped there, the result holds the matches among the entries read so far, in
// list order.
PackageListSearch ScanPackageList(const SearchRequest& request, std::size_t limit,
                                  std::size_t descriptionLines, std::size_t hardwareLines,
                                  const SearchProgress& progress,
                                  SearchRoute route = SearchRoute::Cheapest);

// Every entry among DB1's records `from` up to, not with, `to` that meets one of the requests
// at least (the texts up to the line counts given), in record order, and only those the walk
// reaches: for readers that want every match and put the matches in an order of their own.
// DB1 is read in large blocks, DB2 (for a text request) through a few large blocks as the
// entries come; every request is looked at for each entry (damage in any text it reads is
// fatal as for the scan); a range lets two readers share one search.
std::vector<int32_t> MatchingRecords(const std::vector<SearchRequest>& anyOf, int32_t from,
                                     int32_t to, std::size_t descriptionLines,
                                     std::size_t hardwareLines);

// One flag a record of DB1: set for the records that hold no entry (the header, the
// placeholder and the free chain), which a pass over the whole file skips.
std::vector<uint8_t> NoEntryRecords();

}  // namespace disklore
