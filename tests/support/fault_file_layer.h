// A file layer for the crash and I/O-error tests, in front of the host's: it counts the
// reads, writes and syncs, remembers for every file what a sync has made durable and which
// writes came after, and can
//  - lose power at the K-th write: that write is done in part or not at all, PowerLost is
//    thrown, and LosePower then leaves on disk what a power loss could have left: the durable
//    contents with the unsynced writes dropped, kept, or each kept, dropped or torn at a
//    512-byte boundary;
//  - fail the N-th read, write or sync (or every write from the N-th on: a full disk) with a
//    DOS code, doing nothing.
//  - fill the disk from the N-th write on.
// A created file's name and a rename become durable only when their directory is synced
// (SyncDirectory): a power loss before that takes a new file away again and puts a renamed
// one back under its old name, with the file it replaced. Truncating and removing a file
// count as durable at once.
#pragma once
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/file_layer.h"

namespace disklore::testing_support {

struct PowerLost {};

enum class LossMode {
  DropUnsynced,  // only what was synced survives
  KeepUnsynced,  // every write reached the disk (the one in flight torn)
  Scramble,      // each unsynced write kept, dropped or torn, at random
};

class FaultFileLayer : public FileLayer {
 public:
  enum class Op { Read, Write, Sync };

  // Counted since the layer was made or Reset.
  long reads = 0, writes = 0, syncs = 0, reserves = 0, extends = 0;
  long bytesWritten = 0;

  // Power goes at write number k (1-based); the write reaches the disk up to the
  // tornSectors-th 512-byte boundary of the file after its start (all of it when it ends
  // before that boundary), none of it when 0.
  void LosePowerAtWrite(long k, int64_t tornSectors) {
    crashAt_ = k;
    tornSectors_ = tornSectors;
  }
  // Operation number n of a kind fails with code; with `sticky` every later one of that kind
  // fails too (a disk that stays full).
  void FailAt(Op op, long n, uint16_t code, bool sticky = false) {
    failOp_ = op;
    failAt_ = n;
    failCode_ = code;
    failSticky_ = sticky;
  }
  // From write number n on the disk is full: a write or reserve that needs space a file does
  // not hold yet fails with 101; writes over bytes a file holds (or has reserved) still work.
  void FillDiskAt(long n) { fullFrom_ = n; }
  void Reset() {
    reads = writes = syncs = reserves = extends = bytesWritten = 0;
    failReads_ = failWrites_ = failSyncs_ = 0;
    crashAt_ = failAt_ = fullFrom_ = 0;
    failed_ = false;
  }
  bool Failed() const { return failed_; }
  // Failures (FailAt) and their count only touch files whose host path ends with one of
  // these names; all files when none are given.
  std::vector<std::string> failOnly;

  // What a power loss leaves: every tracked file is rewritten with its durable bytes and the
  // unsynced writes the mode lets through. Open handles are lost with the power.
  void LosePower(LossMode mode, std::mt19937& rng) {
    for (auto& [path, f] : files_) {
      std::vector<uint8_t> disk = f.durable;
      for (const Pending& w : f.unsynced) {
        std::size_t keep = w.bytes.size();
        if (mode == LossMode::DropUnsynced) keep = 0;
        if (mode == LossMode::Scramble) {
          int choice = int(rng() % 3);
          if (choice == 0) keep = 0;
          if (choice == 1) keep = TornLength(w.position, w.bytes.size(), int64_t(rng() % 64));
        }
        if (w.torn) keep = std::min(keep, w.tornLength);
        if (keep == 0) continue;
        std::size_t end = std::size_t(w.position) + keep;
        if (disk.size() < end) disk.resize(end, 0);
        std::copy(w.bytes.begin(), w.bytes.begin() + std::ptrdiff_t(keep),
                  disk.begin() + std::ptrdiff_t(w.position));
      }
      // Written over in place and cut to size: a file emptied and written again would make
      // the host file system flush it at close, which costs the tests time.
      int h = -1;
      if (HostFiles().Open(path, FileOpenMode::ReadWrite, h) == DosOk) {
        std::size_t done = 0;
        HostFiles().WriteAt(h, 0, disk.data(), disk.size(), done);
        HostFiles().Truncate(h, int64_t(disk.size()));
        HostFiles().Close(h);
      }
    }
    for (auto& [handle, path] : handles_) HostFiles().Close(handle);
    handles_.clear();
    // Names not yet durable, latest first: a rename is undone (the file it replaced back in
    // its place), a created file goes.
    for (auto& [dir, changes] : pendingEntries_)
      for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        if (c->from.empty()) {
          HostFiles().Remove(c->path);
          continue;
        }
        if (HostFiles().Rename(c->path, c->from) != DosOk || !c->replaced) continue;
        int h = -1;
        if (HostFiles().Open(c->path, FileOpenMode::CreateOrTruncate, h) == DosOk) {
          std::size_t done = 0;
          HostFiles().WriteAt(h, 0, c->replacedBytes.data(), c->replacedBytes.size(), done);
          HostFiles().Close(h);
        }
      }
    pendingEntries_.clear();
    files_.clear();
    crashAt_ = 0;
  }
  long directorySyncs = 0;

