#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/backend.h"
#include "platform/dos_names.h"
#include "platform/file_layer.h"
#include "platform/image_drive.h"

namespace disklore {

namespace {

constexpr int DriveCount = 26;

struct DriveState {
  std::string root;              // host directory as given; empty: no drive
  std::vector<std::string> cwd;  // current directory as DOS names below the root
};

// The names of a host directory (without "." and "..") with their DOS names, and indexes to
// find a name by its DOS name, its host name and its host name in upper case (the first in
// the listing's order wins).
struct Listing {
  std::vector<NameMapping> mapping;
  std::unordered_map<std::string, std::size_t> byDos, byHost, byUpperHost;
};

// The listings read last, so a walk that comes back through a big folder (to every
// subdirectory of it, and to each of their files) does not sort and alias its thousands of
// names again. A listing is taken again without reading the directory only while the
// directory's stamps are those it had, and only when it had not changed for a few seconds
// before it was read: a change within the same tick of the file system's clock would leave
// the stamps as they were. Otherwise the names are read and, when they are the same names in
// the same order, the aliases made for them are kept.
struct CachedListing {
  std::string hostDir;
  struct stat id {};
  bool settled = false;
  std::vector<std::string> names;  // as the directory gave them
  std::shared_ptr<const Listing> listing;
};
constexpr std::size_t ListingCacheSize = 8;
constexpr time_t RecentChangeSeconds = 2;

// The drives, what the run met on them and the listings read last; ResetDosDrives puts it
// back as it is before InitDosLayer. The drives themselves change from one thread only; what
// two readers may write at once is written under the two locks.
struct DosDrives {
  DriveState drive[DriveCount];
  int current = 2;  // C:
  bool verify = false;
  // The last reason each drive was found not ready for (empty: not met), and the skipped
  // entries of each image directory read since the last reset.
  DriveProblem problemsMet[DriveCount];
  std::map<std::pair<int, uint32_t>, uint32_t> skippedMet;
  std::mutex metLock;
  // The listings read last, and the names of the last directory read, under listingLock.
  std::vector<CachedListing> listings;
  std::vector<std::string> scratch;
  std::mutex listingLock;
  // The report of the drives not ready at the program's end has been asked for: an exit
  // handler is registered once in a process, so the reset leaves this as it is.
  bool reportRegistered = false;
};
DosDrives State;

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

// The canonical host directory (or image) of a drive, or false when the drive is not there now.
bool DriveRootReal(int drive, std::string& real) {
  if (drive < 0 || drive >= DriveCount || State.drive[drive].root.empty()) return false;
  char* resolved = realpath(State.drive[drive].root.c_str(), nullptr);
  if (!resolved) return false;
  real = resolved;
  free(resolved);
  struct stat st;
  return stat(real.c_str(), &st) == 0 &&
         (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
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

bool SameDirectoryState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads (or takes from the cache) the listing of a host directory; null with errno set when
// it cannot be read.
std::shared_ptr<const Listing> ReadListing(const std::string& hostDir) {
  struct stat before;
  if (stat(hostDir.c_str(), &before) != 0) return nullptr;
  std::lock_guard<std::mutex> hold(State.listingLock);
  auto cached = std::find_if(State.listings.begin(), State.listings.end(),
                             [&](const CachedListing& c) { return c.hostDir == hostDir; });
  // The one used last goes to the end, so the big folder a walk keeps coming back to stays.
  if (cached != State.listings.end()) {
    std::rotate(cached, cached + 1, State.listings.end());
    cached = State.listings.end() - 1;
  }
  if (cached != State.listings.end() && cached->settled && SameDirectoryState(cached->id, before))
    return cached->listing;

  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return nullptr;  // errno says why
  // Read into strings kept from the last read, so checking that a big folder still holds the
  // same names allocates nothing.
  std::vector<std::string>& scratch = State.scratch;
  std::size_t count = 0;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (count == scratch.size()) scratch.emplace_back();
    scratch[count++].assign(e->d_name);
  }
  closedir(dir);
  struct stat after;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  bool unchanged = stat(hostDir.c_str(), &after) == 0 && SameDirectoryState(before, after);
  bool settled = unchanged && after.st_ctim.tv_sec + RecentChangeSeconds < now.tv_sec &&
                 after.st_mtim.tv_sec + RecentChangeSeconds < now.tv_sec;
  if (cached != State.listings.end() && cached->names.size() == count &&
      std::equal(cached->names.begin(), cached->names.end(), scratch.begin())) {
    cached->id = after;
    cached->settled = settled;
    return cached->listing;
  }
  if (cached != State.listings.end()) State.listings.erase(cached);

  std::vector<std::string> names(scratch.begin(),
                                 scratch.begin() + static_cast<std::ptrdiff_t>(count));
  auto listing = std::make_shared<Listing>();
  listing->mapping = MapDirectoryNames(names);
  for (std::size_t i = 0; i < listing->mapping.size(); ++i) {
    const NameMapping& m = listing->mapping[i];
    listing->byDos.emplace(m.dosName, i);
    listing->byHost.emplace(m.hostName, i);
    listing->byUpperHost.emplace(DosUpper(m.hostName), i);
  }

  if (unchanged) {
    if (State.listings.size() >= ListingCacheSize) State.listings.erase(State.listings.begin());
    State.listings.push_back({hostDir, after, settled, std::move(names), listing});
  }
  return listing;
}

// Finds a DOS name in a host directory: by its DOS name (the name itself or its alias), then
// by the host name itself, then by the host name without regard to case. 0: found; 2: not
// there; a directory that cannot be read gives its own code, never "not there", so that a
// create beside names it cannot see is refused instead of making a second entry.
uint16_t LookupName(const std::string& hostDir, const std::string& dosName, NameMapping& found) {
  std::shared_ptr<const Listing> listing = ReadListing(hostDir);
  if (!listing) {
    int err = errno;
    return err == ENOENT || err == ENOTDIR ? DosPathNotFound : DosCodeFromErrno(err);
  }
  std::string upper = DosUpper(dosName);
  for (const auto* index : {&listing->byDos, &listing->byHost, &listing->byUpperHost}) {
    auto it = index->find(index == &listing->byHost ? dosName : upper);
    if (it != index->end()) return found = listing->mapping[it->second], DosOk;
  }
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
  // On an image drive: the volume, the entry found (a directory's cluster; 0 = the root).
  std::shared_ptr<ImageVolume> image;
  FatEntry entry;
  bool IsRoot() const { return dosParts.empty(); }
  bool Exists() const { return kind == EntryKind::File || kind == EntryKind::Directory; }
};

// A drive found not ready: what is wrong with it is kept for the report at the program's end.
uint16_t NotReady(int drive, uint16_t code) {
  if (drive >= 0 && drive < DriveCount) {
    DriveProblem p = DosDriveProblem(static_cast<uint8_t>(drive + 1));
    if (!p.reason.empty()) {
      std::lock_guard<std::mutex> hold(State.metLock);
      State.problemsMet[drive] = std::move(p);
    }
  }
  return code;
}

// Walks the DOS names down an image's tree. A directory entry that leads back to a directory
// on the way (or to the root) is damage, never followed.
uint16_t ResolveOnImage(const std::vector<std::string>& parts, Resolved& r) {
  if (uint16_t code = MountImageDrive(r.drive, r.root, r.image)) return NotReady(r.drive, code);
  FatVolume& fat = r.image->fat;
  r.kind = EntryKind::Directory;
  r.entry = FatEntry{};
  r.entry.attr = AttrDirectory;
  std::vector<uint32_t> onTheWay{0};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& c = parts[i];
    bool last = i + 1 == parts.size();
    if (BadNameComponent(c)) return DosPathNotFound;
    std::vector<FatEntry> entries;
    uint16_t damage = FatReadDirectory(fat, r.entry.cluster, entries);
    std::string upper = DosUpper(c);
    const FatEntry* found = nullptr;
    for (const FatEntry& e : entries)
      if (!(e.attr & AttrVolumeId) && e.name == upper) {
        found = &e;
        break;
      }
    if (!found && damage) return damage;
    if (!found) {
      if (!last) return DosPathNotFound;
      r.dosParts.push_back(upper);
      r.lastName = upper;
      r.kind = EntryKind::Missing;
      r.entry = FatEntry{};
      return DosOk;
    }
    bool directory = (found->attr & AttrDirectory) != 0;
    if (!last && !directory) return DosPathNotFound;
    if (directory) {
      uint32_t cluster = found->cluster == fat.rootCluster ? 0 : found->cluster;
      if (std::find(onTheWay.begin(), onTheWay.end(), cluster) != onTheWay.end())
        return DosDataError;
      onTheWay.push_back(cluster);
    }
    r.dosParts.push_back(found->name);
    r.lastName = upper;
    r.entry = *found;
    r.kind = directory ? EntryKind::Directory : EntryKind::File;
  }
  return DosOk;
}

// Resolves a DOS path on its drive. 15: drive not there; 3: a directory on the way missing
// or a component DOS cannot hold; 5: a directory on the way that cannot be read. The last
// component need not exist.
uint16_t Resolve(std::string_view dosPath, Resolved& r) {
  if (dosPath.find('\0') != std::string_view::npos) return DosPathNotFound;
  r.drive = State.current;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    char letter = static_cast<char>(DosUpper(dosPath.substr(0, 1))[0]);
    if (letter < 'A' || letter > 'Z') return DosInvalidDrive;
    r.drive = letter - 'A';
    r.hadDrive = true;
    dosPath.remove_prefix(2);
  }
  if (!DriveRootReal(r.drive, r.root)) return NotReady(r.drive, DosInvalidDrive);

