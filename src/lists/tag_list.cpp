#include "lists/tag_list.h"

#include <algorithm>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "platform/dos.h"
#include "screen/dialogs.h"
#include "screen/message_table.h"
#include "screen/screen_output.h"
#include "shell/run_state.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {

std::array<TagEntry, TagListSize + 1> TagList{};

namespace {

const char* const TagFileName = "DISKLORE.TAG";

TagEntry FreeEntry() { return {0, Repeat(' ', TagNameWidth)}; }

void FreeAll() {
  for (int i = 1; i <= TagListSize; ++i) TagList[i] = FreeEntry();
}

int EntryOf(int32_t recordNumber) {
  for (int i = 1; i <= TagListSize; ++i)
    if (TagList[i].RecordNumber == recordNumber) return i;
  return 0;
}

}  // namespace

bool TagListEmpty() { return TagList[1].RecordNumber == 0; }

int TagCount() {
  int n = 0;
  for (int i = 1; i <= TagListSize; ++i)
    if (TagList[i].RecordNumber != 0) ++n;
  return n;
}

void LoadTagList() {
  std::string data;
  if (DosReadWholeFile(HomeFile(TagFileName), data) != 0) {
    FreeAll();
    DosWriteFileAtomic(HomeFile(TagFileName), "");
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

uint16_t SaveTagList() {
  Bytes image(TagFileSize, 0);
  for (int i = 1; i <= TagListSize; ++i) {
    std::size_t off = std::size_t(i - 1) * TagEntrySize;
    PutI32(image.data(), off, TagList[i].RecordNumber);
    PutPString(image.data(), off + 4, TagList[i].Name, TagNameWidth);
  }
  return DosWriteFileAtomic(
      HomeFile(TagFileName),
      std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

bool IsTagged(int32_t recordNumber) { return recordNumber != 0 && EntryOf(recordNumber) != 0; }

void TagPackage(int32_t recordNumber) {
  // A number that names no entry (a gap line, a Tag file of another catalogue) has no
  // record to read the name from: it is refused like a second tag.
  if (recordNumber < 1 || recordNumber >= RecordCount(PackageFile) || IsTagged(recordNumber)) {
    Beep(50);
    return;
  }
  int free = EntryOf(0);
  if (free == 0) {
    ShowMessage(4);
    return;
  }
  TagList[free] = {recordNumber, EntryTagText(recordNumber)};
}

void UntagPackage(int32_t recordNumber) {
  int i = EntryOf(recordNumber);
  if (!IsTagged(recordNumber)) {
    Beep(50);
    return;
  }
  for (; i < TagListSize; ++i) TagList[i] = TagList[i + 1];
  TagList[TagListSize] = FreeEntry();
}

void RenewTag(int32_t oldRecordNumber, int32_t newRecordNumber) {
  if (!IsTagged(oldRecordNumber)) return;
  int i = EntryOf(oldRecordNumber);
  TagList[i] = {newRecordNumber, EntryTagText(newRecordNumber)};
}

void UntagAll() {
  if (TagListEmpty()) {
    ShowMessage(5);
    return;
  }
  if (AskYesNo("Clear the Tag List ?")) FreeAll();
}

}  // namespace disklore
