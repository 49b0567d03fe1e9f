#include "store/entry_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <unordered_map>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/list_kinds.h"
#include "data/package_record.h"
#include "store/package_store.h"
#include "store/record_file.h"
#include "store/text_lines.h"

namespace disklore {

namespace {

constexpr int32_t PlaceholderRecord = 1;       // DB1 record that is no entry
constexpr int32_t PackageBlockRecords = 4096;  // about 1 MB of DB1 per read
constexpr int32_t TextBlockRecords = 8192;     // about 0.5 MB of DB2 per read
constexpr std::size_t TextBlocksKept = 32;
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

std::string_view View(const PackageKey& key) { return {key.data(), key.size()}; }

// Records of DB1 on the free chain (and the placeholder), which hold no entry.
std::vector<uint8_t> NoEntryRecords() {
  const int32_t count = RecordCount(PackageFile);
  std::vector<uint8_t> none(std::size_t(std::max(count, 1)), 0);
  none[0] = 1;
  if (count > PlaceholderRecord) none[PlaceholderRecord] = 1;
  std::array<uint8_t, PackageRecordSize> bytes{};
  int32_t n = PackageFile.FirstFree;
  for (int32_t steps = 0;
       n > 0 && n < count && !none[std::size_t(n)] && steps < PackageFile.FreeCount; ++steps) {
    none[std::size_t(n)] = 1;
    ReadRecord(PackageFile, n, bytes.data());
    n = GetI32(bytes.data(), 0);
  }
  return none;
}

// Every record of DB1 in order, block by block: visit(r, bytes) for each record holding an
// entry; visit returns false to stop the pass.
template <typename Visit>
void EachEntryRecord(const std::vector<uint8_t>& noEntry, Visit&& visit) {
  const int32_t count = RecordCount(PackageFile);
  std::vector<uint8_t> block(std::size_t(PackageBlockRecords) * PackageRecordSize);
  for (int32_t first = 1; first < count; first += PackageBlockRecords) {
    const int32_t n = std::min(PackageBlockRecords, count - first);
    ReadRecords(PackageFile, first, n, block.data());
    for (int32_t i = 0; i < n; ++i) {
      const int32_t r = first + i;
      if (noEntry[std::size_t(r)]) continue;
      if (!visit(r, block.data() + std::size_t(i) * PackageRecordSize)) return;
    }
  }
}

// DB2 records by number through a few large blocks, least recently used one replaced.
class TextBlocks {
 public:
  const uint8_t* Record(int32_t n) {
    const int32_t b = n / TextBlockRecords;
    auto found = blocks_.find(b);
    if (found == blocks_.end()) found = Load(b);
    order_.splice(order_.begin(), order_, found->second.place);
    return found->second.bytes.data() + std::size_t(n - b * TextBlockRecords) * TextRecordSize;
  }

 private:
  struct Block {
    std::vector<uint8_t> bytes;
    std::list<int32_t>::iterator place;
  };
  std::unordered_map<int32_t, Block> blocks_;
  std::list<int32_t> order_;  // most recent first

