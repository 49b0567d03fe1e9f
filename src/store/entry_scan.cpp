#include "store/entry_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <unordered_map>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/package_record.h"
#include "store/open_catalogue.h"
#include "store/package_store.h"
#include "store/record_file.h"
#include "store/text_lines.h"

namespace disklore {

namespace {

constexpr int32_t PlaceholderRecord = 1;       // DB1 record that is no entry
constexpr int32_t PackageBlockRecords = 4096;  // about 1 MB of DB1 per read
constexpr int32_t TextBlockRecords = 4096;     // about 240 KB of DB2 per read
constexpr std::size_t TextBlocksKept = 16;
constexpr int32_t ProgressEvery = 256;  // entries between two progress calls

using PackageKey = std::array<char, PackageNameWidth>;

struct Hit {
  PackageKey key;
  int32_t r;
};

// List order: the key byte by byte, then the record number (duplicates in DX2).
bool Before(const Hit& a, const Hit& b) {
  int c = std::memcmp(a.key.data(), b.key.data(), a.key.size());
  return c < 0 || (c == 0 && a.r < b.r);
}

// The first `limit` hits in list order, kept as a max-heap while the scan runs.
struct FirstHits {
  std::size_t limit;
  std::vector<Hit> heap;
  void Offer(const Hit& h) {
    if (limit == 0) return;
    if (heap.size() < limit) {
      heap.push_back(h);
      std::push_heap(heap.begin(), heap.end(), Before);
    } else if (Before(h, heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), Before);
      heap.back() = h;
      std::push_heap(heap.begin(), heap.end(), Before);
    }
  }
  std::vector<Hit> Sorted() {
    std::sort_heap(heap.begin(), heap.end(), Before);
    return heap;
  }
};

// The package key of a stored record: the name unscrambled and padded to 50.
PackageKey KeyOf(const uint8_t* record) {
  PackageKey key;
  std::size_t n = UnscrambleField(record + PackageNameOffset, PackageNameWidth, key.data());
  std::fill(key.begin() + std::ptrdiff_t(n), key.end(), ' ');
  return key;
}

// Whether the walk reaches a record's entry: that hangs on the first character of its key
// alone (the key is 50 characters long, the markers one).
// (WalkableKey on such a key: from LowMarker's 1Fh up to, not with, HighMarker's 7Fh.)
bool Reached(const uint8_t* record) {
  const uint8_t c = uint8_t(UnscrambledFirstChar(record + PackageNameOffset, PackageNameWidth));
  return c >= 0x1F && c < 0x7F;
}

// The package list from its first entry round to it again, as the walk steps through it:
// visit(r, key) for each entry until it returns false.
// The walk is the search's own: no other walk's place in the list moves.
template <typename Visit>
void WalkPackageKeys(Visit&& visit) {
  ListWalk walk{CatalogueList::PackageNames, {}};
  int32_t r = 0;
  std::string key;
  ListStep(walk, ListFirst, r, key);
  if (r <= 0) return;
  const int32_t first = r;
  do {
    if (!visit(r, key)) return;
    ListStep(walk, ListNext, r, key);
  } while (r != first);
}

// What a step of the walk costs, in entries of a scan: a step over the keys alone, and a
// step that also reads the entry and its text record by record.
constexpr int32_t KeyStepCost = 4;
constexpr int32_t EntryStepCost = 10;
constexpr int32_t StepsBeforeJudging = 256;

// Whether the walk is still expected to fill the list for less than a scan would cost,
// judged on the matches of its first steps.
bool WalkStillPays(int32_t steps, int32_t matches, std::size_t limit, int32_t entries,
                   int32_t cost) {
  if (double(steps) * cost >= double(entries)) return false;  // already the price of a scan
  if (steps < StepsBeforeJudging) return true;
  const double expected = double(limit) * double(steps) / double(std::max(matches, 1));
  return expected * cost < double(entries);
}

// The records of DB1 from `from` up to, not with, `to` (all of them by default) in order,
// block by block: visit(r, bytes) for each record holding an entry; visit returns false to
// stop the pass.
template <typename Visit>
void EachEntryRecord(const std::vector<uint8_t>& noEntry, Visit&& visit, int32_t from = 1,
                     int32_t to = INT32_MAX) {
  const int32_t count = std::min(RecordCount(Catalogue().PackageFile), to);
  // Kept from one search to the next: fresh memory would be paid for page by page.
  std::vector<uint8_t>& block = Catalogue().EntryBlock;
  block.resize(std::size_t(PackageBlockRecords) * PackageRecordSize);
  for (int32_t first = std::max(from, 1); first < count; first += PackageBlockRecords) {
    const int32_t n = std::min(PackageBlockRecords, count - first);
    ReadRecords(Catalogue().PackageFile, first, n, block.data());
    for (int32_t i = 0; i < n; ++i) {
      const int32_t r = first + i;
      if (noEntry[std::size_t(r)]) continue;
      if (!visit(r, block.data() + std::size_t(i) * PackageRecordSize)) return;
    }
  }
}

// DB2 records by number through a few large blocks, least recently used one replaced.
// The blocks' memory is kept for the next search.
class TextBlocks {
 public:
  ~TextBlocks() {
    for (auto& [number, block] : blocks_) Spare().push_back(std::move(block.bytes));
  }
  const uint8_t* Record(int32_t n) {
    const int32_t b = n / TextBlockRecords;
    // Most pieces of a chain lie in the block of the piece before.
    if (b == lastBlock_) return lastBytes_ + std::size_t(n - b * TextBlockRecords) * TextRecordSize;
    auto found = blocks_.find(b);
    if (found == blocks_.end()) found = Load(b);
    order_.splice(order_.begin(), order_, found->second.place);
    lastBlock_ = b;
    lastBytes_ = found->second.bytes.data();
    return lastBytes_ + std::size_t(n - b * TextBlockRecords) * TextRecordSize;
  }

