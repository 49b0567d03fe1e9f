// Stand-in for the MS-DOS services, carried onto the host file system.
//
// Drive C: is the catalogue's home directory (the directory current at start-up); drives A:,
// B:, D: ... Z: are named by DISKLORE_DRIVE_A ... DISKLORE_DRIVE_Z, each a host directory or
// a FAT12/16/32 image file or block device. An unset drive, or one whose directory is
// missing, is not ready. No path ever leaves its drive's root. Each drive shows its names as
// DOS would: upper case 8.3 names; a host name that is not a valid 8.3 name appears under a
// ~N alias that depends on the host name alone (platform/dos_names.h), and DOS names are found
// back case-insensitively.
// Host names starting with "." are hidden (attribute 02h).
//
// An image drive is read-only and shows the image's own entries: 8.3 names, attributes,
// stamps and the volume label, in the order of the directory; long-name and deleted entries
// are not shown. Every write is answered with 150 (write-protected), as a diskette with its
// tab set answers. A damaged image gives the codes of a damaged diskette (23, 27, 31).
//
// Every operation returns a DOS result code (0 = success).
//
// Two threads at once: while no drive is set, changed or mounted (InitDosLayer, SetDriveRoot,
// DosSetCurrentDrive, DosChDir come from one thread, before or after), two threads may each
// read files of host-directory drives through DOS handles of their own: DosOpen for reading,
// DosRead, DosReadAt, DosSeek, DosSeekEnd, DosFileSize, DosClose, DosFileExists, DosHostPath,
// DosFindFirst and DosFindNext with a search record of their own, and the report of drives not
// ready. A DosFile is one thread's. Files of an image drive, and every call that writes or
// changes a drive, are for one thread.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace disklore {

// DOS result codes the layer produces.
constexpr uint16_t DosOk = 0;
constexpr uint16_t DosInvalidFunction = 1;
constexpr uint16_t DosFileNotFound = 2;
constexpr uint16_t DosPathNotFound = 3;
constexpr uint16_t DosTooManyFiles = 4;
constexpr uint16_t DosAccessDenied = 5;
constexpr uint16_t DosInvalidHandle = 6;
constexpr uint16_t DosInvalidDrive = 15;
constexpr uint16_t DosCurrentDirectory = 16;  // cannot remove the current directory
constexpr uint16_t DosNotSameDevice = 17;
constexpr uint16_t DosNoMoreFiles = 18;
constexpr uint16_t DosNotReady = 21;         // no medium in the drive
constexpr uint16_t DosDataError = 23;        // a structure on the medium that cannot be right
constexpr uint16_t DosSectorNotFound = 27;   // a sector the medium does not have
constexpr uint16_t DosGeneralFailure = 31;   // a medium that holds no file system DOS knows
constexpr uint16_t DosDiskFull = 101;        // disk full on write
constexpr uint16_t DosWriteProtected = 150;  // write-protected medium / read-only file system
constexpr uint16_t DosNotRegularFile = 151;  // a FIFO, device or directory where a file must be
constexpr uint16_t DosSymbolicLink = 152;    // a link not followed (broken, or out of the drive)

// File attributes.
constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrVolumeId = 0x08;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;
constexpr uint8_t AttrAnyFile = 0x3F;

// Sets up the drives: C: is homeHostDir (the current directory when empty), the others come
// from the DISKLORE_DRIVE_x variables. The current drive becomes C:, its directory the root.
void InitDosLayer(const std::string& homeHostDir = {});
// The drives as they are before InitDosLayer: none set, C: current, each at its root, the
// verify flag off, nothing met (drives not ready, entries skipped, listings kept, images
// mounted). InitDosLayer starts with the same, keeping only the listings it may take again.
void ResetDosDrives();
// Points a drive letter at a host directory (empty: the drive is not there). For tests.
void SetDriveRoot(char letter, const std::string& hostDir);
std::string DriveRoot(char letter);  // empty when not set

// Turns a DOS path (absolute or relative to the current directory of its drive) into the
// host path, resolving aliases. Fails with 3 (or 15 for a drive that is not there) when a
// directory on the way does not exist, with 5 when one cannot be read; the last component
// need not exist.
uint16_t DosHostPath(std::string_view dosPath, std::string& hostPath);

