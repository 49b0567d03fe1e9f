/*
 * Clears the Tag List only after a yes; an empty list brings a message instead.
 */
#include "lists/tag_commands.h"

#include "data/tag_list.h"
#include "screen/dialogs.h"
#include "screen/message_table.h"

namespace disklore {

void UntagAll() {
  if (TagListEmpty()) {
    ShowMessage(MsgTagListEmpty);
    return;
  }
  if (AskYesNo("Clear the Tag List ?")) ClearTagList();
}

}  // namespace disklore
