// DISKLORE.JNL, the redo journal beside the catalogue. Every change of the catalogue (all
// the store writes between two flush points) goes to the journal first, as one frame of the
// after-images of the records, pages and headers it writes, made durable with one sync. Only
// then are the six catalogue files written, without syncs of their own; they are synced
// together at a checkpoint, which then empties the journal. After a crash the committed
// frames are written again at start-up, so the files hold every change whole or not at all.
//
// Format (all integers little-endian):
//   Header, bytes 0-511 (one sector, always written whole):
//     0-3   "DLJH"
//     4-7   salt (uint32): the generation. A checkpoint writes a new one, which empties the
//           journal: frames of another salt are not part of it.
//     8-11  sequence number of the generation's first frame (uint32)
//     12-15 CRC-32C of bytes 0-11
//     16-511 zero
//   Frames from byte 512 on, one behind the other:
//     0-3   "DLJF"
//     4-7   salt (the header's)
//     8-11  sequence number: the header's first, one more for each frame
//     12-15 payload length P (uint32)
//     16-19 CRC-32C of bytes 0-15 and the P payload bytes
//     20... payload: after-images, each
//             0    file number (0 DB1, 1 DB2, 2 DX1, 3 DX2, 4 DX3, 5 DX4; 6 the side file,
//                  record 0 only, JournalSideLength bytes: its whole contents)
//             1-4  record number (int32; 0 is the file's header record)
//             5-6  record length L (uint16): that of the file
//             7... the L bytes the record is to hold
// A frame is committed when it is whole and its checksum holds. Replay applies the committed
// frames in order up to the first that is not (torn, failing its checksum, of another salt or
// out of sequence): that tail, and whatever lies behind it (zero bytes of space made sure of,
// frames of an earlier generation), is not part of the journal. A crash can tear only the
// last frame, so a frame that is not whole with a later frame of this salt and sequence
// behind it is damage, as is a committed frame whose images do not fit the catalogue: a file
// number or length of none of the six, or a record beyond the file's records and those the
// frames before it added (the writer adds at most the records a change writes, at the end).
// A damaged journal is applied not at all.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_buffer.h"
#include "store/catalogue_files.h"
#include "store/record_file.h"

