#include "data/tag_list.h"

#include <algorithm>

#include "common/byte_buffer.h"
#include "common/field_text.h"
#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace disklore {

std::array<TagEntry, TagListSize + 1> TagList{};

void ResetTagList() { TagList = {}; }

namespace {

const char* const TagFileName = "DISKLORE.TAG";

TagEntry FreeEntry() { return {0, Repeat(' ', TagNameWidth)}; }

}  // namespace

void ClearTagList() {
  for (int i = 1; i <= TagListSize; ++i) TagList[i] = FreeEntry();
}

int TagSlotOf(int32_t recordNumber) {
  for (int i = 1; i <= TagListSize; ++i)
    if (TagList[i].RecordNumber == recordNumber) return i;
  return 0;
}

void DropTagSlot(int slot) {
  for (int i = slot; i < TagListSize; ++i) TagList[i] = TagList[i + 1];
  TagList[TagListSize] = FreeEntry();
}

void DropStaleTags(bool (*namesEntry)(int32_t r, const std::string& text)) {
  for (int i = TagListSize; i >= 1; --i) {
    const TagEntry& tag = TagList[std::size_t(i)];
    if (tag.RecordNumber == 0 || namesEntry(tag.RecordNumber, tag.Name)) continue;
    if (Program.DebugMode)
      ConsoleWriteLn("Tag List: tag " + std::to_string(i) + " dropped, record " +
                     std::to_string(tag.RecordNumber) + " holds no entry '" +
                     FieldText(tag.Name, int(TagNameWidth)) + "'");
    DropTagSlot(i);
  }
}

CatalogueCompanion TagListCompanion() {
  return {TagFilePath(), LoadTagList, TagListImage, DropStaleTags, SaveTagList};
}

bool TagListEmpty() { return TagList[1].RecordNumber == 0; }

int TagCount() {
  int n = 0;
  for (int i = 1; i <= TagListSize; ++i)
    if (TagList[i].RecordNumber != 0) ++n;
  return n;
}

void LoadTagList() {
  std::string data;
  if (const uint16_t code = DosReadWholeFile(HomeFile(TagFileName), data); code != 0) {
    // Only a missing file is made here; one that is there but not used (a link, a FIFO) is
    // replaced at the next save.
    ClearTagList();
    if (code == DosFileNotFound) DosWriteFileAtomic(HomeFile(TagFileName), "");
    return;
  }
  // The file is read over the list as it stands at start-up (all zero), so a short file
  // leaves the entries it does not reach as they were; bytes past 1100 mean nothing. An
  // entry the file holds only part of is not taken: half a record number names some other
  // package.
  Bytes image(TagFileSize, 0);
  const std::size_t covered = std::min(data.size(), TagFileSize) / TagEntrySize * TagEntrySize;
  for (std::size_t i = 0; i < covered; ++i) image[i] = uint8_t(data[i]);
  for (int i = 1; i <= TagListSize; ++i) {
    std::size_t off = std::size_t(i - 1) * TagEntrySize;
    TagList[i].RecordNumber = GetI32(image.data(), off);
    TagList[i].Name = GetPString(image.data(), off + 4, TagNameWidth);
  }
}

Bytes TagListImage() {
  Bytes image(TagFileSize, 0);
  for (int i = 1; i <= TagListSize; ++i) {
    std::size_t off = std::size_t(i - 1) * TagEntrySize;
    PutI32(image.data(), off, TagList[i].RecordNumber);
    PutPString(image.data(), off + 4, TagList[i].Name, TagNameWidth);
  }
  return image;
}

std::string TagFilePath() { return HomeFile(TagFileName); }

uint16_t SaveTagList() {
  const Bytes image = TagListImage();
  return DosWriteFileAtomic(
      HomeFile(TagFileName),
      std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

bool IsTagged(int32_t recordNumber) { return recordNumber != 0 && TagSlotOf(recordNumber) != 0; }

}  // namespace disklore
