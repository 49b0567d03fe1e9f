// Choosing the files of a scanned diskette: Grab All Files (prompt, readiness test, scan) and
// the "Pick & Choose" list in which the user selects the files to load.
#pragma once

namespace disklore {

// Asks for the diskette in FloppyDrive, tests the drive and scans it with ExtensionFilter;
// "Requested floppy drive is not ready" when it cannot be read. The current directory is
// restored before it returns.
void GrabAllFiles();
// The list of FileTable with a Yes/No column. true when left with Enter, false with Esc; the
// selections made stay either way.
bool PickAndChoose();

}  // namespace disklore
