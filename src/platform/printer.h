// Stand-in for LPT1. The host printer is a command fed through a pipe ("lp" by default) or a
// file, chosen by DISKLORE_PRINTER: a path, or "|command args". No shell runs the command.
#pragma once
#include <cstdint>
#include <string_view>

namespace disklore {

constexpr uint8_t PrinterReady = 0x90;
constexpr uint8_t PrinterNotConnected = 0x30;

uint8_t PrinterStatus();  // through the backend
bool PrinterWrite(std::string_view bytes);
// Ends the print job: the printer's output is closed (a command gets end of input and is
// waited for), so the next write begins a new job. False when the job failed: a write failed,
// or the command could not be started or ended with an error.
bool PrinterEndJob();

// The host implementation the terminal backend uses.
uint8_t HostPrinterStatus();
bool HostPrinterWrite(std::string_view bytes);
bool HostPrinterClose();  // the job end of the host printer

}  // namespace disklore
