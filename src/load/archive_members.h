// Archive contents in Bulk Load: while the switch is on, each archive file taken adds one
// entry per member (one level deep: an archive inside an archive is a member like any other)
// beside the archive's own entry, so a file that lives inside an archive can be found.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "data/package_record.h"
#include "platform/archive_list.h"

namespace disklore {

// The load core's settings for the run. ResetLoadCore puts them back as at start.
struct LoadCoreSettings {
  // On when the environment has DISKLORE_ARCHIVES=on at start; off by default.
  bool ArchiveContents = ArchiveSwitchInEnvironment();

  bool operator==(const LoadCoreSettings&) const = default;
};
extern LoadCoreSettings LoadCore;

void ResetLoadCore();

constexpr int MaxArchiveMembersPerMedium = 10000;

// What the members of one medium's archives came to.
struct ArchiveTally {
  int members = 0;    // entries made, at most MaxArchiveMembersPerMedium
  bool cut = false;   // members were left out at the limit
  int damaged = 0;    // archives read only up to damage
  bool full = false;  // the home drive could not give the next member's space
};

// The extension category a Bulk Load entry gets from its file name: at most 5 characters of
// what follows the period, padded to the category width.
std::string ExtensionCategory(std::string_view fileName);

// When the switch is on and the file at dosPath (its full DOS path) is an archive: one entry per
// member, made from archiveEntry (the archive's own entry as Bulk Load made it: label and label
// category) with the member's name, stamp and extension, "Where is it?" the archive's path (its end
// kept), package name the member's name then "   < ARCHIVE.ZIP > ", category 3 the archive's
// kind. Returns the last new record number, or r when nothing was added.
int32_t AddArchiveMembers(const std::string& dosPath, const PackageRecord& archiveEntry, int32_t r,
                          ArchiveTally& tally);

// A Bulk Load help line: the text, and the switch while it is on.
std::string BulkHelpText(std::string_view help);

}  // namespace disklore
