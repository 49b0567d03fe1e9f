#include "platform/backend.h"

#include <cstdlib>

#include "platform/printer.h"
#include "platform/scripted_backend.h"

namespace disklore {

namespace {
// What the program or a test put in place; ResetBackend takes both away.
struct BackendInUse {
  Backend* installed = nullptr;
  bool (*stopDeferred)() = nullptr;
};
BackendInUse InUse;

// The empty script of programs and tests that never install a backend (store tests, tools).
// Made once, never installed and never destroyed, since the backend may be asked for during
// static destruction.
ScriptedBackend& Fallback() {
  static ScriptedBackend* const fallback = new ScriptedBackend(ScriptedBackend::Standby{});
  return *fallback;
}
}  // namespace

uint8_t Backend::PrinterStatus() { return HostPrinterStatus(); }
bool Backend::PrinterWrite(std::string_view bytes, std::size_t& taken) {
  return HostPrinterWrite(bytes, taken);
}
void Backend::PrinterWait(int ms) { HostPrinterWait(ms); }
PrinterEnd Backend::PrinterEndJob(std::size_t& unread) { return HostPrinterEndJob(unread); }
void Backend::PrinterAbandonJob() { HostPrinterAbandonJob(); }

Backend& CurrentBackend() { return InUse.installed ? *InUse.installed : Fallback(); }

void SetBackend(Backend* backend) { InUse.installed = backend; }
void ResetBackend() { InUse = BackendInUse{}; }

void ProgramExit(int code) {
  CurrentBackend().Exit(code);
  std::_Exit(code);  // a backend's Exit never returns; this keeps the promise if one did
}
uint32_t TickCount() { return CurrentBackend().Ticks(); }
void Delay(int ms) { CurrentBackend().Delay(ms); }
bool StopRequested() { return CurrentBackend().StopRequested(); }
void StopPoint() {
  if (!InUse.stopDeferred || !InUse.stopDeferred()) CurrentBackend().ServeStop();
}
void SetStopDeferral(bool (*deferred)()) { InUse.stopDeferred = deferred; }

uint8_t PrinterStatus() { return CurrentBackend().PrinterStatus(); }
bool PrinterWrite(std::string_view bytes, std::size_t& taken) {
  return CurrentBackend().PrinterWrite(bytes, taken);
}
void PrinterWait(int ms) { CurrentBackend().PrinterWait(ms); }
PrinterEnd PrinterEndJob(std::size_t& unread) { return CurrentBackend().PrinterEndJob(unread); }
void PrinterAbandonJob() { CurrentBackend().PrinterAbandonJob(); }

}  // namespace disklore
