#include "lists/tag_list.h"
#include "screen/dialogs.h"

namespace disklore {

void ShowTagList() { ShowNote(10, "The Tag List window is not available yet"); }

}  // namespace disklore
