// What the start-up can find wrong with a catalogue at little cost, before the first walk:
// each file's length against its record length, the head of each free chain, the free chain
// and root of each index, and the key count of each list index against the entry count. It
// is no check of the whole (disklore-check is): what it finds only says that the catalogue
// may be damaged, and the program goes on.
#pragma once
#include <string>
#include <vector>

namespace disklore {

// The findings on the six open files of the catalogue (package_store.h), one line each,
// none when everything agrees. Reads each free chain, the head of each record file's, and
// one byte of every index page; changes nothing, and ends nothing: damage it meets becomes
// a line.
std::vector<std::string> QuickCatalogueFindings();

// The findings of the catalogue's last OpenDatabase are Catalogue().CatalogueDoubts (empty:
// none); this is the line the welcome screen and the help line show when there are any.
inline constexpr char CatalogueDoubtText[] =
    "The catalogue may be damaged: disklore-check says more";

}  // namespace disklore
