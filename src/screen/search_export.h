// The export of the Search List, shared by the Search menu and the list browser.
#pragma once

namespace disklore {

// Slots 1..count to HomeDir SLIST.DTA. The old file is replaced only by a complete new one;
// a failed write says "Error writing to file". The list itself never changes.
void ExportSearchList();

}  // namespace disklore
