#include "store/journal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>

#include "common/byte_buffer.h"
#include "common/crc32c.h"
#include "common/fixed_text.h"
#include "data/fatal_errors.h"
#include "data/path_helpers.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "store/btree_index.h"
#include "store/open_catalogue.h"
#include "store/package_store.h"
#include "store/page_cache.h"

namespace disklore {

namespace {

constexpr uint32_t HeaderMagic = 0x484A4C44;  // "DLJH"
constexpr uint32_t FrameMagic = 0x464A4C44;   // "DLJF"
constexpr std::size_t ImageHeadSize = 7;
// Space beyond the end of a growing catalogue file is made sure of in steps of this much.
constexpr int64_t FileGrowth = 64 << 10;
constexpr std::size_t CacheChunkBytes = 1 << 20;
// A snapshot read while a checkpoint empties the journal is read again, at most this often.
constexpr int SnapshotAttempts = 20;
// The host file of a snapshot read on demand is read in blocks of this many bytes for reads
// smaller than one.
constexpr int64_t SnapshotBlockBytes = 4 << 10;
// A file of records no longer than this (the text pieces) is always read through the blocks:
// the pieces of one text lie together, so the first read of a text brings the rest with it.
constexpr int64_t SnapshotSmallRecord = 64;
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
  int64_t lastEndBefore = -1;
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

}  // namespace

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
  int64_t pendingBytes = 0;           // its images' bytes in a frame, heads included
  // Records read or written before, per file: where[n] is 1 + the record's place in bytes,
  // 0 for one the cache does not hold, which a read then takes from the file at once.
  struct RecordCache {
    std::vector<uint32_t> where;
    std::vector<Bytes> chunks;  // of CacheChunkBytes each: the records stay where they are
    std::size_t held = 0;       // records held
    uint8_t* At(uint32_t place, std::size_t n) {
      const std::size_t perChunk = std::max<std::size_t>(1, CacheChunkBytes / n);
      return chunks[place / perChunk].data() + (place % perChunk) * n;
    }
  };
  std::array<RecordCache, JournalFileCount> cache;
  int64_t cacheBytes = 0;
  bool onDemand = false;     // read-only open whose files are read as asked
  CatalogueMark mark;        // of the state an on-demand open shows
  HostNames names;           // of the files a read-only open reads
  JournalFileSizes sizes{};  // of the files an on-demand open found
  // The side file: its DOS path, where its bytes come from, the bytes the journal last took
  // (or the file held at the attach), and whether they were written since its last sync.
  std::string sidePath;
  Bytes (*sideImage)() = nullptr;
  Bytes sideTaken;
  bool sideUnsynced = false;
  // What a read-only open was asked for, for OpenCatalogueReadOnlyAgain.
  std::string readOnlyDir;
  SnapshotReads readOnlyReads = SnapshotReads::Whole;
};

JournalState* NewJournalState() { return new JournalState; }
void JournalStateDeleter::operator()(JournalState* state) const {
  // The journal file closes with its handle; the files of a read-only open are let go here.
  for (CatalogueFile& f : state->files)
    if (f.hostHandle >= 0) Files().Close(f.hostHandle);
  delete state;
}

namespace {

// The calling thread's journal.
JournalState& J() { return *Catalogue().Journal; }

void EmptyJournal();
void SyncSideFile();
void GiveBackSpace();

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
  if (J().cacheBytes > StoreWide.JournalSettings.cacheBytes) {
    for (auto& c : J().cache) c = {};
    J().cacheBytes = 0;
  }
  JournalState::RecordCache& c = J().cache[std::size_t(key >> 32)];
  const std::size_t record = std::size_t(uint32_t(key));
  if (c.where.size() <= record) c.where.resize(std::max(record + 1, c.where.size() * 2), 0);
  uint32_t& where = c.where[record];
  if (where == 0) {
    const std::size_t perChunk = std::max<std::size_t>(1, CacheChunkBytes / n);
    if (c.held == c.chunks.size() * perChunk) c.chunks.emplace_back(perChunk * n);
    where = uint32_t(++c.held);
    J().cacheBytes += int64_t(n) + int64_t(sizeof(uint32_t));
  }
  std::memcpy(c.At(where - 1, n), data, n);
}

// The cached record of key into buffer; false when the cache does not hold it.
bool Recall(uint64_t key, uint8_t* buffer, std::size_t n) {
  JournalState::RecordCache& c = J().cache[std::size_t(key >> 32)];
  const std::size_t record = std::size_t(uint32_t(key));
  if (record >= c.where.size() || c.where[record] == 0) return false;
  std::memcpy(buffer, c.At(c.where[record] - 1, n), n);
  return true;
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
  if (J().journal.fd >= 0) DosClose(J().journal);
  for (CatalogueFile& f : J().files) {
    if (f.file) f.file->journalSlot = -1;
    if (f.hostHandle >= 0) Files().Close(f.hostHandle);
  }
  J() = JournalState{};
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
    out.files[std::size_t(i)] =
        dir + "/" + FindHostName(names, CatalogueFiles[std::size_t(i)].Name);
  out.journal = dir + "/" + FindHostName(names, JournalName);
  return true;
}

