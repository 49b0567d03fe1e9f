/*
 * Keeps one mounted image per drive and hands the same volume out again while the host file is
 * unchanged. MountImageDrive opens the path, turns a compressed or sector image into plain bytes
 * in memory, and gives a read callback to the ISO or FAT mounter. The volume is shared: Images
 * holds one reference and callers hold others, so dropping a mount leaves their volume open.
 * ImageDriveKind and ImageDriveProblem report what that call left in Images.
 */
#include "platform/image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/iso_image.h"

namespace disklore {

namespace {

constexpr int DriveCount = 26;

struct Mounted {
  std::shared_ptr<ImageVolume> volume;
  std::string hostPath;
  struct stat id {};
  // First 512 bytes of the host file as stored, so still packed for a compressed image. A shorter
  // file leaves zeros here, but it fails the 512-byte read on the next call and is mounted anew
  // each time.
  uint8_t boot[512] = {};
};
// What each drive has mounted: the volume, why its last mount failed, the kind of image.
// ForgetImageDrive puts a drive back as it is before its first mount.
struct ImageDrives {
  Mounted mount[DriveCount];
  std::string problem[DriveCount];
  std::string kind[DriveCount];
};
ImageDrives Images;

// Records why a mount failed and gives its code back.
uint16_t Failed(int drive, uint16_t code, std::string reason) {
  Images.problem[drive] = std::move(reason);
  return code;
}

// Loops because pread may return fewer bytes than asked. End of file before n bytes counts as
// failure, while n of 0 succeeds without a read.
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

// The bytes of a compressed or sector image (a compressed one may hold a sector image).
uint16_t ReadMedium(int fd, uint64_t size, const std::string& kind, MediumBytes& medium,
                    std::string& problem) {
  const MediaDecoders& decode = MediaDecodersInUse();
  if (!decode.unpack || !decode.sectors)
    return problem = kind + " images are not read by this program", DosGeneralFailure;
  if (IsCompressedKind(kind)) {
    if (uint16_t code = decode.unpack(fd, kind, medium, problem)) return code;
    std::string inner = MediumKind(medium.bytes.data(), medium.bytes.size());
    if (inner.empty()) return DosOk;
    if (IsCompressedKind(inner))
      return problem = kind + " file holding another compressed file", DosGeneralFailure;
    // The decoder fills medium anew, so its input must not still live in medium.bytes.
    std::vector<uint8_t> file = std::move(medium.bytes);
    if (uint16_t code = decode.sectors(file, inner, medium, problem)) return code;
    medium.kind = kind + " " + inner;
    return DosOk;
  }
  // Checked before the buffer is allocated. The shift gives whole MiB: 67108864 >> 20 is 64.
  if (size > UnpackLimit())
    return problem = kind + " image larger than " + std::to_string(UnpackLimit() >> 20) + " MiB",
           DosGeneralFailure;
  std::vector<uint8_t> file(static_cast<std::size_t>(size));
  if (!ReadAll(fd, 0, file.data(), file.size())) return problem = HostErrorReason(EIO), DosNotReady;
  return decode.sectors(file, kind, medium, problem);
}

std::string MountProblem(uint16_t code, uint64_t size) {
  // Tested first, since an empty image would otherwise be named by whichever code the mounter
  // gave.
  if (size == 0) return "empty file";
  if (code == DosSectorNotFound) return "damaged: the partition or a sector lies outside the image";
  if (code == DosGeneralFailure) return "not a FAT volume";
  return "damaged volume (DOS code " + std::to_string(code) + ")";
}

// Device and inode alone miss a file rewritten in place; size and times show that, and the change
// time still differs when the modification time was set back.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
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
  Mounted& m = Images.mount[drive];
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
      Images.problem[drive].clear();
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
  // The path may have been replaced since the stat above, so the identity kept is taken from the
  // file actually opened.
  if (fstat(v->fd, &st) != 0) return Failed(drive, DosNotReady, HostErrorReason(errno));
  // Seeking to the end also gives the length of a block device, whose st_size is 0.
  off_t end = lseek(v->fd, 0, SEEK_END);
  if (end < 0) return Failed(drive, DosNotReady, HostErrorReason(errno));
  uint64_t size = static_cast<uint64_t>(end);
  // The callback ends up inside v->fat, so it captures the bare number: a captured shared_ptr to v
  // would keep the volume alive forever.
  int fd = v->fd;
  ImageReadFn read = [fd, size](uint64_t offset, void* buffer, std::size_t n) {
    // Compared by subtraction because offset + n could wrap. With size 1000 and offset 900, n of
    // 200 exceeds the 100 left and is refused.
    if (offset > size || n > size - offset) return false;  // never past the image's end
    return ReadAll(fd, offset, buffer, n);
  };
  // Compressed and sector images are read into memory and then read as a plain image.
  uint8_t head[8] = {};
  std::size_t headBytes = static_cast<std::size_t>(std::min<uint64_t>(size, sizeof head));
  if (!ReadAll(fd, 0, head, headBytes)) return Failed(drive, DosNotReady, HostErrorReason(errno));
  std::string kind = MediumKind(head, headBytes);
  if (!kind.empty()) {
    std::string problem;
    if (uint16_t code = ReadMedium(fd, size, kind, v->medium, problem))
      return Failed(drive, code, problem);
    // The pointer stays valid because the volume lives behind a shared_ptr and cannot be copied.
    const MediumBytes* medium = &v->medium;
    read = [medium](uint64_t offset, void* buffer, std::size_t n) {
      if (!medium->Has(offset, n)) return false;
      std::memcpy(buffer, medium->bytes.data() + offset, n);
      return true;
    };
    size = medium->bytes.size();
  }
  // LooksLikeIso needs at least 34816 bytes (16 * 2048 + 2048), so a smaller image goes straight
  // to FatMount.
  bool iso = LooksLikeIso(read, size);
  if (uint16_t code = iso ? IsoMount(read, size, v->fat) : FatMount(read, size, v->fat)) {
    std::string problem = iso ? "damaged ISO 9660 volume" : MountProblem(code, size);
    if (!kind.empty()) problem += " (in the " + v->medium.kind + " image)";
    return Failed(drive, code, problem);
  }
  // A plain FAT image gives "", a plain ISO "ISO", and an ISO inside a gz file "gz ISO".
  Images.kind[drive] =
      v->medium.kind.empty() ? iso ? "ISO" : "" : v->medium.kind + (iso ? " ISO" : "");
  // Filled in only after the mount succeeded; a failure leaves m.volume null, so the next call
  // cannot take the reuse path.
  m.id = st;
  m.hostPath = hostPath;
  if (!ReadAll(fd, 0, m.boot, sizeof m.boot)) std::memset(m.boot, 0, sizeof m.boot);
  m.volume = v;
  volume = std::move(v);
  Images.problem[drive].clear();
  return DosOk;
}

std::string ImageDriveKind(int drive) {
  return drive >= 0 && drive < DriveCount ? Images.kind[drive] : std::string{};
}

std::string ImageDriveProblem(int drive) {
  return drive >= 0 && drive < DriveCount ? Images.problem[drive] : std::string{};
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
    // Worded alike because MountImageDrive maps both to DosNotReady.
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
    Images.mount[drive] = Mounted{};
    Images.problem[drive].clear();
    Images.kind[drive].clear();
  }
}

}  // namespace disklore
