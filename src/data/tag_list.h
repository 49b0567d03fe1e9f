// The Tag List: up to 20 packages the user wants to come back to, kept between runs in
// DISKLORE.TAG (the 20 entries of 55 bytes exactly as in memory: record number, int32
// little-endian; name length byte; 50 name characters). No header, count or check value.
// Used entries are packed at the front; the list is empty exactly when entry 1 is free.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/companion_file.h"

namespace disklore {

constexpr int TagListSize = 20;
constexpr std::size_t TagEntrySize = 55;
constexpr std::size_t TagFileSize = TagListSize * TagEntrySize;  // 1100
constexpr std::size_t TagNameWidth = 50;

struct TagEntry {
  int32_t RecordNumber = 0;  // 0 = free entry
  std::string Name;          // FileName, two blanks, PackageName, cut to 50; 50 blanks when free
};

// Entries 1..20; element 0 is not used. A global of its own rather than a field of a state
// record: it is the one image of DISKLORE.TAG, loaded whole when the catalogue opens and
// saved whole when it closes, and it holds nothing beside its entries. ResetTagList puts it
// back as it is before the first open (every entry zero).
extern std::array<TagEntry, TagListSize + 1> TagList;

void ResetTagList();

bool TagListEmpty();
int TagCount();  // used entries

// DISKLORE.TAG of HomeDir into the list. A missing or unreadable file gives an empty list and
// a new empty file; a short file fills only the entries it covers; a longer one gives its
// first 1100 bytes.
void LoadTagList();
// The whole list to DISKLORE.TAG, replacing the old file only once the new one is complete.
// Returns 0, or the error number of the write (the old file is then left as it was).
uint16_t SaveTagList();

// The bytes DISKLORE.TAG holds for the list as it stands, and the file's DOS path.
std::vector<uint8_t> TagListImage();
std::string TagFilePath();

bool IsTagged(int32_t recordNumber);
// Every entry free.
void ClearTagList();
// The entry holding the record number (0: the lowest free entry), 0 when there is none.
int TagSlotOf(int32_t recordNumber);
// Entry slot out of the list, the later entries moving up.
void DropTagSlot(int slot);
// Every tag whose record does not hold the entry its text names (namesEntry false) out of
// the list, told on the console in DEBUG mode.
void DropStaleTags(bool (*namesEntry)(int32_t r, const std::string& text));
// The list as the catalogue's companion: loaded at the open, in every change's frame, its
// stale tags dropped, saved at the close.
CatalogueCompanion TagListCompanion();

}  // namespace disklore