 private:
  struct Block {
    std::vector<uint8_t> bytes;
    std::list<int32_t>::iterator place;
  };
  std::unordered_map<int32_t, Block> blocks_;
  std::list<int32_t> order_;  // most recent first
  int32_t lastBlock_ = -1;
  const uint8_t* lastBytes_ = nullptr;

  static std::vector<std::vector<uint8_t>>& Spare() { return Catalogue().SpareTextBlocks; }

  std::unordered_map<int32_t, Block>::iterator Load(int32_t b) {
    Block block;
    if (!Spare().empty()) {
      block.bytes = std::move(Spare().back());
      Spare().pop_back();
    }
    if (blocks_.size() >= TextBlocksKept) {
      auto oldest = blocks_.find(order_.back());
      block.bytes = std::move(oldest->second.bytes);
      blocks_.erase(oldest);
      order_.pop_back();
    }
    const int32_t first = b * TextBlockRecords;
    const int32_t n = std::min(TextBlockRecords, RecordCount(Catalogue().TextFile) - first);
    block.bytes.resize(std::size_t(TextBlockRecords) * TextRecordSize);
    ReadRecords(Catalogue().TextFile, first, n, block.bytes.data());
    order_.push_front(b);
    block.place = order_.begin();
    return blocks_.emplace(b, std::move(block)).first;
  }
};

// Whether a line 1..lineLimit of the text whose first piece is `piece` holds the criterion.
// A chain that leaves the file or comes back on itself is damage, as when it is loaded.
template <typename Pieces>
bool TextHolds(const SearchRequest& request, int32_t piece, std::size_t lineLimit, Pieces& blocks,
               TextLineSplit& split) {
  const int32_t pieces = RecordCount(Catalogue().TextFile);
  split.pending.clear();
  split.lines = 0;
  bool found = false;
  for (int32_t steps = 0;; ++steps) {
    if (piece < 1 || piece >= pieces) FatalDamage(Catalogue().TextFile, DamageTextReference);
    if (steps >= pieces) FatalDamage(Catalogue().TextFile, DamageTextLoop);
    const uint8_t* record = blocks.Record(piece);
    char text[TextPieceWidth];
    std::size_t n = UnscrambleField(record + TextPieceOffset, TextPieceWidth, text);
    bool more = SplitTextPiece(split, {text, n}, [&](std::size_t k, std::string_view line) {
      if (k > lineLimit) return false;
      found = TextMatches(request, line);
      return !found;
    });
    if (!more) return found;
    piece = GetI32(record, TextNextOffset);
    if (piece == TextChainEnd) return false;
  }
}

// DB2 records for the walk, which meets texts in no particular order: a few records up to
// the one asked for at a time, since a chain is mostly written backwards into records that
// follow one another.
struct PieceByPiece {
  static constexpr int32_t Window = 8;
  std::array<uint8_t, std::size_t(Window) * TextRecordSize> bytes{};
  int32_t first = 0, count = 0;
  const uint8_t* Record(int32_t n) {
    if (n < first || n >= first + count) {
      first = std::max(1, n - Window + 1);
      count = n - first + 1;
      ReadRecords(Catalogue().TextFile, first, count, bytes.data());
    }
    return bytes.data() + std::size_t(n - first) * TextRecordSize;
  }
};

bool FieldHolds(const SearchRequest& request, const uint8_t* record) {
  char text[PackageNameWidth];
  std::size_t n = 0;
  switch (request.Item) {
    case SearchByPackageName:
      n = UnscrambleField(record + PackageNameOffset, PackageNameWidth, text);
      break;
    case SearchByFileName:
      n = UnscrambleField(record + FileNameOffset, FileNameWidth, text);
      break;
    case SearchByLabel:
      n = UnscrambleField(record + LabelNameOffset, LabelNameWidth, text);
      break;
    case SearchByLocation:
      n = UnscrambleField(record + LocationOffset, LocationWidth, text);
      break;
    default:
      return false;
  }
  return TextMatches(request, {text, n});
}

bool CategoriesHold(const SearchRequest& request, const uint8_t* record) {
  std::array<std::array<char, CategoryWidth>, CategoryCount> text;
  std::array<std::string_view, CategoryCount> views;
  for (std::size_t i = 0; i < CategoryCount; ++i) {
    std::size_t n = UnscrambleField(record + CategoriesOffset + i * (CategoryWidth + 1),
                                    CategoryWidth, text[i].data());
    views[i] = {text[i].data(), n};
  }
  return CategoriesMatch(request, views);
}

// Whether a stored entry meets the request, its text read through `pieces` up to `lines`.
template <typename Pieces>
bool RecordMeets(const SearchRequest& request, const uint8_t* record, std::size_t lines,
                 Pieces& pieces, TextLineSplit& split) {
  if (SearchNeedsText(request)) {
    const std::size_t linkOffset =
        request.Item == SearchByDescription ? DescriptionLinkOffset : HardwareLinkOffset;
    const int32_t link = GetI32(record, linkOffset);
    return link > 0 && TextHolds(request, link, lines, pieces, split);
  }
  if (request.Item >= SearchByCategory) return CategoriesHold(request, record);
  return FieldHolds(request, record);
}

// Entries the walk reads before it stops on `last`: those not after it in list order.
int32_t WalkPosition(const std::vector<uint8_t>& noEntry, const Hit& last) {
  int32_t position = 0;
  const uint8_t lastFirst = uint8_t(last.key[0]);
  EachEntryRecord(noEntry, [&](int32_t r, const uint8_t* record) {
    if (!Reached(record)) return true;
    // Most entries are told apart by their first character; the others by the whole key.
    const uint8_t first =
        uint8_t(UnscrambledFirstChar(record + PackageNameOffset, PackageNameWidth));
    if (first < lastFirst || (first == lastFirst && !Before(last, Hit{KeyOf(record), r})))
      ++position;
    return true;
  });
  return position;
}

}  // namespace

