#include "platform/image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos.h"

namespace disklore {

namespace {

constexpr int DriveCount = 26;

struct Mounted {
  std::shared_ptr<ImageVolume> volume;
  std::string hostPath;
  struct stat id {};
  uint8_t boot[512] = {};
};
Mounted Mounts[DriveCount];
std::string Problems[DriveCount];

// Records why a mount failed and gives its code back.
uint16_t Failed(int drive, uint16_t code, std::string reason) {
  Problems[drive] = std::move(reason);
  return code;
}

std::string MountProblem(uint16_t code, uint64_t size) {
  if (size == 0) return "empty file";
  if (code == DosSectorNotFound) return "damaged: the partition or a sector lies outside the image";
  if (code == DosGeneralFailure) return "not a FAT volume";
  return "damaged volume (DOS code " + std::to_string(code) + ")";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool ReadAll(int fd, uint64_t offset, void* buffer, std::size_t n) {
  char* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    ssize_t k = pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    done += static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

ImageVolume::~ImageVolume() {
  if (fd >= 0) close(fd);
}

bool IsImageHost(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

uint16_t MountImageDrive(int drive, const std::string& hostPath,
                         std::shared_ptr<ImageVolume>& volume) {
  volume.reset();
  if (drive < 0 || drive >= DriveCount) return DosInvalidDrive;
  Mounted& m = Mounts[drive];
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) {
    m = Mounted{};
    return Failed(drive, DosInvalidDrive, HostErrorReason(errno));
  }
  // Still the same image with the same first sector: keep the volume and what it has cached.
  // A device keeps its identity when the medium changes, so the boot sector is read anew.
  if (m.volume && m.hostPath == hostPath && SameFile(m.id, st)) {
    uint8_t boot[512];
    if (ReadAll(m.volume->fd, 0, boot, sizeof boot) && std::memcmp(boot, m.boot, 512) == 0) {
      // A device's medium may have been swapped for a copy with the same boot sector: what
      // was read of it is read again.
      if (S_ISBLK(st.st_mode)) ForgetCachedReads(m.volume->fat);
      volume = m.volume;
      Problems[drive].clear();
      return DosOk;
    }
  }
  m = Mounted{};
  auto v = std::make_shared<ImageVolume>();
  do v->fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  while (v->fd < 0 && errno == EINTR);
  if (v->fd < 0) {
    int err = errno;
    return Failed(drive, err == ENOMEDIUM || err == ENXIO ? DosNotReady : DosCodeFromErrno(err),
                  HostErrorReason(err));
  }
  if (fstat(v->fd, &st) != 0) return Failed(drive, DosNotReady, HostErrorReason(errno));
  off_t end = lseek(v->fd, 0, SEEK_END);
  if (end < 0) return Failed(drive, DosNotReady, HostErrorReason(errno));
  uint64_t size = static_cast<uint64_t>(end);
  int fd = v->fd;
  ImageReadFn read = [fd, size](uint64_t offset, void* buffer, std::size_t n) {
    if (offset > size || n > size - offset) return false;  // never past the image's end
    return ReadAll(fd, offset, buffer, n);
  };
  if (uint16_t code = FatMount(read, size, v->fat))
    return Failed(drive, code, MountProblem(code, size));
  m.id = st;
  m.hostPath = hostPath;
  if (!ReadAll(fd, 0, m.boot, sizeof m.boot)) std::memset(m.boot, 0, sizeof m.boot);
  m.volume = v;
  volume = std::move(v);
  Problems[drive].clear();
  return DosOk;
}

std::string ImageDriveProblem(int drive) {
  return drive >= 0 && drive < DriveCount ? Problems[drive] : std::string{};
}

std::string HostErrorReason(int err) {
  switch (err) {
    case ENOENT:
      return "no such file or directory";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOTDIR:
      return "a part of the path is not a directory";
    case ELOOP:
      return "too many levels of symbolic links";
    case ENOMEDIUM:
    case ENXIO:
      return "no medium in the drive";
    case EIO:
      return "input/output error";
    default:
      return std::strerror(err);
  }
}

void ForgetImageDrive(int drive) {
  if (drive >= 0 && drive < DriveCount) {
    Mounts[drive] = Mounted{};
    Problems[drive].clear();
  }
}

}  // namespace disklore
