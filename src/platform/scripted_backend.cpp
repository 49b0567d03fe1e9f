#include "platform/scripted_backend.h"

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/printer.h"
#include "platform/video.h"

namespace disklore {

namespace {
// A script that has run out ends the run once the program has waited this long (virtual
// time) for input, or has asked this many times without waiting: it is stuck on input.
constexpr uint64_t IdleLimitMs = 10 * 60 * 1000;
constexpr uint64_t EmptyPollLimit = 50'000'000;
}  // namespace

ScriptedBackend::ScriptedBackend() : ScriptedBackend(Standby{}) { SetBackend(this); }

ScriptedBackend::ScriptedBackend(Standby) {
  // Today at noon: the real date, but far from midnight, where the tick count wraps and a
  // tick rule measured across it would make a test depend on the hour it runs.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  startTime = HostLocalTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 12, 0, 0);
}

ScriptedBackend::~ScriptedBackend() { SetBackend(nullptr); }

ScriptedBackend& ScriptedBackend::Key(uint8_t ch) {
  events_.push_back({Kind::Key, ch, 0});
  return *this;
}
ScriptedBackend& ScriptedBackend::Keys(std::string_view text) {
  for (char c : text) Key(static_cast<uint8_t>(c));
  return *this;
}
ScriptedBackend& ScriptedBackend::Extended(uint8_t scan) {
  events_.push_back({Kind::Key, 0, scan});
  return *this;
}
ScriptedBackend& ScriptedBackend::AltDown() {
  events_.push_back({Kind::AltDown});
  return *this;
}
ScriptedBackend& ScriptedBackend::AltUp() {
  events_.push_back({Kind::AltUp});
  return *this;
}
ScriptedBackend& ScriptedBackend::MouseMove(int col, int row) {
  events_.push_back({Kind::Move, 0, 0, col, row});
  return *this;
}
ScriptedBackend& ScriptedBackend::MouseDown() {
  events_.push_back({Kind::Down});
  return *this;
}
ScriptedBackend& ScriptedBackend::MouseUp() {
  events_.push_back({Kind::Up});
  return *this;
}
ScriptedBackend& ScriptedBackend::Click(int col, int row) {
  return MouseMove(col, row).MouseDown().MouseUp();
}
ScriptedBackend& ScriptedBackend::Wait(int ms) {
  events_.push_back({Kind::Wait, 0, 0, ms});
  return *this;
}

void ScriptedBackend::SetTime(int year, int month, int day, int hour, int minute, int second) {
  startTime = HostLocalTime(year, month, day, hour, minute, second) -
              static_cast<std::time_t>(virtualMs / 1000);
}

std::string ScriptedBackend::Text(int col, int row, int len) {
  return ScreenText(row, col, col + len - 1);
}
std::string ScriptedBackend::Row(int row) { return ScreenText(row); }
uint8_t ScriptedBackend::Attr(int col, int row) {
  const Cell* c = CellAt(col, row);
  return c ? c->attr : 0;
}
std::string ScriptedBackend::Dump() {
  std::string s;
  for (int r = 1; r <= ScreenRows; ++r) {
    std::string row = Row(r);
    for (char& ch : row) {
      auto u = static_cast<uint8_t>(ch);
      if (u < 32 || u > 126) ch = (u == 0) ? ' ' : '#';
    }
    s += row + "\n";
  }
  return s;
}

void ScriptedBackend::Present() { ++presents; }

// One event per poll: keys go into the keyboard buffer, mouse and Alt events change the
// state, waits move the clock on. Only a waiting poll lets an empty script run out.
bool ScriptedBackend::TakeEvent(bool waiting, int timeoutMs) {
  if (events_.empty()) {
    if (waiting) {
      // A wait without end on an empty script would never be answered: the run is over.
      if (timeoutMs < 0) throw EndOfScript{};
      virtualMs += timeoutMs > 0 ? timeoutMs : 1;
      idleMs_ += timeoutMs > 0 ? timeoutMs : 1;
      if (idleMs_ > IdleLimitMs) throw EndOfScript{};
    } else if (++emptyPolls_ > EmptyPollLimit) {
      throw EndOfScript{};
    }
    return false;
  }
  idleMs_ = 0;
  emptyPolls_ = 0;
  Event e = events_.front();
  switch (e.kind) {
    case Kind::Key:
      events_.pop_front();
      PushBiosKey({e.ch, e.scan});
      return true;
    case Kind::AltDown:
      events_.pop_front();
      alt_ = true;
      return true;
    case Kind::AltUp:
      events_.pop_front();
      alt_ = false;
      return true;
    case Kind::Move:
      events_.pop_front();
      DriverMouseInput(e.a, e.b, MouseDriver.buttons);
      return true;
    case Kind::Down:
      events_.pop_front();
      MouseDriver.buttons = 1;
      virtualMs += 1;
      return true;
    case Kind::Up:
      events_.pop_front();
      MouseDriver.buttons = 0;
      virtualMs += 1;
      return true;
    case Kind::Wait: {
      // A wait passes in slices, so tick-based rules see the time go by.
      int slice = timeoutMs > 0 ? timeoutMs : timeoutMs < 0 ? events_.front().a : 5;
      if (slice >= events_.front().a) {
        virtualMs += events_.front().a;
        events_.pop_front();
      } else {
        virtualMs += slice;
        events_.front().a -= slice;
      }
      return false;
    }
  }
  return false;
}

void ScriptedBackend::Poll(int timeoutMs) {
  if (stopRequested) {
    PushEscForStop(timeoutMs);
    return;
  }
  TakeEvent(timeoutMs != 0, timeoutMs);
}

void ScriptedBackend::ServeStop() {
  if (!stopRequested || stopping_) return;
  stopping_ = true;
  if (onStop) onStop();
  Exit(0);
}

bool ScriptedBackend::StopRequested() {
  if (++stopChecks == stopAtCheck) stopRequested = true;
  return stopRequested;
}

uint32_t ScriptedBackend::Ticks() {
  std::time_t now = Now();
  std::tm tm{};
  localtime_r(&now, &tm);
  uint64_t msOfDay =
      (tm.tm_hour * 3600ULL + tm.tm_min * 60ULL + tm.tm_sec) * 1000ULL + virtualMs % 1000;
  return static_cast<uint32_t>(msOfDay * 182 / 10000);
}

void ScriptedBackend::Delay(int ms) {
  if (ms > 0) virtualMs += ms;
}

std::time_t ScriptedBackend::Now() {
  return startTime + static_cast<std::time_t>(virtualMs / 1000);
}

bool ScriptedBackend::HasMouse() { return hasMouse; }

void ScriptedBackend::Tone(uint32_t hz) { tones.push_back(hz); }

uint8_t ScriptedBackend::ShiftFlags() { return alt_ && !stopRequested ? KbAltFlag : 0; }

uint8_t ScriptedBackend::PrinterStatus() {
  return hostPrinter ? Backend::PrinterStatus() : printerStatus;
}

bool ScriptedBackend::PrinterWrite(std::string_view bytes, std::size_t& taken) {
  if (hostPrinter) return Backend::PrinterWrite(bytes, taken);
  taken = 0;
  if (printerStatus != 0x90 || bytes.size() > printerRoom) return false;
  printerRoom -= bytes.size();
  printed.append(bytes);
  taken = bytes.size();
  return true;
}

void ScriptedBackend::PrinterWait(int ms) {
  if (hostPrinter) Backend::PrinterWait(ms);
  // The script moves on meanwhile: a key typed while the printer is waited for arrives.
  TakeEvent(true, ms > 0 ? ms : 1);
}

PrinterEnd ScriptedBackend::PrinterEndJob(std::size_t& unread) {
  unread = 0;
  PrinterEnd end = hostPrinter ? Backend::PrinterEndJob(unread) : PrinterEnd::Done;
  if (end != PrinterEnd::Busy) ++printJobs;
  return end;
}

void ScriptedBackend::PrinterAbandonJob() {
  if (hostPrinter) Backend::PrinterAbandonJob();
  ++printJobs;
  ++abandonedJobs;
}

void ScriptedBackend::Exit(int code) { throw ProgramEnded{code}; }

}  // namespace disklore
