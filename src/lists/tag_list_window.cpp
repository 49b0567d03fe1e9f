#include "common/fixed_text.h"
#include "data/tag_list.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

void ShowTagList() {
  // The hot key that opens this window is served inside it too: the flag keeps it out.
  HotKeys.TagListBusy = true;
  if (TagListEmpty()) {
    ShowMessage(MsgTagListEmpty);
  } else {
    PushScreen();
    OpenWindow({13, 1, 70, 22, 2, Palette[PalTagListWindow], "List of Tagged Programs"});
    for (int i = 1; i <= TagListSize; ++i) {
      // Free entries stay blank lines, whatever bytes a file left in their names.
      if (TagList[std::size_t(i)].RecordNumber != 0)
        PutText(4, i, Palette[PalTagListName], CutTo(TagList[std::size_t(i)].Name, TagNameWidth));
    }
    PressAnyKey();
    PopScreen();
  }
  HotKeys.TagListBusy = false;
}

}  // namespace disklore
