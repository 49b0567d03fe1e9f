// The host's file calls, the only place the program opens, reads, writes, syncs, locks or
// removes a file. They sit behind one small table so that a test can put a layer in front of
// them that counts the calls, fails one of them or loses what was not synced. Positions and
// sizes are in bytes; every call returns a DOS result code (0 = success), writes mapping a
// full disk to 101.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace disklore {

enum class FileOpenMode {
  Read,              // an existing file, read only
  Write,             // an existing file, write only
  ReadWrite,         // an existing file
  CreateNew,         // a new file; refused (5) when the name exists
  CreateOrTruncate,  // made empty, or new
};

class FileLayer {
 public:
  virtual ~FileLayer() = default;
  // Symbolic links are never followed at the last component.
  virtual uint16_t Open(const std::string& hostPath, FileOpenMode mode, int& handle);
  // Whole transfers: a read stops short only at the end of the file, a write that moves
  // nothing is a full disk.
  virtual uint16_t ReadAt(int handle, int64_t position, void* buffer, std::size_t n,
                          std::size_t& got);
  virtual uint16_t WriteAt(int handle, int64_t position, const void* buffer, std::size_t n,
                           std::size_t& written);
  // Data and size on the disk (the contents; timestamps need not be).
  virtual uint16_t Sync(int handle);
  virtual uint16_t Size(int handle, int64_t& size);
  // Disk space for bytes position .. position + n - 1 made sure of, the size unchanged, so a
  // later write there cannot meet a full disk. A file system that cannot reserve answers 0.
  virtual uint16_t Reserve(int handle, int64_t position, int64_t n);
  // The file made `size` bytes long (a longer one is left alone), its new bytes reading as
  // zeros and their disk space made sure of: allocated without writing them where the file
  // system can, written as zeros where it cannot.
  virtual uint16_t Extend(int handle, int64_t size);
  virtual uint16_t Truncate(int handle, int64_t size);
  // An exclusive advisory lock without waiting; 5 when another open file holds it. Given up
  // at Close.
  virtual uint16_t TryLock(int handle);
  // Whether another open file holds that lock: 0 when none does, 5 when one does. Tried with
  // a shared lock given up at once, so nothing is held after the call.
  virtual uint16_t TestLock(int handle);
  virtual uint16_t Close(int handle);
  virtual uint16_t Remove(const std::string& hostPath);
  virtual uint16_t Rename(const std::string& fromHostPath, const std::string& toHostPath);
  // Makes the names of a directory (files created, renamed, removed) durable.
  virtual uint16_t SyncDirectory(const std::string& hostDir);
};

// The layer in use (the host's unless a test installed one); nullptr puts the host's back,
// which is the reset. The host's layer may be used from two threads at once.
FileLayer& Files();
void SetFileLayer(FileLayer* layer);
FileLayer& HostFiles();

// Facts about host paths for the layers above (no file is opened).
bool HostIsDirectory(const std::string& hostPath);
bool HostIsFile(const std::string& hostPath);
// Which version of a file's contents a path shows: its size and the time of its last change
// (of contents or size, in nanoseconds); false when it is not there.
bool HostFileVersion(const std::string& hostPath, int64_t& size, int64_t& changedNs);
// The names in a host directory, "." and ".." left out; false when it cannot be read.
bool HostDirectoryNames(const std::string& hostDir, std::vector<std::string>& names);

// ---- services of the tools, through the layer in use --------------------------------------
// Testing the program's lock of a catalogue without taking it, holding it while a tool
// rewrites the catalogue, and removing what an atomic save that was killed left behind.
enum class HostLockState { Free, Held, Missing, Error };
// Whether a running program holds its lock on the file (TestLock).
HostLockState TestHostLock(const std::string& hostPath);
// Takes the exclusive lock the program takes: a handle to give to ReleaseHostLock, or -1
// when another holds it (*why := 5) or the file cannot be opened (*why := its code).
int TakeHostLock(const std::string& hostPath, uint16_t* why = nullptr);
void ReleaseHostLock(int handle);
// The tool that holds that lock (a program named "disklore-..."), as the system's list of
// locks tells: "disklore-label (process 4711)"; empty when the holder is the program, none
// or cannot be told.
std::string HostLockTool(const std::string& hostPath);
// Removes the files ".disklore-*.tmp" of hostDir (the temporary files of atomic saves; a
// save that was killed leaves one behind). Only regular files of exactly that pattern, only
// in that directory. Returns how many were removed.
int RemoveStaleSaveFiles(const std::string& hostDir);

// A new, empty temporary file ".disklore-<pid>-<n>.tmp" in hostDir (the pattern that
// RemoveStaleSaveFiles knows), for a write that must replace its target whole or not at all.
uint16_t CreateTempFileIn(const std::string& hostDir, std::string& temp, int& handle);
// A file that replaces hostPath only once it is complete: written under a temporary name beside
// it, made durable, then renamed over the target. Until Commit, the old file (or none) is what
// others see. Each call returns a DOS code.
struct HostAtomicFile {
  int handle = -1;
  int64_t size = 0;
  std::string temp, target;
};
uint16_t HostAtomicBegin(HostAtomicFile& file, const std::string& hostPath);
uint16_t HostAtomicWrite(HostAtomicFile& file, std::string_view data);
// Durable and in place; on failure the temporary file is removed and the target untouched.
uint16_t HostAtomicCommit(HostAtomicFile& file);
// Gives up: the temporary file is removed, the target untouched.
void HostAtomicAbandon(HostAtomicFile& file);

}  // namespace disklore
