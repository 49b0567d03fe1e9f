// Printing on the printer of the platform layer: one package, every package of a list, the
// category list.
#pragma once

#include <cstdint>

namespace disklore {

// The Hard Copy command: every package, the Tag List's or the Search List's, a page each.
void HardCopy();
// The package on show in the record screen.
void PrintOnePackage(int32_t record);
// Every category name of the category index.
void PrintCategoryList();

}  // namespace disklore
