#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/dos_names.h"

namespace disklore {

namespace {

constexpr int DriveCount = 26;

struct DriveState {
  std::string root;              // host directory as given; empty: no drive
  std::vector<std::string> cwd;  // current directory as DOS names below the root
};

DriveState Drives[DriveCount];
int CurrentDriveIndex = 2;  // C:
bool VerifyFlag = false;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string ParentHost(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool InsideRoot(const std::string& root, const std::string& real) {
  if (root == "/") return true;
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          real[root.size()] == '/');
}

// The canonical host directory of a drive, or false when the drive is not there now.
bool DriveRootReal(int drive, std::string& real) {
  if (drive < 0 || drive >= DriveCount || Drives[drive].root.empty()) return false;
  char* resolved = realpath(Drives[drive].root.c_str(), nullptr);
  if (!resolved) return false;
  real = resolved;
  free(resolved);
  struct stat st;
  return stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class EntryKind { Missing, File, Directory, Other, BadLink };

struct EntryInfo {
  EntryKind kind = EntryKind::Missing;
  std::string target;  // host path to open: the entry, or where its symlink leads
  bool isLink = false;
  struct stat st {};
};

// What one directory entry is. A symlink counts only when it ends inside the drive's root;
// broken links, loops and links that leave the root are BadLink, never followed.
EntryInfo InspectEntry(const std::string& root, const std::string& entryPath) {
  EntryInfo info;
  if (lstat(entryPath.c_str(), &info.st) != 0) return info;
  info.target = entryPath;
  if (S_ISLNK(info.st.st_mode)) {
    info.isLink = true;
    char* resolved = realpath(entryPath.c_str(), nullptr);
    if (!resolved) {
      info.kind = EntryKind::BadLink;
      return info;
    }
    info.target = resolved;
    free(resolved);
    if (!InsideRoot(root, info.target) || stat(info.target.c_str(), &info.st) != 0) {
      info.kind = EntryKind::BadLink;
      return info;
    }
  }
  if (S_ISREG(info.st.st_mode))
    info.kind = EntryKind::File;
  else if (S_ISDIR(info.st.st_mode))
    info.kind = EntryKind::Directory;
  else
    info.kind = EntryKind::Other;
  return info;
}

// Reads the names of a host directory (without "." and "..") and gives them their DOS names.
bool ReadDirectoryNames(const std::string& hostDir, std::vector<NameMapping>& mapping) {
  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return false;  // errno says why
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  mapping = MapDirectoryNames(std::move(names));
  return true;
}

// Finds a DOS name in a host directory: by its DOS name (the name itself or its alias), then
// by the host name itself, then by the host name without regard to case. 0: found; 2: not
// there; a directory that cannot be read gives its own code, never "not there", so that a
// create beside names it cannot see is refused instead of making a second entry.
uint16_t LookupName(const std::string& hostDir, const std::string& dosName, NameMapping& found) {
  std::vector<NameMapping> mapping;
  if (!ReadDirectoryNames(hostDir, mapping)) {
    int err = errno;
    return err == ENOENT || err == ENOTDIR ? DosPathNotFound : DosCodeFromErrno(err);
  }
  std::string upper = DosUpper(dosName);
  for (const NameMapping& m : mapping)
    if (m.dosName == upper) return found = m, DosOk;
  for (const NameMapping& m : mapping)
    if (m.hostName == dosName) return found = m, DosOk;
  for (const NameMapping& m : mapping)
    if (DosUpper(m.hostName) == upper) return found = m, DosOk;
  return DosFileNotFound;
}

// Characters no DOS name may hold (wildcards included: they only make sense in a find).
bool BadNameComponent(const std::string& c) {
  for (char ch : c) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (u < 0x20 || std::strchr("*?\"<>|:", ch) != nullptr) return true;
  }
  return false;
}

struct Resolved {
  int drive = 0;
  bool hadDrive = false;
  std::string root;                   // canonical host root of the drive
  std::vector<std::string> dosParts;  // DOS names from the root down to the named entry
  std::string lastName;               // the last component as typed, upper case
  std::string parentHost;             // host directory holding the entry
  std::string entryPath;              // host path of the entry itself (existing or new)
  std::string hostPath;               // host path to open (symlink target when it is one)
  EntryKind kind = EntryKind::Missing;
  struct stat st {};
  bool IsRoot() const { return dosParts.empty(); }
  bool Exists() const { return kind == EntryKind::File || kind == EntryKind::Directory; }
};

// Resolves a DOS path on its drive. 15: drive not there; 3: a directory on the way missing
// or a component DOS cannot hold; 5: a directory on the way that cannot be read. The last
// component need not exist.
uint16_t Resolve(std::string_view dosPath, Resolved& r) {
  if (dosPath.find('\0') != std::string_view::npos) return DosPathNotFound;
  r.drive = CurrentDriveIndex;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    char letter = static_cast<char>(DosUpper(dosPath.substr(0, 1))[0]);
    if (letter < 'A' || letter > 'Z') return DosInvalidDrive;
    r.drive = letter - 'A';
    r.hadDrive = true;
    dosPath.remove_prefix(2);
  }
  if (!DriveRootReal(r.drive, r.root)) return DosInvalidDrive;

