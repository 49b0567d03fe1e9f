// Export to a text file the user names: full package records (Soft Copy) or one of the sorted
// lists (Export). Files are CR LF lines in code page 437, in the home directory. A replaced
// file is swapped for the new one only when the export completed (a stop keeps the old one);
// an append that fails is cut back to what the file held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/editor_buffers.h"
#include "output/output_state.h"
#include "platform/dos.h"

namespace disklore {

constexpr std::size_t DestinationNameLength = 50;
constexpr int DestinationFieldWidth = 30;
constexpr std::size_t ExportLineWidth = 79;

// The destination of one run, opened for appending or as a replacement (platform/dos.h says
// what a stopped or failed run leaves).
using ExportTarget = DosOutput;

// The "Please Select" window of the four lists at (a, b); false on Esc or a click outside.
bool ListChooser(int a, int b, int& choice);
// Asks for the destination name until it passes CheckDestinationName or the user leaves.
bool DestinationDialog();
// Upper-cases the name and adds ".TXT" when it has no dot; true when it names a plain file
// of the home directory that exists or can be made (made and removed again to find out).
// Refused: empty, longer than 12, more than 8 characters before the dot, a blank, a drive,
// a path separator, "..", wildcards or control characters, a DOS device (CON, PRN, AUX,
// NUL, COMn, LPTn, CLOCK$) and the program's own files.
bool CheckDestinationName(std::string& name);
// Append or Replace when the destination exists (else AppendMode false without a question);
// false when the user leaves.
bool AppendReplaceQuestion();

// The destination for this run; the DOS result code (0 when it is open).
uint16_t OpenExportTarget(ExportTarget& target, std::string_view dosPath, bool append);
// Ends the run: what it leaves is DosEndOutput's rule. The DOS result code of finishing.
uint16_t CloseExportTarget(ExportTarget& target, DosOutputEnd end);
// The closing note of a run the user stopped or that failed: the abort text, and whether the
// old file was kept as it was.
std::string AbortNote(std::string_view abort, const ExportTarget& target, DosOutputEnd end);

// The text cut at 79 and CR LF while ExportOk; a write error clears ExportOk and shows
// message 24 (DOS error 39) or 25 (any other).
void ExportLine(ExportTarget& target, std::string_view text);
void ExportTextBlock(ExportTarget& target, const EditorBuffer& buffer);
void ExportPackage(ExportTarget& target, int32_t record);

// The Soft Copy command of the Files menu and the Export command of the Listing menu.
void SoftCopy();
void ExportList();

}  // namespace disklore