  // ---- the layer ----------------------------------------------------------------------------
  uint16_t Open(const std::string& path, FileOpenMode mode, int& handle) override {
    const bool creates =
        (mode == FileOpenMode::CreateNew || mode == FileOpenMode::CreateOrTruncate) &&
        !HostIsFile(path);
    uint16_t code = FileLayer::Open(path, mode, handle);
    if (code != DosOk) return code;
    if (creates) pendingEntries_[DirectoryOf(path)].push_back({path, "", false, {}});
    handles_[handle] = path;
    Tracked& f = files_[path];
    if (mode == FileOpenMode::CreateNew || mode == FileOpenMode::CreateOrTruncate) {
      f = Tracked{};
      f.space = 0;
    } else if (!f.known) {
      f.durable = ReadAll(handle);
      f.space = int64_t(f.durable.size());
    }
    f.known = true;
    return code;
  }
  uint16_t ReadAt(int handle, int64_t position, void* buffer, std::size_t n,
                  std::size_t& got) override {
    got = 0;
    if (uint16_t code = Inject(handle, Op::Read, failReads_)) return code;
    ++reads;
    return FileLayer::ReadAt(handle, position, buffer, n, got);
  }
  uint16_t WriteAt(int handle, int64_t position, const void* buffer, std::size_t n,
                   std::size_t& written) override {
    written = 0;
    ++writes;
    if (uint16_t code = Inject(handle, Op::Write, failWrites_)) return code;
    Tracked& t = Track(handle);
    if (DiskFull() && position + int64_t(n) > t.space) {
      failed_ = true;
      return DosDiskFull;
    }
    t.space = std::max(t.space, position + int64_t(n));
    const auto* p = static_cast<const uint8_t*>(buffer);
    Pending w{position, std::vector<uint8_t>(p, p + n)};
    if (writes == crashAt_) {
      w.torn = true;
      w.tornLength = TornLength(position, n, tornSectors_);
      if (w.tornLength > 0) FileLayer::WriteAt(handle, position, buffer, w.tornLength, written);
      Track(handle).unsynced.push_back(std::move(w));
      throw PowerLost{};
    }
    uint16_t code = FileLayer::WriteAt(handle, position, buffer, n, written);
    if (code == DosOk) {
      bytesWritten += long(n);
      Track(handle).unsynced.push_back(std::move(w));
    }
    return code;
  }
  uint16_t Sync(int handle) override {
    if (uint16_t code = Inject(handle, Op::Sync, failSyncs_)) return code;
    ++syncs;
    // The layer keeps the durable contents itself: the host's disk need not be waited for.
    uint16_t code = DosOk;
    if (code == DosOk) {
      Tracked& f = Track(handle);
      for (const Pending& w : f.unsynced) {
        std::size_t end = std::size_t(w.position) + w.bytes.size();
        if (f.durable.size() < end) f.durable.resize(end, 0);
        std::copy(w.bytes.begin(), w.bytes.end(), f.durable.begin() + std::ptrdiff_t(w.position));
      }
      f.unsynced.clear();
    }
    return code;
  }
  uint16_t Reserve(int handle, int64_t position, int64_t n) override {
    ++reserves;
    Tracked& t = Track(handle);
    if (DiskFull(true) && position + n > t.space) {
      failed_ = true;
      return DosDiskFull;
    }
    uint16_t code = FileLayer::Reserve(handle, position, n);
    if (code == DosOk) t.space = std::max(t.space, position + n);
    return code;
  }
  // Counted as a write: power may go there (the file then as it was), a full disk refuses it,
  // and the zeros it adds are unsynced until a sync, as written ones would be.
  uint16_t Extend(int handle, int64_t size) override {
    ++writes;
    ++extends;
    if (uint16_t code = Inject(handle, Op::Write, failWrites_)) return code;
    Tracked& t = Track(handle);
    if (DiskFull() && size > t.space) {
      failed_ = true;
      return DosDiskFull;
    }
    if (writes == crashAt_) throw PowerLost{};
    int64_t now = 0;
    FileLayer::Size(handle, now);
    uint16_t code = FileLayer::Extend(handle, size);
    if (code == DosOk && size > now) {
      t.space = std::max(t.space, size);
      t.unsynced.push_back(Pending{now, std::vector<uint8_t>(std::size_t(size - now), 0)});
    }
    return code;
  }
  uint16_t Truncate(int handle, int64_t size) override {
    uint16_t code = FileLayer::Truncate(handle, size);
    if (code == DosOk) {
      Tracked& f = Track(handle);
      f.durable.resize(std::min(f.durable.size(), std::size_t(size)));
      f.space = size;
    }
    return code;
  }
  // The host's directory need not be waited for: the layer keeps which names are durable.
  uint16_t SyncDirectory(const std::string& dir) override {
    ++directorySyncs;
    pendingEntries_.erase(Normal(dir));
    return DosOk;
  }
  uint16_t Close(int handle) override {
    handles_.erase(handle);
    return FileLayer::Close(handle);
  }
  uint16_t Remove(const std::string& path) override {
    uint16_t code = FileLayer::Remove(path);
    if (code == DosOk) files_.erase(path);
    return code;
  }
  uint16_t Rename(const std::string& from, const std::string& to) override {
    EntryChange change{to, from, HostIsFile(to), {}};
    if (change.replaced) change.replacedBytes = DurableBytesOf(to);
    uint16_t code = FileLayer::Rename(from, to);
    if (code == DosOk) {
      // (Across directories the rename is taken as durable with the target's directory.)
      pendingEntries_[DirectoryOf(to)].push_back(std::move(change));
      auto it = files_.find(from);
      if (it != files_.end()) {
        files_[to] = it->second;
        files_.erase(from);
      }
    }
    return code;
  }

