// The two Bulk Load settings: which floppy drive is scanned and which file extension the scan
// keeps to (BulkChoices.FloppyDrive and .ExtensionFilter).
#pragma once
#include "bulkload/bulk_state.h"

namespace disklore {

// "Please Select" between A: and B:, proposing the drive not in use; Esc keeps the drive.
void SelectDrive();
// A small window with the 3-character extension field; Enter asks to accept the text (an
// empty text turns the filter off), Esc or a click leaves the filter as it was.
void EditExtension();

}  // namespace disklore
