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

// The host implementation the terminal backend uses.
uint8_t HostPrinterStatus();
bool HostPrinterWrite(std::string_view bytes);
void HostPrinterClose();

}  // namespace disklore
