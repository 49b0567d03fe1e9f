// The two Bulk Load settings: which floppy drive is scanned and which file extension the scan
// keeps to. They last for the run only (the configuration file does not hold them); the Bulk
// Load menu shows both in its item texts.
#pragma once
#include <string>

namespace disklore {

// Root of the drive Bulk Load scans: "A:\" (start) or "B:\".
extern std::string FloppyDrive;
// At most three characters; empty: every extension is scanned.
extern std::string ExtensionFilter;

// "Please Select" between A: and B:, proposing the drive not in use; Esc keeps the drive.
void SelectDrive();
// A small window with the 3-character extension field; Enter asks to accept the text (an
// empty text turns the filter off), Esc or a click leaves the filter as it was.
void EditExtension();

}  // namespace disklore
