// The terminal backend's input: waiting in poll until the terminal sends something, a signal
// comes or the caller's time is up; the bytes decoded and handed to the keyboard buffer and
// the mouse driver; the clock.
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/terminal_backend.h"
#include "platform/terminal_internal.h"
#include "platform/video.h"

namespace disklore {

using namespace terminal_detail;

void TerminalBackend::Apply(const TerminalEvent& e) {
  switch (e.kind) {
    case TerminalEventKind::Key:
      // Behind the too-small notice a key would act on a screen the user cannot see (F4
      // then Y would quit unseen): it is dropped, and the bell says so.
      if (tooSmall)
        RingBell();
      else
        PushBiosKey(e.key);
      break;
    case TerminalEventKind::Mouse: {
      int col = e.col < 1 ? 1 : e.col > ScreenCols ? ScreenCols : e.col;
      int row = e.row < 1 ? 1 : e.row > ScreenRows ? ScreenRows : e.row;
      mouseReported_ = true;
      uint8_t buttons = MouseButtonsAfter(MouseDriver.buttons, e);
      // The same holds for a click (the one that focuses the window, say): no button counts
      // as down while the notice is up.
      if (tooSmall) {
        if (buttons & ~MouseDriver.buttons) RingBell();
        buttons = 0;
      }
      DriverMouseInput(col, row, buttons);
      break;
    }
    case TerminalEventKind::AltDown:
      altHeld_ = !tooSmall;
      break;
    case TerminalEventKind::AltUp:
    case TerminalEventKind::FocusOut:
      altHeld_ = false;
      break;
    case TerminalEventKind::KittyFlags:
    case TerminalEventKind::DeviceReply:
      break;
  }
}

// Events are handed over in order, but at most one change of the mouse buttons per poll:
// a press and its release read together must still be seen apart, or the click is lost.
bool TerminalBackend::ApplyQueued() {
  bool any = false, buttonChanged = false;
  while (!queued_.empty()) {
    const TerminalEvent& e = queued_.front();
    if (e.kind == TerminalEventKind::Mouse &&
        MouseButtonsAfter(MouseDriver.buttons, e) != MouseDriver.buttons) {
      if (buttonChanged) break;
      buttonChanged = true;
    }
    Apply(e);
    queued_.pop_front();
    any = true;
  }
  return any;
}

// Waits up to waitMs (negative: without end) for bytes from the terminal and appends them to
// pending_. A signal ends the wait early through the wake pipe. True when bytes came.
bool TerminalBackend::ReadSome(int waitMs) {
  pollfd p[2] = {{inputFd, POLLIN, 0}, {Process.wakeRead, POLLIN, 0}};
  int r = poll(p, Process.wakeRead >= 0 ? 2 : 1, waitMs);
  if (r <= 0) return false;
  if (Process.wakeRead >= 0 && (p[1].revents & POLLIN)) DrainWakePipe();
  if (!(p[0].revents & POLLIN)) {
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) stopFlag = 1;  // the terminal is gone
    return false;
  }
  char buf[ReadChunk];
  ssize_t n = ::read(inputFd, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    stopFlag = 1;
    return false;
  }
  if (n < 0) return false;
  pending_.append(buf, static_cast<size_t>(n));
  return true;
}

// Reads what the terminal has sent, waiting up to timeoutMs for the first byte; the rest of
// a sequence cut off by the read gets the escape delay to arrive.
void TerminalBackend::ReadInput(int timeoutMs) {
  if (!ReadSome(timeoutMs)) return;
  while (ReadSome(0)) {
  }
  for (;;) {
    DecodedInput d = DecodeTerminalInput(pending_, false, charset);
    queued_.insert(queued_.end(), d.events.begin(), d.events.end());
    pending_.erase(0, d.consumed);
    if (pending_.empty()) return;
    if (ReadSome(EscapeDelayMs)) continue;
    d = DecodeTerminalInput(pending_, true, charset);
    queued_.insert(queued_.end(), d.events.begin(), d.events.end());
    pending_.clear();
    return;
  }
}

void TerminalBackend::ServeResize() {
  if (!resizeFlag) return;
  resizeFlag = 0;
  HandleResize();
  Present();
}

void TerminalBackend::Poll(int timeoutMs) {
  if (Process.active != this) return;
  if (stopFlag) {
    // Told to stop, or saving on the way out: the terminal may be gone, so no wait may block
    // and nothing counts as held. Esc leaves any wait on the way to the next stop point, and
    // any question the save might still ask, without change.
    altHeld_ = false;
    PushEscForStop(timeoutMs);
    return;
  }
  ServeResize();
  if (!ApplyQueued()) {
    int wait = timeoutMs;
    if (linuxConsole && (wait < 0 || wait > AltSampleMs)) wait = AltSampleMs;
    ReadInput(wait);
    ApplyQueued();
  }
  ServeResize();  // a resize that ended the wait is drawn at once
}

void TerminalBackend::ServeStop() {
  if (!stopFlag || stopping_) return;
  stopping_ = true;
  ClearKeyboardBuffer();
  if (Process.stopHandler) Process.stopHandler();
  Exit(0);
}

uint32_t TerminalBackend::Ticks() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  uint64_t msOfDay = (tm.tm_hour * 3600ULL + tm.tm_min * 60ULL + tm.tm_sec) * 1000ULL +
                     static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  return static_cast<uint32_t>(msOfDay * 182 / 10000);
}

void TerminalBackend::Delay(int ms) {
  Present();
  if (ms <= 0) return;
  timespec req{ms / 1000, (ms % 1000) * 1000000L}, rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

std::time_t TerminalBackend::Now() { return std::time(nullptr); }

bool TerminalBackend::HasMouse() { return mouseOn; }

uint8_t TerminalBackend::ShiftFlags() {
  uint8_t flags = 0;
  if (stopFlag) return 0;
  if (linuxConsole && !tooSmall) {
    char state = LinuxShiftState;
    if (ioctl(inputFd, TIOCLINUX, &state) == 0 && (state & KbAltFlag)) flags |= KbAltFlag;
  }
  if (kittyKeys) {
    Poll(0);  // the release may be waiting in the input
    if (altHeld_) flags |= KbAltFlag;
  }
  return flags;
}

}  // namespace disklore
