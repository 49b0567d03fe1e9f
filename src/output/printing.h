// Printing on the printer of the platform layer: one package, every package of a list, the
// category list. Every job shares one page layout: a 5-blank left margin, a 4-line heading
// and a page break after 58 lines. ContinueFlag is the job's printing flag: false once the
// printer failed or the user stopped, and then every print step does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "data/editor_buffers.h"
#include "data/package_record.h"
#include "output/output_state.h"

namespace disklore {

constexpr int PrintPageLines = 58;  // lines on a page, its heading included

// Resets the job, asks "Start printing?" and tests the printer (unless NO-PRT-CHK).
// Returns ContinueFlag.
bool StartPrinting();
// The "Error" box for a printer status (C8h power, 30h not connected, 28h paper, else not
// responding); waits for a key.
void PrinterErrorBox(uint8_t status);
// Margin + text (cut at 80) + CR LF while printing; page break after line 58; then the stop
// key test.
void PrintLine(std::string_view text);
void PageHeader();
void PageEnd();
// The Form Feed setting (also after a stop) and the end of the printer job. Waits, reading
// keys, while the printer has not taken the job; a job that was stopped or failed is
// abandoned (its command terminated, a printer file cut back to what it held).
void JobEnd();
// The printer control code of the settings, unchanged.
void SendControlCode();
// The Hardware or Description text of a package, indented by 10.
void PrintTextBlock(const EditorBuffer& buffer);
// A package (record as stored) with its two texts, from a new page heading on.
void PrintPackage(const PackageRecord& record, const EditorBuffer& description,
                  const EditorBuffer& hardware);

// "All Program", "Tag List", "Search List" at (a, b); false on Esc or a click outside.
// A source that is empty is refused with its message and the window stays.
bool SourceChooser(int a, int b, int& choice);
// The packages of a source in their order with their counters, while goOn() is true. All
// Program: the Search List while it is on, else the catalogue in list order, counted 1, 2,
// 3 ...; Tag List and Search List: counted by entry number.
void ForEachSourcePackage(int choice, const std::function<bool()>& goOn,
                          const std::function<void(int32_t record, int counter)>& action);

// The Hard Copy command: every package, the Tag List's or the Search List's, a page each.
void HardCopy();
// The package on show in the record screen.
void PrintOnePackage(int32_t record);
// Every category name of the category index.
void PrintCategoryList();

}  // namespace disklore