  std::vector<std::string> parts;
  if (dosPath.empty() || !IsSeparator(dosPath[0])) parts = State.drive[r.drive].cwd;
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

  if (IsImageHost(r.root)) return ResolveOnImage(parts, r);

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

void SyncDirectory(const std::string& hostDir) { Files().SyncDirectory(hostDir); }

int DriveIndexOf(uint8_t drive) { return drive == 0 ? State.current : drive - 1; }

DosSearchRec MakeSearchRec(const std::string& name, uint8_t attr, const struct stat& st) {
  DosSearchRec rec;
  rec.name = name;
  rec.attr = attr;
  rec.time = PackDosStamp(st.st_mtime);
  rec.size = (attr & AttrDirectory) ? 0 : static_cast<int64_t>(st.st_size);
  rec.device = st.st_dev;
  rec.node = st.st_ino;
  return rec;
}

void CopyFound(const DosSearchRec& from, DosSearchRec& to) {
  to.attr = from.attr;
  to.time = from.time;
  to.size = from.size;
  to.name = from.name;
  to.device = from.device;
  to.node = from.node;
}

// The device number an image drive's entries carry: apart from every host device number.
uint64_t ImageDevice(int drive) { return (1ull << 63) | static_cast<uint64_t>(drive); }

int DayOfWeek(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 1 || m > 12) return 0;
  if (m < 3) y -= 1;
  return ((y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7 + 7) % 7;
}

}  // namespace

// ---- drives and paths ----------------------------------------------------------------------

namespace {
// The drives and what was met on them as before the start. The listings read are kept: each
// is taken again only while its directory's stamps say it is what was read.
void ForgetDrives() {
  for (int i = 0; i < DriveCount; ++i) {
    State.drive[i] = DriveState{};
    ForgetImageDrive(i);
  }
  State.current = 2;
  State.verify = false;
  std::lock_guard<std::mutex> hold(State.metLock);
  for (DriveProblem& p : State.problemsMet) p = DriveProblem{};
  State.skippedMet.clear();
}
}  // namespace

void ResetDosDrives() {
  ForgetDrives();
  std::lock_guard<std::mutex> hold(State.listingLock);
  State.listings.clear();
  State.scratch.clear();
}

void InitDosLayer(const std::string& homeHostDir) {
  ForgetDrives();
  for (int i = 0; i < DriveCount; ++i) {
    if (i == 2) continue;
    std::string var = "DISKLORE_DRIVE_";
    var += static_cast<char>('A' + i);
    if (const char* value = std::getenv(var.c_str())) State.drive[i].root = value;
  }
  if (!homeHostDir.empty()) {
    State.drive[2].root = homeHostDir;
  } else {
    char* cwd = getcwd(nullptr, 0);
    State.drive[2].root = cwd ? cwd : ".";
    free(cwd);
  }
}

void SetDriveRoot(char letter, const std::string& hostDir) {
  int d = DosUpper(std::string(1, letter))[0] - 'A';
  if (d < 0 || d >= DriveCount) return;
  State.drive[d].root = hostDir;
  State.drive[d].cwd.clear();
  ForgetImageDrive(d);
}

std::string DriveRoot(char letter) {
  int d = DosUpper(std::string(1, letter))[0] - 'A';
  if (d < 0 || d >= DriveCount) return {};
  return State.drive[d].root;
}

uint16_t DosHostPath(std::string_view dosPath, std::string& hostPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.image) return DosAccessDenied;  // nothing on the host to name
  if (r.kind == EntryKind::BadLink) return DosFileNotFound;
  hostPath = r.hostPath;
  return DosOk;
}

