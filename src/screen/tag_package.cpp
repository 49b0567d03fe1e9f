#include "screen/tag_package.h"

#include "data/tag_list.h"
#include "screen/message_table.h"
#include "screen/screen_output.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {

void TagPackage(int32_t recordNumber) {
  // A number that names no entry (a gap line, a Tag file of another catalogue) has no
  // record to read the name from: it is refused like a second tag.
  if (recordNumber < 1 || recordNumber >= RecordCount(Catalogue().PackageFile) ||
      IsTagged(recordNumber)) {
    Beep(50);
    return;
  }
  int free = TagSlotOf(0);
  if (free == 0) {
    ShowMessage(MsgTagListFull);
    return;
  }
  TagList[free] = {recordNumber, EntryTagText(recordNumber)};
}

void UntagPackage(int32_t recordNumber) {
  int i = TagSlotOf(recordNumber);
  if (!IsTagged(recordNumber)) {
    Beep(50);
    return;
  }
  DropTagSlot(i);
}

void RenewTag(int32_t oldRecordNumber, int32_t newRecordNumber) {
  if (!IsTagged(oldRecordNumber)) return;
  int i = TagSlotOf(oldRecordNumber);
  TagList[i] = {newRecordNumber, EntryTagText(newRecordNumber)};
}

}  // namespace disklore