  std::vector<std::string> parts;
  if (dosPath.empty() || !IsSeparator(dosPath[0])) parts = Drives[r.drive].cwd;
  std::size_t pos = 0;
  while (pos <= dosPath.size()) {
    std::size_t end = pos;
    while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
    std::string c(dosPath.substr(pos, end - pos));
    pos = end + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // DOS drops trailing periods and blanks of a name ("FOO." is FOO).
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
    if (c.empty()) continue;
    parts.push_back(std::move(c));
  }

  std::string dir = r.root;
  r.parentHost = r.root;
  r.entryPath = r.hostPath = r.root;
  r.kind = EntryKind::Directory;
  stat(r.root.c_str(), &r.st);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& c = parts[i];
    bool last = i + 1 == parts.size();
    if (BadNameComponent(c)) return DosPathNotFound;
    NameMapping found;
    uint16_t lookup = LookupName(dir, c, found);
    if (lookup != DosOk && lookup != DosFileNotFound) return lookup;
    bool exists = lookup == DosOk;
    if (!last) {
      if (!exists) return DosPathNotFound;
      EntryInfo info = InspectEntry(r.root, JoinHost(dir, found.hostName));
      if (info.kind != EntryKind::Directory) return DosPathNotFound;
      r.dosParts.push_back(found.dosName);
      dir = info.target;
      continue;
    }
    r.parentHost = dir;
    r.lastName = DosUpper(c);
    if (!exists) {
      r.dosParts.push_back(r.lastName);
      r.entryPath = r.hostPath = JoinHost(dir, r.lastName);
      r.kind = EntryKind::Missing;
      r.st = {};
      break;
    }
    EntryInfo info = InspectEntry(r.root, JoinHost(dir, found.hostName));
    r.dosParts.push_back(found.dosName);
    r.entryPath = JoinHost(dir, found.hostName);
    r.hostPath = info.target;
    r.kind = info.kind;
    r.st = info.st;
  }
  return DosOk;
}

bool IsReadOnlyMode(const struct stat& st) {
  // The permission bits that apply to this user decide, so a file marked read-only shows
  // 01h (and is refused for writing) even to a superuser, as on DOS.
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) == 0;
  if (st.st_gid == getegid()) return (st.st_mode & S_IWGRP) == 0;
  gid_t groups[256];
  int n = getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] == st.st_gid) return (st.st_mode & S_IWGRP) == 0;
  return (st.st_mode & S_IWOTH) == 0;
}

// A directory change refused because the host directory cannot be written behaves like a
// write-protected diskette (150): the drive can still be read, as the readiness test expects.
uint16_t DirectoryChangeCode(int err, const std::string& hostDir) {
  if ((err == EACCES || err == EPERM) && access(hostDir.c_str(), W_OK) != 0 &&
      access(hostDir.c_str(), R_OK | X_OK) == 0)
    return DosWriteProtected;
  return DosCodeFromErrno(err, true);
}