// ---- files ---------------------------------------------------------------------------------

DosFile::DosFile(DosFile&& other) noexcept
    : fd(other.fd),
      position(other.position),
      dosName(std::move(other.dosName)),
      tempHost(std::move(other.tempHost)),
      targetHost(std::move(other.targetHost)),
      image(std::move(other.image)) {
  other.fd = -1;
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) DosClose(*this);
    fd = other.fd;
    position = other.position;
    dosName = std::move(other.dosName);
    tempHost = std::move(other.tempHost);
    targetHost = std::move(other.targetHost);
    image = std::move(other.image);
    other.fd = -1;
  }
  return *this;
}

DosFile::~DosFile() {
  if (IsOpen()) DosClose(*this);
}

uint16_t DosOpen(DosFile& f, std::string_view dosPath, DosAccess access) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind == EntryKind::Directory) return DosAccessDenied;
  if (r.image) {
    if (r.kind != EntryKind::File) return DosFileNotFound;
    if (access != DosAccess::Read)
      return (r.entry.attr & AttrReadOnly) ? DosAccessDenied : DosWriteProtected;
    auto file = std::make_shared<ImageFile>();
    if (uint16_t code =
            FatFileClusters(r.image->fat, r.entry.cluster, r.entry.size, file->clusters))
      return code;
    file->volume = r.image;
    file->size = r.entry.size;
    if (f.IsOpen()) DosClose(f);
    f.image = std::move(file);
    f.dosName = DosPathText(r);
    return DosOk;
  }
  if (r.kind == EntryKind::Other) return DosNotRegularFile;
  if (r.kind == EntryKind::BadLink) return DosSymbolicLink;
  if (r.kind != EntryKind::File) return DosFileNotFound;
  if (access != DosAccess::Read && IsReadOnlyMode(r.st)) return DosAccessDenied;
  FileOpenMode mode = access == DosAccess::Read    ? FileOpenMode::Read
                      : access == DosAccess::Write ? FileOpenMode::Write
                                                   : FileOpenMode::ReadWrite;
  int fd = -1;
  if (uint16_t code = Files().Open(r.hostPath, mode, fd)) return code;
  if (f.IsOpen()) DosClose(f);
  f.fd = fd;
  f.position = 0;
  f.dosName = DosPathText(r);
  return DosOk;
}

