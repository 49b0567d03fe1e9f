#include "store/page_cache.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/byte_buffer.h"
#include "store/btree_index.h"
#include "store/open_catalogue.h"
#include "store/record_file.h"

namespace disklore {

namespace {

PageSlot& Slot(int slot) { return Catalogue().PageCache.slots[std::size_t(slot)]; }

// A slot's owner must be the handle that was opened at that address and is still open: a
// handle closed, moved or gone would have its pages written into whatever lies there now.
void CheckOwner([[maybe_unused]] const PageSlot& s) {
  assert(s.owner == nullptr || s.owner->self == s.owner);
}

// Moves a slot number to the end of the order list (most recently used).
void Touch(int slot) {
  auto& order = Catalogue().PageCache.order;
  auto it = std::find(order.begin(), order.end(), uint16_t(slot));
  std::rotate(it, it + 1, order.end());
}

void WriteBack(PageSlot& s) {
  CheckOwner(s);
  if (s.owner && s.changed) {
    PackPage(s.image.data(), s.owner->KeyLength);
    WriteRecord(s.owner->data, s.pageNumber, s.image.data());
    s.changed = false;
  }
}

// A slot that holds what somebody still works on must not be freed or cleared.
void CheckUnpinned([[maybe_unused]] const PageSlot& s) {
  assert(s.pins == 0 && "a pinned page slot freed");
}

// The least recently used slot that is not pinned, its changed page written to its owner's
// file. A descent pins at most a few pages, far fewer than there are slots.
int TakeLeastRecent() {
  auto& order = Catalogue().PageCache.order;
  auto it =
      std::find_if(order.begin(), order.end(), [](uint16_t slot) { return Slot(slot).pins == 0; });
  assert(it != order.end() && "every page slot pinned");
  int slot = it != order.end() ? *it : order.front();
  WriteBack(Slot(slot));
  return slot;
}

// A page just read must be sound before anything walks it: the item count bounds every
// loop over the items, the key lengths bound every key read, and the child references bound
// every page read.
void CheckPage(IndexFile& file, int slot) {
  const uint8_t* p = SlotImage(slot);
  int8_t count = int8_t(p[0]);
  if (count < 0 || count > ItemsPerPage) FatalDamage(file.data, DamageItemCount);
  auto childOk = [&](int32_t child) {
    return child == 0 || (child > 0 && child < file.data.RecordCount);
  };
  if (!childOk(LeftmostChild(slot))) FatalDamage(file.data, DamagePageReference);
  for (int i = 1; i <= count; ++i) {
    if (ItemAt(slot, i)[8] > file.KeyLength) FatalDamage(file.data, DamageKeyLength);
    if (!childOk(ItemChild(slot, i))) FatalDamage(file.data, DamagePageReference);
  }
}

}  // namespace

void ClearPageCache() {
  for (PageSlot& s : Catalogue().PageCache.slots) {
    CheckUnpinned(s);
    s.image.fill(0);
    s.owner = nullptr;
    s.pageNumber = 0;
    s.changed = false;
  }
  for (int i = 0; i < PageCacheSlots; ++i)
    Catalogue().PageCache.order[std::size_t(i)] = uint16_t(i + 1);
}

void UnpackPage(uint8_t* image, int keyLength) {
  int itemSize = keyLength + 9;
  if (itemSize == MemoryItemSize) return;
  // Items move towards the end, so the last one goes first.
  for (int i = ItemsPerPage; i >= 1; --i)
    std::memmove(image + 5 + (i - 1) * MemoryItemSize, image + 5 + (i - 1) * itemSize,
                 std::size_t(itemSize));
}

void PackPage(uint8_t* image, int keyLength) {
  int itemSize = keyLength + 9;
  if (itemSize == MemoryItemSize) return;
  for (int i = 1; i <= ItemsPerPage; ++i)
    std::memmove(image + 5 + (i - 1) * itemSize, image + 5 + (i - 1) * MemoryItemSize,
                 std::size_t(itemSize));
}

int GetPage(IndexFile& file, int32_t page) {
  if (page < 1 || page >= file.data.RecordCount) FatalDamage(file.data, DamagePageReference);
  int found = 0;
  for (int slot = 1; slot <= PageCacheSlots; ++slot) {
    const PageSlot& s = Slot(slot);
    if (s.owner == &file && s.pageNumber == page) {
      CheckOwner(s);
      found = slot;
      break;
    }
  }
  if (!found) {
    found = TakeLeastRecent();
    PageSlot& s = Slot(found);
    s.owner = nullptr;  // until the page is read and found sound
    ReadRecord(file.data, page, s.image.data());
    UnpackPage(s.image.data(), file.KeyLength);
    s.owner = &file;
    s.pageNumber = page;
    s.changed = false;
    CheckPage(file, found);
  }
  Touch(found);
  return found;
}

int NewPage(IndexFile& file, int32_t& page) {
  int slot = TakeLeastRecent();
  PageSlot& s = Slot(slot);
  s.owner = nullptr;
  page = NewRecord(file.data);
  s.owner = &file;
  s.pageNumber = page;
  s.changed = false;
  Touch(slot);
  return slot;
}

void ReleasePage(int slot) {
  PageSlot& s = Slot(slot);
  CheckUnpinned(s);
  if (s.owner) FreeRecord(s.owner->data, s.pageNumber);
  s.owner = nullptr;
  s.changed = false;
}

void MarkChanged(int slot) { Slot(slot).changed = true; }

void ReleaseFileSlots(IndexFile& file) {
  for (int slot = 1; slot <= PageCacheSlots; ++slot) {
    PageSlot& s = Slot(slot);
    if (s.owner != &file) continue;
    CheckUnpinned(s);
    WriteBack(s);
    s.owner = nullptr;
  }
  file.data.RootPage = file.root;
}

void ForgetFileSlots(IndexFile& file) {
  for (int slot = 1; slot <= PageCacheSlots; ++slot) {
    PageSlot& s = Slot(slot);
    if (s.owner != &file) continue;
    CheckUnpinned(s);
    s.owner = nullptr;
    s.changed = false;
  }
}

PinnedPage::PinnedPage(IndexFile& file, int32_t page)
    : slot_(GetPage(file, page)), owner_(&file), page_(page) {
  ++Slot(slot_).pins;
}

PinnedPage::~PinnedPage() { Unpin(); }

void PinnedPage::Unpin() {
  if (slot_ == 0) return;
  PageSlot& s = Slot(slot_);
  assert(s.owner == owner_ && s.pageNumber == page_ && "a pinned page slot lost its page");
  --s.pins;
  slot_ = 0;
}

void PinnedPage::Release() {
  const int slot = slot_;
  Unpin();
  ReleasePage(slot);
}

uint8_t* SlotImage(int slot) { return Slot(slot).image.data(); }
uint8_t* ItemAt(int slot, int item) {
  return const_cast<uint8_t*>(ImageItem(SlotImage(slot), item));
}
int ItemCount(int slot) { return ImageItemCount(SlotImage(slot)); }
void SetItemCount(int slot, int count) { SlotImage(slot)[0] = uint8_t(int8_t(count)); }
int32_t LeftmostChild(int slot) { return GetI32(SlotImage(slot), 1); }
void SetLeftmostChild(int slot, int32_t page) { PutI32(SlotImage(slot), 1, page); }
int32_t ItemRef(int slot, int item) { return ImageItemRef(SlotImage(slot), item); }
int32_t ItemChild(int slot, int item) { return GetI32(ItemAt(slot, item), 4); }
void SetItemChild(int slot, int item, int32_t page) { PutI32(ItemAt(slot, item), 4, page); }
int32_t ChildAt(int slot, int item) { return ImageChildAt(SlotImage(slot), item); }

std::string_view ItemKey(int slot, int item) { return ImageItemKey(SlotImage(slot), item); }

}  // namespace disklore
