// What the output commands keep for the run: the export's destination and how it is written,
// and the job being printed with the printer's patience. ResetOutput puts it back as it is
// before start-up.
#pragma once
#include <cstdint>
#include <string>

namespace disklore {

// The job being printed (one at a time).
struct PrintJobState {
  uint8_t LineCount = 0;  // lines printed on the current page
  int PageNumber = 1;     // the number the next heading shows
  bool Failed = false;    // the printer failed during the job (the user was told)

  bool operator==(const PrintJobState&) const = default;
};

struct OutputState {
  // The destination file name, kept for the whole run; starts as "DISKLORE.TXT".
  std::string DestinationName = "DISKLORE.TXT";
  // Chosen by AppendReplaceQuestion; false when the file does not exist.
  bool AppendMode = false;
  // True while the export file takes what is written; the first write error clears it.
  bool ExportOk = true;
  PrintJobState PrintJob;
  // How long a printer may take nothing before "Printer not responding" asks whether to wait
  // on.
  int PrinterPatienceMs = 5000;

  bool operator==(const OutputState&) const = default;
};
extern OutputState Output;

void ResetOutput();

}  // namespace disklore