// The journal's part of a mark from its bytes (frames counted only when asked for, beside
// files of these sizes; a damaged journal counts none and says why in `damage`).
void MarkJournal(CatalogueMark& mark, bool found, const Bytes& journal, bool countFrames,
                 const JournalFileSizes& sizes, std::vector<JournalImage>* images = nullptr,
                 std::string* damage = nullptr) {
  mark.journalFound = found;
  mark.head.assign(journal.begin(),
                   journal.begin() + std::ptrdiff_t(std::min<std::size_t>(journal.size(), 16)));
  mark.frames = 0;
  if (!found || !countFrames) return;
  std::vector<JournalImage> own;
  JournalReading reading =
      ReadJournal(std::string_view(reinterpret_cast<const char*>(journal.data()), journal.size()),
                  sizes, images ? *images : own);
  mark.frames = reading.frames;
  if (damage) *damage = std::move(reading.damage);
}

// Whether damage found in a journal's bytes is the journal's own. A journal read while a
// checkpoint rewrote it can show the old header with the new generation's first frames over
// the old ones, which looks like damage in the middle; the damage stands when the header,
// read again (into `again`), is still the one of the bytes.
bool DamageHeld(const std::string& path, const Bytes& journal, Bytes& again) {
  uint16_t code = 0;
  if (!ReadWholeHost(path, again, code)) return false;
  const auto head = [](const Bytes& b) {
    return Bytes(b.begin(), b.begin() + std::ptrdiff_t(std::min<std::size_t>(b.size(), 16)));
  };
  return head(again) == head(journal);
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

// The side file open for writing, made when it is missing.
uint16_t OpenSideFile(DosFile& f, const std::string& path, bool& created) {
  created = false;
  uint16_t code = DosOpen(f, path, DosAccess::ReadWrite);
  if (code == DosFileNotFound) {
    code = DosCreate(f, path);
    created = code == 0;
  }
  return code;
}

void ApplyToSnapshot(const JournalImage& image) {
  Bytes& s = J().files[image.file].snapshot;
  std::size_t at = std::size_t(image.record) * image.bytes.size();
  if (s.size() < at + image.bytes.size()) s.resize(at + image.bytes.size(), 0);
  std::memcpy(s.data() + at, image.bytes.data(), image.bytes.size());
}

}  // namespace

// ---- the format ------------------------------------------------------------------------------