std::string DosPathText(const Resolved& r) {
  std::string s(1, static_cast<char>('A' + r.drive));
  s += ":\\";
  for (std::size_t i = 0; i < r.dosParts.size(); ++i) {
    if (i) s += '\\';
    s += r.dosParts[i];
  }
  return s;
}

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The one transfer loop of the layer: moves n bytes with `step(done)` (one read or write of
// the rest, from byte `done` on) over EINTR and short transfers. A read that meets the end
// stops there; a write that moves nothing is a full disk.
template <typename Step>
uint16_t Transfer(bool write, std::size_t n, std::size_t& done, Step step) {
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

uint16_t WriteAll(int fd, const char* data, std::size_t n, std::size_t& written) {
  return Transfer(true, n, written, [&](std::size_t d) { return ::write(fd, data + d, n - d); });
}

void SyncDirectory(const std::string& hostDir) {
  int fd = OpenRetry(hostDir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int DriveIndexOf(uint8_t drive) { return drive == 0 ? CurrentDriveIndex : drive - 1; }

DosSearchRec MakeSearchRec(const std::string& name, uint8_t attr, const struct stat& st) {
  DosSearchRec rec;
  rec.name = name;
  rec.attr = attr;
  rec.time = PackDosStamp(st.st_mtime);
  rec.size = (attr & AttrDirectory) ? 0 : static_cast<int64_t>(st.st_size);
  return rec;
}

void CopyFound(const DosSearchRec& from, DosSearchRec& to) {
  to.attr = from.attr;
  to.time = from.time;
  to.size = from.size;
  to.name = from.name;
}

int DayOfWeek(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 1 || m > 12) return 0;
  if (m < 3) y -= 1;
  return ((y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7 + 7) % 7;
}

}  // namespace

// ---- drives and paths ----------------------------------------------------------------------

void InitDosLayer(const std::string& homeHostDir) {
  for (int i = 0; i < DriveCount; ++i) {
    Drives[i] = DriveState{};
    if (i == 2) continue;
    std::string var = "DISKLORE_DRIVE_";
    var += static_cast<char>('A' + i);
    if (const char* value = std::getenv(var.c_str())) Drives[i].root = value;
  }
  if (!homeHostDir.empty()) {
    Drives[2].root = homeHostDir;
  } else {
    char* cwd = getcwd(nullptr, 0);
    Drives[2].root = cwd ? cwd : ".";
    free(cwd);
  }
  CurrentDriveIndex = 2;
}

void SetDriveRoot(char letter, const std::string& hostDir) {
  int d = DosUpper(std::string(1, letter))[0] - 'A';
  if (d < 0 || d >= DriveCount) return;
  Drives[d].root = hostDir;
  Drives[d].cwd.clear();
}

std::string DriveRoot(char letter) {
  int d = DosUpper(std::string(1, letter))[0] - 'A';
  if (d < 0 || d >= DriveCount) return {};
  return Drives[d].root;
}

uint16_t DosHostPath(std::string_view dosPath, std::string& hostPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind == EntryKind::BadLink) return DosFileNotFound;
  hostPath = r.hostPath;
  return DosOk;
}

// ---- files ---------------------------------------------------------------------------------

uint16_t DosOpen(DosFile& f, std::string_view dosPath, DosAccess access) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind == EntryKind::Directory) return DosAccessDenied;
  if (r.kind != EntryKind::File) return DosFileNotFound;
  if (access != DosAccess::Read && IsReadOnlyMode(r.st)) return DosAccessDenied;
  int flags = access == DosAccess::Read ? O_RDONLY : access == DosAccess::Write ? O_WRONLY : O_RDWR;
  int fd = OpenRetry(r.hostPath.c_str(), flags | O_NOFOLLOW);
  if (fd < 0) return DosCodeFromErrno(errno, access != DosAccess::Read);
  f.fd = fd;
  f.dosName = DosPathText(r);
  return DosOk;
}

uint16_t DosCreate(DosFile& f, std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.IsRoot() || r.kind == EntryKind::Directory || r.kind == EntryKind::BadLink ||
      r.kind == EntryKind::Other)
    return DosAccessDenied;
  if (r.kind == EntryKind::File && IsReadOnlyMode(r.st)) return DosAccessDenied;
  // The host path is the entry or its resolved target, never a link: refuse one that
  // appeared since, rather than follow it out of the drive.
  int fd = OpenRetry(r.hostPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0) return DirectoryChangeCode(errno, r.parentHost);
  f.fd = fd;
  f.dosName = DosPathText(r);
  return DosOk;
}

uint16_t DosRead(DosFile& f, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (f.fd < 0) return DosInvalidHandle;
  char* p = static_cast<char*>(buffer);
  return Transfer(false, n, got, [&](std::size_t d) { return ::read(f.fd, p + d, n - d); });
}

