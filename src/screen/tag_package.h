// Tagging one package: the list browser and the View screen tag and untag, the Alter of an
// entry renews its tag, the Remove of one drops it.
#pragma once
#include <cstdint>

namespace disklore {

// Into the lowest free entry; a tagged package beeps, a full list says "Tag List is full".
void TagPackage(int32_t recordNumber);
// Out of the list, the later entries moving up; an untagged package beeps.
void UntagPackage(int32_t recordNumber);
// An altered package stored under a new number keeps its place in the list.
void RenewTag(int32_t oldRecordNumber, int32_t newRecordNumber);

}  // namespace disklore
