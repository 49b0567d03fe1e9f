/*
 * Performs the host file calls with POSIX and Linux system calls, turning errno into DOS codes,
 * and builds lock tests, stale-file removal and atomic replacement on them. The free functions
 * open, lock, write, rename and remove through Files(), so a layer given to SetFileLayer sees
 * those calls, while stat, directory listings and /proc are read straight from the system. An
 * atomic save runs HostAtomicBegin, then HostAtomicWrite as often as needed, then HostAtomicCommit
 * or HostAtomicAbandon; HostAtomicFile carries the handle, write position and both names between
 * them. Handles are plain file descriptors, and a negative one means none.
 */
#include "platform/file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/dos.h"

namespace disklore {

namespace {

// Never destroyed: the destructors of other statics (an open DosFile) still close through it
// at exit. Made once, then only read.
FileLayer& HostLayer() {
  static FileLayer* const layer = new FileLayer;
  return *layer;
}

// The layer a test put in front of the host's (SetFileLayer(nullptr) takes it away), and the
// count that makes each temporary name of the process new, taken by two threads at once.
struct FileLayerInUse {
  FileLayer* current = nullptr;  // the host's
  std::atomic<unsigned> tempCount{0};
};
FileLayerInUse LayerInUse;

// Moves n bytes with `step(done)` over EINTR and short transfers. A read that meets the end
// stops there; a write that moves nothing is a full disk.
template <typename Step>
uint16_t Transfer(bool write, std::size_t n, std::size_t& done, Step step) {
  // With n = 10 and steps that return 4, then -1 with EINTR, then 6, done goes 0, 4, 4, 10. After
  // an error it still holds what was moved before it, and n = 0 succeeds without a call.
  done = 0;
  while (done < n) {
    ssize_t k = step(done);
    if (k < 0) {
      if (errno == EINTR) continue;
      return DosCodeFromErrno(errno, write);
    }
    if (k == 0) return write ? DosDiskFull : DosOk;
    done += static_cast<std::size_t>(k);
  }
  return DosOk;
}

}  // namespace

FileLayer& Files() { return LayerInUse.current ? *LayerInUse.current : HostLayer(); }
// The pointer is neither owned nor guarded: the layer must outlive its use, and the switch belongs
// where no other thread is calling Files().
void SetFileLayer(FileLayer* layer) { LayerInUse.current = layer; }
FileLayer& HostFiles() { return HostLayer(); }

// Sets handle only on success; each failure after the open closes the descriptor first.
uint16_t FileLayer::Open(const std::string& hostPath, FileOpenMode mode, int& handle) {
  // Without waiting, so that a FIFO or a device put in a file's place cannot stop the open;
  // what is not a regular file is then refused.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  switch (mode) {
    case FileOpenMode::Read:
      flags |= O_RDONLY;
      break;
    case FileOpenMode::Write:
      flags |= O_WRONLY;
      break;
    case FileOpenMode::ReadWrite:
      flags |= O_RDWR;
      break;
    case FileOpenMode::CreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
    case FileOpenMode::CreateOrTruncate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  int fd;
  do fd = ::open(hostPath.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  // (A FIFO without a reader, a device without its hardware, a directory.)
  if (fd < 0 && (errno == ENXIO || errno == EISDIR)) return DosNotRegularFile;
  if (fd < 0 && errno == ELOOP) return DosSymbolicLink;  // O_NOFOLLOW met a link
  if (fd < 0) return DosCodeFromErrno(errno, mode != FileOpenMode::Read);
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the one opened even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    // Saved because close may change errno.
    const int err = errno;
    ::close(fd);
    return DosCodeFromErrno(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return DosNotRegularFile;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  return DosOk;
}

uint16_t FileLayer::ReadAt(int handle, int64_t position, void* buffer, std::size_t n,
                           std::size_t& got) {
  got = 0;
  if (handle < 0) return DosInvalidHandle;
  if (position < 0) return DosInvalidFunction;
  char* p = static_cast<char*>(buffer);
  // pread takes its own offset and leaves the descriptor's alone, so calls on one handle do not
  // disturb each other's position. DosOk with got below n means the end of the file.
  return Transfer(false, n, got, [&](std::size_t d) {
    return ::pread(handle, p + d, n - d, static_cast<off_t>(position + static_cast<int64_t>(d)));
  });
}

uint16_t FileLayer::WriteAt(int handle, int64_t position, const void* buffer, std::size_t n,
                            std::size_t& written) {
  written = 0;
  if (handle < 0) return DosInvalidHandle;
  if (position < 0) return DosInvalidFunction;
  const char* p = static_cast<const char*>(buffer);
  return Transfer(true, n, written, [&](std::size_t d) {
    return ::pwrite(handle, p + d, n - d, static_cast<off_t>(position + static_cast<int64_t>(d)));
  });
}

uint16_t FileLayer::Sync(int handle) {
  if (handle < 0) return DosInvalidHandle;
  // A file system that cannot sync (EINVAL) holds nothing a sync would keep.
  if (::fdatasync(handle) != 0 && errno != EINVAL && errno != EROFS)
    return DosCodeFromErrno(errno, true);
  return DosOk;
}

uint16_t FileLayer::Size(int handle, int64_t& size) {
  if (handle < 0) return DosInvalidHandle;
  struct stat st;
  if (::fstat(handle, &st) != 0) return DosCodeFromErrno(errno);
  size = st.st_size;
  return DosOk;
}

uint16_t FileLayer::Reserve(int handle, int64_t position, int64_t n) {
  if (handle < 0) return DosInvalidHandle;
  // An empty range needs no space, and fallocate would refuse a length of 0 with EINVAL.
  if (n <= 0) return DosOk;
  int rc;
  do
    rc = ::fallocate(handle, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(position),
                     static_cast<off_t>(n));
  while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return DosCodeFromErrno(errno, true);
  return DosOk;
}

uint16_t FileLayer::Extend(int handle, int64_t size) {
  int64_t now = 0;
  // Size and WriteAt are called by qualified name, which bypasses virtual dispatch: a derived
  // layer that forwards Extend here does not see these inner calls as its own.
  if (uint16_t code = FileLayer::Size(handle, now); code != DosOk) return code;
  if (size <= now) return DosOk;
  int rc;
  do rc = ::fallocate(handle, 0, static_cast<off_t>(now), static_cast<off_t>(size - now));
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return DosOk;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return DosCodeFromErrno(errno, true);
  // Fallback in blocks of at most 64 KB. Growing from 100000 to 250000 bytes writes 65536, 65536
  // and 18928 zeros. A failure midway leaves the file at the length reached.
  const std::vector<uint8_t> zeros(std::size_t(std::min<int64_t>(size - now, 64 << 10)), 0);
  while (now < size) {
    std::size_t written = 0;
    const std::size_t n = std::size_t(std::min<int64_t>(size - now, int64_t(zeros.size())));
    if (uint16_t code = FileLayer::WriteAt(handle, now, zeros.data(), n, written); code != DosOk)
      return code;
    now += int64_t(written);
  }
  return DosOk;
}

uint16_t FileLayer::Truncate(int handle, int64_t size) {
  if (handle < 0) return DosInvalidHandle;
  // ftruncate can also lengthen a file, but then without allocating the new space, which is what
  // Extend is for.
  if (::ftruncate(handle, static_cast<off_t>(size)) != 0) return DosCodeFromErrno(errno, true);
  return DosOk;
}

uint16_t FileLayer::TryLock(int handle) {
  if (handle < 0) return DosInvalidHandle;
  // flock ties the lock to the open file, not to the process, so a second Open of the same path in
  // this process is refused as well. Every failure is reported as DosAccessDenied.
  if (::flock(handle, LOCK_EX | LOCK_NB) != 0) return DosAccessDenied;
  return DosOk;
}

uint16_t FileLayer::TestLock(int handle) {
  if (handle < 0) return DosInvalidHandle;
  // A shared lock conflicts only with an exclusive one, so two tests at once do not refuse each
  // other. Use a handle that holds no lock itself: on one that does, the request converts that
  // lock and the unlock below gives it up.
  if (::flock(handle, LOCK_SH | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? DosAccessDenied : DosCodeFromErrno(errno);
  ::flock(handle, LOCK_UN);
  return DosOk;
}

uint16_t FileLayer::Close(int handle) {
  if (handle < 0) return DosInvalidHandle;
  int rc = ::close(handle);
  // Linux releases the descriptor even when close reports EINTR; a retry could close another.
  if (rc != 0 && errno != EINTR) return DosCodeFromErrno(errno, true);
  return DosOk;
}

uint16_t FileLayer::Remove(const std::string& hostPath) {
  if (::unlink(hostPath.c_str()) != 0) return DosCodeFromErrno(errno, true);
  return DosOk;
}

uint16_t FileLayer::Rename(const std::string& fromHostPath, const std::string& toHostPath) {
  if (::rename(fromHostPath.c_str(), toHostPath.c_str()) != 0) return DosCodeFromErrno(errno, true);
  return DosOk;
}

uint16_t FileLayer::SyncDirectory(const std::string& hostDir) {
  int fd;
  do fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCodeFromErrno(errno);
  uint16_t code = DosOk;
  // Kept in code rather than returned, so that the descriptor is closed on this path too.
  if (::fsync(fd) != 0 && errno != EINVAL) code = DosCodeFromErrno(errno, true);
  ::close(fd);
  return code;
}

bool HostIsDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostIsFile(const std::string& hostPath) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as a file here although
  // FileLayer::Open refuses it.
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HostFileVersion(const std::string& hostPath, int64_t& size, int64_t& changedNs) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return false;
  size = int64_t(st.st_size);
  // The change time also moves with a chmod or a rename, so a different value does not prove
  // different contents. 5 s and 7 ns give 5000000007.
  changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
  return true;
}

bool HostDirectoryNames(const std::string& hostDir, std::vector<std::string>& names) {
  DIR* dir = ::opendir(hostDir.empty() ? "." : hostDir.c_str());
  if (!dir) return false;
  // Cleared only once the directory is open, so a failure leaves the caller's list as it was. The
  // names come in readdir's order, unsorted.
  names.clear();
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return true;
}

HostLockState TestHostLock(const std::string& hostPath) {
  int handle = -1;
  uint16_t code = Files().Open(hostPath, FileOpenMode::Read, handle);
  // Only DosFileNotFound counts as Missing; any other failure to open, a symbolic link for
  // instance, is an Error.
  if (code != DosOk) return code == DosFileNotFound ? HostLockState::Missing : HostLockState::Error;
  code = Files().TestLock(handle);
  Files().Close(handle);
  if (code == DosOk) return HostLockState::Free;
  return code == DosAccessDenied ? HostLockState::Held : HostLockState::Error;
}

int TakeHostLock(const std::string& hostPath, uint16_t* why) {
  int handle = -1;
  uint16_t code = Files().Open(hostPath, FileOpenMode::Read, handle);
  if (code == DosOk) {
    code = Files().TryLock(handle);
    // The lock's code is kept and reported, not the result of this Close. On success the handle
    // stays open, because closing it would give up the lock.
    if (code != DosOk) Files().Close(handle);
  }
  if (why) *why = code;
  return code == DosOk ? handle : -1;
}

void ReleaseHostLock(int handle) {
  if (handle >= 0) Files().Close(handle);
}

std::string HostLockTool(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return {};
  // Lines as "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF"; a waiter's have "->" after
  // the number. The device is major:minor in hexadecimal.
  std::ifstream locks("/proc/locks");
  const std::string device = [&] {
    char text[32];
    // Major 8 and minor 1 give "08:01:", the form in which the list starts its file field.
    std::snprintf(text, sizeof text, "%02x:%02x:", major(st.st_dev), minor(st.st_dev));
    return std::string(text);
  }();
  // The leading colon makes the whole number match: ":456" is not the end of "08:01:123456", but
  // ":123456" is.
  const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(st.st_ino));
  long byInode = -1;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long holder = -1;
    fields >> number >> kind;
    if (kind == "->") continue;
    if (!(fields >> mode >> access >> holder >> file) || kind != "FLOCK") continue;
    if (file.size() < inode.size() ||
        file.compare(file.size() - inode.size(), inode.size(), inode) != 0)
      continue;
    // Device and inode together settle the holder and end the search. A match by inode alone is
    // kept only as second choice, the first one found.
    if (file.compare(0, device.size(), device) == 0) {
      byInode = holder;
      break;
    }
    if (byInode < 0) byInode = holder;  // (a file system that shows another device)
  }
  if (byInode <= 0) return {};
  std::ifstream comm("/proc/" + std::to_string(byInode) + "/comm");
  std::string program;
  // The kernel cuts comm to 15 characters, so at most six follow "disklore-" in the name returned.
  // A holder with any other name, or one that has ended, gives an empty text.
  if (!std::getline(comm, program) || program.rfind("disklore-", 0) != 0) return {};
  return program + " (process " + std::to_string(byInode) + ")";
}

int RemoveStaleSaveFiles(const std::string& hostDir) {
  const std::string dir = hostDir.empty() ? "." : hostDir;
  std::vector<std::string> names;
  if (!HostDirectoryNames(dir, names)) return 0;
  const std::string prefix = ".disklore-", suffix = ".tmp";
  int removed = 0;
  for (const std::string& name : names) {
    // The length must exceed 14, the 10 of the prefix plus the 4 of the suffix, so
    // ".disklore-.tmp" with nothing between is left alone. The process number in the name is not
    // looked up, so call this only when no save is under way in the directory.
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // Only plain files: a directory or a link of that name is not ours to remove.
    const std::string path = dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (Files().Remove(path) == DosOk) ++removed;
  }
  if (removed) Files().SyncDirectory(dir);
  return removed;
}

uint16_t CreateTempFileIn(const std::string& hostDir, std::string& temp, int& handle) {
  handle = -1;
  const std::string dir = hostDir.empty() ? "." : hostDir;
  // Process number and count make a name unique among running processes, so a clash comes from a
  // leftover of an earlier process with the same number; the next count then gets past it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir + "/.disklore-" + std::to_string(::getpid()) + "-" +
           std::to_string(++LayerInUse.tempCount) + ".tmp";
    uint16_t code = Files().Open(temp, FileOpenMode::CreateNew, handle);
    if (code == DosOk) return DosOk;
    // DosAccessDenied can also mean a directory that may not be written, where another name would
    // not help; only an existing file is worth another attempt.
    if (code == DosAccessDenied && HostIsFile(temp)) continue;  // the name is taken
    return code;
  }
  return DosAccessDenied;
}

namespace {

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result is never empty for a file's
// path.
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

uint16_t HostAtomicBegin(HostAtomicFile& file, const std::string& hostPath) {
  file = HostAtomicFile{};
  file.target = hostPath;
  struct stat st {};
  // A missing target is fine, a directory or device is refused. A link to a regular file passes,
  // and the rename in HostAtomicCommit then replaces the link itself.
  if (::stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return DosAccessDenied;
  // The temporary file goes into the target's own directory because rename cannot cross file
  // systems.
  return CreateTempFileIn(ParentOf(hostPath), file.temp, file.handle);
}

uint16_t HostAtomicWrite(HostAtomicFile& file, std::string_view data) {
  std::size_t written = 0;
  uint16_t code = Files().WriteAt(file.handle, file.size, data.data(), data.size(), written);
  // size is also the next write position: pieces of 100 and 50 bytes land at 0 and 100. It
  // advances by what was written even when the call fails.
  file.size += static_cast<int64_t>(written);
  return code;
}

uint16_t HostAtomicCommit(HostAtomicFile& file) {
  // Must come before the rename: otherwise a crash could leave the target's name on contents that
  // never reached the disk.
  uint16_t code = Files().Sync(file.handle);
  // Closes even when the sync failed, but an earlier error keeps precedence over the one from
  // Close.
  if (uint16_t closed = Files().Close(file.handle); code == DosOk) code = closed;
  // Forgotten at once, so that a later HostAtomicAbandon cannot close a descriptor number that has
  // been reused.
  file.handle = -1;
  if (code == DosOk) code = Files().Rename(file.temp, file.target);
  if (code != DosOk) {
    Files().Remove(file.temp);
    return code;
  }
  // The result is not passed on: the target is already replaced, and a failure code would tell the
  // caller it was untouched.
  Files().SyncDirectory(ParentOf(file.target));
  return DosOk;
}

void HostAtomicAbandon(HostAtomicFile& file) {
  // Handle and name are tested separately, so this also works on a file that was never begun or
  // whose commit failed.
  if (file.handle >= 0) Files().Close(file.handle);
  file.handle = -1;
  if (!file.temp.empty()) Files().Remove(file.temp);
}

}  // namespace disklore
