// The page cache shared by all open index files: 24 slots with least-recently-used
// replacement and write-back of changed pages. Every slot uses one layout (59-byte items, the
// layout of a 50-character key), whatever the key length of its file, so any slot can hold a
// page of any index; pages of shorter keys are packed on disk and converted on each read and
// write. Only the index module uses these operations (tests walk pages through them too).
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "common/byte_buffer.h"

namespace disklore {

struct IndexFile;

constexpr int PageCacheSlots = 24;
constexpr int MemoryItemSize = 59;  // data reference 4, child 4, length byte + 50
constexpr std::size_t MaxItemKeyLength = 50;
constexpr int PageImageSize = 2719;  // 5 + 46 x 59
constexpr int PageSlotSize = 2728;   // what one slot books in the memory budget

struct PageSlot {
  std::array<uint8_t, PageImageSize> image{};  // the page in memory layout
  IndexFile* owner = nullptr;                  // none = free slot
  int32_t pageNumber = 0;
  bool changed = false;  // must be written before the slot is reused
  int pins = 0;          // PinnedPage holders: the slot is not taken for another page
};

struct PageCacheState {
  std::array<PageSlot, PageCacheSlots + 1> slots{};  // slots 1..24; [0] unused
  // Slot numbers from least recently used (first) to most recently used (last).
  std::array<uint16_t, PageCacheSlots> order{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
};

// Every slot free, clean and zero; order list 1..24.
void ClearPageCache();

// The slot holding page of file, read from the file when it is not in the cache. A page that
// cannot be a sound page (item count, key length or child reference out of range) ends the
// program as a damaged file.
int GetPage(IndexFile& file, int32_t page);
// A slot for a new page of file (a freed page is reused first); page receives its number.
// The image keeps stale bytes: the caller fills it and marks it changed.
int NewPage(IndexFile& file, int32_t& page);
// Puts the slot's page on its file's free chain and frees the slot (not pinned).
void ReleasePage(int slot);
void MarkChanged(int slot);
// Writes the file's changed pages, frees its slots and copies its root into RootPage.
void ReleaseFileSlots(IndexFile& file);
// Frees the file's slots without writing anything (a handle opened anew).
void ForgetFileSlots(IndexFile& file);
// None of these frees a pinned slot, and ClearPageCache clears no cache that has one: debug
// builds check it.

// A page held while further pages are read (the page split while its new sibling is made,
// a parent and the two children it rebalances): as long as the pin lives, its slot is not
// taken for another page, so what the holder reads and writes through it stays its page.
// Debug builds check, as the pin lets go, that the slot still holds that page.
class PinnedPage {
 public:
  PinnedPage(IndexFile& file, int32_t page);  // GetPage, then pinned
  ~PinnedPage();
  PinnedPage(const PinnedPage&) = delete;
  PinnedPage& operator=(const PinnedPage&) = delete;
  // The slot, for the page image access below; 0 once released.
  operator int() const { return slot_; }
  // The pin let go and the page put on its file's free chain (ReleasePage).
  void Release();

 private:
  void Unpin();
  int slot_ = 0;
  const IndexFile* owner_ = nullptr;
  int32_t page_ = 0;
};

// Conversion between the file layout and the memory layout, in place in a page image.
void UnpackPage(uint8_t* image, int keyLength);
void PackPage(uint8_t* image, int keyLength);

// ---- page image access (slot numbers 1..24, item numbers 1..46) ----------------------------
uint8_t* SlotImage(int slot);
uint8_t* ItemAt(int slot, int item);  // the 59 bytes of item i
int ItemCount(int slot);
void SetItemCount(int slot, int count);
int32_t LeftmostChild(int slot);
void SetLeftmostChild(int slot, int32_t page);
int32_t ItemRef(int slot, int item);
int32_t ItemChild(int slot, int item);
void SetItemChild(int slot, int item, int32_t page);
// Child to the right of item i; i = 0 is the leftmost child.
int32_t ChildAt(int slot, int item);
std::string_view ItemKey(int slot, int item);  // valid until the slot is next changed

// The same reads on a slot's image (SlotImage) taken once, for the reads of one page that
// change nothing on the way (the search of a page, a step of a walk). The image is the
// slot's until the next GetPage or NewPage.
inline const uint8_t* ImageItem(const uint8_t* image, int item) {
  return image + 5 + (item - 1) * MemoryItemSize;
}
inline int ImageItemCount(const uint8_t* image) { return int8_t(image[0]); }
inline int32_t ImageItemRef(const uint8_t* image, int item) {
  return GetI32(ImageItem(image, item), 0);
}
inline int32_t ImageChildAt(const uint8_t* image, int item) {
  return item == 0 ? GetI32(image, 1) : GetI32(ImageItem(image, item), 4);
}
inline std::string_view ImageItemKey(const uint8_t* image, int item) {
  const uint8_t* p = ImageItem(image, item);
  return {reinterpret_cast<const char*>(p + 9), std::min<std::size_t>(p[8], MaxItemKeyLength)};
}

}  // namespace disklore
