#include "store/btree_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/run_state.h"
#include "store/open_catalogue.h"
#include "store/page_cache.h"

namespace disklore {

namespace {

// One item in memory layout: data reference, child, key (length byte + 50 characters).
using Item = std::array<uint8_t, MemoryItemSize>;

Item LoadItem(int slot, int i) {
  Item item;
  std::memcpy(item.data(), ItemAt(slot, i), MemoryItemSize);
  return item;
}
void StoreItem(int slot, int i, const Item& item) {
  std::memcpy(ItemAt(slot, i), item.data(), MemoryItemSize);
}
// Item `from` of one page becomes item `to` of another (or the same) page.
void CopyItem(int toSlot, int to, int fromSlot, int from) {
  std::memmove(ItemAt(toSlot, to), ItemAt(fromSlot, from), MemoryItemSize);
}
// Items first .. first + n - 1 of a page move to start at `to` (overlap allowed).
void MoveItems(int slot, int first, int to, int n) {
  if (n > 0) std::memmove(ItemAt(slot, to), ItemAt(slot, first), std::size_t(n) * MemoryItemSize);
}
int32_t ChildOf(const Item& item) { return GetI32(item.data(), 4); }
void SetChildOf(Item& item, int32_t child) { PutI32(item.data(), 4, child); }

Item MakeItem(int32_t ref, int32_t child, std::string_view key) {
  Item item{};
  PutI32(item.data(), 0, ref);
  PutI32(item.data(), 4, child);
  item[8] = uint8_t(key.size());
  std::memcpy(item.data() + 9, key.data(), key.size());
  return item;
}

void CutKey(const IndexFile& file, std::string& key) {
  if (key.size() > file.KeyLength) key.resize(file.KeyLength);
}

struct PageSearch {
  bool found;
  int mid;  // the item found
  int hi;   // items below the search key; the descent goes on in the child of item hi
};

PageSearch SearchPage(const IndexFile& file, int slot, std::string_view key, int32_t ref) {
  const uint8_t* image = SlotImage(slot);
  int lo = 1, hi = ItemCount(slot), mid = 0;
  if (hi < 1) return {false, 0, 0};
  do {
    mid = (lo + hi) / 2;
    int c = CompareKeys(key, ImageItemKey(image, mid), ref, ImageItemRef(image, mid),
                        file.AllowDuplicates);
    if (c <= 0) hi = mid - 1;
    if (c >= 0) lo = mid + 1;
  } while (hi >= lo);
  return {lo - hi > 1, mid, hi};
}

// One more level on the position path; a damaged file could otherwise lead the descent
// round a loop of pages for ever.
int Deeper(IndexFile& file, IndexCursor& at) {
  if (at.depth >= MaxPathDepth) FatalDamage(file.data, DamageTooDeep);
  return ++at.depth;
}

// A path taken in another version of the tree leads nowhere now.
void Current(const IndexFile& file, IndexCursor& at) {
  if (at.tree != file.version) {
    at.depth = 0;
    at.tree = file.version;
  }
}

// Versions are never reused within the open catalogue's record, also across handles, so a
// cursor cannot take a reopened index, or another index at the same address, for the tree it
// was placed in.
uint64_t NewVersion() { return ++Catalogue().LastIndexVersion; }

void CheckDepth(IndexFile& file, int depth) {
  if (depth > MaxPathDepth) FatalDamage(file.data, DamageTooDeep);
}

void ReturnItem(const uint8_t* image, int i, int32_t& dataRef, std::string& key) {
  dataRef = ImageItemRef(image, i);
  key.assign(ImageItemKey(image, i));
}

// ---- insertion -----------------------------------------------------------------------------

struct Insertion {
  IndexFile& file;
  int32_t ref;
  std::string_view key;
  bool passUp = false;
  Item item{};  // the item passed up to the level above
};

// Puts the pass-up item behind item hi of page r, splitting a full page.
void InsertAt(Insertion& in, int32_t r, int hi) {
  // Read again (the deeper levels may have evicted it) and held while the split makes its
  // new sibling.
  PinnedPage slot(in.file, r);
  int count = ItemCount(slot);
  if (count < ItemsPerPage) {
    MoveItems(slot, hi + 1, hi + 2, count - hi);
    StoreItem(slot, hi + 1, in.item);
    SetItemCount(slot, count + 1);
    in.passUp = false;
  } else {
    int32_t qPage = 0;
    int q = NewPage(in.file, qPage);
    // The 47 items in order: the page's 46 with the pass-up item behind item hi. Items 1-23
    // stay, item 24 goes up, items 25-47 go to the new page.
    std::array<Item, ItemsPerPage + 1> all;
    for (int i = 1; i <= hi; ++i) all[std::size_t(i - 1)] = LoadItem(slot, i);
    all[std::size_t(hi)] = in.item;
    for (int i = hi + 1; i <= ItemsPerPage; ++i) all[std::size_t(i)] = LoadItem(slot, i);
    for (int i = 1; i <= MinItemsPerPage; ++i) {
      StoreItem(slot, i, all[std::size_t(i - 1)]);
      StoreItem(q, i, all[std::size_t(MinItemsPerPage + i)]);
    }
    in.item = all[MinItemsPerPage];
    SetItemCount(slot, MinItemsPerPage);
    SetItemCount(q, MinItemsPerPage);
    SetLeftmostChild(q, ChildOf(in.item));
    SetChildOf(in.item, qPage);
    MarkChanged(q);
  }
  MarkChanged(slot);
}

void SearchInsert(Insertion& in, int32_t r, int depth) {
  if (r == 0) {
    in.passUp = true;
    in.item = MakeItem(in.ref, 0, in.key);
    return;
  }
  CheckDepth(in.file, depth);
  int slot = GetPage(in.file, r);
  PageSearch s = SearchPage(in.file, slot, in.key, in.ref);
  if (s.found) {
    Catalogue().AccessOk = false;
    in.passUp = false;
    return;
  }
  SearchInsert(in, ChildAt(slot, s.hi), depth + 1);
  if (in.passUp) InsertAt(in, r, s.hi);
}

// ---- removal -------------------------------------------------------------------------------

struct Removal {
  IndexFile& file;
  int32_t ref;
  std::string_view key;
  int32_t found = 0;  // the stored data reference of the removed item
  bool underflow = false;
};

// The item count of a page that has just dropped below the minimum.
constexpr int Underfull = MinItemsPerPage - 1;

// Child c of item s of page p (s = 0: the leftmost child) has dropped to one item below the
// minimum: borrow from a sibling that can spare items, else merge with it.
void Rebalance(Removal& rm, int32_t p, int32_t c, int s) {
  IndexFile& file = rm.file;
  PinnedPage ps(file, p);
  PinnedPage cs(file, c);
  int pCount = ItemCount(ps);
  // A sound tree gets here only with such a child below a parent that has it.
  if (ItemCount(cs) != Underfull || pCount < 1 || s < 0 || s > pCount)
    FatalDamage(file.data, DamageTreeShape);
  if (s < pCount) {
    // C has a right sibling S.
    s = s + 1;
    int32_t sPage = ItemChild(ps, s);
    PinnedPage ss(file, sPage);
    int sCount = ItemCount(ss);
    if (sCount < MinItemsPerPage) FatalDamage(file.data, DamageTreeShape);
    int k = (sCount - Underfull) / 2;
    CopyItem(cs, MinItemsPerPage, ps, s);
    SetItemChild(cs, MinItemsPerPage, LeftmostChild(ss));
    if (k > 0) {
      for (int i = 1; i <= k - 1; ++i) CopyItem(cs, MinItemsPerPage + i, ss, i);
      Item up = LoadItem(ss, k);
      SetLeftmostChild(ss, ChildOf(up));
      SetChildOf(up, sPage);
      StoreItem(ps, s, up);
      MoveItems(ss, k + 1, 1, sCount - k);
      SetItemCount(ss, sCount - k);
      SetItemCount(cs, Underfull + k);
      rm.underflow = false;
      MarkChanged(ss);
    } else {
      for (int i = 1; i <= MinItemsPerPage; ++i) CopyItem(cs, MinItemsPerPage + i, ss, i);
      MoveItems(ps, s + 1, s, pCount - s);
      SetItemCount(cs, ItemsPerPage);
      SetItemCount(ps, pCount - 1);
      ss.Release();
      rm.underflow = pCount - 1 < MinItemsPerPage;
    }
    MarkChanged(cs);
  } else {
    // C is the last child: its left sibling S.
    int32_t sPage = ChildAt(ps, s - 1);
    PinnedPage ss(file, sPage);
    int sCount = ItemCount(ss);
    if (sCount < MinItemsPerPage) FatalDamage(file.data, DamageTreeShape);
    int m = sCount + 1;
    int k = (m - MinItemsPerPage) / 2;
    if (k > 0) {
      MoveItems(cs, 1, 1 + k, Underfull);
      CopyItem(cs, k, ps, s);
      SetItemChild(cs, k, LeftmostChild(cs));
      m = m - k;
      for (int i = 1; i <= k - 1; ++i) CopyItem(cs, i, ss, m + i);
      SetLeftmostChild(cs, ItemChild(ss, m));
      Item up = LoadItem(ss, m);
      SetChildOf(up, c);
      StoreItem(ps, s, up);
      SetItemCount(ss, m - 1);
      SetItemCount(cs, Underfull + k);
      rm.underflow = false;
      MarkChanged(cs);
    } else {
      CopyItem(ss, m, ps, s);
      SetItemChild(ss, m, LeftmostChild(cs));
      for (int i = 1; i <= Underfull; ++i) CopyItem(ss, m + i, cs, i);
      SetItemCount(ss, ItemsPerPage);
      SetItemCount(ps, pCount - 1);
      cs.Release();
      rm.underflow = pCount - 1 < MinItemsPerPage;
    }
    MarkChanged(ss);
  }
  MarkChanged(ps);
}

// Puts the greatest key of the subtree at page p in the place of item mid of page r.
void Replace(Removal& rm, int32_t p, int32_t r, int mid, int depth) {
  IndexFile& file = rm.file;
  CheckDepth(file, depth);
  int ps = GetPage(file, p);
  int n = ItemCount(ps);
  if (n < 1) FatalDamage(file.data, DamageTreeShape);
  int32_t c = ItemChild(ps, n);
  if (c != 0) {
    Replace(rm, c, r, mid, depth + 1);
    if (rm.underflow) Rebalance(rm, p, c, n);
    return;
  }
  // Both held while the item moves from the leaf to the page above.
  PinnedPage rs(file, r);
  PinnedPage leaf(file, p);
  Item last = LoadItem(leaf, n);
  SetChildOf(last, ItemChild(rs, mid));
  StoreItem(rs, mid, last);
  SetItemCount(leaf, n - 1);
  rm.underflow = n - 1 < MinItemsPerPage;
  MarkChanged(rs);
  MarkChanged(leaf);
}

void Delete(Removal& rm, int32_t r, int depth) {
  IndexFile& file = rm.file;
  if (r == 0) {
    Catalogue().AccessOk = false;
    rm.underflow = false;
    return;
  }
  CheckDepth(file, depth);
  int slot = GetPage(file, r);
  PageSearch s = SearchPage(file, slot, rm.key, rm.ref);
  int32_t q = ChildAt(slot, s.hi);
  if (s.found) {
    rm.found = ItemRef(slot, s.mid);
    if (q == 0) {
      int count = ItemCount(slot);
      MoveItems(slot, s.mid + 1, s.mid, count - s.mid);
      SetItemCount(slot, count - 1);
      rm.underflow = count - 1 < MinItemsPerPage;
      MarkChanged(slot);
    } else {
      Replace(rm, q, r, s.mid, depth + 1);
      if (rm.underflow) Rebalance(rm, r, q, s.hi);
    }
  } else {
    Delete(rm, q, depth + 1);
    if (rm.underflow) Rebalance(rm, r, q, s.hi);
  }
}

}  // namespace

// A handle as a new one starts (the handle cannot be assigned: the cache knows its address).
void ResetHandle(IndexFile& file) {
  file.data = DataFile{};
  file.AllowDuplicates = false;
  file.KeyLength = 0;
  file.root = 0;
  file.version = NewVersion();
  file.self = nullptr;
}

int CompareKeys(std::string_view keyA, std::string_view keyB, int32_t refA, int32_t refB,
                bool duplicates) {
  std::size_t n = std::min(keyA.size(), keyB.size());
  int c = n ? std::memcmp(keyA.data(), keyB.data(), n) : 0;  // memcmp compares unsigned bytes
  if (c != 0) return c < 0 ? -1 : 1;
  if (keyA.size() != keyB.size()) return keyA.size() < keyB.size() ? -1 : 1;
  if (!duplicates || refA == refB) return 0;
  return refA < refB ? -1 : 1;
}

void OpenIndexFile(IndexFile& file, const std::string& name, int keyLength, bool duplicates) {
  int32_t pageLength = PageLength(keyLength);
  // Pages cached for a handle that was never closed belong to an earlier open: drop them.
  ForgetFileSlots(file);
  ResetHandle(file);
  file.data.name = CutTo(name, MaxFileNameLength);
  IoStatus = DosOpen(file.data.file, file.data.name, DosAccess::ReadWrite);
  Catalogue().AccessOk = (IoStatus == 0);
  if (!Catalogue().AccessOk) return;
  if (keyLength < 1 || keyLength > MaxKeyLength) {
    IoStatus = StatusKeyTooLong;
    CheckIoStatus();
  }
  ReadDataFileHeader(file.data, uint16_t(pageLength), StatusPageLengthDiffers);
  file.AllowDuplicates = duplicates;
  file.KeyLength = uint8_t(keyLength);
  file.root = file.data.RootPage;
  if (file.root != 0 && (file.root < 1 || file.root >= file.data.RecordCount))
    FatalDamage(file.data, DamagePageReference);
  file.self = &file;
}

std::string NewIndexFileImage(int keyLength, bool duplicates,
                              const std::vector<std::pair<std::string, int32_t>>& keys) {
  // The cache may hold pages of open indexes: it is put back as it was afterwards, and the
  // new pages start from zeroed slots.
  const auto saved = std::make_unique<PageCacheState>(Catalogue().PageCache);
  bool savedAccessOk = Catalogue().AccessOk;
  ClearPageCache();
  IndexFile file;
  MakeMemoryIndex(file, keyLength, duplicates);
  for (const auto& [key, ref] : keys) {
    std::string k = key;
    InsertKey(file, ref, k);
  }
  file.data.RootPage = file.root;
  const std::size_t pageLength = std::size_t(PageLength(keyLength));
  std::string image(pageLength * std::size_t(file.data.RecordCount), '\0');
  auto* p = reinterpret_cast<uint8_t*>(image.data());
  EncodeDataFileHeader(file.data, p);
  for (int32_t page = 1; page < file.data.RecordCount; ++page) {
    std::array<uint8_t, PageImageSize> packed;
    std::memcpy(packed.data(), SlotImage(GetPage(file, page)), PageImageSize);
    PackPage(packed.data(), keyLength);
    std::memcpy(p + std::size_t(page) * pageLength, packed.data(), pageLength);
  }
  ForgetFileSlots(file);
  file.self = nullptr;
  Catalogue().PageCache = *saved;
  Catalogue().AccessOk = savedAccessOk;
  return image;
}

void OpenSnapshotIndexFile(IndexFile& file, const std::string& name, int keyLength, bool duplicates,
                           int8_t journalSlot) {
  ForgetFileSlots(file);
  ResetHandle(file);
  if (keyLength < 1 || keyLength > MaxKeyLength) {
    IoStatus = StatusKeyTooLong;
    CheckIoStatus();
  }
  file.data.name = CutTo(name, MaxFileNameLength);
  file.data.RecordLength = uint16_t(PageLength(keyLength));
  file.data.journalSlot = journalSlot;
  IoStatus = 0;
  Catalogue().AccessOk = true;
  ReadDataFileHeader(file.data, uint16_t(PageLength(keyLength)), StatusPageLengthDiffers);
  file.AllowDuplicates = duplicates;
  file.KeyLength = uint8_t(keyLength);
  file.root = file.data.RootPage;
  if (file.root != 0 && (file.root < 1 || file.root >= file.data.RecordCount))
    FatalDamage(file.data, DamagePageReference);
  file.self = &file;
}

void MakeMemoryIndex(IndexFile& file, int keyLength, bool duplicates) {
  ForgetFileSlots(file);
  ResetHandle(file);
  file.data.FirstFree = -1;
  file.data.RecordLength = uint16_t(PageLength(keyLength));
  file.data.RecordCount = 1;
  file.AllowDuplicates = duplicates;
  file.KeyLength = uint8_t(keyLength);
  file.self = &file;
}

void CloseIndexFile(IndexFile& file) {
  ReleaseFileSlots(file);
  CloseDataFile(file.data);
  file.self = nullptr;
}

void FlushIndexFile(IndexFile& file) {
  ReleaseFileSlots(file);
  FlushDataFile(file.data);
}

void ClearPosition(IndexCursor& at) { at.depth = 0; }

void SeekKey(IndexFile& file, IndexCursor& at, int32_t& dataRef, std::string& key) {
  CutKey(file, key);
  Catalogue().AccessOk = false;
  at.depth = 0;
  at.tree = file.version;
  int32_t r = file.root;
  while (r != 0 && !Catalogue().AccessOk) {
    int d = Deeper(file, at);
    at.path[d].page = r;
    int slot = GetPage(file, r);
    PageSearch s = SearchPage(file, slot, key, 0);
    int hi = s.hi;
    if (s.found) {
      dataRef = ItemRef(slot, s.mid);
      hi = s.mid;
      Catalogue().AccessOk = true;
    }
    r = ChildAt(slot, hi);
    at.path[d].index = hi;
  }
  if (Catalogue().AccessOk) return;
  if (at.depth > 0) {
    // Climb past the levels where the key lies in front of every item; StepForward then
    // delivers the first key above it.
    while (at.depth > 1 && at.path[at.depth].index == 0) at.depth--;
    if (at.path[at.depth].index == 0) at.depth = 0;
  }
  StepForward(file, at, dataRef, key);
}

void StepForward(IndexFile& file, IndexCursor& at, int32_t& dataRef, std::string& key) {
  Current(file, at);
  int32_t r = file.root;
  const uint8_t* image = nullptr;  // of the page the step stands on
  if (at.depth != 0) {
    PathEntry& e = at.path[at.depth];
    image = SlotImage(GetPage(file, e.page));
    r = ImageChildAt(image, e.index);
  }
  while (r != 0) {
    int d = Deeper(file, at);
    at.path[d] = {r, 0};
    image = SlotImage(GetPage(file, r));
    r = ImageChildAt(image, 0);
  }
  if (at.depth != 0) {
    while (at.depth > 1 && at.path[at.depth].index >= ImageItemCount(image)) {
      at.depth--;
      image = SlotImage(GetPage(file, at.path[at.depth].page));
    }
    PathEntry& e = at.path[at.depth];
    if (e.index < ImageItemCount(image)) {
      e.index++;
      ReturnItem(image, e.index, dataRef, key);
    } else {
      at.depth = 0;
    }
  }
  Catalogue().AccessOk = (at.depth != 0);
}

void StepBack(IndexFile& file, IndexCursor& at, int32_t& dataRef, std::string& key) {
  Current(file, at);
  int32_t r = file.root;
  const uint8_t* image = nullptr;  // of the page the step stands on
  if (at.depth != 0) {
    PathEntry& e = at.path[at.depth];
    image = SlotImage(GetPage(file, e.page));
    if (e.index > 0) e.index--;
    r = ImageChildAt(image, e.index);
  }
  while (r != 0) {
    image = SlotImage(GetPage(file, r));
    int d = Deeper(file, at);
    at.path[d] = {r, ImageItemCount(image)};
    r = ImageChildAt(image, ImageItemCount(image));
  }
  if (at.depth != 0) {
    while (at.depth > 1 && at.path[at.depth].index == 0) {
      at.depth--;
      image = SlotImage(GetPage(file, at.path[at.depth].page));
    }
    PathEntry& e = at.path[at.depth];
    if (e.index > 0) {
      ReturnItem(image, e.index, dataRef, key);
    } else {
      at.depth = 0;
    }
  }
  Catalogue().AccessOk = (at.depth != 0);
}

void InsertKey(IndexFile& file, int32_t dataRef, std::string& key) {
  CutKey(file, key);
  Catalogue().AccessOk = true;
  Insertion in{file, dataRef, key};
  SearchInsert(in, file.root, 1);
  if (in.passUp) {
    // The tree was empty or its root was split: a new root one level up.
    int32_t old = file.root;
    int32_t newRoot = 0;
    int slot = NewPage(file, newRoot);
    SetItemCount(slot, 1);
    SetLeftmostChild(slot, old);
    StoreItem(slot, 1, in.item);
    MarkChanged(slot);
    file.root = newRoot;
  }
  file.version = NewVersion();
}

void RemoveKey(IndexFile& file, int32_t& dataRef, std::string& key) {
  CutKey(file, key);
  Catalogue().AccessOk = true;
  Removal rm{file, dataRef, key};
  Delete(rm, file.root, 1);
  if (Catalogue().AccessOk) dataRef = rm.found;
  if (rm.underflow) {
    // The root may hold fewer than 23 items; it goes only when it is empty.
    int slot = GetPage(file, file.root);
    if (ItemCount(slot) == 0) {
      file.root = LeftmostChild(slot);
      ReleasePage(slot);
    }
  }
  file.version = NewVersion();
}

int64_t IndexFileSize(const IndexFile& file, int keyLength) {
  return int64_t(PageLength(keyLength)) * int64_t(RecordCount(file.data));
}

}  // namespace disklore
