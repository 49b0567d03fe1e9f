#include "platform/backend.h"

#include <cstdlib>

#include "platform/printer.h"
#include "platform/scripted_backend.h"

namespace disklore {

namespace {
Backend* installed = nullptr;
bool (*stopDeferred)() = nullptr;
}  // namespace

uint8_t Backend::PrinterStatus() { return HostPrinterStatus(); }
bool Backend::PrinterWrite(std::string_view bytes, std::size_t& taken) {
  return HostPrinterWrite(bytes, taken);
}
void Backend::PrinterWait(int ms) { HostPrinterWait(ms); }
PrinterEnd Backend::PrinterEndJob(std::size_t& unread) { return HostPrinterEndJob(unread); }
void Backend::PrinterAbandonJob() { HostPrinterAbandonJob(); }

Backend& CurrentBackend() {
  if (!installed) {
    // Programs and tests that never install one (store tests, tools) get an empty script.
    static ScriptedBackend* fallback = new ScriptedBackend();
    installed = fallback;
  }
  return *installed;
}

void SetBackend(Backend* backend) { installed = backend; }

void ProgramExit(int code) {
  CurrentBackend().Exit(code);
  std::_Exit(code);  // a backend's Exit never returns; this keeps the promise if one did
}
uint32_t TickCount() { return CurrentBackend().Ticks(); }
void Delay(int ms) { CurrentBackend().Delay(ms); }
bool StopRequested() { return CurrentBackend().StopRequested(); }
void StopPoint() {
  if (!stopDeferred || !stopDeferred()) CurrentBackend().ServeStop();
}
void SetStopDeferral(bool (*deferred)()) { stopDeferred = deferred; }

uint8_t PrinterStatus() { return CurrentBackend().PrinterStatus(); }
bool PrinterWrite(std::string_view bytes, std::size_t& taken) {
  return CurrentBackend().PrinterWrite(bytes, taken);
}
void PrinterWait(int ms) { CurrentBackend().PrinterWait(ms); }
PrinterEnd PrinterEndJob(std::size_t& unread) { return CurrentBackend().PrinterEndJob(unread); }
void PrinterAbandonJob() { CurrentBackend().PrinterAbandonJob(); }

}  // namespace disklore
