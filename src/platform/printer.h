// Stand-in for LPT1. The host printer is a command fed through a pipe ("lp" by default) or a
// file, chosen by DISKLORE_PRINTER: a path, or "|command args". No shell runs the command.
// Nothing here waits on the printer: a command that does not read its input, or a named pipe
// nobody reads, is told apart from one that takes the job, and the caller decides how long
// to wait while it keeps reading keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace disklore {

constexpr uint8_t PrinterReady = 0x90;
constexpr uint8_t PrinterNotConnected = 0x30;

// How the end of a job stands: the printer took it all, it failed, or it has not yet taken
// everything (or its command has not ended): wait and ask again.
enum class PrinterEnd : uint8_t { Done, Busy, Failed };

// Through the backend.
uint8_t PrinterStatus();
// Gives the printer what it takes of bytes now, without waiting; taken: how many it took.
// False when the printer failed (the job is then over and has failed).
bool PrinterWrite(std::string_view bytes, std::size_t& taken);
// Waits up to ms, less when the printer takes more or its command ends.
void PrinterWait(int ms);
// Ends a job that completed, without waiting: a command gets end of input once it has read
// everything and is then waited for; unread is what it has not read yet. The next write
// begins a new job.
PrinterEnd PrinterEndJob(std::size_t& unread);
// Ends a job that was stopped or failed: a command is terminated, then waited for; a file is
// cut back to what it held before the job.
void PrinterAbandonJob();

// The host implementation the terminal backend uses.
uint8_t HostPrinterStatus();
bool HostPrinterWrite(std::string_view bytes, std::size_t& taken);
void HostPrinterWait(int ms);
PrinterEnd HostPrinterEndJob(std::size_t& unread);
void HostPrinterAbandonJob();

}  // namespace disklore