uint16_t DosCreate(DosFile& f, std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind == EntryKind::Other) return DosNotRegularFile;
  if (r.IsRoot() || r.kind == EntryKind::Directory || r.kind == EntryKind::BadLink)
    return DosAccessDenied;
  if (r.image) return (r.entry.attr & AttrReadOnly) ? DosAccessDenied : DosWriteProtected;
  if (r.kind == EntryKind::File && IsReadOnlyMode(r.st)) return DosAccessDenied;
  // The host path is the entry or its resolved target, never a link: refuse one that
  // appeared since, rather than follow it out of the drive.
  int fd = -1;
  if (uint16_t code = Files().Open(r.hostPath, FileOpenMode::CreateOrTruncate, fd))
    return code == DosAccessDenied ? DirectoryChangeCode(EACCES, r.parentHost) : code;
  if (f.IsOpen()) DosClose(f);
  f.fd = fd;
  f.position = 0;
  f.dosName = DosPathText(r);
  return DosOk;
}

uint16_t DosRead(DosFile& f, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (f.image) {
    ImageFile& file = *f.image;
    uint16_t code = FatReadFile(file.volume->fat, file.clusters, file.size,
                                static_cast<uint64_t>(file.position), buffer, n, got);
    file.position += static_cast<int64_t>(got);
    return code;
  }
  if (f.fd < 0) return DosInvalidHandle;
  uint16_t code = Files().ReadAt(f.fd, f.position, buffer, n, got);
  f.position += static_cast<int64_t>(got);
  return code;
}

uint16_t DosWrite(DosFile& f, const void* buffer, std::size_t n, std::size_t& written) {
  written = 0;
  if (f.image) return DosWriteProtected;
  if (f.fd < 0) return DosInvalidHandle;
  uint16_t code = Files().WriteAt(f.fd, f.position, buffer, n, written);
  f.position += static_cast<int64_t>(written);
  return code;
}

uint16_t DosReadAt(DosFile& f, int64_t position, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (f.image) {
    if (position < 0) return DosInvalidFunction;
    ImageFile& file = *f.image;
    return FatReadFile(file.volume->fat, file.clusters, file.size, static_cast<uint64_t>(position),
                       buffer, n, got);
  }
  if (f.fd < 0) return DosInvalidHandle;
  return Files().ReadAt(f.fd, position, buffer, n, got);
}

uint16_t DosWriteAt(DosFile& f, int64_t position, const void* buffer, std::size_t n,
                    std::size_t& written) {
  written = 0;
  if (f.image) return DosWriteProtected;
  if (f.fd < 0) return DosInvalidHandle;
  return Files().WriteAt(f.fd, position, buffer, n, written);
}

uint16_t DosSeek(DosFile& f, int64_t position) {
  if (f.image) {
    if (position < 0) return DosInvalidFunction;
    f.image->position = position;
    return DosOk;
  }
  if (f.fd < 0) return DosInvalidHandle;
  if (position < 0) return DosInvalidFunction;
  f.position = position;
  return DosOk;
}

uint16_t DosSeekEnd(DosFile& f, int64_t& position) {
  if (f.image) {
    position = f.image->position = f.image->size;
    return DosOk;
  }
  if (f.fd < 0) return DosInvalidHandle;
  if (uint16_t code = Files().Size(f.fd, position)) return code;
  f.position = position;
  return DosOk;
}

uint16_t DosFileSize(DosFile& f, int64_t& size) {
  if (f.image) {
    size = f.image->size;
    return DosOk;
  }
  if (f.fd < 0) return DosInvalidHandle;
  return Files().Size(f.fd, size);
}

