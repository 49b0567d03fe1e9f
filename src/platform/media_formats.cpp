#include "platform/media_formats.h"

#include <archive.h>
#include <archive_entry.h>
#include <libdsk.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"

namespace disklore {

namespace {

uint64_t Limit = 64ull << 20;

std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

bool Starts(const uint8_t* head, std::size_t n, const char* sig, std::size_t len) {
  return n >= len && std::memcmp(head, sig, len) == 0;
}

// libdsk reports what it does on the console unless told otherwise.
void Quiet(const char*) {}
void QuietEnd() {}

struct Archive {
  archive* a = archive_read_new();
  ~Archive() { archive_read_free(a); }
};

struct DskDrive {
  DSK_PDRIVER d = nullptr;
  ~DskDrive() {
    if (d) dsk_close(&d);
  }
};

struct MemoryFile {
  int fd = -1;
  ~MemoryFile() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool MediumBytes::Has(uint64_t offset, std::size_t n) const {
  if (offset > bytes.size() || n > bytes.size() - offset) return false;
  if (missing.empty() || n == 0) return true;
  for (uint64_t s = offset / sectorBytes; s <= (offset + n - 1) / sectorBytes; ++s)
    if (s < missing.size() && missing[static_cast<std::size_t>(s)]) return false;
  return true;
}

uint64_t UnpackLimit() { return Limit; }
void SetUnpackLimit(uint64_t bytes) { Limit = bytes; }

std::string MediumKind(const uint8_t* head, std::size_t n) {
  if (Starts(head, n, "PK\x03\x04", 4)) return "zip";
  if (Starts(head, n, "\x1F\x8B", 2)) return "gz";
  if (Starts(head, n,
             "\xFD"
             "7zXZ\x00",
             6))
    return "xz";
  if (Starts(head, n, "BZh", 3)) return "bz2";
  if (Starts(head, n, "IMD ", 4)) return "IMD";
  // Teledisk: "TD" for a plain image, "td" for one in its advanced compression.
  if ((Starts(head, n, "TD", 2) || Starts(head, n, "td", 2)) && n >= 3 && head[2] == 0)
    return "TD0";
  if (Starts(head, n, "CQ\x14", 3)) return "CQM";
  return {};
}

uint16_t UnpackImage(int fd, const std::string& kind, MediumBytes& out, std::string& problem) {
  out = MediumBytes{};
  out.kind = kind;
  if (lseek(fd, 0, SEEK_SET) != 0) return problem = "cannot be read", DosSectorNotFound;
  Archive ar;
  archive_read_support_filter_all(ar.a);
  if (kind == "zip")
    archive_read_support_format_zip(ar.a);
  else
    archive_read_support_format_raw(ar.a);
  if (archive_read_open_fd(ar.a, fd, 65536) != ARCHIVE_OK)
    return problem = std::string("damaged ") + kind + " file", DosDataError;
  int files = 0;
  archive_entry* entry = nullptr;
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    int r = archive_read_next_header(ar.a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
      return problem = std::string("damaged ") + kind + " file", DosDataError;
    if (kind == "zip" && archive_entry_filetype(entry) != AE_IFREG) continue;
    if (++files > 1) continue;  // counted only: a zip of several images is not guessed at
    for (;;) {
      la_ssize_t got = archive_read_data(ar.a, chunk.data(), chunk.size());
      if (got < 0) return problem = std::string("damaged ") + kind + " file", DosDataError;
      if (got == 0) break;
      if (out.bytes.size() + static_cast<uint64_t>(got) > Limit)
        return problem = "unpacks to more than " + MiB(Limit), DosGeneralFailure;
      out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + got);
    }
  }
  if (files == 0) return problem = std::string("empty ") + kind + " file", DosGeneralFailure;
  if (files > 1)
    return problem = "the archive holds " + std::to_string(files) + " files, not one image",
           DosGeneralFailure;
  return DosOk;
}

uint16_t ReadSectorImage(const std::vector<uint8_t>& file, const std::string& kind,
                         MediumBytes& out, std::string& problem) {
  out = MediumBytes{};
  out.kind = kind;
  const char* type = kind == "IMD" ? "imd" : kind == "TD0" ? "tele" : "copyqm";
  // libdsk reads files by name: the image is handed over as a file in memory.
  MemoryFile mem;
  mem.fd = memfd_create("disklore-image", MFD_CLOEXEC);
  if (mem.fd < 0) return problem = std::strerror(errno), DosNotReady;
  for (std::size_t done = 0; done < file.size();) {
    ssize_t k = write(mem.fd, file.data() + done, file.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return problem = std::strerror(errno), DosNotReady;
    done += static_cast<std::size_t>(k);
  }
  dsk_reportfunc_set(Quiet, QuietEnd);
  std::string path = "/proc/self/fd/" + std::to_string(mem.fd);
  DskDrive drive;
  if (dsk_open(&drive.d, path.c_str(), type, nullptr) != DSK_ERR_OK || !drive.d) {
    drive.d = nullptr;
    return problem = "damaged " + kind + " image", DosGeneralFailure;
  }
  DSK_GEOMETRY g{};
  if (dsk_getgeom(drive.d, &g) != DSK_ERR_OK)
    return problem = kind + " image of no PC-format diskette", DosGeneralFailure;
  uint64_t sectors = static_cast<uint64_t>(g.dg_cylinders) * g.dg_heads * g.dg_sectors;
  if (g.dg_secsize < 128 || g.dg_secsize > 8192 || sectors == 0 || sectors * g.dg_secsize > Limit)
    return problem = kind + " image with a geometry that cannot be right", DosGeneralFailure;
  out.sectorBytes = static_cast<uint32_t>(g.dg_secsize);
  out.bytes.assign(static_cast<std::size_t>(sectors * g.dg_secsize), 0);
  out.missing.assign(static_cast<std::size_t>(sectors), false);
  bool any = false;
  for (uint64_t s = 0; s < sectors; ++s) {
    dsk_err_t e =
        dsk_lread(drive.d, &g, out.bytes.data() + s * g.dg_secsize, static_cast<dsk_lsect_t>(s));
    // A sector the image marks missing or bad reads as one the diskette does not have,
    // never as zeros taken for data.
    if (e != DSK_ERR_OK) {
      out.missing[static_cast<std::size_t>(s)] = true;
      std::memset(out.bytes.data() + s * g.dg_secsize, 0, g.dg_secsize);
    } else {
      any = true;
    }
  }
  if (!any) return problem = kind + " image without a readable sector", DosSectorNotFound;
  return DosOk;
}

}  // namespace disklore