uint16_t DosWrite(DosFile& f, const void* buffer, std::size_t n, std::size_t& written) {
  written = 0;
  if (f.fd < 0) return DosInvalidHandle;
  return WriteAll(f.fd, static_cast<const char*>(buffer), n, written);
}

uint16_t DosReadAt(DosFile& f, int64_t position, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (f.fd < 0) return DosInvalidHandle;
  if (position < 0) return DosInvalidFunction;
  char* p = static_cast<char*>(buffer);
  return Transfer(false, n, got, [&](std::size_t d) {
    return pread(f.fd, p + d, n - d, static_cast<off_t>(position + static_cast<int64_t>(d)));
  });
}

uint16_t DosWriteAt(DosFile& f, int64_t position, const void* buffer, std::size_t n,
                    std::size_t& written) {
  written = 0;
  if (f.fd < 0) return DosInvalidHandle;
  if (position < 0) return DosInvalidFunction;
  const char* p = static_cast<const char*>(buffer);
  return Transfer(true, n, written, [&](std::size_t d) {
    return pwrite(f.fd, p + d, n - d, static_cast<off_t>(position + static_cast<int64_t>(d)));
  });
}

uint16_t DosSeek(DosFile& f, int64_t position) {
  if (f.fd < 0) return DosInvalidHandle;
  if (position < 0) return DosInvalidFunction;
  if (lseek(f.fd, static_cast<off_t>(position), SEEK_SET) < 0) return DosCodeFromErrno(errno);
  return DosOk;
}

uint16_t DosSeekEnd(DosFile& f, int64_t& position) {
  if (f.fd < 0) return DosInvalidHandle;
  off_t at = lseek(f.fd, 0, SEEK_END);
  if (at < 0) return DosCodeFromErrno(errno);
  position = at;
  return DosOk;
}

uint16_t DosFileSize(DosFile& f, int64_t& size) {
  if (f.fd < 0) return DosInvalidHandle;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return DosCodeFromErrno(errno);
  size = st.st_size;
  return DosOk;
}

uint16_t DosCommit(DosFile& f) {
  if (f.fd < 0) return DosInvalidHandle;
  if (fsync(f.fd) != 0 && errno != EINVAL && errno != EROFS) return DosCodeFromErrno(errno, true);
  return DosOk;
}

uint16_t DosClose(DosFile& f) {
  if (f.fd < 0) return DosInvalidHandle;
  int rc = close(f.fd);
  int err = errno;
  f.fd = -1;
  // Linux releases the descriptor even when close reports EINTR; a retry could close another.
  if (rc != 0 && err != EINTR) return DosCodeFromErrno(err, true);
  return DosOk;
}

uint16_t DosDelete(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.IsRoot() || r.kind == EntryKind::Directory) return DosAccessDenied;
  if (r.kind != EntryKind::File) return DosFileNotFound;
  if (IsReadOnlyMode(r.st)) return DosAccessDenied;
  if (unlink(r.entryPath.c_str()) != 0) return DirectoryChangeCode(errno, r.parentHost);
  return DosOk;
}

uint16_t DosRename(std::string_view fromDosPath, std::string_view toDosPath) {
  Resolved from, to;
  if (uint16_t code = Resolve(fromDosPath, from)) return code;
  if (from.IsRoot()) return DosAccessDenied;
  if (!from.Exists()) return DosFileNotFound;
  if (uint16_t code = Resolve(toDosPath, to)) return code;
  if (to.drive != from.drive) return DosNotSameDevice;
  if (to.IsRoot()) return DosAccessDenied;
  std::string target = to.entryPath;
  if (to.kind != EntryKind::Missing) {
    // Only a change of case of the same entry may name an existing entry.
    if (to.entryPath != from.entryPath) return DosAccessDenied;
    // Named by its alias: the name DOS shows stays, and so does the long host name.
    std::string hostName = from.entryPath.substr(from.entryPath.rfind('/') + 1);
    if (DosUpper(hostName) != to.lastName) return DosOk;
    target = JoinHost(to.parentHost, to.lastName);
    if (target == from.entryPath) return DosOk;
  }
  if (rename(from.entryPath.c_str(), target.c_str()) != 0) {
    if (errno == EINVAL) return DosAccessDenied;  // a directory into itself
    return DirectoryChangeCode(errno, to.parentHost);
  }
  return DosOk;
}

