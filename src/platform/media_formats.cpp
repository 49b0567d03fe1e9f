#include "platform/media_formats.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <libdsk.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/dos.h"

namespace disklore {

namespace {

// How long the process that reads a sector image may take: a diskette takes a fraction of a
// second, so one that runs past this is stuck on a hostile image.
constexpr unsigned ReaderSeconds = 30;

std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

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
      if (out.bytes.size() + static_cast<uint64_t>(got) > UnpackLimit())
        return problem = "unpacks to more than " + MiB(UnpackLimit()), DosGeneralFailure;
      out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + got);
    }
  }
  if (files == 0) return problem = std::string("empty ") + kind + " file", DosGeneralFailure;
  if (files > 1)
    return problem = "the archive holds " + std::to_string(files) + " files, not one image",
           DosGeneralFailure;
  return DosOk;
}

namespace {

// What the reading process sends back: a header, then one byte per sector (1 = missing), then
// the sectors.
struct SectorReport {
  int32_t status = 0;  // 0 read; 1 not opened; 2 no PC geometry; 3 a geometry that cannot be
                       // right; 4 no sector readable
  uint32_t sectorBytes = 0;
  uint64_t sectors = 0;
};

// Moves n bytes over a pipe or a memory file with `step(done)`, through EINTR and short
// transfers; false when the other end is gone or the call fails.
template <typename Step>
bool MoveAll(std::size_t n, Step step) {
  for (std::size_t done = 0; done < n;) {
    ssize_t k = step(done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    done += static_cast<std::size_t>(k);
  }
  return true;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  return MoveAll(n, [&](std::size_t done) { return write(fd, p + done, n - done); });
}

bool ReadAllFrom(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  return MoveAll(n, [&](std::size_t done) { return read(fd, p + done, n - done); });
}

// In the reading process: opens the image with libdsk and sends its sectors to out.
void SendSectors(const std::string& path, const char* type, int out) {
  SectorReport report;
  dsk_reportfunc_set(Quiet, QuietEnd);
  DskDrive drive;
  DSK_GEOMETRY g{};
  if (dsk_open(&drive.d, path.c_str(), type, nullptr) != DSK_ERR_OK || !drive.d) {
    drive.d = nullptr;
    report.status = 1;
  } else if (dsk_getgeom(drive.d, &g) != DSK_ERR_OK) {
    report.status = 2;
  } else {
    report.sectors = static_cast<uint64_t>(g.dg_cylinders) * g.dg_heads * g.dg_sectors;
    report.sectorBytes = static_cast<uint32_t>(g.dg_secsize);
    if (g.dg_secsize < 128 || g.dg_secsize > 8192 || report.sectors == 0 ||
        report.sectors * g.dg_secsize > UnpackLimit())
      report.status = 3;
  }
  if (report.status != 0) {
    WriteAll(out, &report, sizeof report);
    return;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(report.sectors * report.sectorBytes), 0);
  std::vector<uint8_t> missing(static_cast<std::size_t>(report.sectors), 0);
  bool any = false;
  for (uint64_t s = 0; s < report.sectors; ++s) {
    uint8_t* at = bytes.data() + s * report.sectorBytes;
    if (dsk_lread(drive.d, &g, at, static_cast<dsk_lsect_t>(s)) == DSK_ERR_OK) {
      any = true;
    } else {
      missing[static_cast<std::size_t>(s)] = 1;
      std::memset(at, 0, report.sectorBytes);
    }
  }
  if (!any) report.status = 4;
  WriteAll(out, &report, sizeof report);
  if (any)
    WriteAll(out, missing.data(), missing.size()) && WriteAll(out, bytes.data(), bytes.size());
}

}  // namespace

uint16_t ReadSectorImage(const std::vector<uint8_t>& file, const std::string& kind,
                         MediumBytes& out, std::string& problem) {
  out = MediumBytes{};
  out.kind = kind;
  const char* type = kind == "IMD" ? "imd" : kind == "TD0" ? "tele" : "copyqm";
  // libdsk reads files by name: the image is handed over as a file in memory.
  MemoryFile mem;
  mem.fd = memfd_create("disklore-image", MFD_CLOEXEC);
  if (mem.fd < 0 || !WriteAll(mem.fd, file.data(), file.size()))
    return problem = std::strerror(errno), DosNotReady;
  std::string path = "/proc/self/fd/" + std::to_string(mem.fd);
  // libdsk is not written for hostile images (some crash it): it reads them in a process of
  // its own, which sends the sectors back. A process that dies or stalls is a damaged image.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return problem = std::strerror(errno), DosNotReady;
  pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return problem = std::strerror(errno), DosNotReady;
  }
  if (child == 0) {
    // Nothing of the program's own handling: a crash here must not touch its terminal.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    close(pipeFds[0]);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), dup2(null, 2);
    alarm(ReaderSeconds);
    SendSectors(path, type, pipeFds[1]);
    _exit(0);
  }
  close(pipeFds[1]);
  SectorReport report;
  bool got = ReadAllFrom(pipeFds[0], &report, sizeof report);
  bool sound = got && report.status == 0 && report.sectorBytes >= 128 &&
               report.sectorBytes <= 8192 && report.sectors > 0 &&
               report.sectors * report.sectorBytes <= UnpackLimit();
  if (sound) {
    std::vector<uint8_t> missing(static_cast<std::size_t>(report.sectors));
    out.bytes.resize(static_cast<std::size_t>(report.sectors * report.sectorBytes));
    sound = ReadAllFrom(pipeFds[0], missing.data(), missing.size()) &&
            ReadAllFrom(pipeFds[0], out.bytes.data(), out.bytes.size());
    out.sectorBytes = report.sectorBytes;
    out.missing.assign(missing.begin(), missing.end());
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (sound) return DosOk;
  out.bytes.clear();
  out.missing.clear();
  if (!got || report.status == 1) return problem = "damaged " + kind + " image", DosGeneralFailure;
  if (report.status == 2)
    return problem = kind + " image of no PC-format diskette", DosGeneralFailure;
  if (report.status == 4)
    return problem = kind + " image without a readable sector", DosSectorNotFound;
  return problem = kind + " image with a geometry that cannot be right", DosGeneralFailure;
}

void RegisterMediaDecoders() { UseMediaDecoders({UnpackImage, ReadSectorImage}); }

}  // namespace disklore
