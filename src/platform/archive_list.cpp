// The listing of an archive: recognition, then the walker or libarchive, then the members'
// DOS names.
#include "platform/archive_list.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/dos_names.h"

namespace disklore {

namespace {

constexpr std::size_t LibarchiveBlock = 16384;

// libarchive's view of the bytes from `start` on: reads in blocks, seeks and skips within them.
struct ReadView {
  const ArchiveBytes* bytes = nullptr;
  uint64_t start = 0;
  uint64_t length = 0;  // bytes from start to the end
  uint64_t pos = 0;     // relative to start
  // A skip or seek past the end: some reader formats take a cut-short last member for the
  // archive's end, so this is how truncation shows.
  bool overrun = false;
  std::vector<uint8_t> block = std::vector<uint8_t>(LibarchiveBlock);
};

la_ssize_t ViewRead(struct archive* a, void* client, const void** buffer) {
  ReadView& v = *static_cast<ReadView*>(client);
  std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(v.length - v.pos, v.block.size()));
  *buffer = v.block.data();
  if (n == 0) return 0;
  if (!v.bytes->Get(v.start + v.pos, v.block.data(), n)) {
    archive_set_error(a, EIO, "read failed");
    return -1;
  }
  v.pos += n;
  return static_cast<la_ssize_t>(n);
}

la_int64_t ViewSeek(struct archive*, void* client, la_int64_t offset, int whence) {
  ReadView& v = *static_cast<ReadView*>(client);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(v.pos)
                                      : static_cast<int64_t>(v.length);
  int64_t to = base + offset;
  if (to < 0) return ARCHIVE_FATAL;
  if (static_cast<uint64_t>(to) > v.length) v.overrun = true;
  v.pos = std::min<uint64_t>(static_cast<uint64_t>(to), v.length);
  return static_cast<la_int64_t>(v.pos);
}

la_int64_t ViewSkip(struct archive*, void* client, la_int64_t request) {
  ReadView& v = *static_cast<ReadView*>(client);
  if (request <= 0) return 0;
  uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(request), v.length - v.pos);
  if (n < static_cast<uint64_t>(request)) v.overrun = true;
  v.pos += n;
  return static_cast<la_int64_t>(n);
}

// An LHA archive closes with a 0 byte; the reader takes an archive cut short inside a member
// for one that simply ends, so a missing close is the sign of the cut.
bool EndsWithZero(const ReadView& v) {
  uint8_t last = 1;
  return v.length > 0 && v.bytes->Get(v.start + v.length - 1, &last, 1) && last == 0;
}

void SupportFormat(struct archive* a, ArchiveKind kind, bool streaming) {
  switch (kind) {
    case ArchiveKind::Zip:
      if (streaming)
        archive_read_support_format_zip_streamable(a);
      else
        archive_read_support_format_zip_seekable(a);
      break;
    case ArchiveKind::Lzh:
      archive_read_support_format_lha(a);
      break;
    case ArchiveKind::Rar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      break;
    case ArchiveKind::Cab:
      archive_read_support_format_cab(a);
      break;
    case ArchiveKind::SevenZip:
      archive_read_support_format_7zip(a);
      break;
    case ArchiveKind::Tar:
      archive_read_support_format_tar(a);
      break;
    default:
      break;
  }
}

// A name that cannot be had in any form still names a member: "_" stands for each byte DOS
// does not allow.
std::string PathOf(struct archive_entry* e) {
  const char* path = archive_entry_pathname(e);
  if (!path) path = archive_entry_pathname_utf8(e);
  return path && *path ? path : "_";
}

// libarchive converts names flagged as UTF-8 into the locale's character set and gives none
// where that fails (any name beyond ASCII in the "C" locale); in a UTF-8 locale for the
// listing's thread they come through as they are.
struct Utf8Names {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  Utf8Names() = default;
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;
  ~Utf8Names() {
    if (!utf8) return;
    uselocale(previous);
    freelocale(utf8);
  }
};