uint16_t DosFileExists(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  return r.kind == EntryKind::File ? DosOk : DosFileNotFound;
}

uint16_t DosReadWholeFile(std::string_view dosPath, std::string& data) {
  DosFile f;
  if (uint16_t code = DosOpen(f, dosPath, DosAccess::Read)) return code;
  std::string result;
  char chunk[65536];
  for (;;) {
    std::size_t got = 0;
    if (uint16_t code = DosRead(f, chunk, sizeof chunk, got)) {
      DosClose(f);
      return code;
    }
    if (got == 0) break;
    result.append(chunk, got);
  }
  DosClose(f);
  data = std::move(result);
  return DosOk;
}

uint16_t DosWriteFileAtomic(std::string_view dosPath, std::string_view data) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.IsRoot() || r.kind == EntryKind::Directory || r.kind == EntryKind::BadLink ||
      r.kind == EntryKind::Other)
    return DosAccessDenied;
  bool exists = r.kind == EntryKind::File;
  if (exists && IsReadOnlyMode(r.st)) return DosAccessDenied;
  const std::string& target = r.hostPath;
  std::string dir = exists ? ParentHost(target) : r.parentHost;

  // The temporary name starts with a period, so a find never shows it.
  static unsigned counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = JoinHost(
        dir, ".disklore-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp");
    fd = OpenRetry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) return DirectoryChangeCode(errno, dir);
  }
  if (fd < 0) return DosAccessDenied;

  uint16_t code = DosOk;
  if (exists) fchmod(fd, r.st.st_mode & 07777);
  std::size_t written = 0;
  code = WriteAll(fd, data.data(), data.size(), written);
  if (code == DosOk && fsync(fd) != 0) code = DosCodeFromErrno(errno, true);
  if (close(fd) != 0 && code == DosOk && errno != EINTR) code = DosCodeFromErrno(errno, true);
  if (code == DosOk && rename(temp.c_str(), target.c_str()) != 0)
    code = DirectoryChangeCode(errno, dir);
  if (code != DosOk) {
    unlink(temp.c_str());
    return code;
  }
  SyncDirectory(dir);
  return DosOk;
}

uint16_t DosCreateTemp(DosFile& f, std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.IsRoot() || r.kind == EntryKind::Directory || r.kind == EntryKind::BadLink ||
      r.kind == EntryKind::Other)
    return DosAccessDenied;
  bool exists = r.kind == EntryKind::File;
  if (exists && IsReadOnlyMode(r.st)) return DosAccessDenied;
  std::string dir = exists ? ParentHost(r.hostPath) : r.parentHost;
  // As DosWriteFileAtomic: a name starting with a period, which a find never shows.
  static unsigned counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = JoinHost(
        dir, ".disklore-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp");
    fd = OpenRetry(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) return DirectoryChangeCode(errno, dir);
  }
  if (fd < 0) return DosAccessDenied;
  if (exists) fchmod(fd, r.st.st_mode & 07777);
  f.fd = fd;
  f.dosName = DosPathText(r);
  f.tempHost = temp;
  f.targetHost = r.hostPath;
  return DosOk;
}

uint16_t DosCommitReplace(DosFile& f) {
  if (f.fd < 0 || f.tempHost.empty()) return DosInvalidHandle;
  uint16_t code = fsync(f.fd) != 0 ? DosCodeFromErrno(errno, true) : DosOk;
  if (close(f.fd) != 0 && code == DosOk && errno != EINTR) code = DosCodeFromErrno(errno, true);
  f.fd = -1;
  std::string dir = ParentHost(f.tempHost);
  if (code == DosOk && rename(f.tempHost.c_str(), f.targetHost.c_str()) != 0)
    code = DirectoryChangeCode(errno, dir);
  if (code != DosOk) {
    unlink(f.tempHost.c_str());
  } else {
    SyncDirectory(dir);
  }
  f.tempHost.clear();
  f.targetHost.clear();
  return code;
}

void DosDiscardTemp(DosFile& f) {
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
  if (!f.tempHost.empty()) unlink(f.tempHost.c_str());
  f.tempHost.clear();
  f.targetHost.clear();
}