  std::unordered_map<int32_t, Block>::iterator Load(int32_t b) {
    Block block;
    if (blocks_.size() >= TextBlocksKept) {
      auto oldest = blocks_.find(order_.back());
      block.bytes = std::move(oldest->second.bytes);
      blocks_.erase(oldest);
      order_.pop_back();
    }
    const int32_t first = b * TextBlockRecords;
    const int32_t n = std::min(TextBlockRecords, RecordCount(TextFile) - first);
    block.bytes.resize(std::size_t(TextBlockRecords) * TextRecordSize);
    ReadRecords(TextFile, first, n, block.bytes.data());
    order_.push_front(b);
    block.place = order_.begin();
    return blocks_.emplace(b, std::move(block)).first;
  }
};

// Whether a line 1..lineLimit of the text whose first piece is `piece` holds the criterion.
// A chain that leaves the file or comes back on itself is damage, as when it is loaded.
bool TextHolds(const SearchRequest& request, int32_t piece, std::size_t lineLimit,
               TextBlocks& blocks) {
  const int32_t pieces = RecordCount(TextFile);
  TextLineSplit split;
  bool found = false;
  for (int32_t steps = 0;; ++steps) {
    if (piece < 1 || piece >= pieces) FatalDamage(TextFile, DamageTextReference);
    if (steps >= pieces) FatalDamage(TextFile, DamageTextLoop);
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

// Entries the walk reads before it stops on `last`: those not after it in list order.
int32_t WalkPosition(const std::vector<uint8_t>& noEntry, const Hit& last) {
  int32_t position = 0;
  EachEntryRecord(noEntry, [&](int32_t r, const uint8_t* record) {
    Hit h{KeyOf(record), r};
    if (WalkableKey(View(h.key)) && !Before(last, h)) ++position;
    return true;
  });
  return position;
}

}  // namespace

PackageListSearch WalkPackageList(const SearchRequest& request, std::size_t limit,
                                  EditorBuffer& description, EditorBuffer& hardware,
                                  const SearchProgress& progress) {
  PackageListSearch out;
  ListKind = ListPackageNames;
  int32_t r = 0;
  std::string key;
  ListStep(ListFirst, r, key);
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
    ListStep(ListNext, r, key);
    if (progress && !progress(out.Searched, out.Selected)) out.Stopped = true;
  } while (r != first && std::size_t(out.Selected) < limit && !out.Stopped);
  return out;
}

PackageListSearch ScanPackageList(const SearchRequest& request, std::size_t limit,
                                  std::size_t descriptionLines, std::size_t hardwareLines,
                                  const SearchProgress& progress) {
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
  const bool text = SearchNeedsText(request);
  const std::size_t linkOffset =
      request.Item == SearchByDescription ? DescriptionLinkOffset : HardwareLinkOffset;
  const std::vector<uint8_t> noEntry = NoEntryRecords();
  FirstHits hits{limit, {}};
  struct TextCandidate {
    int32_t link;
    Hit hit;
  };
  std::vector<TextCandidate> candidates;
  int32_t walkable = 0;  // entries the walk would read, seen so far
  int32_t looked = 0;
  auto keepGoing = [&]() {
    if (++looked % ProgressEvery != 0 || !progress) return true;
    if (progress(walkable, out.Selected)) return true;
    out.Stopped = true;
    return false;
  };

  EachEntryRecord(noEntry, [&](int32_t r, const uint8_t* record) {
    Hit h{KeyOf(record), r};
    if (!WalkableKey(View(h.key))) return keepGoing();
    ++walkable;
    if (nothing) return keepGoing();
    if (text) {
      int32_t link = GetI32(record, linkOffset);
      if (link > 0) candidates.push_back({link, h});
      return keepGoing();
    }
    bool match = request.Item >= SearchByCategory ? CategoriesHold(request, record)
                                                  : FieldHolds(request, record);
    if (match) {
      ++out.Selected;
      hits.Offer(h);
    }
    return keepGoing();
  });

  // Entries whose match is known: for a text criterion, those without a text so far.
  int32_t decided = text ? walkable - int32_t(candidates.size()) : walkable;
  if (text && !out.Stopped) {
    // Texts in the order of their first pieces: chains written together lie together, so
    // DB2 is read nearly in order, a block at a time.
    std::sort(candidates.begin(), candidates.end(),
              [](const TextCandidate& a, const TextCandidate& b) { return a.link < b.link; });
    const std::size_t lines =
        request.Item == SearchByDescription ? descriptionLines : hardwareLines;
    TextBlocks blocks;
    for (const TextCandidate& c : candidates) {
      if (TextHolds(request, c.link, lines, blocks)) {
        ++out.Selected;
        hits.Offer(c.hit);
      }
      ++decided;
      if (progress && decided % ProgressEvery == 0 && !progress(decided, out.Selected)) {
        out.Stopped = true;
        break;
      }
    }
  }

  std::vector<Hit> sorted = hits.Sorted();
  for (const Hit& h : sorted) out.Records.push_back(h.r);
  if (std::size_t(out.Selected) >= limit) {
    // The walk fills the list on the limit-th match in list order and stops there.
    out.Selected = int32_t(limit);
    out.Searched = WalkPosition(noEntry, sorted.back());
  } else {
    out.Searched = decided;
  }
  return out;
}

}  // namespace disklore