 private:
  struct Pending {
    int64_t position = 0;
    std::vector<uint8_t> bytes;
    bool torn = false;
    std::size_t tornLength = 0;
  };
  struct Tracked {
    bool known = false;
    int64_t space = 0;  // bytes of disk the file holds: its size, or what was reserved
    std::vector<uint8_t> durable;
    std::vector<Pending> unsynced;
  };

  // A name made or changed in a directory since its last sync: a created file (from empty)
  // or a rename from `from`, which replaced a file of these durable bytes when `replaced`.
  struct EntryChange {
    std::string path, from;
    bool replaced = false;
    std::vector<uint8_t> replacedBytes;
  };

  static std::string Normal(const std::string& dir) {
    std::string d = std::filesystem::absolute(dir.empty() ? "." : dir).lexically_normal().string();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
  }
  static std::string DirectoryOf(const std::string& path) {
    return Normal(std::filesystem::path(path).parent_path().string());
  }
  // What a power loss would leave of a file now: what the layer knows was synced, else the
  // host's bytes.
  std::vector<uint8_t> DurableBytesOf(const std::string& path) {
    if (auto it = files_.find(path); it != files_.end() && it->second.known)
      return it->second.durable;
    std::vector<uint8_t> data;
    int h = -1;
    if (HostFiles().Open(path, FileOpenMode::Read, h) == DosOk) {
      data = ReadAll(h);
      HostFiles().Close(h);
    }
    return data;
  }

  // The bytes of a write that lie in front of its k-th sector boundary (0: none of them).
  static std::size_t TornLength(int64_t position, std::size_t n, int64_t sectors) {
    if (sectors <= 0) return 0;
    int64_t boundary = (position / 512 + sectors) * 512;
    return std::size_t(std::clamp<int64_t>(boundary - position, 0, int64_t(n)));
  }

  // Writes count before they are checked; a reserve is looked at as the write that follows.
  bool DiskFull(bool beforeWrite = false) const {
    return fullFrom_ > 0 && writes + (beforeWrite ? 1 : 0) >= fullFrom_;
  }

  bool Affected(int handle) const {
    if (failOnly.empty()) return true;
    auto it = handles_.find(handle);
    if (it == handles_.end()) return false;
    for (const std::string& name : failOnly)
      if (it->second.size() >= name.size() &&
          it->second.compare(it->second.size() - name.size(), name.size(), name) == 0)
        return true;
    return false;
  }

  uint16_t Inject(int handle, Op op, long& counter) {
    if (!Affected(handle)) return DosOk;
    long n = ++counter;
    if (failAt_ == 0 || op != failOp_) return DosOk;
    if (n == failAt_ || (failSticky_ && n > failAt_)) {
      failed_ = true;
      return failCode_;
    }
    return DosOk;
  }

  Tracked& Track(int handle) { return files_[handles_[handle]]; }

  static std::vector<uint8_t> ReadAll(int handle) {
    int64_t size = 0;
    HostFiles().Size(handle, size);
    std::vector<uint8_t> data(std::size_t(size), 0);
    std::size_t got = 0;
    HostFiles().ReadAt(handle, 0, data.data(), data.size(), got);
    data.resize(got);
    return data;
  }

  std::map<std::string, Tracked> files_;
  std::map<std::string, std::vector<EntryChange>> pendingEntries_;  // by directory
  std::map<int, std::string> handles_;
  long crashAt_ = 0;
  int64_t tornSectors_ = 0;
  Op failOp_ = Op::Write;
  long failAt_ = 0;
  uint16_t failCode_ = 0;
  bool failSticky_ = false;
  bool failed_ = false;
  long fullFrom_ = 0;
  long failReads_ = 0, failWrites_ = 0, failSyncs_ = 0;
};

}  // namespace disklore::testing_support
