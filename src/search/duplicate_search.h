// The duplicate file search: every entry whose file name is catalogued more than once goes
// into the Search List, in file-name order.
#pragma once

namespace disklore {

// Leaves ListKind and LoadOption at 2 (File Names) and the Search List ON when it found
// duplicates. An entry is never its own duplicate, so a catalogue of one entry finds none.
void FindDuplicateFiles();
// The Search menu's "Duplicate Files": refuses an empty catalogue, whichever list was shown
// last.
void DuplicateFilesCommand();

}  // namespace disklore
