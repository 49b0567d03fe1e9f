#include "store/record_file.h"

#include <algorithm>
#include <cassert>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/fatal_errors.h"
#include "data/run_state.h"
#include "platform/memory_budget.h"
#include "store/journal.h"
#include "store/open_catalogue.h"
#include "store/page_cache.h"

namespace disklore {

namespace {

int64_t RecordOffset(const DataFile& file, int32_t n) {
  return int64_t(n) * int64_t(file.RecordLength);
}

}  // namespace

std::string FilePart(const std::string& path) {
  std::size_t cut = path.find_last_of("\\:/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string AccessErrorText(uint16_t code, const std::string& file) {
  switch (code) {
    case 1:
      return "Invalid DOS function code";
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 6:
      return "Invalid file handle";
    case 8:
      return "Not enough memory";
    case 12:
      return "Invalid file access code";
    case 15:
      return "Invalid drive number";
    case 16:
      return "Cannot remove current directory";
    case 17:
      return "Cannot rename across drives";
    case 100:
      return "Get Database Record Error";
    case 101:
      return "Disk write error";
    case 102:
      return "File not assigned";
    case 103:
      return "File not open";
    case 104:
      return "File not open for input";
    case 105:
      return "File not open for output";
    case 106:
      return "Invalid numeric format";
    case 200:
      return "Division by zero";
    case 201:
      return "Range check error";
    case 202:
      return "Stack overflow error";
    case 203:
      return "Heap overflow error";
    case 204:
      return "Invalid pointer operation";
    case 1005:
      return "Not enough memory for page stack";
    case DosNotRegularFile:
      return "Not a regular file (a FIFO, device or directory)";
    case DosSymbolicLink:
      return "is a symbolic link, not used";
    default:
      break;
  }
  // A header naming another record length is a damaged file as much as a bad page is.
  if ((code >= FirstDamageCode && code <= LastDamageCode) || code == StatusRecordLengthDiffers ||
      code == StatusPageLengthDiffers) {
    std::string text = "Catalogue file damaged";
    if (!file.empty()) text += ": " + file;
    return CutTo(text, 50);
  }
  return "Unknown reason";
}

void InitRecordLayer() {
  StoreWide.StartMemory = int32_t(std::min<int64_t>(MemAvail(), INT32_MAX));
  Catalogue().AccessOk = true;
  IoStatus = 0;
  if (MemAvail() < RecordLayerBytes) {
    IoStatus = StatusNoPageMemory;
    FatalAccessError();
  }
  // Booked once and never given back: the 24 page slots, their order list, WorkBuffer.
  MemAllocate(PageSlotsBytes);
  MemAllocate(SlotOrderBytes);
  MemAllocate(int64_t(WorkBufferSize));
  ClearPageCache();
  Catalogue().WorkBuffer.fill(0);
}

void OpenDataFile(DataFile& file, const std::string& name, uint16_t recordLength) {
  file = DataFile{};
  file.name = CutTo(name, MaxFileNameLength);
  file.RecordLength = recordLength;
  IoStatus = DosOpen(file.file, file.name, DosAccess::ReadWrite);
  Catalogue().AccessOk = (IoStatus == 0);
  if (!Catalogue().AccessOk) return;
  if (recordLength > MaxRecordLength) IoStatus = StatusRecordTooLong;
  if (recordLength < MinRecordLength) IoStatus = StatusRecordTooShort;
  CheckIoStatus();
  ReadDataFileHeader(file, recordLength, StatusRecordLengthDiffers);
}

void OpenSnapshotDataFile(DataFile& file, const std::string& name, uint16_t recordLength,
                          int8_t journalSlot) {
  file = DataFile{};
  file.name = CutTo(name, MaxFileNameLength);
  file.RecordLength = recordLength;
  file.journalSlot = journalSlot;
  IoStatus = 0;
  Catalogue().AccessOk = true;
  ReadDataFileHeader(file, recordLength, StatusRecordLengthDiffers);
}

void ReadDataFileHeader(DataFile& file, uint16_t expectedLength, uint16_t mismatchStatus) {
  constexpr std::size_t headerFields = 14;
  std::size_t got = 0;
  int64_t size = 0;
  if (file.journalSlot >= 0) {
    // A file of a read-only snapshot: its bytes are in memory.
    got = JournalSnapshotRead(file, 0, Catalogue().WorkBuffer.data(), headerFields);
    size = JournalSnapshotSize(file);
  } else {
    IoStatus = DosReadAt(file.file, 0, Catalogue().WorkBuffer.data(), headerFields, got);
    if (IoStatus == 0 && got < headerFields) IoStatus = StatusNoRecordRead;
    CheckIoStatus();
    IoStatus = DosFileSize(file.file, size);
    CheckIoStatus();
  }
  if (got < headerFields) {
    IoStatus = StatusNoRecordRead;
    CheckIoStatus();
  }
  file.FirstFree = GetI32(Catalogue().WorkBuffer.data(), 0);
  file.FreeCount = GetI32(Catalogue().WorkBuffer.data(), 4);
  file.RootPage = GetI32(Catalogue().WorkBuffer.data(), 8);
  file.RecordLength = GetU16(Catalogue().WorkBuffer.data(), 12);
  file.storedHeader = {file.FirstFree, file.FreeCount, file.RootPage};
  file.storedHeaderKnown = true;
  file.RecordCount = int32_t(std::min<int64_t>(size / expectedLength, INT32_MAX));
  if (file.RecordLength != expectedLength) FatalDamage(file, mismatchStatus);
  // A file shorter than its header record has no whole record 0: the first new record would
  // be numbered 0 and written over the header.
  if (file.RecordCount < 1) {
    IoStatus = StatusNoRecordRead;
    CheckIoStatus();
  }
  // Free-chain fields that cannot be true would show as a wrong entry count from the start,
  // and be noticed only at the first reuse of a record: report them now.
  const bool chainEmpty = file.FirstFree == -1;
  if (file.FreeCount < 0 || file.FreeCount >= file.RecordCount ||
      chainEmpty != (file.FreeCount == 0) ||
      (!chainEmpty && (file.FirstFree < 1 || file.FirstFree >= file.RecordCount)))
    FatalDamage(file, DamageFreeChain);
}

void EncodeDataFileHeader(const DataFile& file, uint8_t* record) {
  std::fill(record, record + std::max<uint16_t>(file.RecordLength, MinRecordLength), uint8_t(0));
  PutI32(record, 0, file.FirstFree);
  PutI32(record, 4, file.FreeCount);
  PutI32(record, 8, file.RootPage);
  PutU16(record, 12, file.RecordLength);
}

void WriteDataFileHeader(DataFile& file) {
  std::array<int32_t, 3> fields{file.FirstFree, file.FreeCount, file.RootPage};
  // WorkBuffer is filled whether or not the header is written: a freed record takes the
  // bytes WorkBuffer holds behind its chain link, and they must be those of every other run.
  Catalogue().WorkBuffer.fill(0);
  EncodeDataFileHeader(file, Catalogue().WorkBuffer.data());
  if (file.storedHeaderKnown && fields == file.storedHeader) return;
  WriteRecord(file, 0, Catalogue().WorkBuffer.data());
  file.storedHeader = fields;
  file.storedHeaderKnown = true;
}

void CloseDataFile(DataFile& file) {
  WriteDataFileHeader(file);
  IoStatus = DosClose(file.file);
  CheckIoStatus();
}

void FlushDataFile(DataFile& file) {
  WriteDataFileHeader(file);
  IoStatus = DosCommit(file.file);
  CheckIoStatus();
}

void ReadRecord(DataFile& file, int32_t n, uint8_t* buffer) {
  // A negative record number can only come from a damaged file or chain.
  if (n < 0) FatalDamage(file, DamageFreeChain);
  if (file.journalSlot >= 0) return JournalReadRecord(file, n, buffer);
  // Positioning and transfer in one call: the catalogue walks read many records.
  std::size_t got = 0;
  IoStatus = DosReadAt(file.file, RecordOffset(file, n), buffer, file.RecordLength, got);
  if (IoStatus == 0 && got < file.RecordLength) IoStatus = StatusNoRecordRead;
  CheckIoStatus();
}

void ReadRecords(DataFile& file, int32_t first, int32_t count, uint8_t* buffer) {
  if (first < 0 || count < 0) FatalDamage(file, DamageFreeChain);
  const std::size_t bytes = std::size_t(count) * file.RecordLength;
  std::size_t got = 0;
  // A read-only snapshot holds the committed state in memory. Under the program's own journal
  // the files already hold every committed change (they are written at its commit), and the
  // block reads never run inside a change, whose records are only in the journal's memory.
  assert((file.journalSlot < 0 || CatalogueReadOnly() || !JournalChangeOpen()) &&
         "a block read inside a change");
  if (file.journalSlot >= 0 && CatalogueReadOnly()) {
    got = JournalSnapshotRead(file, RecordOffset(file, first), buffer, bytes);
    IoStatus = got < bytes ? StatusNoRecordRead : 0;
    CheckIoStatus();
    return;
  }
  IoStatus = DosReadAt(file.file, RecordOffset(file, first), buffer, bytes, got);
  if (IoStatus == 0 && got < bytes) IoStatus = StatusNoRecordRead;
  CheckIoStatus();
}

void WriteRecord(DataFile& file, int32_t n, const uint8_t* buffer) {
  if (n < 0) FatalDamage(file, DamageFreeChain);
  if (file.journalSlot >= 0) return JournalWriteRecord(file, n, buffer);
  std::size_t written = 0;
  IoStatus = DosWriteAt(file.file, RecordOffset(file, n), buffer, file.RecordLength, written);
  if (IoStatus == 0 && written < file.RecordLength) IoStatus = StatusNoRecordWritten;
  CheckIoStatus();
}

int32_t NewRecord(DataFile& file) {
  if (file.FirstFree == -1) {
    // Nothing is written: the file grows when the caller writes the record.
    return file.RecordCount++;
  }
  int32_t n = file.FirstFree;
  // Reusing the header or a record outside the file would overwrite what is not free.
  if (n < 1 || n >= file.RecordCount || file.FreeCount < 1) FatalDamage(file, DamageFreeChain);
  ReadRecord(file, n, Catalogue().WorkBuffer.data());
  file.FirstFree = GetI32(Catalogue().WorkBuffer.data(), 0);
  file.FreeCount--;
  return n;
}

int32_t AddRecord(DataFile& file, const uint8_t* buffer) {
  int32_t n = NewRecord(file);
  WriteRecord(file, n, buffer);
  return n;
}

void FreeRecord(DataFile& file, int32_t n) {
  // Freeing the header or a record the file does not hold would corrupt the chain.
  if (n < 1 || n >= file.RecordCount) FatalDamage(file, DamageFreeChain);
  PutI32(Catalogue().WorkBuffer.data(), 0, file.FirstFree);
  WriteRecord(file, n, Catalogue().WorkBuffer.data());
  file.FirstFree = n;
  file.FreeCount++;
}

int32_t RecordCount(const DataFile& file) { return file.RecordCount; }

int32_t UsedRecordCount(const DataFile& file) { return file.RecordCount - file.FreeCount - 1; }

void CheckIoStatus() {
  if (IoStatus != 0) FatalAccessError();
}

void FatalAccessError() {
  // Files are not closed: headers changed since the last flush stay as they are on disk.
  throw StoreError{IoStatus, {}, AccessErrorText(IoStatus)};
}

void FatalDamage(const DataFile& file, uint16_t code) { FatalDamage(file.name, code); }

void FatalDamage(const std::string& path, uint16_t code) {
  IoStatus = code;
  const std::string file = FilePart(path);
  throw StoreError{code, file, AccessErrorText(code, file)};
}

}  // namespace disklore
