// Key indexes: a B-tree of (key, data reference) items stored as the pages of a record file.
// Every item of every page, inner pages included, carries a key and its data reference. An
// index keeps a current position so that callers can seek to a key and step forwards or
// backwards through the keys in order; the position is a cursor of the caller's (IndexCursor),
// not part of the index, so any number of walks go over one index side by side. All open
// indexes share the PageCache (page_cache.h).
//
// Page record on disk (PageLength = 5 + 46 x (KeyLength + 9) bytes):
//   0 item count (int8, 0..46)   1-4 leftmost child (int32, 0 in a leaf)
//   5 + (i-1) x (KeyLength + 9), i = 1..46: item i =
//     data reference (int32), child (int32), key (length byte + KeyLength characters)
// The header's RootPage names the root page; 0 is an empty tree.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/record_file.h"

namespace disklore {

constexpr int ItemsPerPage = 46;
constexpr int MinItemsPerPage = 23;
constexpr int MaxKeyLength = 50;
// The path of a position holds this many levels, so trees may grow past three levels (a
// catalogue of a million entries needs four or five); the file format is the same.
constexpr int MaxPathDepth = 8;

struct PathEntry {
  int32_t page = 0;   // page on the way from the root
  int32_t index = 0;  // item the position stands on; 0 = in front of item 1
};

// One walk's position in an index: the path from the root to the item it stands on. Each
// walk holds its own, so two walks over one index (a screen's and a search's) never move
// each other. A cursor stands nowhere until a seek or a step places it, and again once the
// tree it was placed in has changed (a key put in or taken out, the file opened anew): its
// path would lead through pages that are no longer what they were.
struct IndexCursor {
  int32_t depth = 0;                               // 0 = no position
  std::array<PathEntry, MaxPathDepth + 1> path{};  // entries 1..depth
  uint64_t tree = 0;                               // the tree's version the path belongs to
};

// Handle of one open index file. The PageCache refers to its pages by the handle's address,
// so a handle stays where it is from open to close: it cannot be copied, and debug builds
// check that a slot's owner is still the handle that was opened there.
struct IndexFile {
  DataFile data;
  bool AllowDuplicates = false;
  uint8_t KeyLength = 0;  // 1..50
  int32_t root = 0;       // working root; reaches the header's RootPage at flush and close
  uint64_t version = 0;   // new at every open and every key change; never 0 once opened
  const IndexFile* self = nullptr;  // its own address while open

  IndexFile() = default;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile() { self = nullptr; }
};

// An index of keyLength kept in memory only: no file behind it, one header record, an empty
// tree. Pages are made in the cache and must not be written back (disklore-init builds the
// first page of a new index this way).
void MakeMemoryIndex(IndexFile& file, int keyLength, bool duplicates);
// The bytes of a new index file holding these (key, data reference) pairs, built by the
// index's own insertion in a memory index. The page cache is left as it was.
std::string NewIndexFileImage(int keyLength, bool duplicates,
                              const std::vector<std::pair<std::string, int32_t>>& keys);

// Bytes of one page on disk for a key length: 1,155 for 16, 2,719 for 50.
constexpr int32_t PageLength(int keyLength) { return (keyLength + 9) * ItemsPerPage + 5; }

// Texts compared byte by byte as unsigned values, a prefix before the longer text; equal
// texts compare by data reference when duplicates are allowed, else they are equal.
int CompareKeys(std::string_view keyA, std::string_view keyB, int32_t refA, int32_t refB,
                bool duplicates);

// Opens an existing index file. A failed open returns with AccessOk false and the DOS code in
// IoStatus; a key length above 50 (1002) or a stored page length that does not match (1004)
// is fatal.
// The handle as a new one: no file, no owner of cache slots, and no cursor placed in it before
// stands anywhere.
void ResetHandle(IndexFile& file);
void OpenIndexFile(IndexFile& file, const std::string& name, int keyLength, bool duplicates);
// An index of the journal's read-only snapshot (store/journal.h), as OpenIndexFile.
void OpenSnapshotIndexFile(IndexFile& file, const std::string& name, int keyLength, bool duplicates,
                           int8_t journalSlot);
void CloseIndexFile(IndexFile& file);  // changed pages and header written, file closed
void FlushIndexFile(IndexFile& file);  // changed pages and header written, file made durable
void ClearPosition(IndexCursor& at);

// SeekKey: the cursor on the first key not below key (cut to KeyLength first, in the caller's
// variable); returns it and its data reference. StepForward / StepBack move the cursor by
// one key; from no position they return the first / last key, and at the end they fail
// and clear the cursor. On failure (AccessOk false) key and dataRef keep their values.
void SeekKey(IndexFile& file, IndexCursor& at, int32_t& dataRef, std::string& key);
void StepForward(IndexFile& file, IndexCursor& at, int32_t& dataRef, std::string& key);
void StepBack(IndexFile& file, IndexCursor& at, int32_t& dataRef, std::string& key);

// InsertKey: AccessOk false when the pair (or, in a unique index, the key) is already there.
// RemoveKey: AccessOk false when not found; on success dataRef receives the stored reference.
// Both cut the caller's key to KeyLength; every cursor in the index then stands nowhere.
void InsertKey(IndexFile& file, int32_t dataRef, std::string& key);
void RemoveKey(IndexFile& file, int32_t& dataRef, std::string& key);

// Size of the file in bytes: PageLength(keyLength) x RecordCount.
int64_t IndexFileSize(const IndexFile& file, int keyLength);

}  // namespace disklore