uint16_t DosCommit(DosFile& f) {
  if (f.image) return DosOk;  // nothing was written
  if (f.fd < 0) return DosInvalidHandle;
  return Files().Sync(f.fd);
}

uint16_t DosReserve(DosFile& f, int64_t position, int64_t n) {
  if (f.fd < 0) return DosInvalidHandle;
  return Files().Reserve(f.fd, position, n);
}

uint16_t DosExtend(DosFile& f, int64_t size) {
  if (f.fd < 0) return DosInvalidHandle;
  return Files().Extend(f.fd, size);
}

uint16_t DosTruncate(DosFile& f, int64_t size) {
  if (f.fd < 0) return DosInvalidHandle;
  return Files().Truncate(f.fd, size);
}

uint16_t DosClose(DosFile& f) {
  if (f.image) {
    f.image.reset();
    return DosOk;
  }
  if (f.fd < 0) return DosInvalidHandle;
  uint16_t code = Files().Close(f.fd);
  f.fd = -1;
  return code;
}

uint16_t DosDelete(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.IsRoot() || r.kind == EntryKind::Directory) return DosAccessDenied;
  if (r.kind != EntryKind::File) return DosFileNotFound;
  if (r.image) return (r.entry.attr & AttrReadOnly) ? DosAccessDenied : DosWriteProtected;
  if (IsReadOnlyMode(r.st)) return DosAccessDenied;
  if (uint16_t code = Files().Remove(r.entryPath))
    return code == DosAccessDenied ? DirectoryChangeCode(EACCES, r.parentHost) : code;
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
  if (from.image) return to.kind != EntryKind::Missing ? DosAccessDenied : DosWriteProtected;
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
  if (target.compare(0, from.entryPath.size() + 1, from.entryPath + "/") == 0)
    return DosAccessDenied;  // a directory into itself
  if (uint16_t code = Files().Rename(from.entryPath, target))
    return code == DosAccessDenied ? DirectoryChangeCode(EACCES, to.parentHost) : code;
  return DosOk;
}

uint16_t DosFileExists(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind == EntryKind::BadLink) return DosSymbolicLink;
  return r.kind == EntryKind::File ? DosOk : DosFileNotFound;
}

uint16_t DosSyncDirectoryOf(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  return Files().SyncDirectory(r.parentHost);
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

// A new temporary file beside a target in the host directory dir; a directory that cannot be
// written is named as DOS names it.
static uint16_t CreateTempBeside(const std::string& dir, std::string& temp, int& fd) {
  uint16_t code = CreateTempFileIn(dir, temp, fd);
  return code == DosAccessDenied && !HostIsFile(temp) ? DirectoryChangeCode(EACCES, dir) : code;
}

// Resolves a file that is to be replaced whole, refuses what cannot be (a directory, an
// image's file, a read-only one), and opens a temporary beside it in dir. A link that is not
// followed is not written through: the new file takes the link's place.
static uint16_t OpenReplacement(std::string_view dosPath, Resolved& r, std::string& dir,
                                std::string& temp, int& fd) {
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind == EntryKind::Other) return DosNotRegularFile;
  if (r.IsRoot() || r.kind == EntryKind::Directory) return DosAccessDenied;
  if (r.image) return (r.entry.attr & AttrReadOnly) ? DosAccessDenied : DosWriteProtected;
  if (r.kind == EntryKind::BadLink) r.hostPath = r.entryPath;
  bool exists = r.kind == EntryKind::File;
  if (exists && IsReadOnlyMode(r.st)) return DosAccessDenied;
  dir = exists ? ParentHost(r.hostPath) : r.parentHost;
  return CreateTempBeside(dir, temp, fd);
}

uint16_t DosWriteFileAtomic(std::string_view dosPath, std::string_view data) {
  Resolved r;
  std::string dir, temp;
  int fd = -1;
  if (uint16_t code = OpenReplacement(dosPath, r, dir, temp, fd)) return code;
  const std::string& target = r.hostPath;
  const bool exists = r.kind == EntryKind::File;

  if (exists) fchmod(fd, r.st.st_mode & 07777);
  std::size_t written = 0;
  uint16_t code = Files().WriteAt(fd, 0, data.data(), data.size(), written);
  if (code == DosOk) code = Files().Sync(fd);
  uint16_t closed = Files().Close(fd);
  if (code == DosOk) code = closed;
  if (code == DosOk) {
    code = Files().Rename(temp, target);
    if (code == DosAccessDenied) code = DirectoryChangeCode(EACCES, dir);
  }
  if (code != DosOk) {
    Files().Remove(temp);
    return code;
  }
  SyncDirectory(dir);
  return DosOk;
}