uint16_t DosTruncate(DosFile& f, int64_t size) {
  if (f.fd < 0) return DosInvalidHandle;
  if (size < 0) return DosInvalidFunction;
  int rc;
  do rc = ftruncate(f.fd, static_cast<off_t>(size));
  while (rc != 0 && errno == EINTR);
  return rc == 0 ? DosOk : DosCodeFromErrno(errno, true);
}

// ---- directories and drives ----------------------------------------------------------------

uint8_t DosGetCurrentDrive() { return static_cast<uint8_t>(CurrentDriveIndex + 1); }

uint16_t DosSetCurrentDrive(uint8_t drive) {
  std::string root;
  if (drive < 1 || !DriveRootReal(drive - 1, root)) return DosInvalidDrive;
  CurrentDriveIndex = drive - 1;
  return DosOk;
}

uint16_t DosGetCurrentDir(uint8_t drive, std::string& dir) {
  int d = DriveIndexOf(drive);
  std::string root;
  if (!DriveRootReal(d, root)) return DosInvalidDrive;
  dir = std::string(1, static_cast<char>('A' + d)) + ":\\";
  for (std::size_t i = 0; i < Drives[d].cwd.size(); ++i) {
    if (i) dir += '\\';
    dir += Drives[d].cwd[i];
  }
  return DosOk;
}

uint16_t DosChDir(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind != EntryKind::Directory) return DosPathNotFound;
  Drives[r.drive].cwd = r.dosParts;
  if (r.hadDrive) CurrentDriveIndex = r.drive;
  return DosOk;
}

uint16_t DosMkDir(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind != EntryKind::Missing) return DosAccessDenied;
  if (mkdir(r.entryPath.c_str(), 0777) != 0) return DirectoryChangeCode(errno, r.parentHost);
  return DosOk;
}

uint16_t DosRmDir(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind != EntryKind::Directory) return DosPathNotFound;
  if (r.dosParts == Drives[r.drive].cwd) return DosCurrentDirectory;
  if (r.IsRoot()) return DosAccessDenied;
  if (r.entryPath != r.hostPath) return DosAccessDenied;  // a symlink, not a directory of its own
  if (rmdir(r.entryPath.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) return DosAccessDenied;
    return DirectoryChangeCode(errno, r.parentHost);
  }
  return DosOk;
}

