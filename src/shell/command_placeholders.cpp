// State that the menu shows before the modules that own it are built. Each definition moves
// to its module when that module lands.
#include <string>

namespace disklore {

// Bulk Load: the drive it scans and the extension it keeps to.
std::string FloppyDrive = "A:\\";
std::string ExtensionFilter;

}  // namespace disklore