namespace disklore {

// A frame numbers the catalogue files as CatalogueFiles lists them.
constexpr int JournalFileCount = CatalogueFileCount;
inline constexpr char JournalName[] = "DISKLORE.JNL";

constexpr int64_t JournalHeaderSize = 512;
constexpr int64_t JournalFrameHeadSize = 20;
// When the journal holds this many bytes a checkpoint follows the change (8 MiB, about 800
// adds), and the steps in which the journal grows ahead of the frames that fill them (at most
// an eighth of the drive's free space; a drive getting full gets checkpoints instead). Tests
// and benchmarks set others.
struct JournalTuning {
  int64_t checkpointBytes = 8 << 20;
  int64_t growthBytes = 256 << 10;
  // The journal's space written as zeros (true), or taken without writing where the file
  // system can (fallocate). Zeros are the default: a frame written over space that was taken
  // but never written makes each sync also carry the conversion of that space (ext4 measured
  // about 1.7 times slower per change), while zeros cost only their one write per step.
  bool zeroFill = true;
  // Records read or written are kept in memory up to this many bytes (then the cache starts
  // empty again), so that a change reads from the files only what no earlier change touched.
  // A tool that adds to the catalogue and rarely reads back what it wrote keeps less.
  int64_t cacheBytes = 48 << 20;
};

// The side file: a small file beside the catalogue (the Tag List) whose whole contents ride
// with the changes, so that after a crash it matches the catalogue's state.
constexpr uint8_t JournalSideFile = 6;
constexpr uint16_t JournalSideLength = 1100;

struct JournalImage {
  uint8_t file = 0;  // file number
  int32_t record = 0;
  std::vector<uint8_t> bytes;
};

// A damaged journal (any code of the store's 1010-1019: "Catalogue file damaged").
constexpr uint16_t DamageJournal = 1019;

// The catalogue files' sizes in bytes, by file number; -1 for one whose size is not known
// (its images are not bounded).
using JournalFileSizes = std::array<int64_t, JournalFileCount>;
struct JournalReading {
  int frames = 0;      // committed frames (none when damaged)
  std::string damage;  // empty, or what is wrong ("frame 3 ..."), for a report
};
// The committed frames of a journal's bytes beside files of these sizes, in order (their
// images appended to `images`; nothing appended when it is damaged). Never reads outside
// `journal`, and what it appends is never more than the journal's bytes. A journal with a
// damaged header has no frames.
JournalReading ReadJournal(std::string_view journal, const JournalFileSizes& sizes,
                           std::vector<JournalImage>& images);
// The same with no size known: the number of committed frames (0 when damaged).
int ParseJournal(std::string_view journal, std::vector<JournalImage>& images);

// Figures of the journal since the catalogue was opened, for the DEBUG trace and the
// benchmarks.
struct JournalFigures {
  int64_t frames = 0;
  int64_t frameBytes = 0;
  int64_t checkpoints = 0;
  int64_t replayedFrames = 0;  // at the last start-up
};

// ---- the program's catalogue --------------------------------------------------------------
// Start-up, before any catalogue file is opened: a journal left by a run that did not close
// the catalogue has its committed frames written into the files and the files are synced (a
// checkpoint); the file stays for AttachJournal, which empties it and uses its space again.
// Returns the number of frames replayed. Failures are fatal; a damaged journal is reported as
// the damaged file DISKLORE.JNL (DamageJournal) with nothing written.
// Paths are DOS paths: the journal's, and the six files' in file-number order; an empty path
// leaves that file's images out (an index the caller makes anew). The side file's newest
// image, when a frame holds one, is written to sidePath (made when missing; none when empty).
int RecoverJournal(const std::string& journalPath,
                   const std::array<std::string, JournalFileCount>& filePaths,
                   const std::string& sidePath = "");
// After the six files are open (in file-number order): a new, empty journal, durable with its
// name, and the files put under it.
void AttachJournal(const std::array<DataFile*, JournalFileCount>& files,
                   const std::string& journalPath);
bool JournalAttached();
// The side file of the attached journal (a DOS path) and what it is to hold: `image` is asked
// at every commit for the bytes as they are to be after the change (JournalSideLength of
// them). When they differ from those the journal last took, the frame carries them and the
// file is written in place once the frame is durable; a checkpoint and the close sync it
// before the journal lets go of them. `current` is what the file holds now.
void AttachJournalSideFile(const std::string& path, Bytes (*image)(), const Bytes& current);
// The end of a change (the store's flush point): what was written since the last one,
// the headers that changed included, goes to the journal as one frame, synced, then to the
// files. Nothing written: nothing done. Inside a change group it waits for the group's end.
// Space for everything is made sure of before any file is touched (JournalMakeRoom does it
// before the change starts); a failure here is the fatal access error, with the catalogue
// files as they were before the change.
void CommitChange();
// The space a change is to need, made sure of before it starts: room in the journal for a
// frame of frameBytes of images (on top of those of a change group in progress) and for each
// catalogue file to grow by growth[file] bytes. The journal grows, or is emptied by a
// checkpoint and used again, as the drive's free space allows. False on a full disk: nothing
// of the catalogue has changed, and the change is not to be made. True when no journal is
// attached.
bool JournalMakeRoom(int64_t frameBytes, const std::array<int64_t, JournalFileCount>& growth);
// Changes made between these two are one change (an Alter: remove and add again). Nested
// groups count; the outermost end commits.
void BeginChangeGroup();
void EndChangeGroup();
// A change is in progress: something written and not yet committed, or a group open. Block
// reads (ReadRecords) never run then, and a stop request waits for its end.
bool JournalChangeOpen();
// The six files synced, then the journal emptied. Cached records stay cached.
void CheckpointJournal();
// Close of the catalogue: the last change committed, a checkpoint, the journal removed; the
// files are plain files again. Never inside a change group (debug builds check it).
void DetachJournal();

// ---- reading a catalogue that may be in use --------------------------------------------------
// Opens the catalogue of hostDir for reading only: the six files and the journal's committed
// frames are read into memory (applied there, never written back), no lock is taken and no
// file is ever written; the store's walks, seeks and reads then work on that snapshot (a
// write ends the program with 5, "File access denied"). The snapshot is consistent even while
// a program changes the catalogue: it is read again when a checkpoint (or, while there is no
// journal, a whole run that came and went) fell in between. False
// with a message naming the file and the cause when a file cannot be read or the journal is
// damaged; a damaged header is the fatal access error, as for OpenDatabase.
//
// SnapshotReads::OnDemand reads the journal alone at the open and the files only as the store
// asks for their bytes, so a reader that needs a part of a large catalogue pays for that
// part. Such a snapshot shows one committed state only while no change is committed and no
// checkpoint comes: after its reads the reader asks CatalogueSnapshotHeld, and reads again
// (or reads whole) when it says no; what it met in between, damage included, may be a mix.
enum class SnapshotReads { Whole, OnDemand };
bool OpenCatalogueReadOnly(const std::string& hostDir, std::string& message,
                           SnapshotReads reads = SnapshotReads::Whole);
void CloseCatalogueReadOnly();
bool CatalogueReadOnly();
// The catalogue the calling thread's record has open for reading, opened once more the same
// way (its directory, read whole or on demand) into another record (store/open_catalogue.h),
// for a second reader of its own. Made on the calling thread; the record is then bound where
// it is read, and closed (CloseCatalogueReadOnly) with it bound. As OpenCatalogueReadOnly,
// also false when the calling thread has no catalogue open for reading. The two show one
// committed state when no change or checkpoint came between the first open and the first
// record's CatalogueSnapshotHeld, which its reader asks after both are done.
struct OpenCatalogue;
bool OpenCatalogueReadOnlyAgain(OpenCatalogue& into, std::string& message);
// Whether every read of the open snapshot so far saw the state of its open (the journal and,
// when there is none, the files' versions are looked at again). Always so for one read whole.
bool CatalogueSnapshotHeld();

// The snapshot alone, for a reader that opens the six files one by one and reports on each
// (disklore-check): read as OpenCatalogueReadOnly reads it (on demand unless asked
// otherwise), but a file that cannot be read only gets its code (and no bytes), and no
// store handle is opened; a damaged journal is told in journalDamage, the files then read as
// they stand. The reader binds its own
// DataFiles to it with journalSlot = the file number (OpenSnapshotDataFile); their reads
// and ReadDataFileHeader then see the snapshot. False with a message when there is none to
// be had: the directory or the journal cannot be read, or it changes all the time.
struct CatalogueSnapshot {
  std::array<uint16_t, JournalFileCount> codes{};  // 0, or why the file could not be read
  bool journalFound = false;
  int frames = 0;             // committed frames applied
  std::string journalDamage;  // the journal is damaged (ReadJournal): none applied
};
bool LoadCatalogueSnapshot(const std::string& hostDir, CatalogueSnapshot& snapshot,
                           std::string& message, SnapshotReads reads = SnapshotReads::OnDemand);
void DropCatalogueSnapshot();

// ---- for the record layer --------------------------------------------------------------------
// Record n of a file under the journal: this change's own write, else the cached record,
// else the file's. Fatal on failure, as ReadRecord.
void JournalReadRecord(DataFile& file, int32_t n, uint8_t* buffer);
// Into the change in progress; reaches the file at the change's commit.
void JournalWriteRecord(DataFile& file, int32_t n, const uint8_t* buffer);
// Bytes of a file of the read-only snapshot: its size, and n bytes from a position (returns
// how many there were).
int64_t JournalSnapshotSize(const DataFile& file);
std::size_t JournalSnapshotRead(const DataFile& file, int64_t position, uint8_t* buffer,
                                std::size_t n);

}  // namespace disklore