int64_t DosDiskFree(uint8_t drive) {
  std::string root;
  if (!DriveRootReal(DriveIndexOf(drive), root)) return -1;
  struct statvfs vfs;
  if (statvfs(root.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t DosDiskSize(uint8_t drive) {
  std::string root;
  if (!DriveRootReal(DriveIndexOf(drive), root)) return -1;
  struct statvfs vfs;
  if (statvfs(root.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
}

// ---- find first / next ---------------------------------------------------------------------

uint16_t DosFindFirst(std::string_view pattern, uint8_t attrMask, DosSearchRec& rec) {
  rec.pending.clear();
  rec.next = 0;
  std::size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1]) && !(cut == 2 && pattern[1] == ':')) --cut;
  std::string_view dirPart = pattern.substr(0, cut);
  std::string namePattern(pattern.substr(cut));

  Resolved dir;
  if (uint16_t code = Resolve(dirPart, dir)) return code;
  if (dir.kind != EntryKind::Directory) return DosPathNotFound;
  if (namePattern.empty() || attrMask == AttrVolumeId) return DosNoMoreFiles;

  std::vector<NameMapping> mapping;
  if (!ReadDirectoryNames(dir.hostPath, mapping)) return DosPathNotFound;

  std::vector<DosSearchRec> found;
  // Subdirectories begin with "." and ".." as on DOS; the root has neither.
  if (!dir.IsRoot() && (attrMask & AttrDirectory)) {
    struct stat self {
    }, parent{};
    stat(dir.hostPath.c_str(), &self);
    if (stat(ParentHost(dir.entryPath).c_str(), &parent) != 0) parent = self;
    if (MatchDosPattern(namePattern, ".")) found.push_back(MakeSearchRec(".", AttrDirectory, self));
    if (MatchDosPattern(namePattern, ".."))
      found.push_back(MakeSearchRec("..", AttrDirectory, parent));
  }
  std::size_t fixed = found.size();
  for (const NameMapping& m : mapping) {
    if (!MatchDosPattern(namePattern, m.dosName)) continue;
    EntryInfo info = InspectEntry(dir.root, JoinHost(dir.hostPath, m.hostName));
    uint8_t attr = 0;
    if (info.kind == EntryKind::Directory)
      attr = AttrDirectory;
    else if (info.kind == EntryKind::File)
      attr = AttrArchive;
    else
      continue;
    if (m.hostName[0] == '.') attr |= AttrHidden;
    if (IsReadOnlyMode(info.st)) attr |= AttrReadOnly;
    if (attr & (AttrHidden | AttrSystem | AttrDirectory) & ~attrMask) continue;
    found.push_back(MakeSearchRec(m.dosName, attr, info.st));
  }
  std::sort(found.begin() + static_cast<std::ptrdiff_t>(fixed), found.end(),
            [](const DosSearchRec& a, const DosSearchRec& b) { return a.name < b.name; });
  if (found.empty()) return DosNoMoreFiles;
  CopyFound(found[0], rec);
  found.erase(found.begin());
  rec.pending = std::move(found);
  return DosOk;
}

uint16_t DosFindNext(DosSearchRec& rec) {
  if (rec.next >= rec.pending.size()) return DosNoMoreFiles;
  DosSearchRec next = rec.pending[rec.next++];
  CopyFound(next, rec);
  return DosOk;
}

// ---- date, time, stamps, verify ------------------------------------------------------------

namespace {
// Local date and time of a host time; false when the host cannot convert it.
bool LocalDateTime(std::time_t t, DosDateTime& dt) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  dt.year = tm.tm_year + 1900;
  dt.month = tm.tm_mon + 1;
  dt.day = tm.tm_mday;
  dt.weekday = tm.tm_wday;
  dt.hour = tm.tm_hour;
  dt.minute = tm.tm_min;
  dt.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second
  dt.hundredths = 0;
  return true;
}
}  // namespace

DosDateTime DosNow() {
  DosDateTime dt;
  LocalDateTime(CurrentBackend().Now(), dt);
  return dt;
}

std::time_t HostLocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

uint32_t PackDosStamp(std::time_t t) {
  DosDateTime dt;
  if (!LocalDateTime(t, dt)) return PackDosStamp(DosDateTime{});
  return PackDosStamp(dt);
}

uint32_t PackDosStamp(const DosDateTime& dt) {
  if (dt.year < 1980) return (0u << 9 | 1u << 5 | 1u) << 16;
  if (dt.year > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  uint32_t date = static_cast<uint32_t>(dt.year - 1980) << 9 |
                  static_cast<uint32_t>(dt.month & 15) << 5 | static_cast<uint32_t>(dt.day & 31);
  int second = dt.second > 59 ? 59 : dt.second;
  uint32_t time = static_cast<uint32_t>(dt.hour & 31) << 11 |
                  static_cast<uint32_t>(dt.minute & 63) << 5 |
                  static_cast<uint32_t>((second / 2) & 31);
  return date << 16 | time;
}

DosDateTime UnpackDosStamp(uint32_t stamp) {
  uint32_t date = stamp >> 16, time = stamp & 0xFFFF;
  DosDateTime dt;
  dt.year = 1980 + static_cast<int>(date >> 9);
  dt.month = static_cast<int>((date >> 5) & 15);
  dt.day = static_cast<int>(date & 31);
  dt.hour = static_cast<int>(time >> 11);
  dt.minute = static_cast<int>((time >> 5) & 63);
  dt.second = static_cast<int>(time & 31) * 2;
  dt.weekday = DayOfWeek(dt.year, dt.month, dt.day);
  return dt;
}

bool DosGetVerify() { return VerifyFlag; }
void DosSetVerify(bool on) { VerifyFlag = on; }

uint16_t DosCodeFromErrno(int err, bool forWrite) {
  switch (err) {
    case 0:
      return DosOk;
    case ENOENT:
      return DosFileNotFound;
    case ENOTDIR:
      return DosPathNotFound;
    case EACCES:
    case EPERM:
    case EEXIST:
      return DosAccessDenied;
    case EMFILE:
    case ENFILE:
      return DosTooManyFiles;
    case EROFS:
      return DosWriteProtected;
    case EBADF:
      return DosInvalidHandle;
    case ENOSPC:
    case EDQUOT:
      return forWrite ? DosDiskFull : DosAccessDenied;
    default:
      return DosAccessDenied;
  }
}

}  // namespace disklore
