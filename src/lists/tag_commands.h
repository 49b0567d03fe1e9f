// The commands on the Tag List: tagging and untagging a package, the question before the list
// is cleared and the "List of Tagged Programs" window.
#pragma once
#include <cstdint>

namespace disklore {

// Into the lowest free entry; a tagged package beeps, a full list says "Tag List is full".
void TagPackage(int32_t recordNumber);
// Out of the list, the later entries moving up; an untagged package beeps.
void UntagPackage(int32_t recordNumber);
// An altered package stored under a new number keeps its place in the list.
void RenewTag(int32_t oldRecordNumber, int32_t newRecordNumber);
// After the question, every entry free; "Tag List is empty" when there is nothing to clear.
void UntagAll();
// The "List of Tagged Programs" window.
void ShowTagList();

}  // namespace disklore
