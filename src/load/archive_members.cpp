#include "load/archive_members.h"

#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/path_helpers.h"
#include "platform/archive_list.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "store/package_store.h"

namespace disklore {

LoadCoreSettings LoadCore;

void ResetLoadCore() { LoadCore = LoadCoreSettings{}; }

namespace {

constexpr std::size_t ExtensionCategoryWidth = 5;
constexpr std::size_t MemberNameWidth = 12;

// The archive file's listing read through the DOS layer; an archive that cannot be opened
// lists nothing.
ArchiveListing ListArchiveFile(const std::string& dosPath, std::size_t maxMembers) {
  DosFile f;
  if (DosOpen(f, dosPath, DosAccess::Read) != DosOk) return {};
  int64_t size = 0;
  ArchiveListing out;
  if (DosFileSize(f, size) == DosOk && size > 0) {
    ArchiveBytes bytes{[&f](uint64_t at, void* buffer, std::size_t n) {
                         std::size_t got = 0;
                         return DosReadAt(f, static_cast<int64_t>(at), buffer, n, got) == DosOk &&
                                got == n;
                       },
                       static_cast<uint64_t>(size)};
    out = ListArchive(bytes, maxMembers);
  }
  DosClose(f);
  return out;
}

}  // namespace

std::string ExtensionCategory(std::string_view fileName) {
  std::string name = TrimRight(std::string(fileName));
  std::size_t period = name.find('.');
  std::string extension =
      period == std::string::npos ? "" : name.substr(period + 1, ExtensionCategoryWidth);
  return PadTo(extension, CategoryWidth);
}

int32_t AddArchiveMembers(const std::string& dosPath, const PackageRecord& archiveEntry, int32_t r,
                          ArchiveTally& tally) {
  // Only a full path names the file the scan found (a table filled otherwise has none).
  if (!LoadCore.ArchiveContents || dosPath.size() < 3 || dosPath[1] != ':') return r;
  std::size_t cut = dosPath.find_last_of("\\:");
  std::string archiveName = cut == std::string::npos ? dosPath : dosPath.substr(cut + 1);
  if (!MayHoldArchive(archiveName)) return r;
  std::size_t room = static_cast<std::size_t>(MaxArchiveMembersPerMedium - tally.members);
  // One more than there is room for tells whether the limit cut the archive.
  ArchiveListing listing = ListArchiveFile(dosPath, room + 1);
  if (listing.kind == ArchiveKind::None) return r;
  if (listing.damaged) ++tally.damaged;
  if (listing.members.size() > room || listing.cut) {
    if (listing.members.size() > room) listing.members.resize(room);
    tally.cut = true;
  }
  const EditorBuffer noText;  // members carry no texts
  PackageRecord entry = archiveEntry;
  entry.Location =
      PadTo(dosPath.size() <= LocationWidth ? dosPath : ShortenPath(dosPath, LocationWidth),
            LocationWidth);
  const std::string mark = "   < " + archiveName + " > ";
  for (std::size_t c = 2; c < CategoryCount; ++c) entry.Categories[c].assign(CategoryWidth, ' ');
  entry.Categories[2] = PadTo(ArchiveKindName(listing.kind), CategoryWidth);
  for (const ArchiveMember& m : listing.members) {
    if (StopRequested()) break;  // told to stop: the next wait for input saves and ends
    std::string name = PadTo(m.dosName, MemberNameWidth);
    entry.PackageName = PadTo(name + mark, PackageNameWidth);
    entry.FileName = PadTo(name, FileNameWidth);
    entry.Categories[0] = ExtensionCategory(m.dosName);
    entry.Stamp = static_cast<int32_t>(m.stamp);
    entry.DescriptionLink = 0;
    entry.HardwareLink = 0;
    PackageRecord added = entry;  // the add operation normalises its record in place
    if (!RoomForEntry(added, noText, noText)) {
      tally.full = true;
      break;
    }
    r = AddEntry(added, noText, noText);
    ++tally.members;
  }
  return r;
}

std::string BulkHelpText(std::string_view help) {
  return std::string(help) + (LoadCore.ArchiveContents ? "   Archive contents: ON" : "");
}

}  // namespace disklore