std::vector<uint8_t> NoEntryRecords() {
  const int32_t count = RecordCount(Catalogue().PackageFile);
  std::vector<uint8_t> none(std::size_t(std::max(count, 1)), 0);
  none[0] = 1;
  if (count > PlaceholderRecord) none[PlaceholderRecord] = 1;
  std::array<uint8_t, PackageRecordSize> bytes{};
  int32_t n = Catalogue().PackageFile.FirstFree;
  for (int32_t steps = 0;
       n > 0 && n < count && !none[std::size_t(n)] && steps < Catalogue().PackageFile.FreeCount;
       ++steps) {
    none[std::size_t(n)] = 1;
    ReadRecord(Catalogue().PackageFile, n, bytes.data());
    n = GetI32(bytes.data(), 0);
  }
  return none;
}

PackageListSearch WalkPackageList(const SearchRequest& request, std::size_t limit,
                                  EditorBuffer& description, EditorBuffer& hardware,
                                  const SearchProgress& progress) {
  PackageListSearch out;
  ListWalk walk{CatalogueList::PackageNames, {}};
  int32_t r = 0;
  std::string key;
  ListStep(walk, ListFirst, r, key);
  if (r <= 0) return out;  // no entry the walk can reach
  const int32_t first = r;
  PackageRecord record;
  do {
    ReadEntry(record, r, true, description, hardware);
    ++out.Searched;
    if (EntryMatches(request, record, description, hardware)) {
      ++out.Selected;
      if (out.Records.size() < limit) out.Records.push_back(r);
    }
    ListStep(walk, ListNext, r, key);
    if (progress && !progress(out.Searched, out.Selected)) out.Stopped = true;
  } while (r != first && std::size_t(out.Selected) < limit && !out.Stopped);
  return out;
}

