#include "output/printing.h"

#include "screen/dialogs.h"

namespace disklore {

void HardCopy() { ShowNote(17, "Hard Copy is not available yet"); }

void PrintOnePackage(int32_t) { ShowNote(17, "Print is not available yet"); }

void PrintCategoryList() { ShowNote(17, "Category List is not available yet"); }

}  // namespace disklore
