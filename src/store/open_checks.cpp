#include "store/open_checks.h"

#include <algorithm>

#include "common/byte_buffer.h"
#include "platform/dos.h"
#include "store/open_catalogue.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {

namespace {

// n bytes of record r from position `at` in it, straight from the file.
bool ReadBytes(DataFile& file, int32_t r, std::size_t at, uint8_t* buffer, std::size_t n) {
  std::size_t got = 0;
  return DosReadAt(file.file, int64_t(r) * file.RecordLength + int64_t(at), buffer, n, got) == 0 &&
         got == n;
}

void CheckLength(DataFile& file, std::vector<std::string>& out) {
  int64_t size = 0;
  if (DosFileSize(file.file, size) != 0) return;
  if (size % file.RecordLength != 0)
    out.push_back(FilePart(file.name) + ": its length is not a whole number of records");
}

// The link of the first free record: the end of the chain when it is the only one, else
// another record of the file.
void CheckFreeHead(DataFile& file, std::vector<std::string>& out) {
  if (file.FreeCount == 0) return;
  uint8_t link[4];
  if (!ReadBytes(file, file.FirstFree, 0, link, 4)) {
    out.push_back(FilePart(file.name) + ": its first free record cannot be read");
    return;
  }
  const int32_t next = GetI32(link, 0);
  const bool sound = file.FreeCount == 1
                         ? next == -1
                         : next >= 1 && next < file.RecordCount && next != file.FirstFree;
  if (!sound)
    out.push_back(FilePart(file.name) + ": its free chain does not go on as its header says");
}

// The pages of an index that are free (its whole chain), or false when the chain is not
// what the header says.
bool FreePages(DataFile& file, std::vector<bool>& free) {
  free.assign(std::size_t(file.RecordCount), false);
  int32_t page = file.FirstFree;
  for (int32_t n = 0; n < file.FreeCount; ++n) {
    if (page < 1 || page >= file.RecordCount || free[std::size_t(page)]) return false;
    free[std::size_t(page)] = true;
    uint8_t link[4];
    if (!ReadBytes(file, page, 0, link, 4)) return false;
    page = GetI32(link, 0);
  }
  return page == -1;
}

// Every key of an index: the item counts of its pages in use, read one byte a page. -1 when
// its free chain or a count cannot be right.
int64_t KeyCount(IndexFile& index, std::vector<std::string>& out) {
  DataFile& file = index.data;
  std::vector<bool> free;
  if (!FreePages(file, free)) {
    out.push_back(FilePart(file.name) + ": its free chain does not hold as its header says");
    return -1;
  }
  if (index.root != 0 &&
      (index.root < 1 || index.root >= file.RecordCount || free[std::size_t(index.root)])) {
    out.push_back(FilePart(file.name) + ": its root page is not a page in use");
    return -1;
  }
  int64_t keys = 0;
  for (int32_t page = 1; page < file.RecordCount; ++page) {
    if (free[std::size_t(page)]) continue;
    uint8_t count = 0;
    if (!ReadBytes(file, page, 0, &count, 1) || count > ItemsPerPage) {
      out.push_back(FilePart(file.name) + ": page " + std::to_string(page) +
                    " holds no item count a page can have");
      return -1;
    }
    keys += count;
  }
  return keys;
}

}  // namespace

std::vector<std::string> QuickCatalogueFindings() {
  std::vector<std::string> out;
  for (DataFile* file : {&Catalogue().PackageFile, &Catalogue().TextFile}) {
    CheckLength(*file, out);
    CheckFreeHead(*file, out);
  }
  // Each entry has one key in each list index, which also holds the two markers.
  const int64_t entries = int64_t(EntryCount());
  for (IndexFile* index : {&Catalogue().CategoryIndex, &Catalogue().PackageIndex,
                           &Catalogue().FileIndex, &Catalogue().LabelIndex}) {
    CheckLength(index->data, out);
    const int64_t keys = KeyCount(*index, out);
    if (index == &Catalogue().CategoryIndex || keys < 0) continue;
    if (keys != entries + 2)
      out.push_back(FilePart(index->data.name) + ": " + std::to_string(keys - 2) + " keys for " +
                    std::to_string(entries) + " entries");
  }
  return out;
}

}  // namespace disklore