uint16_t DosCreateTemp(DosFile& f, std::string_view dosPath) {
  Resolved r;
  std::string dir, temp;
  int fd = -1;
  if (uint16_t code = OpenReplacement(dosPath, r, dir, temp, fd)) return code;
  if (r.kind == EntryKind::File) chmod(temp.c_str(), r.st.st_mode & 07777);
  if (f.IsOpen()) DosClose(f);
  f.fd = fd;
  f.position = 0;
  f.dosName = DosPathText(r);
  f.tempHost = temp;
  f.targetHost = r.hostPath;
  return DosOk;
}

uint16_t DosCommitReplace(DosFile& f) {
  if (f.fd < 0 || f.tempHost.empty()) return DosInvalidHandle;
  uint16_t code = Files().Sync(f.fd);
  if (uint16_t closed = Files().Close(f.fd); code == DosOk) code = closed;
  f.fd = -1;
  std::string dir = ParentHost(f.tempHost);
  if (code == DosOk) code = Files().Rename(f.tempHost, f.targetHost);
  if (code != DosOk) {
    Files().Remove(f.tempHost);
  } else {
    Files().SyncDirectory(dir);
  }
  f.tempHost.clear();
  f.targetHost.clear();
  return code;
}

void DosDiscardTemp(DosFile& f) {
  if (f.fd >= 0) Files().Close(f.fd);
  f.fd = -1;
  if (!f.tempHost.empty()) Files().Remove(f.tempHost);
  f.tempHost.clear();
  f.targetHost.clear();
}

uint16_t DosBeginOutput(DosOutput& out, std::string_view dosPath, bool append) {
  if (out.File.IsOpen()) DosEndOutput(out, DosOutputEnd::Failed);
  out.Append = append;
  out.Replacing = false;
  out.OldSize = 0;
  if (append) {
    uint16_t code = DosOpen(out.File, dosPath, DosAccess::ReadWrite);
    if (code == DosOk) code = DosSeekEnd(out.File, out.OldSize);
    if (code != DosOk && out.File.IsOpen()) DosClose(out.File);
    return code;
  }
  out.Replacing = DosFileExists(dosPath) == DosOk;
  return DosCreateTemp(out.File, dosPath);
}

bool DosOutputKeepsOld(const DosOutput& out, DosOutputEnd end) {
  if (end == DosOutputEnd::Completed) return false;
  return out.Append ? end == DosOutputEnd::Failed : out.Replacing;
}

uint16_t DosEndOutput(DosOutput& out, DosOutputEnd end) {
  if (!out.File.IsOpen()) return DosOk;  // ended already (put back after a write error)
  const bool keepOld = DosOutputKeepsOld(out, end);
  if (!out.Append) {
    if (keepOld || end == DosOutputEnd::Failed) {
      DosDiscardTemp(out.File);
      return DosOk;
    }
    uint16_t code = DosCommitReplace(out.File);
    if (code != DosOk) DosDiscardTemp(out.File);
    return code;
  }
  uint16_t code = keepOld ? DosOk : DosCommit(out.File);
  if (keepOld || code != DosOk) {
    DosTruncate(out.File, out.OldSize);
    DosCommit(out.File);
  }
  uint16_t closed = DosClose(out.File);
  return code != DosOk ? code : keepOld ? DosOk : closed;
}

// ---- directories and drives ----------------------------------------------------------------

uint8_t DosGetCurrentDrive() { return static_cast<uint8_t>(State.current + 1); }

uint16_t DosSetCurrentDrive(uint8_t drive) {
  std::string root;
  if (drive < 1 || !DriveRootReal(drive - 1, root)) return DosInvalidDrive;
  State.current = drive - 1;
  return DosOk;
}

uint16_t DosGetCurrentDir(uint8_t drive, std::string& dir) {
  int d = DriveIndexOf(drive);
  std::string root;
  if (!DriveRootReal(d, root)) return DosInvalidDrive;
  dir = std::string(1, static_cast<char>('A' + d)) + ":\\";
  for (std::size_t i = 0; i < State.drive[d].cwd.size(); ++i) {
    if (i) dir += '\\';
    dir += State.drive[d].cwd[i];
  }
  return DosOk;
}

uint16_t DosChDir(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind != EntryKind::Directory) return DosPathNotFound;
  State.drive[r.drive].cwd = r.dosParts;
  if (r.hadDrive) State.current = r.drive;
  return DosOk;
}

uint16_t DosMkDir(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind != EntryKind::Missing) return DosAccessDenied;
  if (r.image) return DosWriteProtected;
  if (mkdir(r.entryPath.c_str(), 0777) != 0) return DirectoryChangeCode(errno, r.parentHost);
  return DosOk;
}