// ---- files --------------------------------------------------------------------------------
struct ImageFile;
// An open file; it closes itself when it goes out of scope still open.
struct DosFile {
  int fd = -1;           // handle of the file layer (platform/file_layer.h)
  int64_t position = 0;  // of DosRead and DosWrite
  std::string dosName;
  std::string tempHost, targetHost;  // a file made by DosCreateTemp: itself and its target
  std::shared_ptr<ImageFile> image;  // a file on an image drive (fd stays -1)
  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  ~DosFile();
  bool IsOpen() const { return fd >= 0 || image != nullptr; }
};
enum class DosAccess { Read, Write, ReadWrite };
uint16_t DosOpen(DosFile& f, std::string_view dosPath, DosAccess access);  // existing file
uint16_t DosCreate(DosFile& f, std::string_view dosPath);  // create or truncate; read-write
uint16_t DosRead(DosFile& f, void* buffer, std::size_t n, std::size_t& got);
uint16_t DosWrite(DosFile& f, const void* buffer, std::size_t n, std::size_t& written);
// Read or write at a position, in one call (the file position is left where it was).
uint16_t DosReadAt(DosFile& f, int64_t position, void* buffer, std::size_t n, std::size_t& got);
uint16_t DosWriteAt(DosFile& f, int64_t position, const void* buffer, std::size_t n,
                    std::size_t& written);
uint16_t DosSeek(DosFile& f, int64_t position);      // from the start
uint16_t DosSeekEnd(DosFile& f, int64_t& position);  // to the end; position := file size
uint16_t DosFileSize(DosFile& f, int64_t& size);
uint16_t DosCommit(DosFile& f);  // make the file durable (data and size on the disk)
// Disk space for bytes position .. position + n - 1 made sure of; the size does not change.
uint16_t DosReserve(DosFile& f, int64_t position, int64_t n);
// The file made size bytes long, the new bytes zero and their space made sure of (without
// writing them where the file system can).
uint16_t DosExtend(DosFile& f, int64_t size);
// Cuts an open file back to size bytes (the file position is left where it was).
uint16_t DosTruncate(DosFile& f, int64_t size);
uint16_t DosClose(DosFile& f);
uint16_t DosDelete(std::string_view dosPath);
uint16_t DosRename(std::string_view fromDosPath, std::string_view toDosPath);
uint16_t DosFileExists(std::string_view dosPath);  // 0 when a file (not a directory) is there
// Makes the names in the directory that holds dosPath durable (a file created or removed).
uint16_t DosSyncDirectoryOf(std::string_view dosPath);

// Whole-file helpers for the small text and settings files of the home directory.
uint16_t DosReadWholeFile(std::string_view dosPath, std::string& data);
// Writes to a temporary file beside the target, makes it durable and renames it over the
// target, so a failed write never leaves a truncated file. The old file survives any failure.
uint16_t DosWriteFileAtomic(std::string_view dosPath, std::string_view data);

// A file written piece by piece that must replace dosPath whole or not at all: DosCreateTemp
// makes a hidden temporary file beside the target (which need not exist; its permissions
// are kept); DosCommitReplace makes it durable and renames it over the target; DosDiscardTemp
// closes and removes it, leaving the target as it was.
uint16_t DosCreateTemp(DosFile& f, std::string_view dosPath);
uint16_t DosCommitReplace(DosFile& f);
void DosDiscardTemp(DosFile& f);

// A file a run writes piece by piece and the user may stop. Appended to: it keeps what the
// run wrote, unless the run failed, which cuts it back to what it held. Replacing a file that
// is there: the new text goes to a temporary file that takes the old one's place only when the
// run completed; a stopped or failed run removes it and leaves the old file byte for byte as
// it was. A new file keeps what a stopped run wrote; a failed run leaves none.
struct DosOutput {
  DosFile File;
  bool Append = false;
  bool Replacing = false;  // an existing file is being replaced
  int64_t OldSize = 0;     // what an appended file held before the run
};
enum class DosOutputEnd { Completed, Stopped, Failed };
// Opens dosPath for the run; a read-only file is refused (5) also when it is to be replaced.
uint16_t DosBeginOutput(DosOutput& out, std::string_view dosPath, bool append);
// Ends the run as described above. The DOS result code of keeping what was written (0 when
// nothing was to be kept, or the output was ended already).
uint16_t DosEndOutput(DosOutput& out, DosOutputEnd end);
// True when the run's end leaves the file as it was before the run.
bool DosOutputKeepsOld(const DosOutput& out, DosOutputEnd end);

// ---- directories and drives --------------------------------------------------------------
uint8_t DosGetCurrentDrive();                // 1 = A:, 3 = C:, ...
uint16_t DosSetCurrentDrive(uint8_t drive);  // 15 when the drive is not there
// The current directory of a drive (0 = current drive) in the form "C:\DIR\SUB" ("C:\" at
// the root), as DOS reports it with drive letter, colon and backslash.
uint16_t DosGetCurrentDir(uint8_t drive, std::string& dir);
// Changes the current directory of the path's drive (and, with a drive letter, the current
// drive too, as the program's ChDir does). ".." at a root stays there.
uint16_t DosChDir(std::string_view dosPath);
uint16_t DosMkDir(std::string_view dosPath);
uint16_t DosRmDir(std::string_view dosPath);

// Free space and size in bytes of a drive (0 = current, 1 = A:, ...); -1 when it is not there.
int64_t DosDiskFree(uint8_t drive);
int64_t DosDiskSize(uint8_t drive);

