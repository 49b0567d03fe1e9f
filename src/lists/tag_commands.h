// The commands on the Tag List: the question before the list is cleared and the "List of
// Tagged Programs" window. Tagging one package is in the screen layer, which the entry screens
// share.
#pragma once
#include <cstdint>

#include "screen/tag_package.h"  // TagPackage, UntagPackage, RenewTag

namespace disklore {

// After the question, every entry free; "Tag List is empty" when there is nothing to clear.
void UntagAll();
// The "List of Tagged Programs" window.
void ShowTagList();

}  // namespace disklore