uint16_t DosRmDir(std::string_view dosPath) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind != EntryKind::Directory) return DosPathNotFound;
  if (r.dosParts == State.drive[r.drive].cwd) return DosCurrentDirectory;
  if (r.IsRoot()) return DosAccessDenied;
  if (r.image) return DosWriteProtected;
  if (r.entryPath != r.hostPath) return DosAccessDenied;  // a symlink, not a directory of its own
  if (rmdir(r.entryPath.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) return DosAccessDenied;
    return DirectoryChangeCode(errno, r.parentHost);
  }
  return DosOk;
}

namespace {
// The bytes free to the program on the file system of a host directory, or -1.
int64_t HostFreeBytes(const std::string& hostDir) {
  struct statvfs vfs;
  if (statvfs(hostDir.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}
}  // namespace

int64_t DosDiskFree(uint8_t drive) {
  std::string root;
  int d = DriveIndexOf(drive);
  // A host directory (the catalogue's drive, asked before every change): one stat and the
  // file system's figures, without resolving the path name by name.
  struct stat st;
  if (d >= 0 && d < DriveCount && !State.drive[d].root.empty() &&
      stat(State.drive[d].root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return HostFreeBytes(State.drive[d].root);
  }
  if (!DriveRootReal(d, root)) return -1;
  if (IsImageHost(root)) {
    std::shared_ptr<ImageVolume> image;
    uint32_t free = 0;
    if (MountImageDrive(d, root, image) || FatFreeClusters(image->fat, free)) return -1;
    return static_cast<int64_t>(free) * image->fat.clusterBytes;
  }
  return HostFreeBytes(root);
}

int64_t DosDiskSize(uint8_t drive) {
  std::string root;
  int d = DriveIndexOf(drive);
  if (!DriveRootReal(d, root)) return -1;
  if (IsImageHost(root)) {
    std::shared_ptr<ImageVolume> image;
    if (MountImageDrive(d, root, image)) return -1;
    return static_cast<int64_t>(image->fat.clusterCount) * image->fat.clusterBytes;
  }
  struct statvfs vfs;
  if (statvfs(root.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
}

uint16_t DosVolumeLabel(uint8_t drive, std::string& label) {
  label.clear();
  std::string root;
  int d = DriveIndexOf(drive);
  if (!DriveRootReal(d, root)) return DosInvalidDrive;
  if (!IsImageHost(root)) return DosOk;
  std::shared_ptr<ImageVolume> image;
  if (uint16_t code = MountImageDrive(d, root, image)) return NotReady(d, code);
  label = FatVolumeLabel(image->fat);
  return DosOk;
}

DriveProblem DosDriveProblem(uint8_t drive) {
  DriveProblem p;
  int d = DriveIndexOf(drive);
  if (d < 0 || d >= DriveCount) {
    p.reason = "no such drive";
    return p;
  }
  p.letter = static_cast<char>('A' + d);
  p.variable = d == 2 ? "the catalogue home" : std::string("DISKLORE_DRIVE_") + p.letter;
  p.value = State.drive[d].root;
  if (p.value.empty()) {
    p.reason = "not set";
    return p;
  }
  char* resolved = realpath(p.value.c_str(), nullptr);
  if (!resolved) {
    p.reason = HostErrorReason(errno);
    return p;
  }
  std::string real = resolved;
  free(resolved);
  struct stat st;
  if (stat(real.c_str(), &st) != 0) {
    p.reason = HostErrorReason(errno);
  } else if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = opendir(real.c_str()))
      closedir(dir);
    else
      p.reason = HostErrorReason(errno);
  } else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    p.reason = "not a directory, image file or block device";
  } else {
    std::shared_ptr<ImageVolume> image;
    if (uint16_t code = MountImageDrive(d, real, image)) {
      p.reason = ImageDriveProblem(d);
      if (p.reason.empty()) p.reason = "not ready (DOS code " + std::to_string(code) + ")";
    }
    p.kind = p.reason.empty() ? ImageDriveKind(d) : std::string{};
  }
  return p;
}

std::string DriveProblemText(const DriveProblem& p) {
  if (p.reason.empty())
    return p.variable + "=" + p.value + ": ready" +
           (p.kind.empty() ? "" : " (" + p.kind + " image)");
  if (p.value.empty()) return p.variable + " is not set";
  return p.variable + (p.letter == 'C' ? " " : "=") + p.value + ": " + p.reason;
}

std::string DosCodeReason(uint16_t code) {
  switch (code) {
    case DosGeneralFailure:
      return "not a FAT volume";
    case DosDataError:
      return "damaged (a file system structure that cannot be right)";
    case DosSectorNotFound:
      return "damaged (a sector beyond the end of the medium)";
    case DosAccessDenied:
      return "permission denied";
    case DosNotReady:
      return "not ready";
    case DosPathNotFound:
    case DosFileNotFound:
    case DosInvalidDrive:
      return "no such file or directory";
    default:
      return "DOS error " + std::to_string(code);
  }
}

std::vector<DriveProblem> DriveProblemsMet() {
  std::vector<DriveProblem> met;
  std::lock_guard<std::mutex> hold(State.metLock);
  for (const DriveProblem& p : State.problemsMet)
    if (!p.reason.empty()) met.push_back(p);
  return met;
}

void ReportDriveProblemsAtExit() {
  if (State.reportRegistered) return;
  State.reportRegistered = true;
  std::atexit([] {
    for (const DriveProblem& p : DriveProblemsMet())
      std::fprintf(stderr, "disklore: drive %c: was not ready: %s\n", p.letter,
                   DriveProblemText(p).c_str());
  });
}

void DosResetSkippedEntries() {
  std::lock_guard<std::mutex> hold(State.metLock);
  State.skippedMet.clear();
}

uint32_t DosSkippedEntries() {
  uint32_t total = 0;
  std::lock_guard<std::mutex> hold(State.metLock);
  for (const auto& [where, n] : State.skippedMet) total += n;
  return total;
}

uint16_t DosDirectoryIdentity(std::string_view dosPath, uint64_t& device, uint64_t& node) {
  Resolved r;
  if (uint16_t code = Resolve(dosPath, r)) return code;
  if (r.kind != EntryKind::Directory) return DosPathNotFound;
  if (r.image) {
    device = ImageDevice(r.drive);
    node = r.entry.cluster == r.image->fat.rootCluster ? 0 : r.entry.cluster;
    return DosOk;
  }
  struct stat st;
  if (stat(r.hostPath.c_str(), &st) != 0) return DosCodeFromErrno(errno);
  device = st.st_dev;
  node = st.st_ino;
  return DosOk;
}

// ---- find first / next ---------------------------------------------------------------------

namespace {

uint16_t FindOnImage(const Resolved& dir, const std::string& namePattern, uint8_t attrMask,
                     DosSearchRec& rec) {
  std::vector<FatEntry> entries;
  uint32_t skipped = 0;
  uint16_t damage = FatReadDirectory(dir.image->fat, dir.entry.cluster, entries, &skipped);
  if (skipped) {
    std::lock_guard<std::mutex> hold(State.metLock);
    State.skippedMet[{dir.drive, dir.entry.cluster}] = skipped;
  }
  bool labelsOnly = attrMask == AttrVolumeId;
  std::vector<DosSearchRec> found;
  for (const FatEntry& e : entries) {
    bool label = (e.attr & AttrVolumeId) && !(e.attr & AttrDirectory);
    if (label != labelsOnly) continue;
    if (label ? !dir.IsRoot() : !MatchDosPattern(namePattern, e.name)) continue;
    if (e.attr & (AttrHidden | AttrSystem | AttrDirectory) & ~attrMask) continue;
    DosSearchRec m;
    m.name = label ? ShownLabel(e.name) : e.name;  // a label as DosVolumeLabel shows it
    m.attr = e.attr;
    m.time = e.stamp;
    m.size = e.size;
    m.device = ImageDevice(dir.drive);
    m.node = e.cluster == dir.image->fat.rootCluster ? 0 : e.cluster;
    found.push_back(std::move(m));
  }
  rec.endCode = damage ? damage : DosNoMoreFiles;
  if (found.empty()) return rec.endCode;
  CopyFound(found[0], rec);
  found.erase(found.begin());
  rec.pending = std::move(found);
  return DosOk;
}

}  // namespace

uint16_t DosFindFirst(std::string_view pattern, uint8_t attrMask, DosSearchRec& rec) {
  rec.pending.clear();
  rec.next = 0;
  rec.endCode = DosNoMoreFiles;
  std::size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1]) && !(cut == 2 && pattern[1] == ':')) --cut;
  std::string_view dirPart = pattern.substr(0, cut);
  std::string namePattern(pattern.substr(cut));

  Resolved dir;
  if (uint16_t code = Resolve(dirPart, dir)) return code;
  if (dir.kind != EntryKind::Directory) return DosPathNotFound;
  if (namePattern.empty()) return DosNoMoreFiles;
  if (dir.image) return FindOnImage(dir, namePattern, attrMask, rec);
  if (attrMask == AttrVolumeId) return DosNoMoreFiles;

  std::shared_ptr<const Listing> listing = ReadListing(dir.hostPath);
  if (!listing) return DosPathNotFound;
  const std::vector<NameMapping>& mapping = listing->mapping;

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
  if (rec.next >= rec.pending.size()) return rec.endCode;
  CopyFound(rec.pending[rec.next++], rec);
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
  DosDateTime dt = UnpackDosStampFields(stamp);
  dt.weekday = DayOfWeek(dt.year, dt.month, dt.day);
  return dt;
}

bool DosGetVerify() { return State.verify; }
void DosSetVerify(bool on) { State.verify = on; }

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