namespace {

// Where the frame of a sequence number after `sequence` and of this salt lies from byte
// `from` on, whole with its checksum holding; npos when none does. A frame that is not
// whole at the end of the journal is a torn tail only when no such frame follows it.
std::size_t FollowingFrame(const uint8_t* p, std::size_t size, std::size_t from, uint32_t salt,
                           uint32_t sequence) {
  uint8_t needle[8];
  PutU32(needle, 0, FrameMagic);
  PutU32(needle, 4, salt);
  const std::string_view bytes(reinterpret_cast<const char*>(p), size);
  const std::string_view wanted(reinterpret_cast<const char*>(needle), sizeof needle);
  for (std::size_t at = bytes.find(wanted, from); at != std::string_view::npos;
       at = bytes.find(wanted, at + 1)) {
    if (size - at < std::size_t(JournalFrameHeadSize)) break;
    const uint8_t* f = p + at;
    // Each frame takes at least its head: no later frame can have a number further on.
    const uint32_t ahead = GetU32(f, 8) - sequence;
    if (ahead == 0 || ahead > (size - from) / std::size_t(JournalFrameHeadSize) + 1) continue;
    const std::size_t payload = GetU32(f, 12);
    if (payload > size - at - std::size_t(JournalFrameHeadSize)) continue;
    uint32_t crc = Crc32c(f, 16);
    if (Crc32c(f + JournalFrameHeadSize, payload, crc) == GetU32(f, 16)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

JournalReading ReadJournal(std::string_view journal, const JournalFileSizes& sizes,
                           std::vector<JournalImage>& images) {
  JournalReading out;
  const std::size_t firstImage = images.size();
  const auto* p = reinterpret_cast<const uint8_t*>(journal.data());
  const std::size_t size = journal.size();
  if (size < std::size_t(JournalHeaderSize)) return out;
  if (GetU32(p, 0) != HeaderMagic || GetU32(p, 12) != Crc32c(p, 12)) return out;
  const uint32_t salt = GetU32(p, 4);
  uint32_t sequence = GetU32(p, 8);
  // Records each file may hold: its own, and those the frames so far added at its end. A
  // change adds at most the records it writes, so a frame naming one further on was not
  // written by the program. (-1: not known, not bounded.)
  std::array<int64_t, JournalFileCount> records{};
  for (int i = 0; i < JournalFileCount; ++i) {
    const int64_t length = CatalogueFiles[std::size_t(i)].RecordLength;
    records[std::size_t(i)] =
        sizes[std::size_t(i)] < 0 ? -1 : (sizes[std::size_t(i)] + length - 1) / length;
  }
  std::size_t pos = std::size_t(JournalHeaderSize);
  std::vector<JournalImage> frame;
  // Damage: nothing of the journal is to be applied.
  auto damaged = [&](const std::string& what) {
    out.damage = "frame " + std::to_string(int64_t(out.frames) + 1) + " " + what;
    out.frames = 0;
    images.resize(firstImage);
  };
  while (size - pos >= std::size_t(JournalFrameHeadSize)) {
    const uint8_t* f = p + pos;
    const std::size_t payload = GetU32(f, 12);
    bool whole = GetU32(f, 0) == FrameMagic && GetU32(f, 4) == salt && GetU32(f, 8) == sequence &&
                 payload <= size - pos - std::size_t(JournalFrameHeadSize);
    if (whole) {
      uint32_t crc = Crc32c(f, 16);
      whole = Crc32c(f + JournalFrameHeadSize, payload, crc) == GetU32(f, 16);
    }
    if (!whole) {
      // The end of the journal, torn by a crash or never written, unless frames of this
      // journal follow: then it is damage in the middle.
      if (FollowingFrame(p, size, pos + 1, salt, sequence) != std::string_view::npos)
        damaged("is damaged, and later frames of this journal follow it");
      break;
    }
    // A frame whose checksum holds was written whole: images that do not fit the catalogue
    // are damage.
    frame.clear();
    const uint8_t* q = f + JournalFrameHeadSize;
    std::size_t left = payload;
    std::array<int64_t, JournalFileCount> added{};
    std::string wrong;
    while (left > 0 && wrong.empty()) {
      if (left < ImageHeadSize) {
        wrong = "ends inside an image";
        break;
      }
      JournalImage image;
      image.file = q[0];
      image.record = GetI32(q, 1);
      std::size_t length = GetU16(q, 5);
      const bool side = image.file == JournalSideFile;
      if ((image.file >= JournalFileCount && !side) || image.record < 0 ||
          (side && image.record != 0) ||
          length != (side ? JournalSideLength : CatalogueFiles[image.file].RecordLength) ||
          left - ImageHeadSize < length) {
        wrong = "holds an image that does not fit the catalogue";
        break;
      }
      image.bytes.assign(q + ImageHeadSize, q + ImageHeadSize + length);
      if (!side) ++added[image.file];
      frame.push_back(std::move(image));
      q += ImageHeadSize + length;
      left -= ImageHeadSize + length;
    }
    for (const JournalImage& image : frame) {
      if (image.file == JournalSideFile) continue;  // the side file's one image, checked above
      const int64_t bound = records[image.file];
      if (!wrong.empty() || bound < 0) continue;
      if (image.record >= bound + added[image.file])
        wrong = "names record " + std::to_string(image.record) + " of " +
                CatalogueFiles[image.file].Name + ", beyond its " + std::to_string(bound) +
                " records";
    }
    if (!wrong.empty()) {
      damaged(wrong);
      break;
    }
    for (JournalImage& image : frame) {
      if (image.file != JournalSideFile) {
        int64_t& bound = records[image.file];
        if (bound >= 0) bound = std::max(bound, int64_t(image.record) + 1);
      }
      images.push_back(std::move(image));
    }
    pos += std::size_t(JournalFrameHeadSize) + payload;
    ++sequence;
    ++out.frames;
  }
  return out;
}

int ParseJournal(std::string_view journal, std::vector<JournalImage>& images) {
  JournalFileSizes unknown;
  unknown.fill(-1);
  return ReadJournal(journal, unknown, images).frames;
}

// ---- the program's catalogue -----------------------------------------------------------------

namespace {

// Free bytes of the journal's drive; -1 when they cannot be told.
int64_t JournalDriveFree() { return DosDiskFree(DriveNumber(J().journalPath)); }

constexpr int64_t SpaceBlock = 4096;
int64_t RoundUp(int64_t n) { return (n + SpaceBlock - 1) / SpaceBlock * SpaceBlock; }

// How much the journal grows by: its step, or an eighth of the drive's free space when that
// is less (free < 0: not known).
int64_t GrowthStep(int64_t free) {
  int64_t step = StoreWide.JournalSettings.growthBytes;
  if (free >= 0) step = std::min(step, RoundUp(free / 8));
  return std::max(step, SpaceBlock);
}

// The journal file made at least upTo bytes long (its new bytes zero, their space taken, and
// on file systems that can, without writing them). False on a full disk; other errors fatal.
bool GrowJournal(int64_t upTo) {
  if (J().allocated >= upTo) return true;
  uint16_t code = 0;
  if (StoreWide.JournalSettings.zeroFill) {
    const Bytes zeros(std::size_t(upTo - J().allocated), 0);
    std::size_t written = 0;
    code = DosWriteAt(J().journal, J().allocated, zeros.data(), zeros.size(), written);
    if (code == 0 && written < zeros.size()) code = DosDiskFull;
  } else {
    code = DosExtend(J().journal, upTo);
  }
  if (code == DosDiskFull) {
    Check(DosFileSize(J().journal, J().allocated));  // (zeros written in part stay)
    return false;
  }
  Check(code);
  J().allocated = upTo;
  return true;
}

// Room for `bytes` more behind the journal's end. The journal grows in steps that get smaller
// as the drive's free space ends; where the drive is getting full, or grows no more, the
// journal is emptied by a checkpoint instead and its space used again, so that the journal is
// never what fills a small drive. False when even the emptied journal has too little room and
// the drive has no more.
bool JournalRoomFor(int64_t bytes) {
  const int64_t need = J().end + bytes;
  if (J().allocated >= need) return true;
  const bool fitsEmptied = JournalHeaderSize + bytes <= J().allocated;
  const bool hasFrames = J().end > JournalHeaderSize;
  const int64_t free = JournalDriveFree();
  if (hasFrames && fitsEmptied && free >= 0 && free < 4 * J().allocated) {
    EmptyJournal();
    return true;
  }
  const int64_t target = RoundUp(std::max(need, J().allocated + GrowthStep(free)));
  if (GrowJournal(target) || GrowJournal(need)) return true;
  if (!hasFrames) return false;
  EmptyJournal();
  return GrowJournal(JournalHeaderSize + bytes);
}

// Space for a catalogue file to reach `needed` bytes: a step ahead where the drive has it,
// else exactly. False on a full disk.
bool ReserveFileSpace(CatalogueFile& f, int64_t needed) {
  if (needed <= f.reserved) return true;
  const int64_t free = JournalDriveFree();
  const int64_t step = free >= 0 ? std::min(FileGrowth, RoundUp(free / 16)) : FileGrowth;
  for (int64_t upTo : {needed + step, needed}) {
    const uint16_t code = DosReserve(f.file->file, f.reserved, upTo - f.reserved);
    if (code == 0) {
      f.reserved = upTo;
      return true;
    }
    if (code != DosDiskFull) Fail(code);
  }
  return false;
}

// Makes the journal file ready for frames: the one a recovery left (its space is used again)
// or a new one, with a header of a new salt, synced, and its first stretch of space. False
// when the disk is too full even for the header: the program still starts and reads, and
// every change fails with the disk-full error until there is space again.
bool StartJournalFile() {
  if (J().journal.fd >= 0) DosClose(J().journal);
  bool created = false;
  uint16_t code = DosOpen(J().journal, J().journalPath, DosAccess::ReadWrite);
  if (code == DosFileNotFound) {
    code = DosCreate(J().journal, J().journalPath);
    created = true;
  }
  if (code == DosDiskFull) return false;
  Check(code);
  int64_t size = 0;
  Check(DosFileSize(J().journal, size));
  // A salt of its own for every journal, so that a reader never takes the journal of a run
  // for that of the run before it, and far from the salt of the journal this file held, so
  // that no frame an earlier generation left behind the header can pass for a new one.
  uint8_t old[16] = {};
  std::size_t oldGot = 0;
  bool hadHeader = !created && DosReadAt(J().journal, 0, old, sizeof old, oldGot) == 0 &&
                   oldGot == sizeof old && GetU32(old, 0) == HeaderMagic;
  std::random_device random;
  do J().salt = random();
  while (hadHeader && J().salt - GetU32(old, 4) + (1u << 20) < (2u << 20));
  J().nextSequence = 1;
  Bytes header = HeaderImage(J().salt, J().nextSequence);
  std::size_t written = 0;
  code = DosWriteAt(J().journal, 0, header.data(), header.size(), written);
  if (code == 0 && written < header.size()) code = DosDiskFull;
  if (code == DosDiskFull) {
    DosClose(J().journal);
    return false;
  }
  Check(code);
  J().allocated = std::max(size, JournalHeaderSize);
  J().end = JournalHeaderSize;
  // The first stretch of space is taken at once, so that frames overwrite bytes the file
  // already holds (their sync then carries no change of size). A disk too full for it leaves
  // the journal without: the first change that needs it makes room or fails cleanly.
  GrowJournal(JournalHeaderSize + GrowthStep(JournalDriveFree()));
  Check(DosCommit(J().journal));
  if (created) Check(DosSyncDirectoryOf(J().journalPath));
  return true;
}

}  // namespace

int RecoverJournal(const std::string& journalPath,
                   const std::array<std::string, JournalFileCount>& filePaths,
                   const std::string& sidePath) {
  ResetState();
  Catalogue().JournalStats = JournalFigures{};
  DosFile journal;
  uint16_t code = DosOpen(journal, journalPath, DosAccess::Read);
  if (code == DosFileNotFound) return 0;
  if (code != 0) {
    IoStatus = code;
    FatalFileError(JournalName);
  }
  int64_t size = 0;
  code = DosFileSize(journal, size);
  std::string data(std::size_t(std::max<int64_t>(size, 0)), '\0');
  std::size_t got = 0;
  if (code == 0) code = DosReadAt(journal, 0, data.data(), data.size(), got);
  DosClose(journal);
  Check(code);
  data.resize(got);

  // The files are opened (and their sizes known) only when there may be frames; one that
  // cannot be opened matters only when frames are to be written into it.
  std::array<DosFile, JournalFileCount> files{};
  std::array<uint16_t, JournalFileCount> codes{};
  JournalFileSizes sizes;
  sizes.fill(-1);
  auto closeFiles = [&] {
    for (DosFile& f : files)
      if (f.fd >= 0) DosClose(f);
  };
  if (data.size() > std::size_t(JournalHeaderSize))
    for (int i = 0; i < JournalFileCount; ++i) {
      const std::size_t s = std::size_t(i);
      if (filePaths[s].empty()) continue;
      codes[s] = DosOpen(files[s], filePaths[s], DosAccess::ReadWrite);
      if (codes[s] == 0) codes[s] = DosFileSize(files[s], sizes[s]);
    }
  std::vector<JournalImage> images;
  const JournalReading reading = ReadJournal(data, sizes, images);
  const int frames = reading.frames;
  if (!reading.damage.empty()) {
    closeFiles();
    FatalDamage(journalPath, DamageJournal);
  }
  if (frames > 0) {
    for (int i = 0; i < JournalFileCount; ++i)
      if (!filePaths[std::size_t(i)].empty() && codes[std::size_t(i)] != 0) {
        closeFiles();
        Fail(codes[std::size_t(i)]);
      }
    const Bytes* side = nullptr;
    for (const JournalImage& image : images)
      if (image.file == JournalSideFile)
        side = &image.bytes;
      else if (files[image.file].fd >= 0)
        WriteWhole(files[image.file], int64_t(image.record) * int64_t(image.bytes.size()),
                   image.bytes.data(), image.bytes.size());
    for (DosFile& f : files)
      if (f.fd >= 0) Check(DosCommit(f));
    if (side && !sidePath.empty()) {
      DosFile f;
      bool created = false;
      Check(OpenSideFile(f, sidePath, created));
      WriteWhole(f, 0, side->data(), side->size());
      Check(DosCommit(f));
      DosClose(f);
      if (created) Check(DosSyncDirectoryOf(sidePath));
    }
  }
  closeFiles();
  // Every committed change is in the files and durable. The file stays: AttachJournal gives
  // it a header of a new salt, which empties it, and uses its space again.
  Catalogue().JournalStats.replayedFrames = frames;
  return frames;
}

void AttachJournal(const std::array<DataFile*, JournalFileCount>& files,
                   const std::string& journalPath) {
  ResetState();
  for (int i = 0; i < JournalFileCount; ++i) {
    CatalogueFile& f = J().files[std::size_t(i)];
    f.file = files[std::size_t(i)];
    int64_t size = 0;
    Check(DosFileSize(f.file->file, size));
    f.end = f.reserved = size;
  }
  J().journalPath = journalPath;
  for (int i = 0; i < JournalFileCount; ++i) files[std::size_t(i)]->journalSlot = int8_t(i);
  J().attached = true;
  J().journalReady = StartJournalFile();
}

bool JournalAttached() { return J().attached && !J().readOnly; }

void AttachJournalSideFile(const std::string& path, Bytes (*image)(), const Bytes& current) {
  J().sidePath = path;
  J().sideImage = image;
  J().sideTaken = current;
  J().sideUnsynced = false;
}

namespace {

// The catalogue files synced with what the frames wrote into them, then the journal emptied
// (its space kept for the frames to come). Nothing done when it holds no frame.
void EmptyJournal() {
  if (!J().journalReady || J().end == JournalHeaderSize) return;
  for (CatalogueFile& f : J().files) Check(DosCommit(f.file->file));
  SyncSideFile();
  // A new salt empties the journal: the frames behind the header are of another generation.
  Bytes header = HeaderImage(J().salt + 1, J().nextSequence);
  WriteWhole(J().journal, 0, header.data(), header.size());
  Check(DosCommit(J().journal));
  ++J().salt;
  J().end = JournalHeaderSize;
  ++Catalogue().JournalStats.checkpoints;
}

// The drive is full: the journal emptied and cut back to its header, and the space made sure
// of beyond each file's end given back, so that what the user saves next (and the close)
// finds the room they held. The next change takes what it needs again.
void GiveBackSpace() {
  EmptyJournal();
  if (J().allocated > JournalHeaderSize && DosTruncate(J().journal, JournalHeaderSize) == 0) {
    Check(DosCommit(J().journal));
    J().allocated = JournalHeaderSize;
  }
  for (CatalogueFile& f : J().files)
    if (f.reserved > f.end && DosTruncate(f.file->file, f.end) == 0) f.reserved = f.end;
}

// What the frames wrote into the side file made durable, before the journal lets them go.
void SyncSideFile() {
  if (!J().sideUnsynced) return;
  DosFile f;
  bool created = false;
  Check(OpenSideFile(f, J().sidePath, created));
  const uint16_t code = DosCommit(f);
  DosClose(f);
  Check(code);
  J().sideUnsynced = false;
}

}  // namespace

void BeginChangeGroup() { ++J().groupDepth; }

bool JournalChangeOpen() { return J().groupDepth > 0 || !J().pending.empty(); }

void EndChangeGroup() {
  if (J().groupDepth > 0) --J().groupDepth;
  if (J().groupDepth == 0) CommitChange();
}

void CommitChange() {
  if (!J().attached || J().readOnly || J().groupDepth > 0) return;
  for (CatalogueFile& f : J().files) WriteDataFileHeader(*f.file);
  if (J().pending.empty()) return;
  if (!J().journalReady) J().journalReady = StartJournalFile();
  if (!J().journalReady) Fail(DosDiskFull);

  // The side file's bytes as they are to be ride with the change when they changed since the
  // journal last took them; the file gets them once the frame is durable. When the disk has no
  // room for the file, they stay out (the file keeps what it held; the next change tries
  // again).
  Bytes side;
  if (J().sideImage) side = J().sideImage();
  bool sideChanged = J().sideImage && side.size() == JournalSideLength && side != J().sideTaken;
  DosFile sideFile;
  if (sideChanged) {
    bool created = false;
    uint16_t code = OpenSideFile(sideFile, J().sidePath, created);
    if (code == 0) code = DosReserve(sideFile, 0, int64_t(side.size()));
    if (code == 0 && created) code = DosSyncDirectoryOf(J().sidePath);
    if (code == DosDiskFull) {
      if (sideFile.fd >= 0) DosClose(sideFile);
      sideChanged = false;
    } else {
      Check(code);
    }
  }

  // The frame.
  std::size_t payload = sideChanged ? ImageHeadSize + side.size() : 0;
  for (const auto& [key, bytes] : J().pending) payload += ImageHeadSize + bytes.size();
  Bytes frame(std::size_t(JournalFrameHeadSize) + payload);
  uint8_t* q = frame.data() + JournalFrameHeadSize;
  std::array<int64_t, JournalFileCount> needed{};
  for (const auto& [key, bytes] : J().pending) {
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
  if (sideChanged) {
    q[0] = JournalSideFile;
    PutI32(q, 1, 0);
    PutU16(q, 5, uint16_t(side.size()));
    std::memcpy(q + ImageHeadSize, side.data(), side.size());
  }
  PutU32(frame.data(), 0, FrameMagic);
  PutU32(frame.data(), 4, J().salt);
  PutU32(frame.data(), 8, J().nextSequence);
  PutU32(frame.data(), 12, uint32_t(payload));
  uint32_t crc = Crc32c(frame.data(), 16);
  PutU32(frame.data(), 16, Crc32c(frame.data() + JournalFrameHeadSize, payload, crc));

  // Space for all of it before anything is written: a full disk ends the change here, with
  // every catalogue file as it was. (The store measures a change's space before it starts,
  // so this is met only when it measured too little.)
  if (!JournalRoomFor(int64_t(frame.size()))) Fail(DosDiskFull);
  for (int i = 0; i < JournalFileCount; ++i)
    if (!ReserveFileSpace(J().files[std::size_t(i)], needed[std::size_t(i)])) Fail(DosDiskFull);
  const int64_t frameEnd = J().end + int64_t(frame.size());

  // Durable in the journal, then into the files, which need no sync of their own.
  WriteWhole(J().journal, J().end, frame.data(), frame.size());
  Check(DosCommit(J().journal));
  J().end = frameEnd;
  ++J().nextSequence;
  ++Catalogue().JournalStats.frames;
  Catalogue().JournalStats.frameBytes += int64_t(frame.size());
  for (auto& [key, bytes] : J().pending) {
    CatalogueFile& f = J().files[std::size_t(key >> 32)];
    int64_t at = int64_t(uint32_t(key)) * int64_t(bytes.size());
    WriteWhole(f.file->file, at, bytes.data(), bytes.size());
    f.end = std::max(f.end, at + int64_t(bytes.size()));
    Remember(key, bytes.data(), bytes.size());
  }
  J().pending.clear();
  J().pendingBytes = 0;
  if (sideChanged) {
    WriteWhole(sideFile, 0, side.data(), side.size());
    DosClose(sideFile);
    J().sideTaken = std::move(side);
    J().sideUnsynced = true;
  }
  if (J().end >= StoreWide.JournalSettings.checkpointBytes) CheckpointJournal();
}

void CheckpointJournal() {
  if (!J().attached || J().readOnly) return;
  if (J().groupDepth == 0) CommitChange();
  EmptyJournal();
}

bool JournalMakeRoom(int64_t frameBytes, const std::array<int64_t, JournalFileCount>& growth) {
  if (!J().attached || J().readOnly) return true;
  if (!J().journalReady) J().journalReady = StartJournalFile();
  if (!J().journalReady) return false;
  // What the change in progress holds already comes on top (an Alter measures its add
  // inside the group).
  frameBytes += J().pendingBytes;
  bool room = JournalRoomFor(JournalFrameHeadSize + frameBytes);
  for (int i = 0; i < JournalFileCount && room; ++i) {
    CatalogueFile& f = J().files[std::size_t(i)];
    room = ReserveFileSpace(f, f.end + growth[std::size_t(i)]);
  }
  if (!room && J().pending.empty()) GiveBackSpace();
  return room;
}

void DetachJournal() {
  if (!J().attached || J().readOnly) return;
  // Closing inside a change group would commit half of it: the stop and Save & Quit wait for
  // the group's end (StopPoint is deferred while a change is open).
  assert(J().groupDepth == 0 && "the catalogue closed inside a change group");
  J().groupDepth = 0;
  CommitChange();
  for (CatalogueFile& f : J().files) Check(DosCommit(f.file->file));
  SyncSideFile();
  if (J().journal.fd >= 0) Check(DosClose(J().journal));
  uint16_t code = DosDelete(J().journalPath);
  if (code != DosFileNotFound) Check(code);
  DosSyncDirectoryOf(J().journalPath);
  if (J().end > JournalHeaderSize) ++Catalogue().JournalStats.checkpoints;
  // Space made sure of beyond the end goes back to the disk.
  for (CatalogueFile& f : J().files)
    if (f.reserved > f.end) DosTruncate(f.file->file, f.end);
  ResetState();
}

// ---- the record layer ------------------------------------------------------------------------

void JournalReadRecord(DataFile& file, int32_t n, uint8_t* buffer) {
  const std::size_t length = file.RecordLength;
  if (J().readOnly) {
    if (JournalSnapshotRead(file, int64_t(n) * int64_t(length), buffer, length) < length) {
      IoStatus = StatusNoRecordRead;
      CheckIoStatus();
    }
    return;
  }
  const uint64_t key = Key(file.journalSlot, n);
  if (!J().pending.empty())
    if (auto it = J().pending.find(key); it != J().pending.end()) {
      std::memcpy(buffer, it->second.data(), length);
      return;
    }
  if (Recall(key, buffer, length)) return;
  std::size_t got = 0;
  IoStatus = DosReadAt(file.file, int64_t(n) * int64_t(length), buffer, length, got);
  if (IoStatus == 0 && got < length) IoStatus = StatusNoRecordRead;
  CheckIoStatus();
  Remember(key, buffer, length);
}

void JournalWriteRecord(DataFile& file, int32_t n, const uint8_t* buffer) {
  if (J().readOnly) Fail(DosAccessDenied);
  auto [it, added] = J().pending.try_emplace(Key(file.journalSlot, n));
  if (added) J().pendingBytes += int64_t(ImageHeadSize + file.RecordLength);
  it->second.assign(buffer, buffer + file.RecordLength);
}

namespace {

// n bytes of the host file of an on-demand snapshot from a position, all below its size at
// the open: a large read as it stands, a small one next to the one before (a reader that goes
// record by record, or along a chain) or of a block read before through the blocks, any
// other small read as it stands.
bool ReadHostBytes(CatalogueFile& f, int64_t position, uint8_t* buffer, std::size_t n,
                   bool smallRecords) {
  std::size_t got = 0;
  const int64_t number = position / SnapshotBlockBytes;
  const bool near = f.lastEnd >= 0 && position <= f.lastEnd + SnapshotNearBytes &&
                    position + int64_t(n) >= f.lastStart - SnapshotNearBytes;
  const bool cached = f.blocks[std::size_t(number) % f.blocks.size()].number == number;
  f.lastEndBefore = f.lastEnd;
  f.lastStart = position;
  f.lastEnd = position + int64_t(n);
  if (int64_t(n) >= SnapshotBlockBytes ||
      (!cached && !smallRecords && !(near && position == f.lastEndBefore)))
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
  const CatalogueFile& f = J().files[std::size_t(file.journalSlot)];
  return J().onDemand ? f.snapshotSize : int64_t(f.snapshot.size());
}

std::size_t JournalSnapshotRead(const DataFile& file, int64_t position, uint8_t* buffer,
                                std::size_t n) {
  const CatalogueFile& f = J().files[std::size_t(file.journalSlot)];
  if (!J().onDemand) {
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
      !ReadHostBytes(
          J().files[std::size_t(file.journalSlot)], position, buffer, fromHost,
          CatalogueFiles[std::size_t(file.journalSlot)].RecordLength <= SnapshotSmallRecord))
    return 0;
  std::memset(buffer + fromHost, 0, got - fromHost);
  const int64_t length = CatalogueFiles[std::size_t(file.journalSlot)].RecordLength;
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
    MarkJournal(first, hadBefore, before, false, JournalFileSizes{});
    MarkFiles(first, names);
    for (int i = 0; i < JournalFileCount; ++i) {
      Bytes& bytes = J().files[std::size_t(i)].snapshot;
      snapshot.codes[std::size_t(i)] = 0;
      if (!ReadWholeHost(names.files[std::size_t(i)], bytes, code)) {
        snapshot.codes[std::size_t(i)] = code;
        bytes.clear();
      }
    }
    bool hadAfter = ReadWholeHost(names.journal, after, code);
    JournalFileSizes sizes;
    for (int i = 0; i < JournalFileCount; ++i)
      sizes[std::size_t(i)] = snapshot.codes[std::size_t(i)] == 0
                                  ? int64_t(J().files[std::size_t(i)].snapshot.size())
                                  : -1;
    images.clear();
    // (A read that met a checkpoint half-way, whose old header and new frames look like
    // damage, differs from the first read's header, so the loop reads again.)
    MarkJournal(second, hadAfter, after, true, sizes, &images, &snapshot.journalDamage);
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
    if (image.file < JournalFileCount && snapshot.codes[image.file] == 0) ApplyToSnapshot(image);
  J().attached = true;
  J().readOnly = true;
  J().names = names;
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
  JournalFileSizes sizes;
  for (int i = 0; i < JournalFileCount; ++i) {
    CatalogueFile& f = J().files[std::size_t(i)];
    code = Files().Open(names.files[std::size_t(i)], FileOpenMode::Read, f.hostHandle);
    if (code == 0) code = Files().Size(f.hostHandle, f.hostSize);
    if (code != 0) {
      snapshot.codes[std::size_t(i)] = code;
      if (f.hostHandle >= 0) Files().Close(f.hostHandle);
      f.hostHandle = -1;
      f.hostSize = 0;
    }
    f.snapshotSize = f.hostSize;
    sizes[std::size_t(i)] = f.hostHandle >= 0 ? f.hostSize : -1;
  }
  std::vector<JournalImage> images;
  for (int attempt = 1;; ++attempt) {
    images.clear();
    MarkJournal(J().mark, found, journal, true, sizes, &images, &snapshot.journalDamage);
    Bytes again;
    if (snapshot.journalDamage.empty() || attempt >= SnapshotAttempts ||
        DamageHeld(names.journal, journal, again))
      break;
    journal = std::move(again);
  }
  MarkFiles(J().mark, names);
  J().sizes = sizes;
  snapshot.journalFound = found;
  snapshot.frames = J().mark.frames;
  for (JournalImage& image : images) {
    if (image.file >= JournalFileCount) continue;  // the side file is no part of the catalogue
    CatalogueFile& f = J().files[image.file];
    if (f.hostHandle < 0) continue;
    f.snapshotSize =
        std::max(f.snapshotSize, int64_t(image.record + 1) * int64_t(image.bytes.size()));
    f.overlay[image.record] = std::move(image.bytes);
  }
  J().attached = true;
  J().readOnly = true;
  J().onDemand = true;
  J().names = names;
  return true;
}

}  // namespace

bool CatalogueSnapshotHeld() {
  if (!J().readOnly) return false;
  if (!J().onDemand) return true;
  uint16_t code = 0;
  Bytes journal;
  const bool found = ReadWholeHost(J().names.journal, journal, code);
  if (!found && code != DosFileNotFound) return false;
  CatalogueMark now;
  MarkJournal(now, found, journal, true, J().sizes);
  MarkFiles(now, J().names);
  return SameState(J().mark, now, true);
}

void DropCatalogueSnapshot() {
  if (J().readOnly) ResetState();
}

bool OpenCatalogueReadOnly(const std::string& hostDir, std::string& message, SnapshotReads reads) {
  CatalogueSnapshot snapshot;
  if (!LoadCatalogueSnapshot(hostDir, snapshot, message, reads)) return false;
  const HostNames names = J().names;  // (a failed open below resets J)
  if (!snapshot.journalDamage.empty()) {
    message = names.journal + ": damaged, " + snapshot.journalDamage;
    ResetState();
    return false;
  }
  for (int i = 0; i < JournalFileCount; ++i) {
    if (uint16_t code = snapshot.codes[std::size_t(i)]; code != 0) {
      message = names.files[std::size_t(i)] + ": " + AccessErrorText(code);
      ResetState();
      return false;
    }
  }

  std::array<DataFile*, 2> records = {&Catalogue().PackageFile, &Catalogue().TextFile};
  for (int i = 0; i < 2; ++i) {
    OpenSnapshotDataFile(*records[std::size_t(i)], names.files[std::size_t(i)],
                         CatalogueFiles[std::size_t(i)].RecordLength, int8_t(i));
    J().files[std::size_t(i)].file = records[std::size_t(i)];
  }
  std::array<IndexFile*, 4> indexes = {&Catalogue().CategoryIndex, &Catalogue().PackageIndex,
                                       &Catalogue().FileIndex, &Catalogue().LabelIndex};
  for (int i = 0; i < 4; ++i) {
    int slot = i + 2;
    OpenSnapshotIndexFile(*indexes[std::size_t(i)], names.files[std::size_t(slot)],
                          i == 0 ? CategoryKeyLength : ListKeyLength, i != 0, int8_t(slot));
    J().files[std::size_t(slot)].file = &indexes[std::size_t(i)]->data;
  }
  J().readOnlyDir = hostDir;
  J().readOnlyReads = reads;
  return true;
}

bool OpenCatalogueReadOnlyAgain(OpenCatalogue& into, std::string& message) {
  if (!CatalogueReadOnly()) {
    message = "no catalogue is open for reading";
    return false;
  }
  const std::string dir = J().readOnlyDir;
  const SnapshotReads reads = J().readOnlyReads;
  BoundCatalogue bound(into);
  return OpenCatalogueReadOnly(dir, message, reads);
}

void CloseCatalogueReadOnly() {
  if (!J().readOnly) return;
  for (IndexFile* index : {&Catalogue().CategoryIndex, &Catalogue().PackageIndex,
                           &Catalogue().FileIndex, &Catalogue().LabelIndex}) {
    ForgetFileSlots(*index);
    index->self = nullptr;
  }
  ResetState();
}

bool CatalogueReadOnly() { return J().attached && J().readOnly; }

}  // namespace disklore
