#include "store/journal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>

#include "common/byte_buffer.h"
#include "common/crc32c.h"
#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "store/btree_index.h"
#include "store/package_store.h"
#include "store/page_cache.h"

namespace disklore {

const std::array<const char*, JournalFileCount> JournalFileNames = {
    "DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2", "DISKLORE.DX3", "DISKLORE.DX4"};
const std::array<uint16_t, JournalFileCount> JournalRecordLengths = {
    PackageRecordSize, TextRecordSize, 1155, PageImageSize, PageImageSize, PageImageSize};
const char* const JournalName = "DISKLORE.JNL";

JournalFigures JournalStats;
JournalTuning JournalSettings;

namespace {

constexpr uint32_t HeaderMagic = 0x484A4C44;  // "DLJH"
constexpr uint32_t FrameMagic = 0x464A4C44;   // "DLJF"
constexpr std::size_t ImageHeadSize = 7;
// Space beyond the end of a growing catalogue file is made sure of in steps of this much.
constexpr int64_t FileGrowth = 64 << 10;
// Records read or written are kept in memory up to this many bytes, so that a change reads
// from the files only what no earlier change touched.
constexpr int64_t CacheLimit = 48 << 20;
constexpr int64_t CacheEntryOverhead = 64;
// A snapshot read while a checkpoint empties the journal is read again, at most this often.
constexpr int SnapshotAttempts = 20;
// The host file of a snapshot read on demand is read in blocks of this many bytes for reads
// smaller than one.
constexpr int64_t SnapshotBlockBytes = 16 << 10;
// A small read this close to the one before (either way) is taken as part of a walk through
// the file, and read through the blocks.
constexpr int64_t SnapshotNearBytes = 4096;

struct CatalogueFile {
  DataFile* file = nullptr;
  int64_t end = 0;       // bytes the file holds, committed changes included
  int64_t reserved = 0;  // space made sure of up to here
  Bytes snapshot;        // read-only open, read whole: the file, committed frames applied
  // Read-only open, read as asked: the host file, its size at the open, the size with the
  // committed frames, and their records (the newest of each) laid over the file's bytes.
  int hostHandle = -1;
  int64_t hostSize = 0;
  int64_t snapshotSize = 0;
  std::map<int32_t, Bytes> overlay;
  // The last blocks of the host file read for small reads, one slot per block number
  // modulo their count: a reader that goes record by record reads a block at a time.
  struct Block {
    int64_t number = -1;
    Bytes bytes;
  };
  std::array<Block, 256> blocks;
  int64_t lastStart = -1, lastEnd = -1;  // the last read
};

// What tells one committed state of a catalogue from the next: the journal's header (a
// checkpoint gives it a new salt) and its committed frames; without a journal (no program
// has the catalogue open) the files' own versions, which only a run that came and went in
// between can change.
struct CatalogueMark {
  bool journalFound = false;
  Bytes head;  // the journal's first 16 bytes (fewer while it is being made)
  int frames = 0;
  std::array<int64_t, JournalFileCount> sizes{}, changed{};
};

// The host path of each catalogue file and of the journal in a directory.
struct HostNames {
  std::array<std::string, JournalFileCount> files;
  std::string journal;
};

struct JournalState {
  bool attached = false;
  bool readOnly = false;
  bool journalReady = false;  // the journal file can take frames
  DosFile journal;
  std::string journalPath;  // DOS path
  uint32_t salt = 0;
  uint32_t nextSequence = 0;
  int64_t end = JournalHeaderSize;  // where the next frame goes
  int64_t allocated = 0;            // bytes the journal file holds
  int groupDepth = 0;
  std::array<CatalogueFile, JournalFileCount> files{};
  std::map<uint64_t, Bytes> pending;  // the change in progress, in file and record order
  std::unordered_map<uint64_t, Bytes> cache;
  int64_t cacheBytes = 0;
  bool onDemand = false;  // read-only open whose files are read as asked
  CatalogueMark mark;     // of the state an on-demand open shows
  HostNames names;        // of the files a read-only open reads
};
JournalState J;

uint64_t Key(int slot, int32_t n) { return uint64_t(uint32_t(slot)) << 32 | uint32_t(n); }

[[noreturn]] void Fail(uint16_t code) {
  IoStatus = code;
  FatalAccessError();
}
void Check(uint16_t code) {
  if (code != 0) Fail(code);
}

void WriteWhole(DosFile& f, int64_t position, const uint8_t* data, std::size_t n) {
  std::size_t written = 0;
  uint16_t code = DosWriteAt(f, position, data, n, written);
  if (code == 0 && written < n) code = StatusNoRecordWritten;
  Check(code);
}

void Remember(uint64_t key, const uint8_t* data, std::size_t n) {
  if (J.cacheBytes > CacheLimit) {
    J.cache.clear();
    J.cacheBytes = 0;
  }
  Bytes& slot = J.cache[key];
  if (slot.empty()) J.cacheBytes += int64_t(n) + CacheEntryOverhead;
  slot.assign(data, data + n);
}

Bytes HeaderImage(uint32_t salt, uint32_t firstSequence) {
  Bytes h(std::size_t(JournalHeaderSize), 0);
  PutU32(h.data(), 0, HeaderMagic);
  PutU32(h.data(), 4, salt);
  PutU32(h.data(), 8, firstSequence);
  PutU32(h.data(), 12, Crc32c(h.data(), 12));
  return h;
}

// A journal that no longer exists: whatever handle an ended run left is given up.
void ResetState() {
  if (J.journal.fd >= 0) DosClose(J.journal);
  for (CatalogueFile& f : J.files) {
    if (f.file) f.file->journalSlot = -1;
    if (f.hostHandle >= 0) Files().Close(f.hostHandle);
  }
  J = JournalState{};
}

bool ReadWholeHost(const std::string& path, Bytes& data, uint16_t& code) {
  int handle = -1;
  code = Files().Open(path, FileOpenMode::Read, handle);
  if (code != 0) return false;
  int64_t size = 0;
  code = Files().Size(handle, size);
  if (code == 0) {
    data.assign(std::size_t(size), 0);
    std::size_t got = 0;
    code = Files().ReadAt(handle, 0, data.data(), data.size(), got);
    data.resize(got);
  }
  Files().Close(handle);
  return code == 0;
}

// The catalogue file names of a host directory, found as the program finds them (without
// regard to case).
std::string FindHostName(const std::vector<std::string>& names, const std::string& wanted) {
  for (const std::string& n : names)
    if (n == wanted) return n;
  for (const std::string& n : names)
    if (UpperCase(n) == wanted) return n;
  return wanted;
}

bool FindCatalogueNames(const std::string& dir, HostNames& out) {
  std::vector<std::string> names;
  if (!HostDirectoryNames(dir, names)) return false;
  for (int i = 0; i < JournalFileCount; ++i)
    out.files[std::size_t(i)] = dir + "/" + FindHostName(names, JournalFileNames[std::size_t(i)]);
  out.journal = dir + "/" + FindHostName(names, JournalName);
  return true;
}

// The journal's part of a mark from its bytes (frames counted only when asked for).
void MarkJournal(CatalogueMark& mark, bool found, const Bytes& journal, bool countFrames,
                 std::vector<JournalImage>* images = nullptr) {
  mark.journalFound = found;
  mark.head.assign(journal.begin(),
                   journal.begin() + std::ptrdiff_t(std::min<std::size_t>(journal.size(), 16)));
  mark.frames = 0;
  if (!found || !countFrames) return;
  std::vector<JournalImage> own;
  mark.frames =
      ParseJournal(std::string_view(reinterpret_cast<const char*>(journal.data()), journal.size()),
                   images ? *images : own);
}

void MarkFiles(CatalogueMark& mark, const HostNames& names) {
  for (int i = 0; i < JournalFileCount; ++i) {
    int64_t size = -1, changed = -1;
    HostFileVersion(names.files[std::size_t(i)], size, changed);
    mark.sizes[std::size_t(i)] = size;
    mark.changed[std::size_t(i)] = changed;
  }
}

// Whether two marks name the same committed state; frames are compared only when asked for
// (a snapshot read whole takes the frames of its second mark).
bool SameState(const CatalogueMark& a, const CatalogueMark& b, bool sameFrames) {
  if (a.journalFound != b.journalFound) return false;
  if (!a.journalFound) return a.sizes == b.sizes && a.changed == b.changed;
  // (A journal shorter than its header is one being made: it holds no frames yet.)
  const bool bothNew = a.head.size() < 16 && b.head.size() < 16;
  if (!bothNew && a.head != b.head) return false;
  return !sameFrames || a.frames == b.frames;
}

void ApplyToSnapshot(const JournalImage& image) {
  Bytes& s = J.files[image.file].snapshot;
  std::size_t at = std::size_t(image.record) * image.bytes.size();
  if (s.size() < at + image.bytes.size()) s.resize(at + image.bytes.size(), 0);
  std::memcpy(s.data() + at, image.bytes.data(), image.bytes.size());
}

}  // namespace

// ---- the format ------------------------------------------------------------------------------

int ParseJournal(std::string_view journal, std::vector<JournalImage>& images) {
  const auto* p = reinterpret_cast<const uint8_t*>(journal.data());
  const std::size_t size = journal.size();
  if (size < std::size_t(JournalHeaderSize)) return 0;
  if (GetU32(p, 0) != HeaderMagic || GetU32(p, 12) != Crc32c(p, 12)) return 0;
  const uint32_t salt = GetU32(p, 4);
  uint32_t sequence = GetU32(p, 8);
  std::size_t pos = std::size_t(JournalHeaderSize);
  int frames = 0;
  std::vector<JournalImage> frame;
  while (size - pos >= std::size_t(JournalFrameHeadSize)) {
    const uint8_t* f = p + pos;
    if (GetU32(f, 0) != FrameMagic || GetU32(f, 4) != salt || GetU32(f, 8) != sequence) break;
    const std::size_t payload = GetU32(f, 12);
    if (payload > size - pos - std::size_t(JournalFrameHeadSize)) break;
    uint32_t crc = Crc32c(f, 16);
    crc = Crc32c(f + JournalFrameHeadSize, payload, crc);
    if (crc != GetU32(f, 16)) break;
    // A frame whose checksum holds but whose images do not fit the catalogue was not
    // written by the program: it ends the journal as a torn one does.
    frame.clear();
    const uint8_t* q = f + JournalFrameHeadSize;
    std::size_t left = payload;
    bool sound = true;
    while (left > 0 && sound) {
      if (left < ImageHeadSize) {
        sound = false;
        break;
      }
      JournalImage image;
      image.file = q[0];
      image.record = GetI32(q, 1);
      std::size_t length = GetU16(q, 5);
      if (image.file >= JournalFileCount || image.record < 0 ||
          length != JournalRecordLengths[image.file] || left - ImageHeadSize < length) {
        sound = false;
        break;
      }
      image.bytes.assign(q + ImageHeadSize, q + ImageHeadSize + length);
      frame.push_back(std::move(image));
      q += ImageHeadSize + length;
      left -= ImageHeadSize + length;
    }
    if (!sound) break;
    for (JournalImage& image : frame) images.push_back(std::move(image));
    pos += std::size_t(JournalFrameHeadSize) + payload;
    ++sequence;
    ++frames;
  }
  return frames;
}

// ---- the program's catalogue -----------------------------------------------------------------

namespace {

// Makes the journal file ready for frames: the one a recovery left (its space is used again)
// or a new one, with a header of a new salt, synced, and its first stretch of space. False
// when the disk is too full even for the header: the program still starts and reads, and
// every change fails with the disk-full error until there is space again.
bool StartJournalFile() {
  if (J.journal.fd >= 0) DosClose(J.journal);
  bool created = false;
  uint16_t code = DosOpen(J.journal, J.journalPath, DosAccess::ReadWrite);
  if (code == DosFileNotFound) {
    code = DosCreate(J.journal, J.journalPath);
    created = true;
  }
  if (code == DosDiskFull) return false;
  Check(code);
  int64_t size = 0;
  Check(DosFileSize(J.journal, size));
  // A salt of its own for every journal, so that a reader never takes the journal of a run
  // for that of the run before it, and far from the salt of the journal this file held, so
  // that no frame an earlier generation left behind the header can pass for a new one.
  uint8_t old[16] = {};
  std::size_t oldGot = 0;
  bool hadHeader = !created && DosReadAt(J.journal, 0, old, sizeof old, oldGot) == 0 &&
                   oldGot == sizeof old && GetU32(old, 0) == HeaderMagic;
  std::random_device random;
  do J.salt = random();
  while (hadHeader && J.salt - GetU32(old, 4) + (1u << 20) < (2u << 20));
  J.nextSequence = 1;
  Bytes header = HeaderImage(J.salt, J.nextSequence);
  std::size_t written = 0;
  code = DosWriteAt(J.journal, 0, header.data(), header.size(), written);
  if (code == 0 && written < header.size()) code = DosDiskFull;
  if (code == DosDiskFull) {
    DosClose(J.journal);
    return false;
  }
  Check(code);
  J.allocated = std::max(size, JournalHeaderSize);
  J.end = JournalHeaderSize;
  // The first stretch of space is written at once, so that frames overwrite bytes the file
  // already holds (their sync then carries no change of size). A disk too full for it leaves
  // the journal without: the first change that needs it fails cleanly.
  if (J.allocated < JournalSettings.growthBytes) {
    Bytes zeros(std::size_t(JournalSettings.growthBytes - J.allocated), 0);
    code = DosWriteAt(J.journal, J.allocated, zeros.data(), zeros.size(), written);
    if (code == 0 && written == zeros.size())
      J.allocated = JournalSettings.growthBytes;
    else if (code != DosDiskFull && code != 0)
      Check(code);
    else
      Check(DosFileSize(J.journal, J.allocated));
  }
  Check(DosCommit(J.journal));
  if (created) Check(DosSyncDirectoryOf(J.journalPath));
  return true;
}

}  // namespace

int RecoverJournal(const std::string& journalPath,
                   const std::array<std::string, JournalFileCount>& filePaths) {
  ResetState();
  JournalStats = JournalFigures{};
  DosFile journal;
  uint16_t code = DosOpen(journal, journalPath, DosAccess::Read);
  if (code == DosFileNotFound) return 0;
  Check(code);
  int64_t size = 0;
  code = DosFileSize(journal, size);
  std::string data(std::size_t(std::max<int64_t>(size, 0)), '\0');
  std::size_t got = 0;
  if (code == 0) code = DosReadAt(journal, 0, data.data(), data.size(), got);
  DosClose(journal);
  Check(code);
  data.resize(got);

  std::vector<JournalImage> images;
  int frames = ParseJournal(data, images);
  if (frames > 0) {
    std::array<DosFile, JournalFileCount> files{};
    for (int i = 0; i < JournalFileCount; ++i)
      if (!filePaths[std::size_t(i)].empty())
        Check(DosOpen(files[std::size_t(i)], filePaths[std::size_t(i)], DosAccess::ReadWrite));
    for (const JournalImage& image : images)
      if (files[image.file].fd >= 0)
        WriteWhole(files[image.file], int64_t(image.record) * int64_t(image.bytes.size()),
                   image.bytes.data(), image.bytes.size());
    for (DosFile& f : files)
      if (f.fd >= 0) Check(DosCommit(f));
    for (DosFile& f : files)
      if (f.fd >= 0) DosClose(f);
  }
  // Every committed change is in the files and durable. The file stays: AttachJournal gives
  // it a header of a new salt, which empties it, and uses its space again.
  JournalStats.replayedFrames = frames;
  return frames;
}

void AttachJournal(const std::array<DataFile*, JournalFileCount>& files,
                   const std::string& journalPath) {
  ResetState();
  for (int i = 0; i < JournalFileCount; ++i) {
    CatalogueFile& f = J.files[std::size_t(i)];
    f.file = files[std::size_t(i)];
    int64_t size = 0;
    Check(DosFileSize(f.file->file, size));
    f.end = f.reserved = size;
  }
  J.journalPath = journalPath;
  for (int i = 0; i < JournalFileCount; ++i) files[std::size_t(i)]->journalSlot = int8_t(i);
  J.attached = true;
  J.journalReady = StartJournalFile();
}

bool JournalAttached() { return J.attached && !J.readOnly; }

void BeginChangeGroup() { ++J.groupDepth; }

void EndChangeGroup() {
  if (J.groupDepth > 0) --J.groupDepth;
  if (J.groupDepth == 0) CommitChange();
}

void CommitChange() {
  if (!J.attached || J.readOnly || J.groupDepth > 0) return;
  for (CatalogueFile& f : J.files) WriteDataFileHeader(*f.file);
  if (J.pending.empty()) return;
  if (!J.journalReady) J.journalReady = StartJournalFile();
  if (!J.journalReady) Fail(DosDiskFull);

  // The frame.
  std::size_t payload = 0;
  for (const auto& [key, bytes] : J.pending) payload += ImageHeadSize + bytes.size();
  Bytes frame(std::size_t(JournalFrameHeadSize) + payload);
  uint8_t* q = frame.data() + JournalFrameHeadSize;
  std::array<int64_t, JournalFileCount> needed{};
  for (const auto& [key, bytes] : J.pending) {
    int slot = int(key >> 32);
    int32_t n = int32_t(uint32_t(key));
    q[0] = uint8_t(slot);
    PutI32(q, 1, n);
    PutU16(q, 5, uint16_t(bytes.size()));
    std::memcpy(q + ImageHeadSize, bytes.data(), bytes.size());
    q += ImageHeadSize + bytes.size();
    needed[std::size_t(slot)] =
        std::max(needed[std::size_t(slot)], int64_t(n + 1) * int64_t(bytes.size()));
  }
  PutU32(frame.data(), 0, FrameMagic);
  PutU32(frame.data(), 4, J.salt);
  PutU32(frame.data(), 8, J.nextSequence);
  PutU32(frame.data(), 12, uint32_t(payload));
  uint32_t crc = Crc32c(frame.data(), 16);
  PutU32(frame.data(), 16, Crc32c(frame.data() + JournalFrameHeadSize, payload, crc));

  // Space for all of it before anything is written: a full disk ends the change here, with
  // every catalogue file as it was.
  const int64_t frameEnd = J.end + int64_t(frame.size());
  if (J.allocated < frameEnd) {
    const int64_t step = std::max<int64_t>(JournalSettings.growthBytes, 512);
    const int64_t grow = (frameEnd - J.allocated + step - 1) / step * step;
    Bytes zeros(std::size_t(grow), 0);
    WriteWhole(J.journal, J.allocated, zeros.data(), zeros.size());
    J.allocated += grow;
  }
  for (int i = 0; i < JournalFileCount; ++i) {
    CatalogueFile& f = J.files[std::size_t(i)];
    if (needed[std::size_t(i)] <= f.reserved) continue;
    int64_t upTo = needed[std::size_t(i)] + FileGrowth;
    Check(DosReserve(f.file->file, f.reserved, upTo - f.reserved));
    f.reserved = upTo;
  }

  // Durable in the journal, then into the files, which need no sync of their own.
  WriteWhole(J.journal, J.end, frame.data(), frame.size());
  Check(DosCommit(J.journal));
  J.end = frameEnd;
  ++J.nextSequence;
  ++JournalStats.frames;
  JournalStats.frameBytes += int64_t(frame.size());
  for (auto& [key, bytes] : J.pending) {
    CatalogueFile& f = J.files[std::size_t(key >> 32)];
    int64_t at = int64_t(uint32_t(key)) * int64_t(bytes.size());
    WriteWhole(f.file->file, at, bytes.data(), bytes.size());
    f.end = std::max(f.end, at + int64_t(bytes.size()));
    Remember(key, bytes.data(), bytes.size());
  }
  J.pending.clear();
  if (J.end >= JournalSettings.checkpointBytes) CheckpointJournal();
}

void CheckpointJournal() {
  if (!J.attached || J.readOnly) return;
  if (J.groupDepth == 0) CommitChange();
  if (!J.journalReady || J.end == JournalHeaderSize) return;  // nothing since the last one
  for (CatalogueFile& f : J.files) Check(DosCommit(f.file->file));
  // A new salt empties the journal: the frames behind the header are of another generation.
  Bytes header = HeaderImage(J.salt + 1, J.nextSequence);
  WriteWhole(J.journal, 0, header.data(), header.size());
  Check(DosCommit(J.journal));
  ++J.salt;
  J.end = JournalHeaderSize;
  ++JournalStats.checkpoints;
}

void DetachJournal() {
  if (!J.attached || J.readOnly) return;
  J.groupDepth = 0;
  CommitChange();
  for (CatalogueFile& f : J.files) Check(DosCommit(f.file->file));
  if (J.journal.fd >= 0) Check(DosClose(J.journal));
  uint16_t code = DosDelete(J.journalPath);
  if (code != DosFileNotFound) Check(code);
  DosSyncDirectoryOf(J.journalPath);
  if (J.end > JournalHeaderSize) ++JournalStats.checkpoints;
  // Space made sure of beyond the end goes back to the disk.
  for (CatalogueFile& f : J.files)
    if (f.reserved > f.end) DosTruncate(f.file->file, f.end);
  ResetState();
}

// ---- the record layer ------------------------------------------------------------------------

void JournalReadRecord(DataFile& file, int32_t n, uint8_t* buffer) {
  const std::size_t length = file.RecordLength;
  if (J.readOnly) {
    if (JournalSnapshotRead(file, int64_t(n) * int64_t(length), buffer, length) < length) {
      IoStatus = StatusNoRecordRead;
      CheckIoStatus();
    }
    return;
  }
  const uint64_t key = Key(file.journalSlot, n);
  if (auto it = J.pending.find(key); it != J.pending.end()) {
    std::memcpy(buffer, it->second.data(), length);
    return;
  }
  if (auto it = J.cache.find(key); it != J.cache.end()) {
    std::memcpy(buffer, it->second.data(), length);
    return;
  }
  std::size_t got = 0;
  IoStatus = DosReadAt(file.file, int64_t(n) * int64_t(length), buffer, length, got);
  if (IoStatus == 0 && got < length) IoStatus = StatusNoRecordRead;
  CheckIoStatus();
  Remember(key, buffer, length);
}

void JournalWriteRecord(DataFile& file, int32_t n, const uint8_t* buffer) {
  if (J.readOnly) Fail(DosAccessDenied);
  J.pending[Key(file.journalSlot, n)].assign(buffer, buffer + file.RecordLength);
}

namespace {

// n bytes of the host file of an on-demand snapshot from a position, all below its size at
// the open: a large read as it stands, a small one next to the one before (a reader that goes
// record by record, or along a chain) or of a block read before through the blocks, any
// other small read as it stands.
bool ReadHostBytes(CatalogueFile& f, int64_t position, uint8_t* buffer, std::size_t n) {
  std::size_t got = 0;
  const int64_t number = position / SnapshotBlockBytes;
  const bool near = f.lastEnd >= 0 && position <= f.lastEnd + SnapshotNearBytes &&
                    position + int64_t(n) >= f.lastStart - SnapshotNearBytes;
  const bool cached = f.blocks[std::size_t(number) % f.blocks.size()].number == number;
  f.lastStart = position;
  f.lastEnd = position + int64_t(n);
  if (int64_t(n) >= SnapshotBlockBytes || (!near && !cached))
    return Files().ReadAt(f.hostHandle, position, buffer, n, got) == 0 && got == n;
  while (n > 0) {
    const int64_t number = position / SnapshotBlockBytes;
    const int64_t start = number * SnapshotBlockBytes;
    CatalogueFile::Block& block = f.blocks[std::size_t(number) % f.blocks.size()];
    if (block.number != number) {
      block.number = -1;
      block.bytes.resize(std::size_t(std::min(SnapshotBlockBytes, f.hostSize - start)));
      if (Files().ReadAt(f.hostHandle, start, block.bytes.data(), block.bytes.size(), got) != 0 ||
          got != block.bytes.size())
        return false;
      block.number = number;
    }
    const std::size_t offset = std::size_t(position - start);
    const std::size_t take = std::min(n, block.bytes.size() - offset);
    std::memcpy(buffer, block.bytes.data() + offset, take);
    buffer += take;
    position += int64_t(take);
    n -= take;
  }
  return true;
}

}  // namespace

int64_t JournalSnapshotSize(const DataFile& file) {
  const CatalogueFile& f = J.files[std::size_t(file.journalSlot)];
  return J.onDemand ? f.snapshotSize : int64_t(f.snapshot.size());
}

std::size_t JournalSnapshotRead(const DataFile& file, int64_t position, uint8_t* buffer,
                                std::size_t n) {
  const CatalogueFile& f = J.files[std::size_t(file.journalSlot)];
  if (!J.onDemand) {
    const Bytes& s = f.snapshot;
    if (position < 0 || std::size_t(position) >= s.size()) return 0;
    std::size_t got = std::min(n, s.size() - std::size_t(position));
    std::memcpy(buffer, s.data() + position, got);
    return got;
  }
  if (position < 0 || position >= f.snapshotSize || n == 0) return 0;
  const std::size_t got = std::size_t(std::min<int64_t>(int64_t(n), f.snapshotSize - position));
  // The file's bytes as far as it reached at the open (a short read there is an error, as
  // with any read of the file), then the committed records laid over them.
  const std::size_t fromHost =
      position < f.hostSize ? std::size_t(std::min<int64_t>(int64_t(got), f.hostSize - position))
                            : 0;
  if (fromHost > 0 &&
      !ReadHostBytes(J.files[std::size_t(file.journalSlot)], position, buffer, fromHost))
    return 0;
  std::memset(buffer + fromHost, 0, got - fromHost);
  const int64_t length = JournalRecordLengths[std::size_t(file.journalSlot)];
  const int64_t end = position + int64_t(got);
  for (auto it = f.overlay.lower_bound(int32_t(position / length));
       it != f.overlay.end() && int64_t(it->first) * length < end; ++it) {
    const int64_t start = int64_t(it->first) * length;
    const int64_t from = std::max(start, position), to = std::min(start + length, end);
    std::memcpy(buffer + (from - position), it->second.data() + (from - start),
                std::size_t(to - from));
  }
  return got;
}

// ---- reading a catalogue that may be in use --------------------------------------------------

namespace {
bool LoadOnDemand(const std::string& dir, CatalogueSnapshot& snapshot, std::string& message);
}  // namespace

bool LoadCatalogueSnapshot(const std::string& hostDir, CatalogueSnapshot& snapshot,
                           std::string& message, SnapshotReads reads) {
  if (reads == SnapshotReads::OnDemand)
    return LoadOnDemand(hostDir.empty() ? "." : hostDir, snapshot, message);
  ResetState();
  snapshot = CatalogueSnapshot{};
  const std::string dir = hostDir.empty() ? "." : hostDir;
  HostNames names;
  if (!FindCatalogueNames(dir, names)) {
    message = dir + ": cannot be read";
    return false;
  }

  // The files are read between two reads of the journal's header. A change reaches the files
  // only after its frame is in the journal, so the second read's frames cover every write
  // the files were read in the middle of, unless a checkpoint emptied the journal meanwhile:
  // then the header differs and all is read again. Without a journal, the files' versions
  // tell whether a run came and went while they were read.
  std::vector<JournalImage> images;
  bool consistent = false;
  for (int attempt = 0; attempt < SnapshotAttempts && !consistent; ++attempt) {
    uint16_t code = 0;
    Bytes before, after;
    CatalogueMark first, second;
    bool hadBefore = ReadWholeHost(names.journal, before, code);
    if (!hadBefore && code != DosFileNotFound) {
      message = names.journal + ": " + AccessErrorText(code);
      ResetState();
      return false;
    }
    MarkJournal(first, hadBefore, before, false);
    MarkFiles(first, names);
    for (int i = 0; i < JournalFileCount; ++i) {
      Bytes& bytes = J.files[std::size_t(i)].snapshot;
      snapshot.codes[std::size_t(i)] = 0;
      if (!ReadWholeHost(names.files[std::size_t(i)], bytes, code)) {
        snapshot.codes[std::size_t(i)] = code;
        bytes.clear();
      }
    }
    bool hadAfter = ReadWholeHost(names.journal, after, code);
    images.clear();
    MarkJournal(second, hadAfter, after, true, &images);
    MarkFiles(second, names);
    if (!SameState(first, second, false)) continue;
    snapshot.frames = second.frames;
    snapshot.journalFound = hadAfter;
    consistent = true;
  }
  if (!consistent) {
    message = names.journal + ": changes all the time; try again";
    ResetState();
    return false;
  }
  // Images of a file that could not be read are left out: its reader reports it missing.
  for (const JournalImage& image : images)
    if (snapshot.codes[image.file] == 0) ApplyToSnapshot(image);
  J.attached = true;
  J.readOnly = true;
  J.names = names;
  return true;
}

namespace {

// The snapshot of an on-demand open: the journal read once, its committed records kept per
// file, the files opened and read only as the store asks for their bytes. What the files
// show at a read is the committed state of the journal read here unless a change or a
// checkpoint came after it; CatalogueSnapshotHeld tells.
bool LoadOnDemand(const std::string& dir, CatalogueSnapshot& snapshot, std::string& message) {
  ResetState();
  snapshot = CatalogueSnapshot{};
  HostNames names;
  if (!FindCatalogueNames(dir, names)) {
    message = dir + ": cannot be read";
    return false;
  }
  uint16_t code = 0;
  Bytes journal;
  const bool found = ReadWholeHost(names.journal, journal, code);
  if (!found && code != DosFileNotFound) {
    message = names.journal + ": " + AccessErrorText(code);
    return false;
  }
  std::vector<JournalImage> images;
  MarkJournal(J.mark, found, journal, true, &images);
  MarkFiles(J.mark, names);
  snapshot.journalFound = found;
  snapshot.frames = J.mark.frames;
  for (int i = 0; i < JournalFileCount; ++i) {
    CatalogueFile& f = J.files[std::size_t(i)];
    code = Files().Open(names.files[std::size_t(i)], FileOpenMode::Read, f.hostHandle);
    if (code == 0) code = Files().Size(f.hostHandle, f.hostSize);
    if (code != 0) {
      snapshot.codes[std::size_t(i)] = code;
      if (f.hostHandle >= 0) Files().Close(f.hostHandle);
      f.hostHandle = -1;
      continue;
    }
    f.snapshotSize = f.hostSize;
  }
  for (JournalImage& image : images) {
    CatalogueFile& f = J.files[image.file];
    if (f.hostHandle < 0) continue;
    f.snapshotSize =
        std::max(f.snapshotSize, int64_t(image.record + 1) * int64_t(image.bytes.size()));
    f.overlay[image.record] = std::move(image.bytes);
  }
  J.attached = true;
  J.readOnly = true;
  J.onDemand = true;
  J.names = names;
  return true;
}

}  // namespace

bool CatalogueSnapshotHeld() {
  if (!J.readOnly) return false;
  if (!J.onDemand) return true;
  uint16_t code = 0;
  Bytes journal;
  const bool found = ReadWholeHost(J.names.journal, journal, code);
  if (!found && code != DosFileNotFound) return false;
  CatalogueMark now;
  MarkJournal(now, found, journal, true);
  MarkFiles(now, J.names);
  return SameState(J.mark, now, true);
}

void DropCatalogueSnapshot() {
  if (J.readOnly) ResetState();
}

bool OpenCatalogueReadOnly(const std::string& hostDir, std::string& message, SnapshotReads reads) {
  CatalogueSnapshot snapshot;
  if (!LoadCatalogueSnapshot(hostDir, snapshot, message, reads)) return false;
  const HostNames names = J.names;  // (a failed open below resets J)
  for (int i = 0; i < JournalFileCount; ++i) {
    if (uint16_t code = snapshot.codes[std::size_t(i)]; code != 0) {
      message = names.files[std::size_t(i)] + ": " + AccessErrorText(code);
      ResetState();
      return false;
    }
  }

  std::array<DataFile*, 2> records = {&PackageFile, &TextFile};
  for (int i = 0; i < 2; ++i) {
    OpenSnapshotDataFile(*records[std::size_t(i)], names.files[std::size_t(i)],
                         JournalRecordLengths[std::size_t(i)], int8_t(i));
    J.files[std::size_t(i)].file = records[std::size_t(i)];
  }
  std::array<IndexFile*, 4> indexes = {&CategoryIndex, &PackageIndex, &FileIndex, &LabelIndex};
  for (int i = 0; i < 4; ++i) {
    int slot = i + 2;
    OpenSnapshotIndexFile(*indexes[std::size_t(i)], names.files[std::size_t(slot)],
                          i == 0 ? CategoryKeyLength : ListKeyLength, i != 0, int8_t(slot));
    J.files[std::size_t(slot)].file = &indexes[std::size_t(i)]->data;
  }
  return true;
}

void CloseCatalogueReadOnly() {
  if (!J.readOnly) return;
  for (IndexFile* index : {&CategoryIndex, &PackageIndex, &FileIndex, &LabelIndex}) {
    ForgetFileSlots(*index);
    index->self = nullptr;
  }
  ResetState();
}

bool CatalogueReadOnly() { return J.attached && J.readOnly; }

}  // namespace disklore
