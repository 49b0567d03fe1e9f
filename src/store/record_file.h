// Files of fixed-length records: numbered records, a header in record 0, a last-in first-out
// chain of freed records that are reused before the file grows, and a status code that is
// checked after every file operation. The catalogue's record files and its index files (whose
// records are B-tree pages) are all DataFiles.
//
// Header, record 0 (RecordLength bytes, little-endian):
//   0-3 FirstFree (int32, -1 = none)   4-7 FreeCount (int32)   8-11 RootPage (int32)
//   12-13 RecordLength (uint16)        14... zero bytes
// A freed record holds the number of the next freed record in its bytes 0-3 (-1 ends it).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "data/fatal_errors.h"
#include "platform/dos.h"

namespace disklore {

constexpr uint16_t MinRecordLength = 14;
constexpr uint16_t MaxRecordLength = 242;
constexpr std::size_t MaxFileNameLength = 66;
constexpr std::size_t WorkBufferSize = 2728;  // one page slot: holds the largest index page

// Memory the layer books at initialisation: the page slots, the slot order list, WorkBuffer.
constexpr int64_t PageSlotsBytes = 65472;
constexpr int64_t SlotOrderBytes = 48;
constexpr int64_t RecordLayerBytes = PageSlotsBytes + SlotOrderBytes + int64_t(WorkBufferSize);

// Status codes of the layer itself (DOS codes and 100/101 come from the file operations).
// StatusNoRecordRead (100) and StatusNoRecordWritten (101) are in data/run_state.h.
constexpr uint16_t StatusRecordTooLong = 1000;
constexpr uint16_t StatusRecordTooShort = 1001;
constexpr uint16_t StatusKeyTooLong = 1002;
constexpr uint16_t StatusRecordLengthDiffers = 1003;
constexpr uint16_t StatusPageLengthDiffers = 1004;
constexpr uint16_t StatusNoPageMemory = 1005;
// A damaged catalogue file. Codes 1010-1019 all show "Catalogue file damaged: <file>"; each
// names a different kind of damage so that the cause can be told from the code.
constexpr uint16_t DamageItemCount = 1010;      // page item count outside 0..46
constexpr uint16_t DamagePageReference = 1011;  // root or child page not inside the file
constexpr uint16_t DamageKeyLength = 1012;      // key length byte beyond the index's key length
constexpr uint16_t DamageTooDeep = 1013;        // descent deeper than the position path
constexpr uint16_t DamageFreeChain = 1014;      // free chain, or a record number outside the file
constexpr uint16_t DamageTreeShape = 1015;      // a page below the minimum fill where it cannot be
constexpr uint16_t FirstDamageCode = 1010;
constexpr uint16_t LastDamageCode = 1019;  // 1016-1019 are free for the store above

// Handle of one open record file. Zeroed at open.
struct DataFile {
  DosFile file;           // the open file; record size RecordLength
  int32_t FirstFree = 0;  // header fields, kept current in memory and written back
  int32_t FreeCount = 0;  //   only by CloseDataFile, FlushDataFile and a journal commit
  int32_t RootPage = 0;
  uint16_t RecordLength = 0;
  int32_t RecordCount = 0;  // file size in records at open, + records taken from the end
  std::string name;         // the DOS name the handle is bound to (for damage reports)
  // The header fields as the file holds them, so that a header is written only when one of
  // them changed.
  std::array<int32_t, 3> storedHeader{};
  bool storedHeaderKnown = false;
  int8_t journalSlot = -1;  // file number under the journal (store/journal.h); -1 = none
};

// The layer's state (AccessOk, WorkBuffer) is a part of the open catalogue's record
// (store/open_catalogue.h); IoStatus, the status of the calling thread's last checked file
// operation, is in data/run_state.h.

// Once at start-up: books the page cache and WorkBuffer (68,248 bytes) and clears the cache.
// Too little memory ends the program (1005).
void InitRecordLayer();

// Opens an existing file. A failed open returns with AccessOk false and the DOS code in
// IoStatus, nothing shown; every other failure is fatal.
void OpenDataFile(DataFile& file, const std::string& name, uint16_t recordLength);
// A file of the journal's read-only snapshot (store/journal.h): nothing is opened, the
// header comes from the snapshot's bytes. Failures as for OpenDataFile.
void OpenSnapshotDataFile(DataFile& file, const std::string& name, uint16_t recordLength,
                          int8_t journalSlot);
void CloseDataFile(DataFile& file);  // header written, file closed
void FlushDataFile(DataFile& file);  // header written, file made durable
// Record 0 written from the handle's fields, when they differ from what the file holds.
void WriteDataFileHeader(DataFile& file);
// Record 0 of the handle's fields into a buffer of RecordLength bytes (at least 14).
void EncodeDataFileHeader(const DataFile& file, uint8_t* record);

// Reads the header fields of a file just opened into its handle, and RecordCount from the
// file's size in records of expectedLength. A stored record length other than expectedLength
// ends the program with mismatchStatus. Only the header's fields are read, so a file of a
// shorter record length is reported as such and not as a short read. A file of the right
// record length that is shorter than one whole record is a short read (100).
void ReadDataFileHeader(DataFile& file, uint16_t expectedLength, uint16_t mismatchStatus);

// Record n into / from a buffer of at least RecordLength bytes. Fatal on any failure; reading
// at or beyond the end of the file is 100 ("Get Database Record Error").
void ReadRecord(DataFile& file, int32_t n, uint8_t* buffer);
void WriteRecord(DataFile& file, int32_t n, const uint8_t* buffer);
// Records first .. first + count - 1 into a buffer of count x RecordLength bytes, in one
// transfer. The one way in for the sequential scans of a whole file, so that whatever comes
// to stand between the records and the file is passed by them as by ReadRecord. Fatal like
// ReadRecord, also when the range runs past the end of the file. Never inside a change of
// the journal (JournalChangeOpen), whose records the file does not hold yet: debug builds
// check it.
void ReadRecords(DataFile& file, int32_t first, int32_t count, uint8_t* buffer);

int32_t NewRecord(DataFile& file);  // number for a new record, nothing written
int32_t AddRecord(DataFile& file, const uint8_t* buffer);  // NewRecord + WriteRecord
void FreeRecord(DataFile& file, int32_t n);                // onto the free chain
int32_t RecordCount(const DataFile& file);                 // header and freed records included
int32_t UsedRecordCount(const DataFile& file);             // data records only

// Raises the StoreError of IoStatus (data/fatal_errors.h) when it is not 0.
void CheckIoStatus();
// The StoreError of IoStatus, with the message of AccessErrorText; nothing is drawn.
[[noreturn]] void FatalAccessError();
// A damaged file: IoStatus := code (one of 1010-1019), the error names the file.
[[noreturn]] void FatalDamage(const DataFile& file, uint16_t code);
// The same for a file by its DOS path (one that is no DataFile: the journal).
[[noreturn]] void FatalDamage(const std::string& path, uint16_t code);

// The file part of a DOS path: "C:\DISKLORE.DX2" -> "DISKLORE.DX2".
std::string FilePart(const std::string& path);

// The message of the critical error report for a status code (at most 50 characters); a
// damaged file is named when file (its file part) is given.
std::string AccessErrorText(uint16_t code, const std::string& file = {});

}  // namespace disklore