// The volume label of a drive (0 = current): an image's root label entry, else its boot
// sector's; "NO NAME" and a host directory give an empty label.
uint16_t DosVolumeLabel(uint8_t drive, std::string& label);

// Why a drive cannot be read, for the user to act on: the variable that names it, the value
// it holds and the reason ("not set", "no such file or directory", "permission denied", "not
// a FAT volume", "empty file", ...). reason is empty when the drive can be read now.
struct DriveProblem {
  char letter = 'A';
  std::string variable;  // "DISKLORE_DRIVE_A"; for C: "the catalogue home"
  std::string value;     // empty when the variable is not set
  std::string reason;
  std::string kind;  // of a ready image: "" a plain image, "IMD", "gz", "ISO", ...
};
// Looks at the drive now (1 = A:, 0 = the current drive).
DriveProblem DosDriveProblem(uint8_t drive);
// One line for the user: "DISKLORE_DRIVE_A=/media/x: no such file or directory",
// "DISKLORE_DRIVE_A is not set", "DISKLORE_DRIVE_A=/x.imd: ready (IMD image)".
std::string DriveProblemText(const DriveProblem& problem);
// The words for a code a medium gave reading its directories or files, for the user: "not a
// FAT volume" (31), "damaged (...)" (23, 27), "permission denied" (5), "not ready" (21), "no
// such file or directory" (2, 3, 15), else "DOS error N".
std::string DosCodeReason(uint16_t code);
// The drives found not ready while the program ran, each with the last reason met, A: first.
std::vector<DriveProblem> DriveProblemsMet();
// From now on, the program's end writes one line on stderr for each drive found not ready.
void ReportDriveProblemsAtExit();

// Directory entries of image drives left out because they cannot be right (a name with bytes
// DOS does not allow, ...): counted for each directory once since the last reset, so a scan
// can say how many it passed over.
void DosResetSkippedEntries();
uint32_t DosSkippedEntries();

// Which directory a path names, as a pair that two paths to the same directory share (host
// device and inode; the image's cluster), so a walk can tell a directory it has met before.
uint16_t DosDirectoryIdentity(std::string_view dosPath, uint64_t& device, uint64_t& node);

// ---- find first / next ---------------------------------------------------------------------
// Attribute mask as in DOS: normal files always match; hidden, system and directory entries
// only when their bit is in the mask. Patterns use DOS wildcards ("*.*" all, "*." names
// without an extension, "*.ZIP", "A?C.*") on the 8.3 names.
struct DosSearchRec {
  uint8_t attr = 0;
  uint32_t time = 0;  // packed DOS date (high word) and time (low word)
  int64_t size = 0;
  std::string name;  // 8.3 name, upper case
  // The entry's identity as DosDirectoryIdentity gives it.
  uint64_t device = 0, node = 0;
  // Internal: the remaining matches, and what find next answers after them (18, or the code
  // of damage met while reading the directory).
  std::vector<DosSearchRec> pending;
  std::size_t next = 0;
  uint16_t endCode = 18;
};
// The listing is read once by find first; find next walks it. With the mask 08h alone only
// the volume label is found (an image's root has one); otherwise labels are never found.
uint16_t DosFindFirst(std::string_view pattern, uint8_t attrMask, DosSearchRec& rec);  // 18 none
uint16_t DosFindNext(DosSearchRec& rec);

// ---- date, time, stamps, verify ----------------------------------------------------------
struct DosDateTime {
  int year = 1980, month = 1, day = 1, weekday = 0;  // weekday 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
DosDateTime DosNow();  // local time from the backend's clock
// Packed DOS stamp (date << 16 | time) in local time; years before 1980 clamp to 1980.
uint32_t PackDosStamp(std::time_t t);
// The host time of a local date and time (daylight saving as the host's rules say).
std::time_t HostLocalTime(int year, int month, int day, int hour, int minute, int second);
uint32_t PackDosStamp(const DosDateTime& dt);
// The fields of a packed stamp, the weekday left at 0: the one reading of the packing, kept
// inline for the texts made from every entry's stamp.
constexpr DosDateTime UnpackDosStampFields(uint32_t stamp) {
  const uint32_t date = stamp >> 16, time = stamp & 0xFFFF;
  DosDateTime dt;
  dt.year = 1980 + static_cast<int>(date >> 9);
  dt.month = static_cast<int>((date >> 5) & 15);
  dt.day = static_cast<int>(date & 31);
  dt.hour = static_cast<int>(time >> 11);
  dt.minute = static_cast<int>((time >> 5) & 63);
  dt.second = static_cast<int>(time & 31) * 2;
  return dt;
}
// The same with its weekday.
DosDateTime UnpackDosStamp(uint32_t stamp);
bool DosGetVerify();
void DosSetVerify(bool on);

// Maps a host errno to a DOS code (write operations pass forWrite so ENOSPC gives 101).
uint16_t DosCodeFromErrno(int err, bool forWrite = false);

}  // namespace disklore