PackageListSearch ScanPackageList(const SearchRequest& request, std::size_t limit,
                                  std::size_t descriptionLines, std::size_t hardwareLines,
                                  const SearchProgress& progress, SearchRoute route) {
  if (limit == 0) {
    // The walk stops after its first entry: nothing to gain from a scan.
    EditorBuffer d, h;
    d.Capacity = uint8_t(std::min<std::size_t>(descriptionLines, 255));
    h.Capacity = uint8_t(std::min<std::size_t>(hardwareLines, 255));
    d.Lines.assign(d.Capacity, std::string(LineLength, ' '));
    h.Lines.assign(h.Capacity, std::string(LineLength, ' '));
    return WalkPackageList(request, 0, d, h, progress);
  }
  PackageListSearch out;
  if (progress && !progress(0, 0)) {
    out.Stopped = true;
    return out;
  }
  const bool nothing = SearchFindsNothing(request);

  // The walk stops as soon as the list is full, so where the matches come thick it reads
  // only a small part of the list: tried first, and left for the scan as soon as the
  // matches it meets say that a scan will cost less. A package-name criterion needs only
  // the keys of the list; the others read the entry (and its text) at each step.
  const std::size_t lines = request.Item == SearchByDescription ? descriptionLines : hardwareLines;
  TextLineSplit split;
  if (!nothing && route != SearchRoute::Scan) {
    const bool keysOnly = request.Item == SearchByPackageName;
    const int32_t cost = keysOnly ? KeyStepCost : EntryStepCost;
    const int32_t entries = EntryCount();
    const int32_t records = RecordCount(Catalogue().PackageFile);
    PackageListSearch walk;
    bool givenUp = false;
    PieceByPiece pieces;
    std::array<uint8_t, PackageRecordSize> bytes{};
    WalkPackageKeys([&](int32_t r, const std::string& key) {
      if (route == SearchRoute::Cheapest &&
          !WalkStillPays(walk.Searched, walk.Selected, limit, entries, cost)) {
        givenUp = true;
        return false;
      }
      ++walk.Searched;
      bool match;
      if (keysOnly) {
        match = TextMatches(request, key);
      } else {
        if (r < 1 || r >= records) FatalDamage(Catalogue().PackageFile, DamageEntryReference);
        ReadRecord(Catalogue().PackageFile, r, bytes.data());
        match = RecordMeets(request, bytes.data(), lines, pieces, split);
      }
      if (match) {
        ++walk.Selected;
        walk.Records.push_back(r);
      }
      if (std::size_t(walk.Selected) >= limit) return false;
      if (progress && walk.Searched % ProgressEvery == 0 &&
          !progress(walk.Searched, walk.Selected)) {
        walk.Stopped = true;
        return false;
      }
      return true;
    });
    if (!givenUp || route == SearchRoute::Walk) return walk;
  }
  const std::vector<uint8_t> noEntry = NoEntryRecords();
  FirstHits hits{limit, {}};
  // Texts are looked at as their entries come: a text is written just after its entry, so
  // DB2 is read nearly in order too, a block at a time.
  TextBlocks blocks;
  int32_t walkable = 0;  // entries the walk would read, seen so far
  int32_t looked = 0;
  auto keepGoing = [&]() {
    if (++looked % ProgressEvery != 0 || !progress) return true;
    if (progress(walkable, out.Selected)) return true;
    out.Stopped = true;
    return false;
  };

  EachEntryRecord(noEntry, [&](int32_t r, const uint8_t* record) {
    if (!Reached(record)) return keepGoing();
    ++walkable;
    if (nothing) return keepGoing();
    if (RecordMeets(request, record, lines, blocks, split)) {
      ++out.Selected;
      hits.Offer(Hit{KeyOf(record), r});
    }
    return keepGoing();
  });

  std::vector<Hit> sorted = hits.Sorted();
  for (const Hit& h : sorted) out.Records.push_back(h.r);
  if (std::size_t(out.Selected) >= limit) {
    // The walk fills the list on the limit-th match in list order and stops there. Where
    // that lies early in the list, counting the steps to it costs less than another scan.
    const Hit& last = sorted.back();
    const double expected = double(walkable) * double(limit) / double(out.Selected);
    int32_t steps = 0;
    bool reached = false;
    if (expected * KeyStepCost < double(walkable)) {
      WalkPackageKeys([&](int32_t r, const std::string&) {
        ++steps;
        reached = r == last.r;
        return !reached && steps < walkable;
      });
    }
    out.Selected = int32_t(limit);
    out.Searched = reached ? steps : WalkPosition(noEntry, last);
  } else {
    out.Searched = walkable;
  }
  return out;
}

std::vector<int32_t> MatchingRecords(const std::vector<SearchRequest>& anyOf, int32_t from,
                                     int32_t to, std::size_t descriptionLines,
                                     std::size_t hardwareLines) {
  std::vector<int32_t> out;
  std::vector<const SearchRequest*> asked;
  for (const SearchRequest& request : anyOf)
    if (!SearchFindsNothing(request)) asked.push_back(&request);
  if (asked.empty()) return out;
  const std::vector<uint8_t> noEntry = NoEntryRecords();
  TextBlocks blocks;
  TextLineSplit split;
  EachEntryRecord(
      noEntry,
      [&](int32_t r, const uint8_t* record) {
        if (!Reached(record)) return true;
        // Each request is looked at, also after one has matched, so that damage in any text
        // of the entry is met as the search of each criterion alone would meet it.
        bool met = false;
        for (const SearchRequest* request : asked) {
          const std::size_t lines =
              request->Item == SearchByDescription ? descriptionLines : hardwareLines;
          met |= RecordMeets(*request, record, lines, blocks, split);
        }
        if (met) out.push_back(r);
        return true;
      },
      from, to);
  return out;
}

}  // namespace disklore