// One pass over the headers; false when libarchive could not even open the archive.
bool LibarchivePass(const ArchiveBytes& bytes, uint64_t start, ArchiveKind kind, bool streaming,
                    std::size_t maxMembers, ArchiveListing& out) {
  Utf8Names names;
  struct archive* a = archive_read_new();
  if (!a) {
    out.damaged = true;
    return false;
  }
  SupportFormat(a, kind, streaming);
  ReadView view;
  view.bytes = &bytes;
  view.start = start;
  view.length = bytes.size - start;
  archive_read_set_callback_data(a, &view);
  archive_read_set_read_callback(a, ViewRead);
  archive_read_set_seek_callback(a, ViewSeek);
  archive_read_set_skip_callback(a, ViewSkip);
  bool opened = archive_read_open1(a) == ARCHIVE_OK;
  if (opened) {
    struct archive_entry* e = nullptr;
    for (;;) {
      int code = archive_read_next_header(a, &e);
      if (code == ARCHIVE_EOF) {
        out.damaged =
            out.damaged || view.overrun || (kind == ArchiveKind::Lzh && !EndsWithZero(view));
        break;
      }
      if (code != ARCHIVE_OK && code != ARCHIVE_WARN) {
        out.damaged = true;
        break;
      }
      mode_t type = archive_entry_filetype(e);
      if (type != 0 && type != AE_IFREG) continue;
      std::string path = PathOf(e);
      if (path.back() == '/' || path.back() == '\\') continue;  // a directory
      std::size_t cut = path.find_last_of("/\\");
      ArchiveMember m;
      m.name = cut == std::string::npos ? path : path.substr(cut + 1);
      if (archive_entry_mtime_is_set(e)) m.stamp = PackDosStamp(archive_entry_mtime(e));
      m.size = archive_entry_size_is_set(e) ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
      m.encrypted = archive_entry_is_encrypted(e) != 0;
      if (!TakeMember(out, maxMembers, std::move(m))) break;
    }
  } else {
    out.damaged = true;
  }
  archive_read_free(a);
  return opened;
}

}  // namespace

const char* ArchiveKindName(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip:
      return "zip";
    case ArchiveKind::Lzh:
      return "lzh";
    case ArchiveKind::Arj:
      return "arj";
    case ArchiveKind::Arc:
      return "arc";
    case ArchiveKind::Pak:
      return "pak";
    case ArchiveKind::Zoo:
      return "zoo";
    case ArchiveKind::Rar:
      return "rar";
    case ArchiveKind::Cab:
      return "cab";
    case ArchiveKind::SevenZip:
      return "7z";
    case ArchiveKind::Tar:
      return "tar";
    case ArchiveKind::None:
      break;
  }
  return "";
}

bool MayHoldArchive(std::string_view dosName) {
  // Held as characters, not pointers, so the table is read-only data needing no relocation.
  static constexpr char Extensions[][4] = {"ZIP", "LZH", "LHA", "ARJ", "ARC", "PAK", "ZOO",
                                           "RAR", "CAB", "7Z",  "TAR", "EXE", "COM"};
  std::size_t period = dosName.rfind('.');
  if (period == std::string_view::npos) return false;
  std::string ext = DosUpper(dosName.substr(period + 1));
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return std::any_of(std::begin(Extensions), std::end(Extensions),
                     [&](const char* e) { return ext == e; });
}

bool ArchiveSwitchInEnvironment() {
  const char* v = std::getenv("DISKLORE_ARCHIVES");
  return v && DosUpper(v) == "ON";
}

std::string MemberDosName(std::string_view name) {
  return MapDirectoryNames({std::string(name)}).front().dosName;
}

void ListThroughLibarchive(const ArchiveBytes& bytes, uint64_t start, ArchiveKind kind,
                           std::size_t maxMembers, ArchiveListing& out) {
  if (start > bytes.size) {
    out.damaged = true;
    return;
  }
  LibarchivePass(bytes, start, kind, false, maxMembers, out);
  // A ZIP whose directory at the end is lost or unreadable still has its members' own
  // headers from the start on.
  if (kind == ArchiveKind::Zip && out.damaged && out.members.empty() && !out.cut) {
    ArchiveListing local;
    LibarchivePass(bytes, start, kind, true, maxMembers, local);
    if (!local.members.empty()) {
      out.members = std::move(local.members);
      out.cut = local.cut;
    }
  }
}

ArchiveListing ListArchive(const ArchiveBytes& bytes, std::size_t maxMembers) {
  ArchiveListing out;
  uint64_t start = 0;
  out.kind = DetectArchive(bytes, start);
  switch (out.kind) {
    case ArchiveKind::None:
      return out;
    case ArchiveKind::Arj:
      WalkArj(bytes, start, maxMembers, out);
      break;
    case ArchiveKind::Arc:
      WalkArc(bytes, start, maxMembers, out);
      break;
    case ArchiveKind::Zoo:
      WalkZoo(bytes, start, maxMembers, out);
      break;
    default:
      ListThroughLibarchive(bytes, start, out.kind, maxMembers, out);
      break;
  }
  for (ArchiveMember& m : out.members) m.dosName = MemberDosName(m.name);
  return out;
}

}  // namespace disklore
